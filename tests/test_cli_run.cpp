// korval run on every example: the files it writes, and the table of
// totals it prints in the problem's own units with the run's values.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "korval/api.h"
#include "test_support.h"

namespace fs = std::filesystem;
using namespace korval::testing;

namespace {

#ifdef KORVAL_CLI_PATH
std::string capture(const std::string& command, int& exitStatus) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    const int raw = pclose(pipe);
    exitStatus = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return out;
}

TEST(CliRun, ExamplesPrintTheirTotalsInTheirUnits) {
    setenv("SOURCE_DATE_EPOCH", "1700000000", 1);
    int examples = 0;
    for (const auto& entry : fs::directory_iterator(fs::path(KORVAL_SOURCE_DIR) / "examples")) {
        if (entry.path().extension() != ".dat") continue;
        ++examples;
        SCOPED_TRACE(entry.path().string());
        // What the problem is, from the engine's own reader and run.
        RunHandle run(korval_run_new());
        const MemoryRun expected = runInMemory(run.get(), readFile(entry.path().string()));
        ASSERT_EQ(expected.status, 0);
        korval_problem problem{};
        ASSERT_EQ(korval_run_problem(run.get(), &problem), KORVAL_OK);

        TempDir dir;
        const std::string stem = entry.path().stem().string();
        int status = -1;
        const std::string out = capture(std::string(KORVAL_CLI_PATH) + " run '" + entry.path().string() + "' -o '" +
                                            dir.path() + "' --no-plot --user-line1 'first user line'" +
                                            " --user-line2 'second user line' --user-number 42 --version-text 'TEST 1.0'",
                                        status);
        EXPECT_EQ(status, 0) << out;
        EXPECT_NE(out.find("Status:      0 (normal end"), std::string::npos) << out;
        // The files are the run's, byte for byte but for the path line.
        const std::vector<std::string> report = readCrlfLines(dir.file(stem + ".rpt"));
        const std::vector<std::string> want = splitCrlfLines(expected.report);
        ASSERT_EQ(report.size(), want.size());
        // Lines 19 to 22 name the directory and the files.
        for (size_t i = 0; i < report.size(); ++i)
            if (i < 18 || i > 21) {
                EXPECT_EQ(report[i], want[i]) << "report line " << i + 1;
            }
        EXPECT_EQ(report[18], "     Path to file locations      : " + fs::path(entry.path()).parent_path().string() + "/");
        EXPECT_EQ(report[19], "     Name of input data file     : " + stem + ".dat");
        EXPECT_EQ(report[20], "     Name of output file         : " + stem + ".rpt");
        EXPECT_EQ(report[21], "     Name of plot output file    : " + stem + ".plt");
        EXPECT_EQ(readFile(dir.file(stem + ".plt")), expected.plot);
        EXPECT_EQ(readFile(dir.file(stem + ".trc")), expected.trace);

        const bool si = problem.unit_system == 2;
        EXPECT_NE(out.find(si ? "Settlement (mm)" : "Settlement (in)"), std::string::npos) << out;
        EXPECT_NE(out.find(si ? "X (m)" : "X (ft)"), std::string::npos) << out;
        for (int p = 1; p <= problem.point_count; ++p) {
            korval_point point{};
            ASSERT_EQ(korval_run_point(run.get(), p, &point), KORVAL_OK);
            char row[128];
            std::snprintf(row, sizeof row, "  %5d  %12.3f  %12.3f  %16.3f\n", point.point_number, point.x, point.y,
                          point.total_settlement);
            EXPECT_NE(out.find(row), std::string::npos) << "no row " << row << " in\n" << out;
        }
    }
    EXPECT_GE(examples, 4);
}

// The depth profiles of 25 points take five pages: INPUT.profiles.svg and
// INPUT.profiles-2.svg to -5.svg, listed in the summary and the document;
// korval plot draws the same pages from the document. A later run of the
// same stem with fewer points leaves none of the earlier pages beside its
// own, and removes no link that stands where a page was.
TEST(CliRun, DepthProfilesAPageAtATime) {
    TempDir dir;
    const std::string grid = std::string(KORVAL_SOURCE_DIR) + "/examples/mat_grid.dat";
    int status = -1;
    const std::string out = capture(std::string(KORVAL_CLI_PATH) + " run '" + grid + "' -o '" + dir.path() + "' --json '" +
                                        dir.file("grid.json") + "' 2>&1",
                                    status);
    ASSERT_EQ(status, 0) << out;
    std::string listed;
    for (int page = 1; page <= 6; ++page) {
        const std::string name = dir.file(page == 1 ? std::string("mat_grid.profiles.svg") : "mat_grid.profiles-" + std::to_string(page) + ".svg");
        EXPECT_EQ(fs::exists(name), page <= 5) << name;
        if (page > 5) continue;
        listed += "Profiles:    " + name + "\n";
        EXPECT_NE(readFile(name).find(page == 1 ? "Depth profiles of 25 settlement points: page 1 of 5, panels 1 to 6"
                                                : "page " + std::to_string(page) + " of 5"),
                  std::string::npos);
    }
    EXPECT_NE(out.find(listed), std::string::npos) << out;
    const std::string document = readFile(dir.file("grid.json"));
    for (int page = 2; page <= 5; ++page)
        EXPECT_NE(document.find("{\"kind\": \"profiles\", \"path\": \"" + dir.file("mat_grid.profiles-" + std::to_string(page) + ".svg") +
                                "\", \"written\": true}"),
                  std::string::npos);

    capture(std::string(KORVAL_CLI_PATH) + " plot '" + dir.file("grid.json") + "' -o '" + dir.file("again.svg") + "' 2>&1", status);
    ASSERT_EQ(status, 0);
    for (int page = 2; page <= 5; ++page)
        EXPECT_EQ(readFile(dir.file("again.profiles-" + std::to_string(page) + ".svg")),
                  readFile(dir.file("mat_grid.profiles-" + std::to_string(page) + ".svg")));

    // One page alone, to the file named; a page beyond the last is a usage
    // error naming the count; standard output takes one page and says so.
    const std::string plot = std::string(KORVAL_CLI_PATH) + " plot '" + dir.file("grid.json") + "' --picture profiles ";
    std::string said = capture(plot + "-o '" + dir.file("three.svg") + "' --page 3 2>&1", status);
    EXPECT_EQ(status, 0) << said;
    EXPECT_EQ(readFile(dir.file("three.svg")), readFile(dir.file("mat_grid.profiles-3.svg")));
    EXPECT_FALSE(fs::exists(dir.file("three-2.svg")));
    said = capture(plot + "-o '" + dir.file("nine.svg") + "' --page 9 2>&1", status);
    EXPECT_EQ(status, 2);
    EXPECT_NE(said.find("page 9 of the depth profiles does not exist: they have 5 pages (1 to 5)"), std::string::npos) << said;
    EXPECT_FALSE(fs::exists(dir.file("nine.svg")));
    said = capture(plot + "-o - 2>&1 >'" + dir.file("out.svg") + "'", status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(said.find("the depth profiles have 5 pages; standard output took the first"), std::string::npos) << said;
    EXPECT_EQ(readFile(dir.file("out.svg")), readFile(dir.file("mat_grid.profiles.svg")));

    // Five points under the same stem: one page; pages 2 and 3 of the grid
    // go, and the link at page 4 stays, as does what it leads to.
    fs::create_directory(dir.file("other"));
    fs::copy_file(std::string(KORVAL_SOURCE_DIR) + "/examples/circular_tank.dat", dir.file("other/mat_grid.dat"));
    fs::remove(dir.file("mat_grid.profiles-4.svg"));
    writeFile(dir.file("mine.txt"), "the user's own\n");
    fs::create_symlink(dir.file("mine.txt"), dir.file("mat_grid.profiles-4.svg"));
    capture(std::string(KORVAL_CLI_PATH) + " run '" + dir.file("other/mat_grid.dat") + "' -o '" + dir.path() + "' -q 2>&1", status);
    ASSERT_EQ(status, 0);
    EXPECT_NE(readFile(dir.file("mat_grid.profiles.svg")).find("Depth profiles of 5 settlement points"), std::string::npos);
    for (int page : {2, 3, 5}) EXPECT_FALSE(fs::exists(dir.file("mat_grid.profiles-" + std::to_string(page) + ".svg"))) << page;
    EXPECT_TRUE(fs::is_symlink(dir.file("mat_grid.profiles-4.svg")));
    EXPECT_EQ(readFile(dir.file("mine.txt")), "the user's own\n");
}
#endif

}  // namespace
