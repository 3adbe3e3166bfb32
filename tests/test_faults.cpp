// Faults of the files and of the data, through the built shared library: each
// ends with a defined status and a message, leaves no descriptor open, and
// writes nothing but the files of the run.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>

#include "test_support.h"

namespace fs = std::filesystem;
using namespace korval::testing;

namespace {

// A complete problem, field group by field group, so that a case can change
// one group and keep the rest.
struct Problem {
    std::string title = "TITLE LINE ONE\nTITLE LINE TWO\n";
    std::string units = "1\n";
    std::string counts = "2 1 1 1\n";
    std::string layers = "1 5.0 120.0 1 1.0\n2 12.0 110.0 1 1.0\n";
    std::string curves = "1 3\nCURVE SOURCE\n0.5 0.5\n2.0 2.0\n4.0 8.0\n";
    std::string points = "1 0.0 0.0 1\n";
    std::string areas = "A1\n1 0.0 0.0 10.0 10.0 0.0 2.0 0.0\n";
    std::string secondGroup = "0\n1\n";
    std::string text() const { return title + units + counts + layers + curves + points + areas + secondGroup; }
};

const std::string Names = "input.dat\nreport.out\nplot.out\ntrace.out\n";
const std::string Earlier = "earlier contents\r\n";

std::string job(const std::string& names) { return "V\nA\nB\n1\n" + names; }

// Every file below a directory with its contents; directories and links are
// recorded as such, not followed.
struct Outcome {
    int status = -1;
    std::string console;
    std::string report;
    int descriptorsLeftOpen = 0;
    std::set<std::string> changed;  // created, changed or removed, relative to the directory
};

Outcome runChecked(const TempDir& dir) {
    Outcome out;
    const auto before = snapshot(dir.path());
    ::testing::internal::CaptureStdout();
    const int descriptors = openDescriptors();
    out.status = runEngine(dir.path());
    out.descriptorsLeftOpen = openDescriptors() - descriptors;
    out.console = ::testing::internal::GetCapturedStdout();
    const auto after = snapshot(dir.path());
    for (const auto& [name, content] : after)
        if (!before.count(name) || before.at(name) != content) out.changed.insert(name);
    for (const auto& [name, content] : before)
        if (!after.count(name)) out.changed.insert(name);
    if (fs::is_regular_file(dir.file("report.out"))) out.report = readFile(dir.file("report.out"));
    return out;
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Every line ends with CR LF, and no value is printed as "nan" or "inf"
// (which an input may hold as text and a message quote).
void expectCleanOutput(const TempDir& dir, const std::string& input, const std::string& what) {
    const bool quoted = has(input, "nan") || has(input, "inf");
    for (const char* name : {"report.out", "plot.out", "trace.out"}) {
        if (!fileExists(dir.file(name))) continue;
        for (const std::string& line : readCrlfLines(dir.file(name)))
            EXPECT_TRUE(quoted || (!has(line, "nan") && !has(line, "inf"))) << what << ": " << name << ": " << line;
    }
}

class Faults : public ::testing::Test {
protected:
    void SetUp() override { setenv("SOURCE_DATE_EPOCH", "1709629623", 1); }
    void TearDown() override { unsetenv("SOURCE_DATE_EPOCH"); }
};

}  // namespace

// Data that is malformed, extreme or beyond the capacities. The plot and
// trace files hold earlier contents; a run that stops early must leave them.
TEST_F(Faults, ExtremeAndMalformedInputData) {
    const std::set<std::string> reportOnly = {"report.out"};
    const std::set<std::string> allOutputs = {"report.out", "plot.out", "trace.out"};
    std::mt19937 random(20240305);
    std::string garbage(64 * 1024, '\0');
    for (char& c : garbage) c = static_cast<char>(random());

    struct Case {
        const char* name;
        std::string input;
        int status;
        const char* message;  // on the report, and for status 14 on the console too
        std::set<std::string> changes;
    };
    const Case cases[] = {
        {"zero bytes", "", 14, "INPUT DATA ERROR IN FILE input.dat, END OF FILE, TITLE:", reportOnly},
        {"binary garbage", garbage, 14, "INPUT DATA ERROR IN FILE input.dat, LINE", reportOnly},
        {"layer count 2147483647", Problem{.counts = "2147483647 1 1 1\n"}.text(), 14,
         "EXPECTED AT MOST 31 SOIL LAYERS, FOUND 2147483647", reportOnly},
        {"point count 2147483647", Problem{.counts = "2 1 2147483647 1\n"}.text(), 14,
         "EXPECTED AT MOST 150 SETTLEMENT POINTS, FOUND 2147483647", reportOnly},
        {"count beyond 32 bits", Problem{.counts = "2 1 1 2147483648\n"}.text(), 14,
         "EXPECTED AN INTEGER OF AT MOST 10 DIGITS (NUMBER OF LOADED AREAS), FOUND '2147483648'", reportOnly},
        {"both area groups near the integer limit", Problem{.secondGroup = "2147483647\n1\n"}.text(), 14,
         "EXPECTED AT MOST 150 LOADED AREAS IN BOTH GROUPS, FOUND 2147483648", reportOnly},
        {"pair count 2147483647", Problem{.curves = "1 2147483647\nD\n"}.text(), 11, "Time:  09:07:03\r\n", reportOnly},
        {"start layer 2147483647", Problem{.points = "1 0.0 0.0 2147483647\n"}.text(), 0, "TABLE 7", allOutputs},
        {"shape 2147483647", Problem{.areas = "A1\n2147483647 0 0 1 1 0 1 0.0\n"}.text(), 12,
         "THE SHAPE IS INCORRECT FOR THESE LOADED AREAS:", {"report.out", "trace.out"}},
        // Nothing to trace without points and areas: the trace keeps its contents.
        {"every count -5", "T1\nT2\n1\n-5 -5 -5 -5\n-5\n1\n", 0, "TABLE 1 - PROBLEM CONTROL PARAMETERS",
         {"report.out", "plot.out"}},
        {"pair count -5", Problem{.curves = "1 -5\nD\n0.5\n"}.text(), 0, "TABLE 7", allOutputs},
        {"unit weight 1e39", Problem{.layers = "1 5.0 1e39 1 1.0\n"}.text(), 14,
         "LINE 5, LAYER 1:\r\nEXPECTED A FINITE REAL NUMBER (UNIT WEIGHT), FOUND '1e39'", reportOnly},
        {"depth nan", Problem{.layers = "1 nan 120.0 1 1.0\n"}.text(), 14,
         "EXPECTED A REAL NUMBER (BOTTOM DEPTH), FOUND 'nan'", reportOnly},
        {"load -inf", Problem{.areas = "A1\n1 0.0 0.0 10.0 10.0 0.0 -inf 0.0\n"}.text(), 14,
         "EXPECTED A REAL NUMBER (LOAD), FOUND '-inf'", reportOnly},
        {"largest finite values",
         Problem{.layers = "1 5.0 3.4E38 1 3.4E38\n2 12.0 110.0 1 -3.4E38\n",
                 .curves = "1 3\nD\n3.4E38 1.0E-45\n-3.4E38 2.0\n4.0 3.4E38\n",
                 .points = "1 3.4E38 -3.4E38 1\n",
                 .areas = "A1\n1 0.0 0.0 3.4E38 3.4E38 3.4E38 3.4E38 0.0\n",
                 .secondGroup = "1\n2\n1 0 0 3.4E38 1.0E-45 0 -3.4E38 3.4E38 3.4E38\n"}
             .text(),
         0, "TABLE 7", allOutputs},
        {"smallest values",
         Problem{.points = "1 1.0E-45 -1.0E-45 1\n", .areas = "A1\n2 1.0E-45 0.0 1.0E-45 0.0 0.0 1.0E-45 0.0\n"}.text(),
         0, "TABLE 7", allOutputs},
    };
    for (const Case& c : cases) {
        TempDir dir;
        writeStandardJob(dir.path());
        writeFile(dir.file("input.dat"), c.input);
        writeFile(dir.file("plot.out"), Earlier);
        writeFile(dir.file("trace.out"), Earlier);
        const Outcome out = runChecked(dir);
        EXPECT_EQ(out.status, c.status) << c.name;
        EXPECT_TRUE(has(out.report, c.message)) << c.name << ": the report does not hold " << c.message;
        if (c.status == 14) {
            EXPECT_TRUE(has(out.report, "************ERROR**************")) << c.name;
            EXPECT_TRUE(has(out.console, "INPUT DATA ERROR IN FILE input.dat")) << c.name << ": " << out.console;
        }
        EXPECT_EQ(out.descriptorsLeftOpen, 0) << c.name;
        EXPECT_EQ(out.changed, c.changes) << c.name;
        expectCleanOutput(dir, c.input, c.name);
    }
}

// Lines far longer than any record: an input error that names the line,
// found without reading the 100 MB into memory; a long line within the bound
// is read as before (the title keeps its 68 characters, a long value is
// shown cut in the message).
TEST_F(Faults, HundredMegabyteLines) {
    const std::string huge(100 * 1024 * 1024, '5');
    const std::string longest(64 * 1024 - 20, '5');
    struct Case {
        const char* name;
        std::string input;
        int status;
        std::string message;
    };
    const Case cases[] = {
        {"title line of 100 MB", Problem{.title = "LONG TITLE " + huge + "\nSECOND\n"}.text(), 14,
         "INPUT DATA ERROR IN FILE input.dat, LINE 1, TITLE:\r\nEXPECTED A TEXT LINE (FIRST TITLE LINE), FOUND A READ "
         "ERROR: LINE 1 IS LONGER THAN 65536 CHARACTERS\r\n"},
        {"number of 100 MB", Problem{.layers = "1 5.0 1" + huge + "\n"}.text(), 14,
         "LINE 5 IS LONGER THAN 65536 CHARACTERS"},
        {"title line of 64 KiB", Problem{.title = "LONG TITLE " + longest + "\nSECOND\n"}.text(), 0,
         "LONG TITLE " + std::string(57, '5') + "\r\n"},
        {"number of 64 KiB", Problem{.layers = "1 5.0 1" + longest + "\n"}.text(), 14,
         "EXPECTED A FINITE REAL NUMBER (UNIT WEIGHT), FOUND '1" + std::string(39, '5') + "...'"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        writeStandardJob(dir.path());
        writeFile(dir.file("input.dat"), c.input);
        const int descriptors = openDescriptors();
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(runEngine(dir.path()), c.status) << c.name;
        const std::string console = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(openDescriptors(), descriptors) << c.name;
        const std::string report = readFile(dir.file("report.out"));
        EXPECT_LT(report.size(), 100000u) << c.name << ": the long line was copied";
        EXPECT_TRUE(has(report, c.message)) << c.name;
        EXPECT_LT(console.size(), 100000u) << c.name << ": the long line was echoed";
    }
}

// Files that cannot be read or written, and names at the limits. Checked:
// the status, the message on the report or the console, and that nothing
// but the run's own output files changed.
TEST_F(Faults, FilesThatCannotBeReadOrWritten) {
    const std::string longName(255, 'n');  // a whole name component, beyond the 260 of a full path
    struct Case {
        const char* name;
        std::string job;
        int status;
        std::string reportMessage;  // empty: no report is expected
        std::string consoleMessage;
        std::set<std::string> changes;
        bool jobIsDirectory = false;
        bool jobReadFails = false;
        bool needsFullDevice = false;
    };
    const Case cases[] = {
        {"job file is a directory", "", 14, "", "JOB FILE names.dat CANNOT BE READ: is a directory", {}, true},
        {"job file read fails", "", 14, "", "JOB FILE ERROR: names.dat line 1: expected record 1, found a read error", {},
         false, true},
        {"input data file read fails", job("/proc/self/mem\nreport.out\nplot.out\ntrace.out\n"), 14,
         "INPUT DATA ERROR IN FILE /proc/self/mem, LINE 1, TITLE:", "INPUT DATA ERROR IN FILE /proc/self/mem",
         {"report.out"}},
        {"report below a regular file", job("input.dat\ninput.dat/report.out\nplot.out\ntrace.out\n"), 15, "",
         "REPORT FILE input.dat/report.out CANNOT BE OPENED", {}},
        {"report name is a directory", job("input.dat\nsub\nplot.out\ntrace.out\n"), 15, "",
         "REPORT FILE sub IS NOT A REGULAR FILE: NOTHING WAS WRITTEN", {}},
        {"report on a full device", job("input.dat\n/dev/full\nplot.out\ntrace.out\n"), 15, "",
         "OUTPUT FILE /dev/full COULD NOT BE WRITTEN", {"plot.out", "trace.out"}, false, false, true},
        {"trace on a full device", job("input.dat\nreport.out\nplot.out\n/dev/full\n"), 15, "\f\r\n",
         "OUTPUT FILE /dev/full COULD NOT BE WRITTEN", {"report.out", "plot.out"}, false, false, true},
        // A name longer than its record is never cut: the cut name could be
        // another file.
        {"input name of 300 characters, its first 255 naming a file",
         job(longName + "IGNORED" + std::string(38, 'x') + "\n" + "report.out\nplot.out\ntrace.out\n"), 14, "",
         "JOB FILE ERROR: names.dat line 5: expected the input data file name of at most 255 characters, found one "
         "of 300",
         {}},
        {"report name of 256 characters", job("input.dat\n" + std::string(256, 'r') + "\nplot.out\ntrace.out\n"), 14,
         "", "names.dat line 6: expected the report file name of at most 255 characters, found one of 256", {}},
        {"a name holding a control character", job("input.dat\nreport.out\nplot\x01.out\ntrace.out\n"), 14, "",
         "names.dat line 7: expected the plot data file name, found a name holding a control character", {}},
    };
    for (const Case& c : cases) {
        if (c.needsFullDevice && !fileExists("/dev/full")) continue;
        TempDir dir;
        fs::create_directory(dir.file("sub"));
        writeFile(dir.file("input.dat"), Problem{}.text());
        writeFile(dir.file(longName), Problem{}.text());
        writeFile(dir.file("plot.out"), Earlier);
        writeFile(dir.file("trace.out"), Earlier);
        if (c.jobIsDirectory)
            fs::create_directory(dir.file("names.dat"));
        else if (c.jobReadFails)
            fs::create_symlink("/proc/self/mem", dir.file("names.dat"));
        else
            writeFile(dir.file("names.dat"), c.job);
        const Outcome out = runChecked(dir);
        EXPECT_EQ(out.status, c.status) << c.name;
        EXPECT_TRUE(has(out.console, c.consoleMessage)) << c.name << ": " << out.console;
        if (!c.reportMessage.empty())
            EXPECT_TRUE(has(out.report, c.reportMessage)) << c.name;
        else
            EXPECT_FALSE(fileExists(dir.file("report.out"))) << c.name;
        EXPECT_EQ(out.descriptorsLeftOpen, 0) << c.name;
        EXPECT_EQ(out.changed, c.changes) << c.name;
    }
}

// A file system that refuses a write in the middle of the report: what was
// written before stays, and it is exactly the start of the full report.
TEST_F(Faults, WriteFailingMidwayKeepsWhatWasWritten) {
    TempDir dir;
    ASSERT_EQ(runProblem(dir.path(), Problem{}.text()), 0);
    const std::string full = readFile(dir.file("report.out"));
    const std::string plot = readFile(dir.file("plot.out"));
    const std::string trace = readFile(dir.file("trace.out"));
    constexpr rlim_t Limit = 6000;
    ASSERT_GT(full.size(), Limit);
    ASSERT_LT(plot.size(), Limit);
    ASSERT_LT(trace.size(), Limit);
    writeFile(dir.file("report.out"), "");

    // In a child, so that the size limit binds no file of the test program.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{Limit, Limit};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(100);
        const int descriptors = openDescriptors();
        const int status = runEngine(dir.path());
        _exit(openDescriptors() == descriptors ? status : 101);
    }
    int wait = 0;
    ASSERT_EQ(waitpid(child, &wait, 0), child);
    ASSERT_TRUE(WIFEXITED(wait));
    EXPECT_EQ(WEXITSTATUS(wait), 15) << "101: a descriptor was left open";
    EXPECT_EQ(readFile(dir.file("report.out")), full.substr(0, Limit));
    EXPECT_EQ(readFile(dir.file("plot.out")), plot);
    EXPECT_EQ(readFile(dir.file("trace.out")), trace);
}

// Permissions stop writes and reads only for an ordinary user: the
// superuser runs these in a child that has given up its rights.
TEST_F(Faults, DirectoryWithoutWriteAccessAndUnreadableInput) {
    struct Case {
        const char* name;
        std::string job;
        int status;
        const char* consoleMessage;
    };
    const Case cases[] = {
        {"report in a directory without write access", job("input.dat\nlocked/report.out\nplot.out\ntrace.out\n"), 15,
         "REPORT FILE locked/report.out CANNOT BE OPENED: cannot open: Permission denied"},
        {"unreadable input data file", job("secret.dat\nreport.out\nplot.out\ntrace.out\n"), 14,
         "INPUT DATA FILE secret.dat CANNOT BE READ: PERMISSION DENIED"},
    };
    const fs::perms readOnly = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                               fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;
    for (const Case& c : cases) {
        TempDir dir;
        fs::permissions(dir.path(), fs::perms::all);
        writeFile(dir.file("names.dat"), c.job);
        writeFile(dir.file("input.dat"), Problem{}.text());
        writeFile(dir.file("secret.dat"), Problem{}.text());
        fs::permissions(dir.file("secret.dat"), fs::perms::none);
        fs::create_directory(dir.file("locked"));
        fs::permissions(dir.file("locked"), readOnly);
        const auto before = snapshot(dir.path());

        // The library is loaded while this process may still read it,
        // wherever the build directory lies.
        ASSERT_EQ(runEngine(dir.path(), 0), 1);
        ::testing::internal::CaptureStdout();
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(100);
            const int descriptors = openDescriptors();
            const int status = runEngine(dir.path());
            _exit(openDescriptors() == descriptors ? status : 101);
        }
        int wait = 0;
        ASSERT_EQ(waitpid(child, &wait, 0), child);
        const std::string console = ::testing::internal::GetCapturedStdout();
        ASSERT_TRUE(WIFEXITED(wait)) << c.name;
        if (WEXITSTATUS(wait) == 100) GTEST_SKIP() << "the superuser could not become an ordinary user";
        EXPECT_EQ(WEXITSTATUS(wait), c.status) << c.name << " (101: a descriptor was left open)";
        EXPECT_TRUE(has(console, c.consoleMessage)) << c.name << ": " << console;
        auto after = snapshot(dir.path());
        for (const char* name : {"report.out", "plot.out", "trace.out"}) after.erase(name);
        EXPECT_EQ(after, before) << c.name;
        fs::permissions(dir.file("locked"), fs::perms::owner_all);
        fs::permissions(dir.file("secret.dat"), fs::perms::owner_all);
    }
}
