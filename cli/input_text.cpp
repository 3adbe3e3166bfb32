#include "input_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace korval::cli {

using pictures::MaxPlotLineBytes;
using pictures::parsePlotText;
using pictures::PlotData;

bool readInputText(const std::string& path, const std::string& what, std::size_t maxLineBytes, std::string& text,
                   std::string& error) {
    text.clear();
    error.clear();
    const std::string named = what.empty() ? path : what + " " + path;
    // Non-blocking, so that a FIFO with no writer or a device does not hold
    // the call; only a regular file is read, and reading one never blocks.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        error = "cannot open " + named + ": " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        error = named + " is not a regular file";
        return false;
    }
    if (st.st_size > static_cast<off_t>(MaxPlotFileBytes)) {
        ::close(fd);
        error = named + " is larger than " + std::to_string(MaxPlotFileBytes >> 20) + " MiB";
        return false;
    }
    std::string data;
    data.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[65536];
    std::size_t lineStart = 0;
    int line = 1;
    while (true) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            error = "cannot read " + named + ": " + std::strerror(errno);
            ::close(fd);
            return false;
        }
        if (got == 0) break;
        // A file that grows while it is read is cut at the bound.
        if (data.size() + static_cast<std::size_t>(got) > MaxPlotFileBytes) {
            error = named + " is larger than " + std::to_string(MaxPlotFileBytes >> 20) + " MiB";
            ::close(fd);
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
                ::close(fd);
                return false;
            }
        }
    }
    ::close(fd);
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
