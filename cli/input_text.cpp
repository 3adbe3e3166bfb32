#include "input_text.h"

#include "output_file_os.h"

namespace korval::cli {

using pictures::MaxPlotLineBytes;
using pictures::parsePlotText;
using pictures::PlotData;

bool readInputText(const std::string& path, const std::string& what, std::size_t maxLineBytes, std::string& text,
                   std::string& error) {
    text.clear();
    error.clear();
    const std::string named = what.empty() ? path : what + " " + path;
    // Only a regular file is read, and reading one never blocks; a FIFO
    // with no writer or a device is refused without waiting.
    std::uint64_t size = 0;
    bool notRegular = false;
    int failure = 0;
    const os::Handle file = os::openToRead(path, size, notRegular, failure);
    if (file == os::NoHandle) {
        error = notRegular ? named + " is not a regular file" : "cannot open " + named + ": " + os::errorText(failure);
        return false;
    }
    struct Closer {
        os::Handle file;
        ~Closer() {
            int ignored = 0;
            os::closeHandle(file, ignored);
        }
    } closer{file};
    if (size > MaxPlotFileBytes) {
        error = named + " is larger than " + std::to_string(MaxPlotFileBytes >> 20) + " MiB";
        return false;
    }
    std::string data;
    data.reserve(static_cast<std::size_t>(size));
    char buffer[65536];
    std::size_t lineStart = 0;
    int line = 1;
    while (true) {
        const long got = os::readSome(file, buffer, sizeof buffer, failure);
        if (got < 0) {
            error = "cannot read " + named + ": " + os::errorText(failure);
            return false;
        }
        if (got == 0) break;
        // A file that grows while it is read is cut at the bound.
        if (data.size() + static_cast<std::size_t>(got) > MaxPlotFileBytes) {
            error = named + " is larger than " + std::to_string(MaxPlotFileBytes >> 20) + " MiB";
            return false;
        }
        std::size_t from = data.size();
        data.append(buffer, static_cast<std::size_t>(got));
        for (std::size_t k = from; k < data.size(); ++k) {
            if (data[k] == '\n') {
                lineStart = k + 1;
                ++line;
            } else if (maxLineBytes > 0 && k - lineStart > maxLineBytes) {  // room for the CR of a CR LF
                error = path + " line " + std::to_string(line) + ": line longer than " +
                        std::to_string(maxLineBytes) + " characters";
                return false;
            }
        }
    }
    text = std::move(data);
    return true;
}

bool readPlotText(const std::string& path, std::string& text, std::string& error) {
    return readInputText(path, "plot file", MaxPlotLineBytes, text, error);
}

bool readPlotFile(const std::string& path, PlotData& out, std::string& error) {
    out = PlotData{};
    std::string text;
    if (!readPlotText(path, text, error)) return false;
    return parsePlotText(text, path, out, error);
}

}  // namespace korval::cli
