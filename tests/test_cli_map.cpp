// korval map: the grid it writes is the library's map to the last bit, in
// both formats; usage errors exit 2 before anything is run or written; a
// run that ends early gives no map; the input is never written over.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "korval/api.h"
#include "korval/map.h"
#include "test_support.h"

namespace fs = std::filesystem;
using namespace korval::testing;

namespace {

#ifdef KORVAL_CLI_PATH
// Exit status of the command, -1 if popen failed or the process did not exit normally, and
// everything it wrote to stdout and stderr.
struct Outcome {
    int status = -1;
    std::string out;
};

// Runs korval with stderr folded into the captured text.
Outcome korvalCli(const std::string& args) {
    Outcome r;
    // The arguments go to a shell as they are, so callers quote paths in single quotes; 2>&1 adds
    // stderr to the captured text.
    FILE* pipe = popen((std::string(KORVAL_CLI_PATH) + " " + args + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return r;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) r.out.append(buffer, n);
    const int raw = pclose(pipe);
    // A process ended by a signal reports no exit status and counts as -1.
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return r;
}

std::string example(const char* name) { return (fs::path(KORVAL_SOURCE_DIR) / "examples" / name).string(); }

// Reads a CSV cell as a float and fails the test unless the whole cell is a number; as a float it
// can be compared bit for bit with the library's arrays.
float parseFloat(const std::string& text) {
    float v = 0.0f;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    EXPECT_TRUE(r.ec == std::errc() && r.ptr == text.data() + text.size()) << "'" << text << "'";
    return v;
}

// Deleter that lets unique_ptr free a korval_map with korval_map_free.
struct MapFree {
    void operator()(korval_map* m) const { korval_map_free(m); }
};

// Runs korval map on an example with a 13 x 7 grid over x from -6 to 54 and y from -6 to 30, then
// computes the same map through the library. The CSV and JSON must hold exactly the library's
// floats, and the SVG must show bands, the distortion and a dated footer.
TEST(CliMap, GridFilesHoldTheLibrarysMap) {
    TempDir dir;
    // The footer dates the map as korval run dates its pictures.
    setenv("SOURCE_DATE_EPOCH", "1700000000", 1);
    const std::string input = example("basement_footings.dat");
    const Outcome r = korvalCli("map '" + input + "' --nodes 13 7 --extent -6 -6 54 30 --threads 2 -o '" + dir.path() +
                                "' --csv '" + dir.file("grid.csv") + "' --json '" + dir.file("grid.json") + "'");
    ASSERT_EQ(r.status, 0) << r.out;
    // The command's summary names the node counts, the start layer and the units of length and
    // settlement.
    EXPECT_NE(r.out.find("13 x 7 nodes from layer 2, in ft and in"), std::string::npos) << r.out;

    // The same map through the library.
    RunHandle run(korval_run_new());
    // The map is computed from a run that has finished; status 0 is required first.
    ASSERT_EQ(runInMemory(run.get(), readFile(input)).status, 0);
    std::unique_ptr<korval_map, MapFree> map(korval_map_new());
    // The same extent and the same 13 x 7 nodes as the command line.
    const korval_map_grid grid{-6, -6, 54, 30, 0, 13, 7, 0};
    ASSERT_EQ(korval_map_compute(map.get(), run.get(), &grid, nullptr, nullptr), KORVAL_MAP_DONE);
    const float* xs = korval_map_x(map.get());
    const float* ys = korval_map_y(map.get());
    const float* s = korval_map_settlements(map.get());
    const uint8_t* flags = korval_map_out_of_range(map.get());

    // Header first, then one row per node in row-major order with x varying fastest. Row n holds
    // xs[n % 13], ys[n / 13] and s[n]; for n = 14 that is xs[1], ys[1] and s[14].
    std::istringstream csv(readFile(dir.file("grid.csv")));
    std::string line;
    std::getline(csv, line);
    EXPECT_EQ(line, "x_ft,y_ft,settlement_in,out_of_range");
    size_t n = 0;
    while (std::getline(csv, line)) {
        std::vector<std::string> cells;
        std::stringstream fields(line);
        for (std::string cell; std::getline(fields, cell, ',');) cells.push_back(cell);
        ASSERT_EQ(cells.size(), 4u) << line;
        ASSERT_LT(n, 13u * 7u);
        // Exact float equality: the CSV must print each value with enough digits to read back the
        // same float.
        EXPECT_EQ(parseFloat(cells[0]), xs[n % 13]) << line;
        EXPECT_EQ(parseFloat(cells[1]), ys[n / 13]) << line;
        EXPECT_EQ(parseFloat(cells[2]), s[n]) << line;
        EXPECT_EQ(cells[3], flags[n] ? "1" : "0");
        ++n;
    }
    // Exactly 13 x 7 = 91 data rows, no more and no fewer.
    EXPECT_EQ(n, 13u * 7u);

    // In the JSON the settlements and flags are nested as ny rows of nx values, [row][i] holding
    // node row * 13 + i.
    const nlohmann::json j = nlohmann::json::parse(readFile(dir.file("grid.json")));
    EXPECT_EQ(j["schema"], "korval-map/1");
    EXPECT_EQ(j["units"]["length"], "ft");
    EXPECT_EQ(j["units"]["settlement"], "in");
    EXPECT_EQ(j["start_layer"], 2);
    ASSERT_EQ(j["nx"], 13);
    ASSERT_EQ(j["ny"], 7);
    for (size_t row = 0; row < 7; ++row)
        for (size_t i = 0; i < 13; ++i) {
            EXPECT_EQ(j["settlement"][row][i].get<float>(), s[row * 13 + i]);
            EXPECT_EQ(j["out_of_range"][row][i].get<bool>(), flags[row * 13 + i] != 0);
        }
    // The picture: a band path for each colour and the footprints.
    const std::string svg = readFile(dir.file("basement_footings.map.svg"));
    EXPECT_NE(svg.find("class=\"map-band\""), std::string::npos);
    EXPECT_NE(svg.find("Largest angular distortion over the map: 1/"), std::string::npos);
    // The footer shows the fixed time from SOURCE_DATE_EPOCH, and the text used when no date is
    // given must not appear.
    EXPECT_NE(svg.find(" | Run: 2023-11-14 22:13 UTC | "), std::string::npos);
    EXPECT_EQ(svg.find("date not given"), std::string::npos);
}

// Each bad option or option pair must exit with status 2, print text naming the option or the
// conflict, and create nothing.
TEST(CliMap, UsageErrorsExit2BeforeAnythingIsWritten) {
    TempDir dir;
    const std::string input = example("square_footing.dat");
    // The out directory does not exist beforehand, so its absence after each case shows that
    // nothing was written.
    const std::string out = " -o '" + dir.path() + "/out'";
    struct Case {
        std::string args;
        const char* says;
    } cases[] = {
        {"--spacing 0", "--spacing"},
        {"--spacing -2", "--spacing"},
        {"--spacing nan", "--spacing"},
        {"--extent 0 0 10 10 --spacing 100", "--spacing"},  // one node along a side
        {"--spacing 1e-5", "--nodes"},   // far too many nodes
        {"--nodes 1 5", "--nodes"},
        {"--nodes 3000 3000", "--nodes"},
        {"--nodes 10 10 --spacing 1", "excludes"},
        {"--extent 0 0 0 10", "--extent"},
        {"--extent 10 0 0 10", "--extent"},
        {"--extent 0 0 inf 10", "--extent"},
        {"--extent 0 0 10", "--extent"},
        {"--extent 0 0 10 10 --margin 2", "excludes"},
        {"--margin -1", "--margin"},
        {"--start-layer 3", "--start-layer"},  // the problem has two layers
        {"--start-layer -1", "--start-layer"},
        {"--threads 999", "--threads"},
        {"--bogus", "bogus"},
    };
    // Each case adds only its own arguments to the same input and -o path.
    for (const Case& c : cases) {
        const Outcome r = korvalCli("map '" + input + "' " + c.args + out);
        EXPECT_EQ(r.status, 2) << c.args << ": " << r.out;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << c.args << ": " << r.out;
        EXPECT_FALSE(fs::exists(dir.path() + "/out")) << c.args;
    }
}

// The input named as the CSV or the JSON output, or one path named for both outputs, must exit 2,
// leave the input's bytes unchanged and write no picture and no file a.
TEST(CliMap, TheInputIsNeverAnOutput) {
    TempDir dir;
    const std::string input = dir.file("site.dat");
    writeFile(input, readFile(example("square_footing.dat")));
    const std::string before = readFile(input);
    for (const std::string& args : {"--csv '" + input + "'", "--json '" + input + "'",
                                   "--csv '" + dir.file("a") + "' --json '" + dir.file("a") + "'"}) {
        // No -o is given; the picture is checked for in the input's directory.
        const Outcome r = korvalCli("map '" + input + "' " + args);
        EXPECT_EQ(r.status, 2) << args << ": " << r.out;
        EXPECT_EQ(readFile(input), before);
        EXPECT_FALSE(fs::exists(dir.file("site.map.svg")));
        EXPECT_FALSE(fs::exists(dir.file("a")));
    }
}

// A zero curve pressure stops the run early (exit 13), so neither the CSV nor the picture may
// exist; a missing input file exits 14.
TEST(CliMap, ARunThatEndsEarlyGivesNoMap) {
    TempDir dir;
    std::string text = readFile(example("square_footing.dat"));
    // "0.0 0.0  " keeps the nine characters of "0.0 0.025", so nothing else in the text moves.
    text.replace(text.find("0.0 0.025"), 9, "0.0 0.0  ");  // a zero curve pressure
    writeFile(dir.file("zero.dat"), text);
    const Outcome r = korvalCli("map '" + dir.file("zero.dat") + "' --csv '" + dir.file("zero.csv") + "'");
    EXPECT_EQ(r.status, 13) << r.out;
    EXPECT_NE(r.out.find("no map"), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(dir.file("zero.csv")));
    EXPECT_FALSE(fs::exists(dir.file("zero.map.svg")));

    const Outcome missing = korvalCli("map '" + dir.file("none.dat") + "'");
    EXPECT_EQ(missing.status, 14) << missing.out;
}
#endif

}  // namespace
