#include "test_support.h"

#include <gtest/gtest.h>
#if defined(KORVAL_STATIC_ENTRY_POINT)
#include "korval.h"
#else
#include <dlfcn.h>
#endif
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace korval::testing {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "korval-test-XXXXXX").string();
    char* made = mkdtemp(pattern.data());
    if (made == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = made;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(path_, ignored);
}

void writeFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool fileExists(const std::string& path) { return std::filesystem::exists(path); }

std::vector<std::string> readCrlfLines(const std::string& path) { return splitCrlfLines(readFile(path), path); }

std::vector<std::string> splitCrlfLines(const std::string& text, const std::string& path) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t lf = text.find('\n', start);
        if (lf == std::string::npos) {
            ADD_FAILURE() << path << ": last line has no line end";
            lines.push_back(text.substr(start));
            break;
        }
        if (lf == start || text[lf - 1] != '\r') {
            ADD_FAILURE() << path << ": line " << lines.size() + 1 << " does not end with CR LF";
            lines.push_back(text.substr(start, lf - start));
        } else {
            lines.push_back(text.substr(start, lf - 1 - start));
        }
        start = lf + 1;
    }
    return lines;
}

std::map<std::string, std::string> snapshot(const std::string& dir) {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        const std::string name = fs::relative(entry.path(), dir).string();
        if (entry.is_symlink())
            files[name] = "<link " + fs::read_symlink(entry.path()).string() + ">";
        else if (entry.is_directory())
            files[name] = "<dir>";
        else if (entry.is_fifo())
            files[name] = "<fifo>";
        else
            files[name] = readFile(entry.path().string());
    }
    return files;
}

int openDescriptors() {
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

void writeStandardJob(const std::string& dir, const std::string& version, int userNumber) {
    writeFile(dir + "/names.dat", version + "\r\nfirst user line\r\nsecond user line\r\n" + std::to_string(userNumber) +
                                      "\r\ninput.dat\r\nreport.out\r\nplot.out\r\ntrace.out\r\n");
}

std::string exampleProblem(const std::string& title1, const std::string& title2) {
    return title1 + "\n" + title2 +
           "\n"
           "1\n"
           "2 1 1 1\n"
           "1 5.0 120.0 1 1.0\n"
           "2 12.0 110.0 1 1.0\n"
           "1 3\n"
           "CURVE SOURCE\n"
           "0.5 0.5\n"
           "2.0 2.0\n"
           "4.0 8.0\n"
           "1 0.0 0.0 1\n"
           "A1\n"
           "1 0.0 0.0 10.0 10.0 0.0 2.0 0.0\n"
           "0\n"
           "1\n";
}

std::vector<std::string> titleBlockLines(const std::string& title1, const std::string& title2) {
    auto field = [](std::string text) {
        text.resize(68, ' ');
        return text;
    };
    const std::string stars = std::string(18, ' ') + std::string(42, '*');
    const std::string side = std::string(18, ' ') + "*" + std::string(40, ' ') + "*";
    return {stars,
            side,
            std::string(18, ' ') + "*     FOUNDATION SETTLEMENT ANALYSIS     *",
            side,
            stars,
            "",
            "",
            std::string(6, ' ') + field(title1),
            std::string(8, ' ') + field(title2),
            "",
            ""};
}

namespace {

using EntryPoint = int32_t (*)(int32_t, int32_t);

#if defined(KORVAL_STATIC_ENTRY_POINT)
// Linked into the test program itself (a WebAssembly build, which has no
// shared libraries to open).
EntryPoint entryPoint() { return &IKORVAL; }
#else
EntryPoint entryPoint() {
    static EntryPoint entry = [] {
        void* handle = dlopen(KORVAL_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) throw std::runtime_error(std::string("dlopen failed: ") + dlerror());
        auto* symbol = reinterpret_cast<EntryPoint>(dlsym(handle, "IKORVAL"));
        if (symbol == nullptr) throw std::runtime_error("IKORVAL not found");
        return symbol;
    }();
    return entry;
}
#endif

}  // namespace

int callEntryPoint(int requestCode, int reserved) { return entryPoint()(requestCode, reserved); }

int runEngine(const std::string& dir, int requestCode, int reserved) {
    EntryPoint entry = entryPoint();
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    int status = entry(requestCode, reserved);
    // A test that gave up its rights may no longer enter the directory it
    // came from; the status is what counts.
    std::error_code ignored;
    std::filesystem::current_path(previous, ignored);
    return status;
}

int runProblem(const std::string& dir, const std::string& input) {
    writeStandardJob(dir);
    writeFile(dir + "/input.dat", input);
    return runEngine(dir);
}

MemoryRun runInMemory(korval_run* run, const std::string& input, const std::string& inputName) {
    MemoryRun result;
    EXPECT_EQ(korval_run_set_text(run, KORVAL_VERSION_TEXT, "TEST 1.0"), KORVAL_OK);
    EXPECT_EQ(korval_run_set_text(run, KORVAL_USER_LINE1, "first user line"), KORVAL_OK);
    EXPECT_EQ(korval_run_set_text(run, KORVAL_USER_LINE2, "second user line"), KORVAL_OK);
    EXPECT_EQ(korval_run_set_user_number(run, 42), KORVAL_OK);
    EXPECT_EQ(korval_run_set_input_text(run, inputName.c_str(), input.data(), input.size()), KORVAL_OK);
    EXPECT_EQ(korval_run_set_output(run, KORVAL_REPORT, "report.out", KORVAL_TO_MEMORY), KORVAL_OK);
    EXPECT_EQ(korval_run_set_output(run, KORVAL_PLOT, "plot.out", KORVAL_TO_MEMORY), KORVAL_OK);
    EXPECT_EQ(korval_run_set_output(run, KORVAL_TRACE, "trace.out", KORVAL_TO_MEMORY), KORVAL_OK);
    result.status = korval_run_execute(run);
    std::string* texts[] = {&result.report, &result.plot, &result.trace};
    for (int which = KORVAL_REPORT; which <= KORVAL_TRACE; ++which) {
        size_t length = 0;
        const char* text = korval_run_output(run, which, &length);
        if (text != nullptr) texts[which]->assign(text, length);
    }
    return result;
}

MemoryRun runInMemory(const std::string& input, const std::string& inputName) {
    RunHandle run(korval_run_new());
    if (!run) {
        ADD_FAILURE() << "korval_run_new failed";
        return {};
    }
    return runInMemory(run.get(), input, inputName);
}

}  // namespace korval::testing
