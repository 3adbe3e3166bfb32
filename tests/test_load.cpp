// Many calls in one process: a host may keep the library loaded for days.
// 10,000 calls cycling through valid and faulty problems must not grow the
// memory or the open descriptors, and the last call of each problem must
// write the same bytes as a fresh process running it once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "test_support.h"

namespace fs = std::filesystem;
using namespace korval::testing;

namespace {

const std::string Names = "input.dat\nreport.out\nplot.out\ntrace.out\n";
const std::string Head = "T1\nT2\n1\n1 1 0 1\n1 5.0 120.0 1 1.0\n";

struct LoadProblem {
    const char* name;
    std::string job;    // names.dat; empty: none
    std::string input;  // input.dat; empty: none
    int status;
};

std::vector<LoadProblem> problems() {
    auto example = [](const char* file) { return readFile(std::string(KORVAL_SOURCE_DIR) + "/examples/" + file); };
    const std::string job = "LOAD\nA\nB\n1\n" + Names;
    return {
        {"square footing", job, example("square_footing.dat"), 0},
        {"circular tank", job, example("circular_tank.dat"), 0},
        {"embankment strip", job, example("embankment_strip.dat"), 0},
        {"curve too long", job, Head + "1 49\nDESC\n", 11},
        {"area errors", job, Head + "1 3\nD\n1 1\n2 2\n3 3\nA1\n4 0 0 1 1 0 1 0.0\n", 12},
        {"zero pressure", job, Head + "1 3\nD\n1 1\n2 0\n3 3\nA1\n1 0 0 1 1 0 1 0.0\n0\n1\n", 13},
        {"malformed value", job, Head + "1 3\nD\n1 1\n2 x\n", 14},
        {"missing input data file", job, "", 14},
        {"missing job file", "", example("square_footing.dat"), 14},
        {"report cannot be opened", "LOAD\nA\nB\n1\ninput.dat\ninput.dat/report.out\nplot.out\ntrace.out\n",
         example("square_footing.dat"), 15},
    };
}

long statusField(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(prefix, 0) == 0) return std::stol(line.substr(prefix.size()));
    return -1;
}

std::map<std::string, std::string> contents(const std::string& dir) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(dir)) files[entry.path().filename()] = readFile(entry.path());
    return files;
}

// The engine's console lines of 10,000 calls would bury the test's output.
class QuietConsole {
public:
    QuietConsole() {
        std::fflush(stdout);
        saved_ = dup(STDOUT_FILENO);
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        dup2(null, STDOUT_FILENO);
        close(null);
    }
    ~QuietConsole() {
        std::fflush(stdout);
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
    }

private:
    int saved_ = -1;
};

// AddressSanitizer holds freed memory back on purpose, so the resident size
// says nothing there; its leak checker watches the process's exit instead.
#ifdef KORVAL_SANITIZED
constexpr bool MemoryIsMeasurable = false;
#else
constexpr bool MemoryIsMeasurable = true;
#endif

}  // namespace

TEST(Load, TenThousandCallsKeepMemoryDescriptorsAndResults) {
    setenv("SOURCE_DATE_EPOCH", "1709629623", 1);
    const std::vector<LoadProblem> cases = problems();
    std::vector<std::unique_ptr<TempDir>> dirs;
    for (const LoadProblem& p : cases) {
        if (p.status == 0) {
            ASSERT_FALSE(p.input.empty()) << p.name;
        }
        dirs.push_back(std::make_unique<TempDir>());
        if (!p.job.empty()) writeFile(dirs.back()->file("names.dat"), p.job);
        if (!p.input.empty()) writeFile(dirs.back()->file("input.dat"), p.input);
    }
    constexpr int Calls = 10000;
    constexpr int WarmUp = 100;
    const size_t n = cases.size();

    long rssAfterWarmUp = 0, peakAfterWarmUp = 0, rss = 0, peak = 0;
    int descriptorsAfterWarmUp = 0, descriptors = 0;
    int wrongStatuses = 0;
    const auto start = std::chrono::steady_clock::now();
    {
        QuietConsole quiet;
        for (int call = 0; call < Calls; ++call) {
            if (call == WarmUp) {
                rssAfterWarmUp = statusField("VmRSS");
                peakAfterWarmUp = statusField("VmHWM");
                descriptorsAfterWarmUp = openDescriptors();
            }
            const LoadProblem& p = cases[static_cast<size_t>(call) % n];
            if (runEngine(dirs[static_cast<size_t>(call) % n]->path()) != p.status) ++wrongStatuses;
        }
        rss = statusField("VmRSS");
        peak = statusField("VmHWM");
        descriptors = openDescriptors();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%d calls in %.2f s (%.0f us a call); VmRSS %ld -> %ld kB, VmHWM %ld -> %ld kB, descriptors %d -> %d\n",
                Calls, seconds, 1e6 * seconds / Calls, rssAfterWarmUp, rss, peakAfterWarmUp, peak,
                descriptorsAfterWarmUp, descriptors);

    EXPECT_EQ(wrongStatuses, 0);
    EXPECT_EQ(descriptors, descriptorsAfterWarmUp);
    if (MemoryIsMeasurable) {
        // A leak of 64 bytes a call would add 600 kB.
        EXPECT_LE(rss - rssAfterWarmUp, 256) << "kB";
        EXPECT_LE(peak - peakAfterWarmUp, 256) << "kB";
    }

#ifdef KORVAL_CLI_PATH
    // A fresh process runs each problem once in the same directory, from
    // no output files; it must write what the 10,000th call wrote.
    for (size_t i = 0; i < n; ++i) {
        const std::string& dir = dirs[i]->path();
        const auto inProcess = contents(dir);
        for (const char* name : {"report.out", "plot.out", "trace.out"}) fs::remove(dirs[i]->file(name));
        const std::string command = std::string(KORVAL_CLI_PATH) + " job '" + dir + "' >/dev/null 2>&1";
        const int result = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(result)) << cases[i].name;
        EXPECT_EQ(WEXITSTATUS(result), cases[i].status) << cases[i].name;
        const auto fresh = contents(dir);
        EXPECT_EQ(fresh.size(), inProcess.size()) << cases[i].name;
        for (const auto& [name, text] : inProcess) {
            ASSERT_TRUE(fresh.count(name)) << cases[i].name << ": " << name;
            EXPECT_TRUE(fresh.at(name) == text) << cases[i].name << ": " << name << " differs from a fresh process's";
        }
    }
#else
    GTEST_SKIP() << "the korval host is not built: no fresh process to compare with";
#endif
    unsetenv("SOURCE_DATE_EPOCH");
}
