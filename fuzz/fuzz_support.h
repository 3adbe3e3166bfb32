// What the harnesses share: one private working directory per process, a
// quiet console, and the properties that every run's files must have
// whatever the input was. A broken property aborts, which the fuzzer and the
// replay program both report as a crash.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <string_view>

#include "data/problem_data.h"
#include "engine/run.h"

namespace korval::fuzz {

[[noreturn]] inline void broken(const std::string& what) {
    std::fprintf(stderr, "korval fuzz: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

// The directory every run of this process works in. It is made on first
// use and removed at exit; the process's own current directory stays where
// it was between runs, so that the fuzzer's corpus and artifact paths keep
// their meaning.
class WorkDir {
public:
    static WorkDir& instance() {
        static WorkDir dir;
        return dir;
    }

    const std::string& path() const { return path_; }
    std::string file(std::string_view name) const { return path_ + "/" + std::string(name); }

    // Removes whatever the previous run left, so that every run starts from
    // the same directory and the files of odd names do not pile up.
    void clean() const {
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(path_, ignored))
            std::filesystem::remove_all(entry.path(), ignored);
    }

    void write(std::string_view name, std::string_view content) const {
        std::ofstream out(file(name), std::ios::binary | std::ios::trunc);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        if (!out) broken("cannot write " + file(name));
    }

    // The whole file; false when there is none.
    bool read(std::string_view name, std::string& content) const {
        std::ifstream in(file(name), std::ios::binary);
        if (!in) return false;
        std::ostringstream text;
        text << in.rdbuf();
        content = text.str();
        return true;
    }

    int32_t run(RunContext& context) const {
        if (chdir(path_.c_str()) != 0) broken("cannot enter " + path_);
        context.console = Console::standardOutput();
        const int32_t status = runJob(context);
        if (fchdir(home_) != 0) broken("cannot return to the starting directory");
        return status;
    }

private:
    WorkDir() {
        // The engine's console lines would drown the fuzzer's own output.
        if (std::freopen("/dev/null", "w", stdout) == nullptr) broken("cannot silence the console");
        // A fixed date makes every run of an input write the same bytes.
        setenv("SOURCE_DATE_EPOCH", "1709629623", 1);
        std::string pattern = (std::filesystem::temp_directory_path() / "korval-fuzz-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) broken("cannot make a working directory");
        path_ = pattern;
        home_ = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (home_ < 0) broken("cannot hold the starting directory");
    }

    // At exit; a crashed run leaves the directory for a look.
    ~WorkDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
        close(home_);
    }

    std::string path_;
    int home_ = -1;
};

inline bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// Properties of an output file written by any run:
// - every line ends with CR LF;
// - no number was printed as "nan" or "inf": a value that is not finite
//   fills its field with asterisks. Text copied from the inputs may hold
//   those letters, so the check applies only when the inputs do not.
inline void checkOutputFile(const std::string& name, const std::string& content, std::string_view inputs) {
    for (size_t i = content.find('\n'); i != std::string::npos; i = content.find('\n', i + 1))
        if (i == 0 || content[i - 1] != '\r') broken(name + ": a line does not end with CR LF at byte " + std::to_string(i));
    if (!content.empty() && content.back() != '\n') broken(name + ": the last line has no line end");
    for (std::string_view word : {"nan", "inf"})
        if (contains(content, word) && !contains(inputs, word))
            broken(name + ": a value printed as '" + std::string(word) + "'");
}

inline bool isDefinedStatus(int32_t status, std::initializer_list<int32_t> allowed) {
    for (int32_t s : allowed)
        if (s == status) return true;
    return false;
}

}  // namespace korval::fuzz
