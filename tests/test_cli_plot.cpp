// `korval plot`: reading plot data files, and the command around the drawing.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <future>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "plot_command.h"
#include "input_text.h"
#include "plot_file.h"
#include "svg_elements.h"
#include "test_support.h"

using namespace korval::cli;
using namespace korval::pictures;
using korval::testing::TempDir;

namespace {

// Every line, the last included, gets a CRLF ending, so an empty vector yields an empty string;
// the "empty file" case relies on this.
std::string crlf(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines) text += l + "\r\n";
    return text;
}

// Two blocks: a rectangle turned 45 degrees and a circle, then a plain
// rectangle; three points, two totals in exponent notation.
const std::vector<std::string> TwoBlocks = {
    "LDS",
    "           2",
    "R1  ",
    "   1      10.00    20.00   8.00    4.00  1.000      2.500    0.00",
    "C1  ",
    "   2     -15.50     5.25  12.00    0.00  0.000     10.000    5.00",
    "LDS",
    "           3",
    "R2  ",
    "   1     100.00  -200.00  30.00   10.00  0.000      1.250   12.50",
    "           3",
    "#  1",
    "   10.00000       20.50000       1.250000    ",
    "#  2",
    "  -15.50000       5.250000      0.0000000E+00",
    "#  3",
    "   100.0000      -200.0000      5.0000000E-02",
    "END",
};

// The name "plot.out" is the prefix that every error and warning message carries. A parse failure
// is only a non-fatal expectation, so the data is still returned and the caller's size assertions
// then report the damage.
PlotData parseOk(const std::string& text) {
    PlotData data;
    std::string error;
    EXPECT_TRUE(parsePlotText(text, "plot.out", data, error)) << error;
    return data;
}

// Runs plotCommand with stdout and stderr captured.
int runPlot(const PlotOptions& options, std::string& err) {
    // Both streams are swapped so that plotCommand's normal output does not clutter the test log,
    // but only stderr is handed back. The original buffers are restored before the captured text
    // is read.
    std::ostringstream captureErr, captureOut;
    std::streambuf* oldErr = std::cerr.rdbuf(captureErr.rdbuf());
    std::streambuf* oldOut = std::cout.rdbuf(captureOut.rdbuf());
    int rc = plotCommand(options);
    std::cerr.rdbuf(oldErr);
    std::cout.rdbuf(oldOut);
    err = captureErr.str();
    return rc;
}

}  // namespace

// ------------------------------------------------------------------ reading

TEST(PlotFileReader, ReadsBlocksAreasAndPoints) {
    // In TwoBlocks the second LDS count is 3, not 1. The count is the running total of areas, so
    // the second block adds only R2 and three areas result.
    PlotData data = parseOk(crlf(TwoBlocks));
    ASSERT_EQ(data.areas.size(), 3u);
    ASSERT_EQ(data.points.size(), 3u);
    EXPECT_TRUE(data.warnings.empty());

    const PlotArea& r1 = data.areas[0];
    EXPECT_EQ(r1.id, "R1  ");
    EXPECT_EQ(r1.shape, PlotShapeRectangle);
    // An area's line is that of its identifier record: R1 is the third record, after LDS and the
    // count.
    EXPECT_EQ(r1.line, 3);
    EXPECT_DOUBLE_EQ(r1.centerX, 10.0);
    EXPECT_DOUBLE_EQ(r1.centerY, 20.0);
    EXPECT_DOUBLE_EQ(r1.lengthX, 8.0);
    EXPECT_DOUBLE_EQ(r1.lengthY, 4.0);
    EXPECT_DOUBLE_EQ(r1.slope, 1.0);
    EXPECT_DOUBLE_EQ(r1.load, 2.5);
    EXPECT_DOUBLE_EQ(r1.elevation, 0.0);
    EXPECT_TRUE(r1.geometryKnown && r1.loadKnown && r1.elevationKnown);

    const PlotArea& c1 = data.areas[1];
    EXPECT_EQ(c1.shape, PlotShapeCircle);
    EXPECT_DOUBLE_EQ(c1.centerX, -15.5);
    EXPECT_DOUBLE_EQ(c1.centerY, 5.25);
    EXPECT_DOUBLE_EQ(c1.lengthX, 12.0);
    EXPECT_DOUBLE_EQ(c1.load, 10.0);
    EXPECT_DOUBLE_EQ(c1.elevation, 5.0);

    const PlotArea& r2 = data.areas[2];  // second block
    EXPECT_EQ(r2.id, "R2  ");
    // R2's identifier is the ninth record, after the first block's six records, the second LDS and
    // the running count 3.
    EXPECT_EQ(r2.line, 9);
    EXPECT_DOUBLE_EQ(r2.centerY, -200.0);
    EXPECT_DOUBLE_EQ(r2.elevation, 12.5);

    EXPECT_EQ(data.points[0].position, 1);
    EXPECT_DOUBLE_EQ(data.points[0].x, 10.0);
    EXPECT_DOUBLE_EQ(data.points[0].y, 20.5);
    EXPECT_DOUBLE_EQ(data.points[0].total, 1.25);
    // A point's line is that of its "#" marker record, not its values record: point 2's marker is
    // the 14th record.
    EXPECT_EQ(data.points[1].line, 14);
    EXPECT_DOUBLE_EQ(data.points[1].total, 0.0);
    EXPECT_DOUBLE_EQ(data.points[2].x, 100.0);
    EXPECT_DOUBLE_EQ(data.points[2].total, 0.05);
    for (const PlotPoint& p : data.points) EXPECT_TRUE(p.locationKnown && p.totalKnown);
}

// The same records as TwoBlocks, ended by a bare "\n" instead of CRLF.
TEST(PlotFileReader, AcceptsBareLineFeedsAndTheEmptyProblem) {
    std::string lf;
    for (const std::string& l : TwoBlocks) lf += l + "\n";
    PlotData data = parseOk(lf);
    EXPECT_EQ(data.areas.size(), 3u);
    EXPECT_EQ(data.points.size(), 3u);

    // Zero areas and zero points still need the LDS, both counts and END.
    PlotData empty = parseOk(crlf({"LDS", "           0", "           0", "END"}));
    EXPECT_TRUE(empty.areas.empty());
    EXPECT_TRUE(empty.points.empty());
}

// readPlotFile adds opening the file on top of parsePlotText. A missing file fails with a "cannot
// open" message instead of a parse error.
TEST(PlotFileReader, ReadsTheFileFromDisk) {
    TempDir dir;
    korval::testing::writeFile(dir.file("plot.out"), crlf(TwoBlocks));
    PlotData data;
    std::string error;
    ASSERT_TRUE(readPlotFile(dir.file("plot.out"), data, error)) << error;
    EXPECT_EQ(data.areas.size(), 3u);

    EXPECT_FALSE(readPlotFile(dir.file("missing.out"), data, error));
    EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
}

// The 65-character area record holds a 4-column shape code, and column 5 must be blank. It
// continues with right-aligned numbers: centerX in 7-15, centerY to 24, lengthX to 31, lengthY to
// 39, slope to 46, load to 57 and elevation to 65.
TEST(PlotFileReader, RejectsMalformedFilesNamingTheLine) {
    const std::string area = "   1      10.00    20.00   8.00    4.00  1.000      2.500    0.00";
    const std::string values = "   10.00000       20.50000       1.250000    ";
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        int line;
        const char* message;
    };
    const Case cases[] = {
        {"empty file", {}, 1, "expected LDS, found end of file"},
        {"no LDS", {"           0"}, 1, "expected LDS"},
        {"count not a number", {"LDS", "       two"}, 2, "area count"},
        {"count out of range", {"LDS", " 99999999999"}, 2, "area count"},
        {"fewer areas than counted", {"LDS", "           2", "R1  ", area, "           0", "END"}, 5,
         "identifier of area 2"},
        {"values record too short", {"LDS", "           1", "R1  ", area.substr(0, 60)}, 4, "65-column"},
        {"text in a number field",
         {"LDS", "           1", "R1  ", "   1      1x.00    20.00   8.00    4.00  1.000      2.500    0.00"}, 4,
         "centerX in columns 7-15"},
        {"shifted record",
         {"LDS", "           1", "R1  ", "    1      10.00    20.00   8.00    4.00  1.000     2.500    0.00"}, 4,
         "expected a blank in column 5"},
        {"block count going back",
         {"LDS", "           1", "R1  ", area, "LDS", "           0", "           0", "END"}, 6,
         "less than the previous"},
        {"area values cut off", {"LDS", "           1", "R1  "}, 4, "values record of area 1, found end of file"},
        {"points before their count", {"LDS", "           0", "#  1", values, "END"}, 3, "point count"},
        {"wrong marker", {"LDS", "           0", "           2", "#  2", values}, 4, "marker of point 1"},
        {"asterisk marker below 100", {"LDS", "           0", "           1", "# **", values}, 4,
         "marker of point 1"},
        {"two values", {"LDS", "           0", "           1", "#  1", "   10.00000       20.50000    "}, 5,
         "expected 3 values"},
        {"not a number in a point", {"LDS", "           0", "           1", "#  1", "   10.00000    abc   1.0"}, 5,
         "expected a number for y"},
        {"nan is not a number", {"LDS", "           0", "           1", "#  1", "   1.0   2.0   nan"}, 5,
         "total settlement"},
        {"beyond 32-bit reals", {"LDS", "           0", "           1", "#  1", "   1.0   2.0   1.0E+39"}, 5,
         "total settlement"},
        {"more points than counted", {"LDS", "           0", "           1", "#  1", values, "#  2", values, "END"}, 6,
         "expected END after 1 point"},
        {"fewer points than counted", {"LDS", "           0", "           2", "#  1", values, "END"}, 6,
         "marker of point 2"},
        {"missing END", {"LDS", "           0", "           1", "#  1", values}, 6, "expected END, found end of file"},
    };
    for (const Case& c : cases) {
        PlotData data;
        // Pre-filled so the check at the end of the loop proves the parser empties its output on
        // failure instead of leaving partial data.
        data.areas.resize(1);  // must be cleared on failure
        std::string error;
        EXPECT_FALSE(parsePlotText(crlf(c.lines), "plot.out", data, error)) << c.what;
        std::string prefix = std::string("plot.out line ") + std::to_string(c.line) + ": ";
        // rfind with position 0 only matches at the start, so this checks that the error begins
        // with the file name and line.
        EXPECT_EQ(error.rfind(prefix, 0), 0u) << c.what << ": " << error;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
        EXPECT_TRUE(data.areas.empty() && data.points.empty()) << c.what;
    }
}

// A field filled with asterisks marks a value too wide for its columns. It is accepted, the
// matching Known flag is cleared, and a warning is added instead of an error.
TEST(PlotFileReader, AsterisksMakeValuesUnknownWithAWarning) {
    PlotData data = parseOk(crlf({
        "LDS",
        "           3",
        "R1  ",
        "   1      10.00    20.00   8.00    4.00*******      2.500    0.00",  // slope did not fit
        "C1  ",
        "   2     -15.50     5.25  12.00    0.00*******     10.000    5.00",  // a circle has no use for it
        "R2  ",
        "   1     100.00  -200.00  30.00   10.00  0.000    ***************",  // load and elevation
        "           2",
        "#  1",
        "   10.00000       20.50000    ***************",
        "#  2",
        "******************************   1.250000    ",
        "END",
    }));
    // The circle keeps geometryKnown despite its starred slope, yet it still produces warnings[1].
    // So five warnings come from three areas and two points.
    ASSERT_EQ(data.areas.size(), 3u);
    EXPECT_FALSE(data.areas[0].geometryKnown);
    EXPECT_TRUE(data.areas[0].loadKnown);
    EXPECT_TRUE(data.areas[1].geometryKnown);
    EXPECT_TRUE(data.areas[2].geometryKnown);
    EXPECT_FALSE(data.areas[2].loadKnown);
    EXPECT_FALSE(data.areas[2].elevationKnown);
    ASSERT_EQ(data.points.size(), 2u);
    EXPECT_TRUE(data.points[0].locationKnown);
    EXPECT_FALSE(data.points[0].totalKnown);
    EXPECT_FALSE(data.points[1].locationKnown);
    EXPECT_TRUE(data.points[1].totalKnown);
    EXPECT_DOUBLE_EQ(data.points[1].total, 1.25);

    // Point warnings name the values record, not the marker. Point 1's values are the 11th record,
    // while its line field would be the marker's (the 10th).
    ASSERT_EQ(data.warnings.size(), 5u);
    EXPECT_EQ(data.warnings[0].rfind("plot.out line 4: ", 0), 0u) << data.warnings[0];
    EXPECT_NE(data.warnings[0].find("slope"), std::string::npos);
    EXPECT_NE(data.warnings[2].find("load, elevation"), std::string::npos) << data.warnings[2];
    EXPECT_EQ(data.warnings[3].rfind("plot.out line 11: ", 0), 0u) << data.warnings[3];
    EXPECT_NE(data.warnings[4].find("x, y"), std::string::npos) << data.warnings[4];
}

// The marker holds the point number in two columns after "# ". Point 100 does not fit and is
// written as "# **"; it is accepted here without a warning, though the same marker for point 1 is
// rejected.
TEST(PlotFileReader, PointsFromTheHundredthOnHaveAsteriskMarkers) {
    std::vector<std::string> lines = {"LDS", "           0", "         100"};
    for (int p = 1; p <= 100; ++p) {
        lines.push_back(p < 10 ? std::string("#  ") + std::to_string(p) : p < 100 ? std::string("# ") + std::to_string(p) : "# **");
        lines.push_back("   2.000000       3.000000       1.500000    ");
    }
    lines.push_back("END");
    PlotData data = parseOk(crlf(lines));
    ASSERT_EQ(data.points.size(), 100u);
    EXPECT_EQ(data.points[99].position, 100);
    EXPECT_TRUE(data.warnings.empty());
}


// The message text assumes MaxPlotLineBytes is 65536. The bound counts the characters before the
// line end: the "bound.out" line of exactly MaxPlotLineBytes characters passes, and one more
// fails.
TEST(PlotFileReader, ReadsOnlyRegularFilesAndBoundsTheLines) {
    TempDir dir;
    // A FIFO with no writer would block a plain open for reading. /dev/zero never ends. A
    // directory cannot be read as text. All three must be refused by type before any reading.
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
    ASSERT_EQ(mkdir(dir.file("folder").c_str(), 0700), 0);
    std::string longLine(MaxPlotLineBytes + 1, ' ');
    korval::testing::writeFile(dir.file("long.out"), "LDS\r\n" + longLine + "\r\n");
    // No line end at all: found without reading the rest.
    korval::testing::writeFile(dir.file("endless.out"), std::string(3 * MaxPlotLineBytes, '7'));
    korval::testing::writeFile(dir.file("bound.out"),
                               crlf({"LDS", "           0", "           0", std::string("END") + std::string(MaxPlotLineBytes - 3, ' ')}));
    struct Case {
        const char* what;
        std::string path;
        bool ok;
        std::string message;
    } cases[] = {
        {"FIFO with no writer", dir.file("fifo"), false, "is not a regular file"},
        {"character device", "/dev/zero", false, "is not a regular file"},
        {"directory", dir.file("folder"), false, "is not a regular file"},
        {"a line over the bound", dir.file("long.out"), false, "line 2: line longer than 65536 characters"},
        {"no line end", dir.file("endless.out"), false, "line 1: line longer than 65536 characters"},
        {"a line at the bound", dir.file("bound.out"), true, ""},
    };
    for (const Case& c : cases) {
        PlotData data;
        std::string error;
        EXPECT_EQ(readPlotFile(c.path, data, error), c.ok) << c.what << ": " << error;
        // For the passing case the message is empty, and find("") returns 0, so this check holds
        // trivially there.
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
    }
    // Text in memory has the same bound.
    PlotData data;
    std::string error;
    // The text bound does not depend on reading from disk; "mem" becomes the message prefix.
    EXPECT_FALSE(parsePlotText("LDS\n" + longLine + "\n", "mem", data, error));
    EXPECT_EQ(error, "mem line 2: line longer than 65536 characters");
}

// ------------------------------------------------------------------ command

TEST(PlotCommand, ExitCodesAndMessages) {
    // Index 12 of TwoBlocks is the 13th record, point 1's values. "broken" makes y unreadable,
    // which is an error. "stars" makes the total unknown, which is only a warning.
    TempDir dir;
    korval::testing::writeFile(dir.file("plot.out"), crlf(TwoBlocks));
    std::vector<std::string> broken = TwoBlocks;
    broken[12] = "   10.00000       twenty       1.250000    ";
    korval::testing::writeFile(dir.file("broken.out"), crlf(broken));
    std::vector<std::string> stars = TwoBlocks;
    stars[12] = "   10.00000       20.50000    ***************";
    korval::testing::writeFile(dir.file("stars.out"), crlf(stars));
    // An empty output name is passed through unchanged so the command picks the picture's name
    // itself.
    auto options = [&](std::string in, std::string out, std::string units) {
        PlotOptions o;
        o.plotFile = dir.file(in);
        o.svgFile = out.empty() ? "" : dir.file(out);
        o.units = units;
        return o;
    };

    std::string err;
    // Titles, input name and run date reach the SVG as given; the footer joins them with the unit
    // system's description.
    PlotOptions yard = options("plot.out", "plan.svg", "si");
    yard.titleLines = {"Yard", "Second line"};
    yard.inputName = "yard.dat";
    yard.runDate = "2026-12-01 10:00";
    EXPECT_EQ(runPlot(yard, err), 0) << err;
    std::string svg = korval::testing::readFile(dir.file("plan.svg"));
    EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
    EXPECT_EQ(korval::testing::svgTexts(svg, "title"), (std::vector<std::string>{"Yard", "Second line"}));
    EXPECT_EQ(korval::testing::svgTexts(svg, "footer"),
              (std::vector<std::string>{"Input: yard.dat | Run: 2026-12-01 10:00 | S.I. units: lengths m, loads kPa, "
                                        "settlements mm"}));

    // The unit system in either case; without it a usage error.
    for (const char* units : {"SI", "Si", "US", "us"}) EXPECT_EQ(runPlot(options("plot.out", "u.svg", units), err), 0) << units;
    // A missing or unknown unit system is a usage error, exit 2, caught before any file is
    // created. Unit names are matched without regard to case.
    EXPECT_EQ(runPlot(options("plot.out", "none.svg", ""), err), 2);
    EXPECT_NE(err.find("--units is required"), std::string::npos) << err;
    EXPECT_FALSE(korval::testing::fileExists(dir.file("none.svg")));
    EXPECT_EQ(runPlot(options("plot.out", "x.svg", "metric"), err), 2);
    EXPECT_NE(err.find("unknown unit system 'metric'"), std::string::npos) << err;

    // Malformed plot data also exits 2, quoting the parser's message, and leaves no picture.
    EXPECT_EQ(runPlot(options("broken.out", "broken.svg", "us"), err), 2);
    EXPECT_NE(err.find("broken.out line 13: expected a number for y of point 1"), std::string::npos) << err;
    EXPECT_FALSE(korval::testing::fileExists(dir.file("broken.svg")));

    // Warnings do not change the exit status: the picture is drawn and each warning goes to stderr
    // prefixed with "warning: ".
    EXPECT_EQ(runPlot(options("stars.out", "stars.svg", "us"), err), 0);
    EXPECT_NE(err.find(std::string("warning: ") + dir.file("stars.out") + " line 13: point 1: total settlement"), std::string::npos) << err;

    // Failures to read the input or write the output exit 1, unlike the exit 2 of bad arguments or
    // bad data.
    EXPECT_EQ(runPlot(options("missing.out", "x.svg", "us"), err), 1);
    EXPECT_NE(err.find("cannot open"), std::string::npos) << err;
    EXPECT_EQ(runPlot(options("plot.out", "no/such/dir/x.svg", "us"), err), 1);
    EXPECT_NE(err.find("cannot write"), std::string::npos) << err;

    // Named after the plot file; the footer then names the plot file and its time.
    EXPECT_EQ(runPlot(options("plot.out", "", "us"), err), 0) << err;
    // With no output name, "plot.out" gives "plot.svg" in the same directory.
    std::string named = korval::testing::readFile(dir.file("plot.svg"));
    auto footer = korval::testing::svgTexts(named, "footer");
    ASSERT_EQ(footer.size(), 1u);
    EXPECT_EQ(footer[0].rfind(std::string("Input: ") + dir.file("plot.out") + " | Run: 20", 0), 0u) << footer[0];
    EXPECT_NE(footer[0].find(" UTC | U.S. units"), std::string::npos) << footer[0];
}

// The output is refused when it is the same file as the input however it is reached: by identical
// name, a "/./" spelling, a hard link, a symbolic link, or a default name that equals the input's.
TEST(PlotCommand, NeverWritesOverItsInputNorBlocks) {
    TempDir dir;
    const std::string text = crlf(TwoBlocks);
    // Its default picture name would be itself, the "the default name" case.
    korval::testing::writeFile(dir.file("plot.svg"), text);  // a plot file that happens to end in .svg
    korval::testing::writeFile(dir.file("data.plt"), text);
    ASSERT_EQ(link(dir.file("data.plt").c_str(), dir.file("hard.svg").c_str()), 0);
    ASSERT_EQ(symlink(dir.file("data.plt").c_str(), dir.file("soft.svg").c_str()), 0);
    ASSERT_EQ(mkfifo(dir.file("out.fifo").c_str(), 0600), 0);
    struct Case {
        const char* what;
        std::string in, out;
        int status;
        std::string message;
    } cases[] = {
        {"the same name", dir.file("data.plt"), dir.file("data.plt"), 1, "is the plot file"},
        {"another spelling", dir.file("data.plt"), dir.path() + "/./data.plt", 1, "is the plot file"},
        {"a hard link", dir.file("data.plt"), dir.file("hard.svg"), 1, "is the plot file"},
        {"a symbolic link", dir.file("data.plt"), dir.file("soft.svg"), 1, "is the plot file"},
        {"the default name", dir.file("plot.svg"), "", 1, "is the plot file"},
        {"a FIFO as output", dir.file("data.plt"), dir.file("out.fifo"), 1, "cannot write"},
        {"a FIFO as input", dir.file("out.fifo"), dir.file("x.svg"), 1, "not a regular file"},
        {"/dev/zero as input", "/dev/zero", dir.file("y.svg"), 1, "not a regular file"},
    };
    for (const Case& c : cases) {
        PlotOptions o;
        o.plotFile = c.in;
        o.svgFile = c.out;
        o.units = "us";
        std::string err;
        // The five-second limit turns a blocking open of a FIFO or device into a failure instead
        // of a hang.
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(runPlot(o, err), c.status) << c.what << ": " << err;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << c.what;
        EXPECT_NE(err.find(c.message), std::string::npos) << c.what << ": " << err;
    }
    // Neither input was overwritten. x.svg was never created because the input was rejected before
    // the output was opened.
    EXPECT_EQ(korval::testing::readFile(dir.file("data.plt")), text);
    EXPECT_EQ(korval::testing::readFile(dir.file("plot.svg")), text);
    EXPECT_FALSE(korval::testing::fileExists(dir.file("x.svg")));
    // /dev/null is a fine place for a picture nobody wants.
    PlotOptions o;
    o.plotFile = dir.file("data.plt");
    // Not a regular file, yet accepted as output: only the input has to be a regular file.
    o.svgFile = "/dev/null";
    o.units = "us";
    std::string err;
    EXPECT_EQ(runPlot(o, err), 0) << err;
}

#ifdef KORVAL_CLI_PATH
// Runs the built executable through the shell, with paths in single quotes and all output
// discarded. A process killed by a signal counts as -1, so it cannot pass for any expected status.
TEST(PlotCommand, TheHostTakesItsOptions) {
    TempDir dir;
    korval::testing::writeFile(dir.file("plot.out"), crlf(TwoBlocks));
    auto run = [&](const std::string& args) {
        std::string command = std::string(KORVAL_CLI_PATH) + std::string(" plot '") + dir.file("plot.out") + "' " + args + " >/dev/null 2>&1";
        int rc = std::system(command.c_str());
        return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    };
    // Without --units the host exits 2 and leaves no picture, as plotCommand does.
    EXPECT_EQ(run(std::string("-o '") + dir.file("a.svg") + "'"), 2);  // no --units
    EXPECT_FALSE(korval::testing::fileExists(dir.file("a.svg")));
    // Each --title adds one title line, and --date is copied verbatim into the footer's "Run:"
    // field.
    EXPECT_EQ(run(std::string("-o '") + dir.file("b.svg") + "' --units SI --title 'First line' --title 'Second line' --input-name site.dat "
                  "--date 2026-12-01"),
              0);
    std::string svg = korval::testing::readFile(dir.file("b.svg"));
    EXPECT_EQ(korval::testing::svgTexts(svg, "title"), (std::vector<std::string>{"First line", "Second line"}));
    EXPECT_EQ(korval::testing::svgTexts(svg, "footer"),
              (std::vector<std::string>{"Input: site.dat | Run: 2026-12-01 | S.I. units: lengths m, loads kPa, settlements mm"}));
    // Naming the plot file as output exits 1 and leaves its bytes unchanged.
    EXPECT_EQ(run(std::string("-o '") + dir.file("plot.out") + "' --units us"), 1);
    EXPECT_EQ(korval::testing::readFile(dir.file("plot.out")), crlf(TwoBlocks));
}
#endif

#ifdef KORVAL_CLI_PATH
TEST(PlotCommand, ARunsPictureNeverReplacesItsInput) {
    // An input named like the picture the run draws beside it.
    TempDir dir;
    // A sample input is written under a name ending in .svg, which is the picture the run would
    // put beside it.
    const std::string input = korval::testing::readFile(std::string(KORVAL_SOURCE_DIR) + "/examples/square_footing.dat");
    korval::testing::writeFile(dir.file("site.svg"), input);
    std::string command = std::string(KORVAL_CLI_PATH) + std::string(" run '") + dir.file("site.svg") + std::string("' > '") + dir.file("out.txt") + "' 2>&1";
    // The exit status is ignored; the contents of the input file and the captured messages are
    // what is checked.
    std::system(command.c_str());
    EXPECT_EQ(korval::testing::readFile(dir.file("site.svg")), input);
    // Refused before anything is written: the input is one of the run's own outputs.
    EXPECT_NE(korval::testing::readFile(dir.file("out.txt")).find("is also this run's picture file"), std::string::npos)
        << korval::testing::readFile(dir.file("out.txt"));
}
#endif
