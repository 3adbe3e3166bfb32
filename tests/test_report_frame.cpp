// The report's frame through real runs: the opening block line by line, the
// title block and the two page header variants.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

using namespace korval::testing;
namespace fs = std::filesystem;

namespace {

const std::string Input =
    exampleProblem("EXAMPLE PROBLEM", "A SECOND TITLE LINE THAT RUNS ON BEYOND THE SIXTY-EIGHT COLUMNS OF ITS FIELD");

std::string blanks(size_t n) { return std::string(n, ' '); }

void writeJob(const std::string& dir, const std::string& version, const std::string& user1, const std::string& user2,
              const std::string& number, const std::string& inputName) {
    writeFile(dir + "/names.dat", version + "\r\n" + user1 + "\r\n" + user2 + "\r\n" + number + "\r\n" + inputName +
                                      "\r\nreport.out\r\nplot.out\r\nsecret-trace.log\r\n");
}

// The directory as the engine sees it from inside, with its trailing slash.
std::string absoluteDir(const std::string& dir) { return fs::canonical(dir).string() + "/"; }

class ReportFrame : public ::testing::Test {
protected:
    void TearDown() override { unsetenv("SOURCE_DATE_EPOCH"); }
    std::vector<std::string> run(const std::string& epoch) {
        setenv("SOURCE_DATE_EPOCH", epoch.c_str(), 1);
        EXPECT_EQ(runEngine(dir.path()), 0);
        return readCrlfLines(dir.file("report.out"));
    }
    TempDir dir;
};

TEST_F(ReportFrame, OpeningBlockLineByLine) {
    fs::create_directory(dir.file("data"));
    writeFile(dir.file("data/case.longext"), Input);
    writeJob(dir.path(), "V2", "  Site A, north wing   ", "", "7", "data/case.longext   ");
    const std::vector<std::string> report = run("1706745600");  // 2024-02-01 00:00:00 UTC
    ASSERT_GE(report.size(), 29u);

    const std::string equals = blanks(5) + std::string(73, '=');
    const std::string dashes = blanks(5) + std::string(73, '-');
    const std::vector<std::string> fixedLines = {
        equals,
        "",
        blanks(20) + "  KORVAL for Windows, Version V2          ",
        "",
        "",  // line 5: words of the implementer's choosing, checked below
        "",
        blanks(20) + "   A Program for Analysis of Foundation Settlement ",
        "",  // lines 8 and 9: the maker's notice, checked below
        "",
        "",
        equals,
        "",
        "",
        "",  // line 14: the heading of the user lines, checked below
        "",
        blanks(5) + "  Site A, north wing",
        blanks(5),
        "",
        blanks(5) + "Path to file locations      : " + absoluteDir(dir.path()) + "data/",
        blanks(5) + "Name of input data file     : case.long",
        blanks(5) + "Name of output file         : report.out",
        blanks(5) + "Name of plot output file    : plot.out",
        "",
        dashes,
        blanks(26) + "Time and Date of Analysis",
        dashes,
        "",
        blanks(15) + "Date:  February 01, 2024     Time:  00:00:00",
    };
    for (size_t i = 0; i < fixedLines.size(); ++i) {
        if (i == 4 || i == 7 || i == 8 || i == 13) continue;
        EXPECT_EQ(report[i], fixedLines[i]) << "line " << i + 1;
    }
    // Line 5: a 19-character label in columns 21 to 39, the number in 40 to 49.
    EXPECT_EQ(report[4].size(), 49u);
    EXPECT_EQ(report[4].substr(0, 20), blanks(20));
    EXPECT_NE(report[4][20], ' ');
    EXPECT_EQ(report[4].substr(39), "         7");
    // Lines 8 and 9: 41 characters each after 20 blanks.
    for (size_t i : {7u, 8u}) {
        EXPECT_EQ(report[i].size(), 61u) << "line " << i + 1;
        EXPECT_EQ(report[i].substr(0, 20), blanks(20)) << "line " << i + 1;
        EXPECT_NE(report[i][20], ' ') << "line " << i + 1;
    }
    // Line 14: a 30-character heading after 5 blanks.
    EXPECT_EQ(report[13].size(), 35u);
    EXPECT_EQ(report[13].substr(0, 5), blanks(5));
    EXPECT_NE(report[13][5], ' ');
    // The block ends there: the first table's page follows.
    EXPECT_EQ(report[28], "\f");
    // The trace file's name is never printed.
    for (const std::string& line : report) EXPECT_EQ(line.find("secret-trace"), std::string::npos) << line;
}

TEST_F(ReportFrame, NameWithoutExtensionWideNegativeUserNumberAndLastSecondOfTheYear) {
    writeFile(dir.file("problem"), Input);
    writeJob(dir.path(), "RELEASE 12.34", "", "   ", "  -1234567890, more text", "problem");
    const std::vector<std::string> report = run("1704067199");  // 2023-12-31 23:59:59 UTC
    ASSERT_GE(report.size(), 28u);
    EXPECT_EQ(report[2], blanks(20) + "  KORVAL for Windows, Version RELEASE 12.3");
    EXPECT_EQ(report[4].substr(39), "**********");
    EXPECT_EQ(report[15], blanks(5));
    EXPECT_EQ(report[16], blanks(5));
    EXPECT_EQ(report[18], blanks(5) + "Path to file locations      : " + absoluteDir(dir.path()));
    EXPECT_EQ(report[19], blanks(5) + "Name of input data file     : problem");
    EXPECT_EQ(report[27], blanks(15) + "Date:  December 31, 2023     Time:  23:59:59");
}

TEST_F(ReportFrame, TitleBlockOpensEveryPageWithTheRightVariant) {
    writeStandardJob(dir.path());
    writeFile(dir.file("input.dat"), Input);
    const std::vector<std::string> report = run("1709629623");

    const std::vector<std::string> title =
        titleBlockLines("EXAMPLE PROBLEM", "A SECOND TITLE LINE THAT RUNS ON BEYOND THE SIXTY-EIGHT COLUMNS OF I");
    EXPECT_EQ(title[8], blanks(8) + "A SECOND TITLE LINE THAT RUNS ON BEYOND THE SIXTY-EIGHT COLUMNS OF I");
    // Each page: the lines after a page break, up to the next one.
    std::vector<std::vector<std::string>> pages(1);
    for (const std::string& line : report) {
        if (line == "\f")
            pages.emplace_back();
        else
            pages.back().push_back(line);
    }
    ASSERT_GE(pages.size(), 6u);
    const std::vector<std::pair<size_t, std::string>> tablePages = {
        {1, "TABLE 1 - PROBLEM CONTROL PARAMETERS"},
        {2, "TABLE 3 - SOIL COMPRESSIBILITY SOURCE AND DATA      "},
        {3, "TABLE 4 - SETTLEMENT POINT DATA"},
    };
    for (const auto& [page, heading] : tablePages) {
        ASSERT_GT(pages[page].size(), title.size()) << heading;
        EXPECT_EQ(std::vector<std::string>(pages[page].begin(), pages[page].begin() + 11), title) << heading;
        EXPECT_EQ(pages[page][11], blanks(6) + heading);
    }
    // Table 5: variant B, with the line "1" between the break and the title.
    ASSERT_GT(pages[4].size(), title.size() + 1);
    EXPECT_EQ(pages[4][0], "1");
    EXPECT_EQ(std::vector<std::string>(pages[4].begin() + 1, pages[4].begin() + 12), title);
    EXPECT_EQ(pages[4][12], blanks(6) + "TABLE 5 - LOADED AREA INFORMATION       ");
    // A completed run's report ends with a page break of its own.
    EXPECT_EQ(report.back(), "\f");
    EXPECT_TRUE(pages.back().empty());
}

}  // namespace
