// `korval plot`: reading plot data files and drawing them as SVG plan views.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "plot_command.h"
#include "plot_contour.h"
#include "plot_file.h"
#include "plot_svg.h"
#include "test_support.h"

using namespace korval::cli;
using korval::testing::TempDir;

namespace {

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

// Nine points on a 3 by 3 grid, highest in the middle.
const std::vector<std::string> GridPoints = {
    "#  1", "  0.0000000E+00  0.0000000E+00  0.5000000    ",
    "#  2", "   5.000000      0.0000000E+00   1.000000    ",
    "#  3", "   10.00000      0.0000000E+00  0.5000000    ",
    "#  4", "  0.0000000E+00   4.000000       1.000000    ",
    "#  5", "   5.000000       4.000000       2.000000    ",
    "#  6", "   10.00000       4.000000       1.000000    ",
    "#  7", "  0.0000000E+00   8.000000      0.5000000    ",
    "#  8", "   5.000000       8.000000       1.000000    ",
    "#  9", "   10.00000       8.000000      0.5000000    ",
};

std::string gridFile(const std::vector<std::string>& points) {
    std::vector<std::string> lines = {"LDS", "           1", "T1  ",
                                      "   1       5.00     4.00   2.00    2.00  0.000      3.000    0.00",
                                      "           9"};
    lines.insert(lines.end(), points.begin(), points.end());
    lines.push_back("END");
    return crlf(lines);
}

PlotData parseOk(const std::string& text) {
    PlotData data;
    std::string error;
    EXPECT_TRUE(parsePlotText(text, "plot.out", data, error)) << error;
    return data;
}

PlotPoint located(double x, double y, double total, bool totalKnown = true) {
    PlotPoint p;
    p.x = x;
    p.y = y;
    p.total = total;
    p.locationKnown = true;
    p.totalKnown = totalKnown;
    return p;
}

// The attributes of every element <tag ...> whose class is cls.
std::vector<std::map<std::string, std::string>> elements(const std::string& svg, const std::string& tag,
                                                         const std::string& cls) {
    std::vector<std::map<std::string, std::string>> found;
    std::regex element("<" + tag + "\\s([^>]*)>");
    std::regex attribute("([a-zA-Z][a-zA-Z0-9:-]*)=\"([^\"]*)\"");
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), element); it != std::sregex_iterator(); ++it) {
        std::string body = (*it)[1];
        std::map<std::string, std::string> attrs;
        for (auto a = std::sregex_iterator(body.begin(), body.end(), attribute); a != std::sregex_iterator(); ++a)
            attrs[(*a)[1]] = (*a)[2];
        if (attrs["class"] == cls) found.push_back(attrs);
    }
    return found;
}

double number(const std::map<std::string, std::string>& attrs, const std::string& name) {
    auto it = attrs.find(name);
    if (it == attrs.end()) {
        ADD_FAILURE() << "no attribute " << name;
        return NAN;
    }
    return std::stod(it->second);
}

bool havePython() { return std::system("python3 -c \"import xml.etree.ElementTree\" > /dev/null 2>&1") == 0; }

// Runs plotCommand with stdout and stderr captured.
int runPlot(const std::vector<std::string>& args, std::string& err) {
    std::ostringstream captureErr, captureOut;
    std::streambuf* oldErr = std::cerr.rdbuf(captureErr.rdbuf());
    std::streambuf* oldOut = std::cout.rdbuf(captureOut.rdbuf());
    int rc = plotCommand(args[0], args[1], args[2], args[3]);
    std::cerr.rdbuf(oldErr);
    std::cout.rdbuf(oldOut);
    err = captureErr.str();
    return rc;
}

}  // namespace

// ------------------------------------------------------------------ reading

TEST(PlotFileReader, ReadsBlocksAreasAndPoints) {
    PlotData data = parseOk(crlf(TwoBlocks));
    ASSERT_EQ(data.areas.size(), 3u);
    ASSERT_EQ(data.points.size(), 3u);
    EXPECT_TRUE(data.warnings.empty());

    const PlotArea& r1 = data.areas[0];
    EXPECT_EQ(r1.id, "R1  ");
    EXPECT_EQ(r1.shape, PlotShapeRectangle);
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
    EXPECT_EQ(r2.line, 9);
    EXPECT_DOUBLE_EQ(r2.centerY, -200.0);
    EXPECT_DOUBLE_EQ(r2.elevation, 12.5);

    EXPECT_EQ(data.points[0].position, 1);
    EXPECT_DOUBLE_EQ(data.points[0].x, 10.0);
    EXPECT_DOUBLE_EQ(data.points[0].y, 20.5);
    EXPECT_DOUBLE_EQ(data.points[0].total, 1.25);
    EXPECT_EQ(data.points[1].line, 14);
    EXPECT_DOUBLE_EQ(data.points[1].total, 0.0);
    EXPECT_DOUBLE_EQ(data.points[2].x, 100.0);
    EXPECT_DOUBLE_EQ(data.points[2].total, 0.05);
    for (const PlotPoint& p : data.points) EXPECT_TRUE(p.locationKnown && p.totalKnown);
}

TEST(PlotFileReader, AcceptsBareLineFeedsAndTheEmptyProblem) {
    std::string lf;
    for (const std::string& l : TwoBlocks) lf += l + "\n";
    PlotData data = parseOk(lf);
    EXPECT_EQ(data.areas.size(), 3u);
    EXPECT_EQ(data.points.size(), 3u);

    PlotData empty = parseOk(crlf({"LDS", "           0", "           0", "END"}));
    EXPECT_TRUE(empty.areas.empty());
    EXPECT_TRUE(empty.points.empty());
}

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
        data.areas.resize(1);  // must be cleared on failure
        std::string error;
        EXPECT_FALSE(parsePlotText(crlf(c.lines), "plot.out", data, error)) << c.what;
        std::string prefix = "plot.out line " + std::to_string(c.line) + ": ";
        EXPECT_EQ(error.rfind(prefix, 0), 0u) << c.what << ": " << error;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
        EXPECT_TRUE(data.areas.empty() && data.points.empty()) << c.what;
    }
}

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

    ASSERT_EQ(data.warnings.size(), 5u);
    EXPECT_EQ(data.warnings[0].rfind("plot.out line 4: ", 0), 0u) << data.warnings[0];
    EXPECT_NE(data.warnings[0].find("slope"), std::string::npos);
    EXPECT_NE(data.warnings[2].find("load, elevation"), std::string::npos) << data.warnings[2];
    EXPECT_EQ(data.warnings[3].rfind("plot.out line 11: ", 0), 0u) << data.warnings[3];
    EXPECT_NE(data.warnings[4].find("x, y"), std::string::npos) << data.warnings[4];
}

TEST(PlotFileReader, PointsFromTheHundredthOnHaveAsteriskMarkers) {
    std::vector<std::string> lines = {"LDS", "           0", "         100"};
    for (int p = 1; p <= 100; ++p) {
        lines.push_back(p < 10 ? "#  " + std::to_string(p) : p < 100 ? "# " + std::to_string(p) : "# **");
        lines.push_back("   2.000000       3.000000       1.500000    ");
    }
    lines.push_back("END");
    PlotData data = parseOk(crlf(lines));
    ASSERT_EQ(data.points.size(), 100u);
    EXPECT_EQ(data.points[99].position, 100);
    EXPECT_TRUE(data.warnings.empty());
}

// ------------------------------------------------------------------ contours

TEST(PlotContours, DetectsOnlyCompleteGridsWithKnownTotals) {
    std::vector<PlotPoint> grid;
    for (double y : {0.0, 4.0, 8.0})
        for (double x : {10.0, 0.0, 5.0, 20.0}) grid.push_back(located(x, y, x + 100 * y));
    std::vector<PlotPoint> missing(grid.begin(), grid.end() - 1);
    std::vector<PlotPoint> duplicate = missing;
    duplicate.push_back(grid.front());
    std::vector<PlotPoint> moved = grid;
    moved[5].x += 0.5;
    std::vector<PlotPoint> unknownTotal = grid;
    unknownTotal[3].totalKnown = false;
    std::vector<PlotPoint> twoColumns;
    for (double y : {0.0, 1.0, 2.0, 3.0})
        for (double x : {0.0, 1.0}) twoColumns.push_back(located(x, y, 1.0));
    std::vector<PlotPoint> unlocatedExtra = grid;
    unlocatedExtra.push_back(PlotPoint{});  // a point the file could not place does not spoil the grid

    struct Case {
        const char* what;
        const std::vector<PlotPoint>& points;
        bool isGrid;
    } cases[] = {
        {"4 by 3 in any order", grid, true},       {"one missing", missing, false},
        {"one doubled", duplicate, false},         {"one moved", moved, false},
        {"unknown total", unknownTotal, false},    {"only two columns", twoColumns, false},
        {"unlocated extra", unlocatedExtra, true},
    };
    for (const Case& c : cases) {
        SettlementGrid g;
        EXPECT_EQ(detectGrid(c.points, g), c.isGrid) << c.what;
    }

    SettlementGrid g;
    ASSERT_TRUE(detectGrid(grid, g));
    EXPECT_EQ(g.xs, (std::vector<double>{0.0, 5.0, 10.0, 20.0}));
    EXPECT_EQ(g.ys, (std::vector<double>{0.0, 4.0, 8.0}));
    EXPECT_DOUBLE_EQ(g.value(3, 2), 820.0);
    EXPECT_DOUBLE_EQ(g.value(1, 1), 405.0);
}

TEST(PlotContours, LevelsAreRoundAndStrictlyInsideTheRange) {
    struct Case {
        double lo, hi, step;
        std::vector<double> levels;
    } cases[] = {
        {0.58, 4.21, 0.5, {1.0, 1.5, 2.0, 2.5, 3.0, 3.5, 4.0}},
        {1.0, 1.3, 0.05, {1.05, 1.1, 1.15, 1.2, 1.25}},
        {-2.0, -0.5, 0.25, {-1.75, -1.5, -1.25, -1.0, -0.75}},
        {3.64, 46.8, 10.0, {10.0, 20.0, 30.0, 40.0}},  // no round step gives 5 to 8 here
        {2.0, 2.0, 0.0, {}},
    };
    for (const Case& c : cases) {
        double step = -1.0;
        std::vector<double> levels = contourLevels(c.lo, c.hi, step);
        EXPECT_DOUBLE_EQ(step, c.step) << c.lo << " " << c.hi;
        ASSERT_EQ(levels.size(), c.levels.size()) << c.lo << " " << c.hi;
        for (std::size_t k = 0; k < levels.size(); ++k) EXPECT_NEAR(levels[k], c.levels[k], 1e-12);
    }
}

TEST(PlotContours, MarchingSquaresFollowsTheInterpolatedLevel) {
    // z = x: every level is one straight line across the grid.
    SettlementGrid ramp{{0.0, 1.0, 3.0}, {0.0, 5.0, 10.0}, {}};
    for (int j = 0; j < 3; ++j)
        for (double x : ramp.xs) ramp.values.push_back(x);
    std::vector<ContourLine> lines = contourLines(ramp, 2.0);
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_EQ(lines[0].size(), 3u);  // joined across the two cells
    for (const ContourPoint& p : lines[0]) EXPECT_DOUBLE_EQ(p.x, 2.0);
    EXPECT_DOUBLE_EQ(std::fabs(lines[0].front().y - lines[0].back().y), 10.0);
    EXPECT_TRUE(contourLines(ramp, 3.5).empty());

    // A peak in the middle: one closed diamond.
    SettlementGrid peak{{0.0, 1.0, 2.0}, {0.0, 1.0, 2.0}, {0, 0, 0, 0, 4, 0, 0, 0, 0}};
    lines = contourLines(peak, 1.0);
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_EQ(lines[0].size(), 5u);
    EXPECT_DOUBLE_EQ(lines[0].front().x, lines[0].back().x);
    EXPECT_DOUBLE_EQ(lines[0].front().y, lines[0].back().y);
    for (const ContourPoint& p : lines[0]) EXPECT_DOUBLE_EQ(std::fabs(p.x - 1.0) + std::fabs(p.y - 1.0), 0.75);

    // A saddle: the centre value decides which corners are cut off.
    SettlementGrid saddle{{0.0, 1.0}, {0.0, 1.0}, {1.0, 0.0, 0.0, 1.0}};  // high at (0,0) and (1,1)
    lines = contourLines(saddle, 0.4);  // centre 0.5 above: the low corners are cut off
    ASSERT_EQ(lines.size(), 2u);
    for (const ContourLine& l : lines) {
        ASSERT_EQ(l.size(), 2u);
        double cx = (l[0].x + l[1].x) / 2, cy = (l[0].y + l[1].y) / 2;
        EXPECT_TRUE((cx > 0.5 && cy < 0.5) || (cx < 0.5 && cy > 0.5)) << cx << "," << cy;
    }
    lines = contourLines(saddle, 0.6);  // centre below: the high corners are cut off
    ASSERT_EQ(lines.size(), 2u);
    for (const ContourLine& l : lines) {
        double cx = (l[0].x + l[1].x) / 2, cy = (l[0].y + l[1].y) / 2;
        EXPECT_TRUE((cx < 0.5 && cy < 0.5) || (cx > 0.5 && cy > 0.5)) << cx << "," << cy;
    }
}

// ------------------------------------------------------------------ drawing

TEST(PlotSvg, IsWellFormedXmlWithTheTitleEscaped) {
    if (!havePython()) GTEST_SKIP() << "python3 with xml.etree is not available";
    std::vector<std::string> lines = TwoBlocks;
    lines[2] = "<&>\"";  // an identifier full of markup
    PlotData data = parseOk(crlf(lines));
    PlotStyle style;
    style.title = "Site <A> & \"B\" 'C' \x01\xff caf\xc3\xa9";
    TempDir dir;
    korval::testing::writeFile(dir.file("plan.svg"), renderPlanView(data, style));
    korval::testing::writeFile(dir.file("title.txt"), "Site <A> & \"B\" 'C' ?? caf\xc3\xa9");
    std::string check =
        "python3 -c \"import sys, xml.etree.ElementTree as E; r = E.parse(sys.argv[1]).getroot(); "
        "ns = '{http://www.w3.org/2000/svg}'; "
        "ok = r.tag == ns + 'svg' and r.find(ns + 'title').text == open(sys.argv[2], encoding='utf-8').read() "
        "and any(e.get('data-id') == '<&>\\\"' for e in r.iter()); sys.exit(0 if ok else 3)\" " +
        dir.file("plan.svg") + " " + dir.file("title.txt");
    EXPECT_EQ(std::system(check.c_str()), 0);
}

TEST(PlotSvg, DrawsToOneScaleWithYUpAndShapesToSize) {
    PlotData data = parseOk(crlf(TwoBlocks));
    std::string svg = renderPlanView(data, PlotStyle{});
    EXPECT_EQ(svg, renderPlanView(data, PlotStyle{}));  // same bytes every time

    // The pixel mapping, read back from the tick marks.
    auto xt = elements(svg, "line", "tick-x"), yt = elements(svg, "line", "tick-y");
    ASSERT_GE(xt.size(), 2u);
    ASSERT_GE(yt.size(), 2u);
    double sx = (number(xt.back(), "x1") - number(xt.front(), "x1")) /
                (number(xt.back(), "data-value") - number(xt.front(), "data-value"));
    double sy = (number(yt.back(), "y1") - number(yt.front(), "y1")) /
                (number(yt.back(), "data-value") - number(yt.front(), "data-value"));
    EXPECT_GT(sx, 0.0);
    EXPECT_NEAR(sy, -sx, 1e-3 * sx);  // equal scales, Y up
    double ox = number(xt.front(), "x1") - sx * number(xt.front(), "data-value");
    double oy = number(yt.front(), "y1") - sy * number(yt.front(), "data-value");
    auto dataX = [&](double px) { return (px - ox) / sx; };
    auto dataY = [&](double py) { return (py - oy) / sy; };

    // R1: 8 by 4 with its long sides at 45 degrees; R2 square to the axes.
    auto polygons = elements(svg, "polygon", "area");
    ASSERT_EQ(polygons.size(), 2u);
    for (const auto& poly : polygons) {
        std::vector<double> xy;
        std::istringstream in(poly.at("points"));
        std::string pair;
        while (in >> pair) {
            std::size_t comma = pair.find(',');
            xy.push_back(dataX(std::stod(pair.substr(0, comma))));
            xy.push_back(dataY(std::stod(pair.substr(comma + 1))));
        }
        ASSERT_EQ(xy.size(), 8u);
        bool r1 = poly.at("data-id") == "R1";
        double longSide = r1 ? 8.0 : 30.0, shortSide = r1 ? 4.0 : 10.0, angle = r1 ? 45.0 : 0.0;
        double cx = 0, cy = 0;
        int longSides = 0, shortSides = 0;
        for (int k = 0; k < 4; ++k) {
            double dx = xy[2 * ((k + 1) % 4)] - xy[2 * k], dy = xy[2 * ((k + 1) % 4) + 1] - xy[2 * k + 1];
            double len = std::hypot(dx, dy);
            cx += xy[2 * k] / 4;
            cy += xy[2 * k + 1] / 4;
            if (std::fabs(len - longSide) < 0.02) {
                ++longSides;
                double a = std::fmod(std::atan2(dy, dx) * 180.0 / M_PI + 360.0, 180.0);
                EXPECT_NEAR(a, angle, 0.2) << poly.at("data-id");
            } else if (std::fabs(len - shortSide) < 0.02) {
                ++shortSides;
            }
        }
        EXPECT_EQ(longSides, 2) << poly.at("data-id");
        EXPECT_EQ(shortSides, 2) << poly.at("data-id");
        EXPECT_NEAR(cx, r1 ? 10.0 : 100.0, 0.02);
        EXPECT_NEAR(cy, r1 ? 20.0 : -200.0, 0.02);
    }

    auto circles = elements(svg, "circle", "area");
    ASSERT_EQ(circles.size(), 1u);
    EXPECT_NEAR(number(circles[0], "r") / sx, 6.0, 0.01);
    EXPECT_NEAR(dataX(number(circles[0], "cx")), -15.5, 0.01);
    EXPECT_NEAR(dataY(number(circles[0], "cy")), 5.25, 0.01);

    // Points where they belong, coloured from the bottom to the top of the
    // scale, labelled with position and value; all inside the frame.
    auto points = elements(svg, "circle", "point");
    ASSERT_EQ(points.size(), 3u);
    auto frame = elements(svg, "rect", "frame");
    ASSERT_EQ(frame.size(), 1u);
    double fx0 = number(frame[0], "x"), fy0 = number(frame[0], "y");
    double fx1 = fx0 + number(frame[0], "width"), fy1 = fy0 + number(frame[0], "height");
    for (const auto& p : points) {
        EXPECT_GT(number(p, "cx"), fx0);
        EXPECT_LT(number(p, "cx"), fx1);
        EXPECT_GT(number(p, "cy"), fy0);
        EXPECT_LT(number(p, "cy"), fy1);
    }
    EXPECT_NEAR(dataX(number(points[2], "cx")), 100.0, 0.01);
    EXPECT_NEAR(dataY(number(points[2], "cy")), -200.0, 0.01);
    EXPECT_EQ(points[0].at("fill"), "#fde725");  // 1.25, the largest
    EXPECT_EQ(points[1].at("fill"), "#440154");  // 0.0, the smallest
    EXPECT_NE(svg.find(">#1</text>"), std::string::npos);
    EXPECT_NE(svg.find(">1.25</text>"), std::string::npos);
    EXPECT_NE(svg.find(">0.05</text>"), std::string::npos);
    EXPECT_NE(svg.find("X (FT)"), std::string::npos);
    EXPECT_NE(svg.find("(INCHES)"), std::string::npos);

    PlotStyle si;
    si.units = PlotUnits::Si;
    std::string svgSi = renderPlanView(data, si);
    EXPECT_NE(svgSi.find("Y (M)"), std::string::npos);
    EXPECT_NE(svgSi.find("(MILLIMETRES)"), std::string::npos);
    EXPECT_NE(svgSi.find("Load (KPA)"), std::string::npos);
}

TEST(PlotSvg, ContoursOnlyOverAGrid) {
    std::string gridSvg = renderPlanView(parseOk(gridFile(GridPoints)), PlotStyle{});
    auto contours = elements(gridSvg, "path", "contour");
    ASSERT_FALSE(contours.empty());
    std::map<std::string, int> levels;
    for (const auto& c : contours) ++levels[c.at("data-level")];
    // 0.5 to 2.0: levels 0.75 to 1.75 every 0.25; 0.75 cuts off the four
    // corners, the others ring the middle.
    EXPECT_EQ(levels, (std::map<std::string, int>{{"0.75", 4}, {"1.00", 1}, {"1.25", 1}, {"1.50", 1}, {"1.75", 1}}));
    EXPECT_FALSE(elements(gridSvg, "text", "contour-label").empty());

    std::vector<std::string> scattered = GridPoints;
    scattered[9] = "   6.000000       3.000000       2.000000    ";  // point 5 off the grid
    std::string scatteredSvg = renderPlanView(parseOk(gridFile(scattered)), PlotStyle{});
    EXPECT_TRUE(elements(scatteredSvg, "path", "contour").empty());
    EXPECT_EQ(elements(scatteredSvg, "circle", "point").size(), 9u);
}

TEST(PlotSvg, LeavesOutWhatTheFileCouldNotHoldAndSaysSo) {
    PlotData data = parseOk(crlf({
        "LDS",
        "           2",
        "R1  ",
        "   1      10.00    20.00   8.00    4.00*******      2.500    0.00",
        "C1  ",
        "   2     -15.50     5.25  12.00    0.00  0.000    *******    5.00",
        "           3",
        "#  1",
        "   10.00000       20.50000    ***************",
        "#  2",
        "******************************   1.250000    ",
        "#  3",
        "   100.0000      -200.0000      5.0000000E-02",
        "END",
    }));
    std::string svg = renderPlanView(data, PlotStyle{});
    EXPECT_TRUE(elements(svg, "polygon", "area").empty());
    auto circles = elements(svg, "circle", "area");
    ASSERT_EQ(circles.size(), 1u);
    EXPECT_EQ(circles[0].at("fill"), "#ffffff");  // load unknown: not shaded
    auto points = elements(svg, "circle", "point");
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0].at("data-position"), "1");
    EXPECT_EQ(points[0].at("fill"), "#bdbdbd");
    EXPECT_EQ(points[1].at("data-position"), "3");
    EXPECT_NE(svg.find("Not drawn (position or size unreadable in the plot file): area R1, point 2."), std::string::npos);
    EXPECT_NE(svg.find("load of area C1, settlement of point 1."), std::string::npos);
}

// ------------------------------------------------------------------ command

TEST(PlotCommand, ExitCodesAndMessages) {
    TempDir dir;
    korval::testing::writeFile(dir.file("plot.out"), crlf(TwoBlocks));
    std::vector<std::string> broken = TwoBlocks;
    broken[12] = "   10.00000       twenty       1.250000    ";
    korval::testing::writeFile(dir.file("broken.out"), crlf(broken));
    std::vector<std::string> stars = TwoBlocks;
    stars[12] = "   10.00000       20.50000    ***************";
    korval::testing::writeFile(dir.file("stars.out"), crlf(stars));

    std::string err;
    EXPECT_EQ(runPlot({dir.file("plot.out"), dir.file("plan.svg"), "si", "Yard"}, err), 0) << err;
    std::string svg = korval::testing::readFile(dir.file("plan.svg"));
    EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
    EXPECT_NE(svg.find(">Yard</text>"), std::string::npos);
    EXPECT_NE(svg.find("(MILLIMETRES)"), std::string::npos);

    EXPECT_EQ(runPlot({dir.file("broken.out"), dir.file("broken.svg"), "us", ""}, err), 2);
    EXPECT_NE(err.find("broken.out line 13: expected a number for y of point 1"), std::string::npos) << err;
    EXPECT_FALSE(korval::testing::fileExists(dir.file("broken.svg")));

    EXPECT_EQ(runPlot({dir.file("stars.out"), dir.file("stars.svg"), "US", ""}, err), 0);
    EXPECT_NE(err.find("warning: " + dir.file("stars.out") + " line 13: point 1: total settlement"), std::string::npos)
        << err;

    EXPECT_EQ(runPlot({dir.file("missing.out"), dir.file("x.svg"), "us", ""}, err), 1);
    EXPECT_NE(err.find("cannot open"), std::string::npos) << err;
    EXPECT_EQ(runPlot({dir.file("plot.out"), dir.file("no/such/dir/x.svg"), "us", ""}, err), 1);
    EXPECT_NE(err.find("cannot write"), std::string::npos) << err;
    EXPECT_EQ(runPlot({dir.file("plot.out"), dir.file("x.svg"), "metric", ""}, err), 1);
    EXPECT_NE(err.find("unknown unit system"), std::string::npos) << err;

    EXPECT_EQ(runPlot({dir.file("plot.out"), "", "us", ""}, err), 0) << err;  // named after the plot file
    EXPECT_TRUE(korval::testing::fileExists(dir.file("plot.svg")));
}
