// The entry point, the run sequence, the job file and the file set, tested
// through the built shared library as a host uses it.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <set>

#include "engine/run_context.h"
#include "korval.h"
#include "test_support.h"

namespace fs = std::filesystem;
using namespace korval::testing;

namespace {

const std::string ValidInput = exampleProblem();

std::string commandOutput(const std::string& command) {
    std::string out;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) return out;
    std::array<char, 256> buffer{};
    while (fgets(buffer.data(), buffer.size(), pipe.get()) != nullptr) out += buffer.data();
    return out;
}

// Every file of a directory with its contents.
class FixedDate : public ::testing::Test {
protected:
    void SetUp() override { setenv("SOURCE_DATE_EPOCH", "1709629623", 1); }  // 2024-03-05 09:07:03 UTC
    void TearDown() override { unsetenv("SOURCE_DATE_EPOCH"); }
};

}  // namespace

TEST(EntryPoint, OtherRequestCodesTouchNothing) {
    TempDir dir;
    writeStandardJob(dir.path());
    writeFile(dir.file("input.dat"), ValidInput);
    writeFile(dir.file("report.out"), "old report\r\n");
    const auto before = snapshot(dir.path());
    for (int code : {0, 3, 5, -4, 2147483647}) {
        EXPECT_EQ(runEngine(dir.path(), code), 1) << code;
        EXPECT_EQ(snapshot(dir.path()), before) << code;
    }
    TempDir empty;
    EXPECT_EQ(runEngine(empty.path(), 0), 1);
    EXPECT_TRUE(fs::is_empty(empty.path())) << "names.dat must not be created";
}

TEST(EntryPoint, ReservedValueDoesNotMatter) {
    TempDir dir;
    setenv("SOURCE_DATE_EPOCH", "0", 1);
    writeStandardJob(dir.path());
    writeFile(dir.file("input.dat"), ValidInput);
    EXPECT_EQ(runEngine(dir.path(), 4, 0), 0);
    const std::string first = readFile(dir.file("report.out"));
    EXPECT_EQ(runEngine(dir.path(), 4, -77), 0);
    EXPECT_EQ(readFile(dir.file("report.out")), first);
    unsetenv("SOURCE_DATE_EPOCH");
}

TEST(SharedLibrary, ExportsOnlyTheEntryPointAndNeedsOnlyLibcAndLibm) {
#ifdef KORVAL_SANITIZED
    GTEST_SKIP() << "a sanitized library links the sanitizer runtimes and the shared C++ runtime";
#endif
    const std::string symbols = commandOutput(std::string("nm -D --defined-only ") + KORVAL_LIBRARY_PATH);
    std::set<std::string> names;
    std::istringstream lines(symbols);
    std::string address, type, name;
    while (lines >> address >> type >> name) names.insert(name);
    EXPECT_EQ(names, std::set<std::string>{"IKORVAL"}) << symbols;

    const std::string dynamic = commandOutput(std::string("readelf -d ") + KORVAL_LIBRARY_PATH);
    std::set<std::string> needed;
    std::istringstream entries(dynamic);
    std::string line;
    while (std::getline(entries, line)) {
        auto open = line.find("Shared library: [");
        if (open != std::string::npos) needed.insert(line.substr(open + 17, line.find(']', open) - open - 17));
    }
    for (const std::string& library : needed)
        EXPECT_TRUE(library == "libc.so.6" || library == "libm.so.6" || library.rfind("ld-linux", 0) == 0)
            << "unexpected dependency " << library;
}

TEST(SharedLibrary, ForeignHostFindsTheEntryPointByName) {
    void* handle = dlopen(KORVAL_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    using Entry = int32_t (*)(int32_t, int32_t);
    auto entry = reinterpret_cast<Entry>(dlsym(handle, "IKORVAL"));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry(5, 0), 1);
    EXPECT_EQ(dlsym(handle, "_ZN6korval6runJobERNS_11ProblemDataE"), nullptr);
    dlclose(handle);
}

TEST_F(FixedDate, RepeatedRunsGiveTheSameFilesButForTheDate) {
    TempDir dir;
    ASSERT_EQ(runProblem(dir.path(), ValidInput), 0);
    const auto report1 = readCrlfLines(dir.file("report.out"));
    const std::string plot1 = readFile(dir.file("plot.out"));
    const std::string trace1 = readFile(dir.file("trace.out"));
    setenv("SOURCE_DATE_EPOCH", "1000000000", 1);
    ASSERT_EQ(runEngine(dir.path()), 0);
    const auto report2 = readCrlfLines(dir.file("report.out"));
    ASSERT_EQ(report1.size(), report2.size());
    for (size_t i = 0; i < report1.size(); ++i)
        if (i != 27) {
            EXPECT_EQ(report1[i], report2[i]) << "line " << i + 1;
        }
    EXPECT_NE(report1[27], report2[27]);
    EXPECT_EQ(readFile(dir.file("plot.out")), plot1);
    EXPECT_EQ(readFile(dir.file("trace.out")), trace1);
}

TEST_F(FixedDate, ReportIsReplacedNotAppended) {
    TempDir dir;
    writeFile(dir.file("report.out"), std::string(200000, '\x01'));
    ASSERT_EQ(runProblem(dir.path(), ValidInput), 0);
    const std::string report = readFile(dir.file("report.out"));
    EXPECT_EQ(report.find('\x01'), std::string::npos);
    EXPECT_EQ(report.substr(report.size() - 3), "\f\r\n") << "a normal run ends with a page break";
}

// Every way a run ends: the status, what the plot and trace files hold
// afterwards, and no descriptor left open.
TEST_F(FixedDate, EveryEndClosesItsFilesAndKeepsUnwrittenOnes) {
    struct Case {
        const char* name;
        std::string input;
        int status;
        bool plotWritten;
        bool traceWritten;
    };
    const std::string head = "T1\nT2\n1\n1 1 0 1\n1 5.0 120.0 1 1.0\n";
    const Case cases[] = {
        {"normal", ValidInput, 0, true, true},
        {"curve too long", head + "1 49\nDESC\n", 11, false, false},
        {"area errors", head + "1 3\nD\n1 1\n2 2\n3 3\nA1\n4 0 0 1 1 0 1 0.0\n", 12, false, true},
        {"zero pressure", head + "1 3\nD\n1 1\n2 0\n3 3\nA1\n1 0 0 1 1 0 1 0.0\n0\n1\n", 13, false, false},
        {"input error", head + "1 3\nD\n1 1\n2 x\n", 14, false, false},
    };
    for (const Case& c : cases) {
        TempDir dir;
        writeFile(dir.file("plot.out"), "earlier plot\r\n");
        writeFile(dir.file("trace.out"), "earlier trace\r\n");
        const int descriptors = openDescriptors();
        EXPECT_EQ(runProblem(dir.path(), c.input), c.status) << c.name;
        EXPECT_EQ(openDescriptors(), descriptors) << c.name;
        EXPECT_EQ(readFile(dir.file("plot.out")) != "earlier plot\r\n", c.plotWritten) << c.name;
        EXPECT_EQ(readFile(dir.file("trace.out")) != "earlier trace\r\n", c.traceWritten) << c.name;
        // Every file can be opened and replaced by the host afterwards.
        for (const char* name : {"input.dat", "report.out", "plot.out", "trace.out"}) {
            std::FILE* f = std::fopen(dir.file(name).c_str(), "r+");
            EXPECT_NE(f, nullptr) << c.name << " " << name;
            if (f) std::fclose(f);
        }
    }
}

TEST_F(FixedDate, CurveTooLongLeavesOnlyTheOpeningBlock) {
    TempDir dir;
    EXPECT_EQ(runProblem(dir.path(), "T1\nT2\n1\n1 1 0 0\n1 5.0 120.0 1 1.0\n1 49\nDESC\n"), 11);
    const auto report = readCrlfLines(dir.file("report.out"));
    ASSERT_EQ(report.size(), 28u);
    EXPECT_EQ(report[27], "               Date:  March 05, 2024     Time:  09:07:03");
}

// The job file's records: cut, padded, free-format user number.
TEST_F(FixedDate, JobFileRecordsAreCutAndPadded) {
    TempDir dir;
    fs::create_directories(dir.file("sub/deeper"));
    writeFile(dir.file("sub/case.inputx"), ValidInput);
    writeFile(dir.file("names.dat"),
              "VERSION 2020 AND MORE\n\n   \n   42  and text\n"
              "sub/deeper/../case.inputx   \nout.report  \n./plot.data\ntrace.out  \n");
    ASSERT_EQ(runEngine(dir.path()), 0);
    EXPECT_TRUE(fileExists(dir.file("out.report")));
    EXPECT_TRUE(fileExists(dir.file("plot.data")));
    EXPECT_TRUE(fileExists(dir.file("trace.out")));
    EXPECT_FALSE(fileExists(dir.file("out.report  ")));
    const auto report = readCrlfLines(dir.file("out.report"));
    const std::string real = fs::canonical(dir.path()).string();
    EXPECT_EQ(report[2], std::string(20, ' ') + "  KORVAL for Windows, Version VERSION 2020");
    EXPECT_EQ(report[4], std::string(20, ' ') + "User Number      :         42");
    EXPECT_EQ(report[15], "     ");
    EXPECT_EQ(report[16], "     ");
    EXPECT_EQ(report[18], "     Path to file locations      : " + real + "/sub/");
    EXPECT_EQ(report[19], "     Name of input data file     : case.inpu");
    EXPECT_EQ(report[20], "     Name of output file         : out.repo");
    EXPECT_EQ(report[21], "     Name of plot output file    : plot.data");
}

TEST_F(FixedDate, AnInputNameBeyondThePathLimitPrintsBlankParts) {
    TempDir dir;
    const std::string longDir = std::string(120, 'd') + "/" + std::string(120, 'e');
    fs::create_directories(dir.file(longDir));
    writeFile(dir.file(longDir + "/in.dat"), ValidInput);
    writeFile(dir.file("names.dat"), "V\n\n\n1\n" + longDir + "/in.dat\nreport.out\nplot.out\ntrace.out\n");
    ASSERT_EQ(runEngine(dir.path()), 0);
    const auto report = readCrlfLines(dir.file("report.out"));
    EXPECT_EQ(report[18], "     Path to file locations      : ");
    EXPECT_EQ(report[19], "     Name of input data file     : ");
}

// Job and file faults that the engine reports with status 14 or 15 instead
// of running on undefined names.
TEST_F(FixedDate, JobAndFileFaultsEndWithADefinedStatus) {
    struct Case {
        const char* name;
        std::string job;  // empty: no names.dat at all
        bool writeInput;
        int status;
        bool reportExpected;
    };
    const std::string names = "input.dat\nreport.out\nplot.out\ntrace.out\n";
    const Case cases[] = {
        {"missing job file", "", true, 14, false},
        {"job file ends before record 8", "V\nA\nB\n1\ninput.dat\nreport.out\nplot.out\n", true, 14, false},
        {"blank user number", "V\nA\nB\n   \n" + names, true, 14, false},
        {"user number not an integer", "V\nA\nB\nabc\n" + names, true, 14, false},
        {"user number with a point", "V\nA\nB\n4.5\n" + names, true, 14, false},
        {"blank report name", "V\nA\nB\n1\ninput.dat\n   \nplot.out\ntrace.out\n", true, 14, false},
        {"missing input data file", "V\nA\nB\n1\n" + names, false, 14, true},
        {"input data file is a directory", "V\nA\nB\n1\nsub\nreport.out\nplot.out\ntrace.out\n", true, 14, true},
        {"report in a missing directory", "V\nA\nB\n1\ninput.dat\nnone/report.out\nplot.out\ntrace.out\n", true, 15, false},
        {"plot file below a regular file", "V\nA\nB\n1\ninput.dat\nreport.out\ninput.dat/plot.out\ntrace.out\n", true, 15,
         true},
        // Refused before anything is opened: no report either.
        {"trace file is a directory", "V\nA\nB\n1\ninput.dat\nreport.out\nplot.out\nsub\n", true, 15, false},
    };
    for (const Case& c : cases) {
        TempDir dir;
        fs::create_directory(dir.file("sub"));
        if (!c.job.empty()) writeFile(dir.file("names.dat"), c.job);
        if (c.writeInput) writeFile(dir.file("input.dat"), ValidInput);
        const auto before = snapshot(dir.path());
        const int descriptors = openDescriptors();
        EXPECT_EQ(runEngine(dir.path()), c.status) << c.name;
        EXPECT_EQ(openDescriptors(), descriptors) << c.name;
        auto after = snapshot(dir.path());
        if (c.reportExpected) {
            ASSERT_TRUE(after.count("report.out")) << c.name;
            const std::string report = readFile(dir.file("report.out"));
            EXPECT_NE(report.find("************ERROR**************"), std::string::npos) << c.name;
            after.erase("report.out");
        }
        // Nothing else was changed: not the job file, not the input, not
        // the plot or trace files. A missing output file that the run opened
        // before the failing one exists now, empty.
        if (!before.count("plot.out") && after.count("plot.out") &&
            after["plot.out"].empty())
            after.erase("plot.out");
        EXPECT_EQ(after, before) << c.name;
    }
}

TEST_F(FixedDate, AFailingWriteIsAnOutputError) {
    if (!fileExists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    TempDir dir;
    writeFile(dir.file("names.dat"), "V\nA\nB\n1\ninput.dat\nreport.out\n/dev/full\ntrace.out\n");
    writeFile(dir.file("input.dat"), ValidInput);
    EXPECT_EQ(runEngine(dir.path()), 15);
    const auto report = readCrlfLines(dir.file("report.out"));
    ASSERT_FALSE(report.empty());
    EXPECT_EQ(report.back(), "\f") << "the report itself is complete";
}

TEST_F(FixedDate, InputErrorMessageNamesFileLineAndRecord) {
    TempDir dir;
    EXPECT_EQ(runProblem(dir.path(), "T1\nT2\n1\n1 1 0 0\n1 5.0 12O.0 1 1.0\n"), 14);
    const auto report = readCrlfLines(dir.file("report.out"));
    ASSERT_GE(report.size(), 33u);
    EXPECT_EQ(report[30], "************ERROR**************");
    EXPECT_EQ(report[31], "INPUT DATA ERROR IN FILE input.dat, LINE 5, LAYER 1:");
    EXPECT_EQ(report[32], "EXPECTED A REAL NUMBER (UNIT WEIGHT), FOUND '12O.0'");
}

// A run that runs out of memory ends like any run that cannot go on: the
// report ends with the message, the console says it, every file closes.
TEST(RunEnd, OutOfMemoryEndsTheReportWithItsMessage) {
    korval::RunContext context;
    std::vector<std::string> console;
    context.console = korval::Console::callback(
        [](const char* text, size_t length, void* user) {
            static_cast<std::vector<std::string>*>(user)->emplace_back(text, length);
        },
        &console);
    context.report.openMemory("report.out");
    context.plot.openMemory("plot.out");
    context.report.writeLine("OPENING BLOCK");
    EXPECT_EQ(korval::endOutOfMemory(context), StatusInputError);
    EXPECT_EQ(context.report.text(),
              "OPENING BLOCK\r\n\r\n\r\n************ERROR**************\r\nTHE RUN COULD NOT BE COMPLETED:\r\nOUT OF "
              "MEMORY\r\n\r\n\r\n");
    EXPECT_EQ(context.plot.text(), "");
    EXPECT_FALSE(context.report.isOpen());
    EXPECT_FALSE(context.plot.isOpen());
    ASSERT_EQ(console.size(), 1u);
    EXPECT_EQ(console[0], "THE RUN COULD NOT BE COMPLETED: OUT OF MEMORY");
}
