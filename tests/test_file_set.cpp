// The files of a run: an output that is the input, the job file or another
// output is refused before anything is opened, whatever its spelling (a
// second name, a hard link, a symbolic link); files that would block are
// refused at once; and a call of IKORVAL while another runs is refused.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "korval.h"
#include "test_support.h"

namespace fs = std::filesystem;
using namespace korval::testing;

namespace {

std::string job(const std::string& input, const std::string& report, const std::string& plot, const std::string& trace) {
    return "V\r\nA\r\nB\r\n1\r\n" + input + "\r\n" + report + "\r\n" + plot + "\r\n" + trace + "\r\n";
}

class FileSet : public ::testing::Test {
protected:
    void SetUp() override { setenv("SOURCE_DATE_EPOCH", "1700000000", 1); }
};

TEST_F(FileSet, UnsafeSetsAreRefusedBeforeAnythingIsTouched) {
    struct Case {
        const char* name;
        std::string job;
        std::function<void(const TempDir&)> prepare;  // links and FIFOs
        int status;
        const char* console;
    };
    const auto none = [](const TempDir&) {};
    const Case cases[] = {
        {"report is the input", job("input.dat", "input.dat", "plot.out", "trace.out"), none, 15,
         "REPORT FILE input.dat IS THE INPUT DATA FILE input.dat"},
        {"plot is the input by another spelling", job("input.dat", "report.out", "./sub/../input.dat", "trace.out"),
         none, 15, "PLOT FILE ./sub/../input.dat IS THE INPUT DATA FILE input.dat"},
        {"trace is a hard link of the input", job("input.dat", "report.out", "plot.out", "hard.dat"),
         [](const TempDir& d) { fs::create_hard_link(d.file("input.dat"), d.file("hard.dat")); }, 15,
         "TRACE FILE hard.dat IS THE INPUT DATA FILE input.dat"},
        {"report is a symbolic link to the input", job("input.dat", "link.rpt", "plot.out", "trace.out"),
         [](const TempDir& d) { fs::create_symlink(d.file("input.dat"), d.file("link.rpt")); }, 15,
         "REPORT FILE link.rpt IS THE INPUT DATA FILE input.dat"},
        {"trace is the job file", job("input.dat", "report.out", "plot.out", "names.dat"), none, 15,
         "TRACE FILE names.dat IS THE JOB FILE names.dat"},
        {"one name for two outputs", job("input.dat", "report.out", "report.out", "trace.out"), none, 15,
         "PLOT FILE report.out IS THE REPORT FILE report.out"},
        {"two spellings of one new output", job("input.dat", "new.out", "plot.out", "./new.out"), none, 15,
         "TRACE FILE ./new.out IS THE REPORT FILE new.out"},
        {"an output that is a FIFO", job("input.dat", "report.out", "fifo", "trace.out"),
         [](const TempDir& d) { ASSERT_EQ(mkfifo(d.file("fifo").c_str(), 0600), 0); }, 15,
         "PLOT FILE fifo IS NOT A REGULAR FILE"},
        {"an output that is a directory", job("input.dat", "report.out", "plot.out", "sub"), none, 15,
         "TRACE FILE sub IS NOT A REGULAR FILE"},
        {"the input is a FIFO", job("fifo", "report.out", "plot.out", "trace.out"),
         [](const TempDir& d) { ASSERT_EQ(mkfifo(d.file("fifo").c_str(), 0600), 0); }, 14,
         "INPUT DATA FILE fifo CANNOT BE READ: IS NOT A REGULAR FILE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        fs::create_directory(dir.file("sub"));
        writeFile(dir.file("names.dat"), c.job);
        writeFile(dir.file("input.dat"), exampleProblem());
        writeFile(dir.file("plot.out"), "EARLIER\r\n");
        c.prepare(dir);
        const auto before = snapshot(dir.path());
        testing::internal::CaptureStdout();
        EXPECT_EQ(runEngine(dir.path()), c.status);
        const std::string console = testing::internal::GetCapturedStdout();
        EXPECT_NE(console.find(c.console), std::string::npos) << console;
        auto after = snapshot(dir.path());
        // A FIFO input fails after the report was opened and written; every
        // refused set leaves every file as it was.
        if (c.status == 14) {
            ASSERT_TRUE(after.count("report.out"));
            after.erase("report.out");
        }
        EXPECT_EQ(after, before);
    }
}

// /dev/null takes any number of outputs, as a host that discards them expects.
TEST_F(FileSet, TheNullDeviceTakesSeveralOutputs) {
    TempDir dir;
    writeFile(dir.file("names.dat"), job("input.dat", "report.out", "/dev/null", "/dev/null"));
    writeFile(dir.file("input.dat"), exampleProblem());
    testing::internal::CaptureStdout();
    EXPECT_EQ(runEngine(dir.path()), StatusNormal);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(fileExists(dir.file("report.out")));
}

TEST_F(FileSet, AJobFileThatIsAFifoIsRefusedWithoutBlocking) {
    TempDir dir;
    ASSERT_EQ(mkfifo(dir.file("names.dat").c_str(), 0600), 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(runEngine(dir.path()), StatusInputError);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("JOB FILE names.dat CANNOT BE READ: is not a regular file"),
              std::string::npos);
}

// Two threads call IKORVAL on the same job: whichever comes second while the
// first runs gets StatusBusy at once, and the files are those of one run.
TEST_F(FileSet, ACallWhileAnotherRunsIsRefused) {
    // Enough work that the two calls overlap: 150 rectangles, 150 points.
    std::string input = "BUSY\nBUSY\n1\n1 1 150 150\n1 20.0 110.0 1 1.0\n1 2\nD\n0.5 0.5\n4.0 50.0\n";
    for (int p = 1; p <= 150; ++p) input += std::to_string(p) + " " + std::to_string(p % 15) + " " + std::to_string(p / 15) + " 1\n";
    for (int a = 1; a <= 150; ++a)
        input += "A" + std::to_string(a) + "\n1 " + std::to_string(a % 15) + " " + std::to_string(a / 15) + " 1 1 0 1 0\n";
    input += "0\n1\n";
    TempDir dir;
    writeStandardJob(dir.path());
    writeFile(dir.file("input.dat"), input);
    ASSERT_EQ(runEngine(dir.path()), StatusNormal);
    const auto alone = snapshot(dir.path());

    // The threads share the process's current directory: enter it once,
    // for both, and leave it when both are done.
    std::atomic<bool> firstDone{false};
    std::vector<int> second;
    int first = -1;
    const int home = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(home, 0);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    testing::internal::CaptureStdout();
    std::thread a([&] {
        first = callEntryPoint();
        firstDone = true;
    });
    std::thread b([&] {
        while (!firstDone) second.push_back(callEntryPoint());
    });
    a.join();
    b.join();
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(fchdir(home), 0);
    close(home);
    int busy = first == StatusBusy ? 1 : 0;
    for (int s : second) {
        EXPECT_TRUE(s == StatusNormal || s == StatusBusy) << s;
        busy += s == StatusBusy ? 1 : 0;
    }
    EXPECT_TRUE(first == StatusNormal || first == StatusBusy) << first;
    EXPECT_GE(busy, 1);
    EXPECT_EQ(snapshot(dir.path()), alone);
}

}  // namespace
