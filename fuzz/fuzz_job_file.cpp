// Fuzzes the job file: the fuzzer's bytes are names.dat, with a valid input
// data file beside it, and the run goes through to the closed output files.
//
// The job file names the files that the run writes. So that no run writes
// outside the working directory, inputs with an absolute name or a ".." are
// passed over; every other name stays inside it.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "korval.h"

using namespace korval::fuzz;

namespace {

const char* const ValidInput =
    "SQUARE FOOTING\r\n"
    "ON TWO LAYERS\r\n"
    "1\r\n"
    "2 1 2 1\r\n"
    "1 5.0 120.0 1 1.0\r\n"
    "2 12.0 110.0 1 1.0\r\n"
    "1 3\r\n"
    "CONSOLIDATION TEST\r\n"
    "0.5 0.5\r\n"
    "2.0 2.0\r\n"
    "4.0 8.0\r\n"
    "1 0.0 0.0 1\r\n"
    "2 5.0 5.0 2\r\n"
    "A1\r\n"
    "1 0.0 0.0 10.0 10.0 0.0 2.0 0.0\r\n"
    "0\r\n"
    "1\r\n";

std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> result;
    size_t start = 0;
    while (start < text.size()) {
        size_t lf = text.find('\n', start);
        if (lf == std::string_view::npos) lf = text.size();
        std::string_view line = text.substr(start, lf - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        result.push_back(line);
        start = lf + 1;
    }
    return result;
}

bool staysInside(std::string_view job) {
    if (contains(job, "..")) return false;
    for (std::string_view line : lines(job))
        if (!line.empty() && line.front() == '/') return false;
    return true;
}

// A file name record as the engine takes it: its first 255 characters
// without trailing blanks, up to a NUL, which ends a name for the system.
std::string recordName(std::string_view record) {
    std::string_view name = record.substr(0, 255);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    return std::string(name.substr(0, name.find('\0')));
}

bool sameFile(const std::string& a, const std::string& b) {
    struct stat sa {}, sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    static korval::RunContext context;  // its 2 MB store is never on the stack
    const std::string_view job(reinterpret_cast<const char*>(bytes), size);
    if (!staysInside(job)) return -1;  // not kept in the corpus
    const WorkDir& dir = WorkDir::instance();
    dir.clean();
    dir.write("names.dat", job);
    dir.write("input.dat", ValidInput);

    const int32_t status = dir.run(context);
    if (!isDefinedStatus(status, {StatusNormal, StatusCurveTooLong, StatusLoadedAreaErrors, StatusZeroPressure,
                                  StatusInputError, StatusOutputError}))
        broken("undefined status " + std::to_string(status));

    // The run writes only under the names of its output files, and never
    // over the job file or its input data file, even when the job names
    // one of them as an output file as well.
    std::vector<std::string> outputs;
    const std::vector<std::string_view> records = lines(job);
    for (size_t r = 5; r < 8 && r < records.size(); ++r) outputs.push_back(dir.file(recordName(records[r])));
    auto isOutput = [&](const std::string& path) {
        for (const std::string& name : outputs)
            if (sameFile(path, name)) return true;
        return false;
    };
    const std::string inputs = std::string(job) + ValidInput;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        const std::string path = entry.path().string();
        const std::string name = entry.path().filename().string();
        const bool output = isOutput(path);
        std::string content;
        dir.read(name, content);
        // The job file never changes, nor does the file the job reads as its
        // input data; input.dat under another role (say the report's name)
        // is that output.
        const bool isJobInput = records.size() > 4 && sameFile(path, dir.file(recordName(records[4])));
        if (name == "names.dat" || (name == "input.dat" && (isJobInput || !output))) {
            if (content != (name == "names.dat" ? job : std::string_view(ValidInput))) broken(name + " was changed");
            continue;
        }
        if (!output) broken("a file outside the job's names was written: " + name);
        checkOutputFile(name, content, inputs);
    }
    return 0;
}
