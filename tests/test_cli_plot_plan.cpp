// The plan view drawn from scenes: what is drawn where, which labels win,
// and that no values make it unreadable or slow.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "plan_labels.h"
#include "plan_layout.h"
#include "plan_view.h"
#include "plot_file.h"
#include "plot_scene.h"
#include "svg_elements.h"
#include "test_support.h"
#include "time_growth.h"

using namespace korval::pictures;
using korval::testing::keepPicture;
using korval::testing::svgElements;
using korval::testing::svgNumberOf;
using korval::testing::svgTexts;
using korval::testing::TempDir;

namespace {

// NaN stands for an unknown total in the cases below.
const double NaN = std::numeric_limits<double>::quiet_NaN();

// The comma-separated assignments set every geometric field in a single statement. The level
// defaults to 0.
SceneArea rectangle(const char* id, double cx, double cy, double lx, double ly, double slope, double load, double level = 0.0) {
    SceneArea a;
    a.id = id;
    a.shape = SceneShape::Rectangle;
    a.centerX = cx, a.centerY = cy, a.lengthX = lx, a.lengthY = ly, a.slope = slope, a.load = load, a.level = level;
    return a;
}

// A circle reuses the rectangle's fields: the diameter goes in lengthX, and lengthY and slope are
// 0.
SceneArea circle(const char* id, double cx, double cy, double diameter, double load) {
    SceneArea a = rectangle(id, cx, cy, diameter, 0.0, 0.0, load);
    a.shape = SceneShape::Circle;
    return a;
}

// A 2:1 spreading area stores its force in the load field, along with the level and depth its
// spread starts from.
SceneArea spreading(const char* id, double cx, double cy, double lx, double ly, double force, int level, double depth) {
    SceneArea a = rectangle(id, cx, cy, lx, ly, 0.0, force);
    a.shape = SceneShape::TwoToOne;
    a.spreadLevel = level;
    a.spreadDepth = depth;
    return a;
}

// Three areas and three points with totals of 1.25, 0.0 and 0.05. Point 1 is the largest and point
// 2 the smallest, which the colour and ring checks rely on.
PlanScene baseScene() {
    PlanScene s;
    s.heading = {{"OFFICE BUILDING - SIX FOOTINGS", "U.S. UNITS - SECOND LINE"}, "examples/office.dat", "2026-12-12 16:40"};
    s.units = SceneUnits::Us;
    s.areas = {rectangle("R1", 10, 20, 8, 4, 1.0, 2.5), circle("C1", -15.5, 5.25, 12, 10.0),
               rectangle("R2", 100, -200, 30, 10, 0.0, 1.25, 12.5)};
    s.points = {{1, 10, 20.5, 1.25}, {2, -15.5, 5.25, 0.0}, {3, 100, -200, 0.05}};
    return s;
}

// A value that covers a label box from its font size and position: text is
// centred at x, its baseline 0.92 of the size below the box's top.
struct TextBox {
    // The label's text.
    std::string text;
    // Its pixel extent.
    PixelBox box;
};

// 150 footings in a 15 x 10 grid, each with a point at its centre: the
// crowded problem that used to lose its settlement values.
PlanScene crowded() {
    // Footings sit 12 ft apart and are 5 ft wide, with each point at a footing's centre. Loads
    // cycle through 3 to 6 with n % 4. Totals come from 0.8 + 0.01 × ((37n) mod 50), so n = 1
    // gives 0.8 + 0.37 = 1.17, and every total lies between 0.8 and 1.29.
    PlanScene s;
    s.heading.titleLines = {"150 FOOTINGS"};
    for (int j = 0; j < 10; ++j)
        for (int i = 0; i < 15; ++i) {
            int n = j * 15 + i + 1;
            std::string id = "F";
            id += std::to_string(n);
            s.areas.push_back(rectangle(id.c_str(), i * 12.0, j * 12.0, 5, 5, 0.0, 3.0 + (n % 4)));
            s.points.push_back({n, i * 12.0, j * 12.0, 0.8 + 0.01 * ((n * 37) % 50)});
        }
    return s;
}

// The test uses strict inequalities, so boxes that only share an edge do not overlap. Any NaN
// coordinate makes a comparison false, so such a box overlaps nothing.
bool overlaps(const PixelBox& a, const PixelBox& b) {
    return std::min(a.x1, b.x1) > std::max(a.x0, b.x0) && std::min(a.y1, b.y1) > std::max(a.y0, b.y0);
}

}  // namespace

TEST(PlanView, HeadingFooterAndUnitsComeFromTheScene) {
    PlanScene s = baseScene();
    std::string svg = renderPlanView(s);
    // Rendering the same scene twice must give the same bytes, with no clock or address showing
    // through.
    EXPECT_EQ(svg, renderPlanView(s));  // same scene, same bytes
    EXPECT_EQ(svgTexts(svg, "title"), (std::vector<std::string>{"OFFICE BUILDING - SIX FOOTINGS", "U.S. UNITS - SECOND LINE"}));
    EXPECT_EQ(svgTexts(svg, "footer"), (std::vector<std::string>{"Input: examples/office.dat | Run: 2026-12-12 16:40 | U.S. units: "
                                                                 "lengths ft, loads ksf, settlements in"}));
    // The document's title element joins the title lines with " - ".
    EXPECT_NE(svg.find("<title>OFFICE BUILDING - SIX FOOTINGS - U.S. UNITS - SECOND LINE</title>"), std::string::npos);
    EXPECT_NE(svg.find(">X (ft)</text>"), std::string::npos);
    EXPECT_NE(svg.find(">(in)</text>"), std::string::npos);
    ASSERT_EQ(svgTexts(svg, "subtitle").size(), 1u);
    EXPECT_NE(svgTexts(svg, "subtitle")[0].find("; coordinates (ft), settlements (in), loads (ksf)"), std::string::npos);

    // An empty heading falls back to the defaults: "Settlement plan", "not named" and "date not
    // given".
    s.units = SceneUnits::Si;
    s.heading = {};
    std::string si = renderPlanView(s);
    EXPECT_EQ(svgTexts(si, "title"), (std::vector<std::string>{"Settlement plan"}));
    EXPECT_EQ(svgTexts(si, "footer"), (std::vector<std::string>{"Input: not named | Run: date not given | S.I. units: lengths m, "
                                                                "loads kPa, settlements mm"}));
    EXPECT_NE(si.find(">Y (m)</text>"), std::string::npos);
    EXPECT_NE(si.find(">Load (kPa)</text>"), std::string::npos);
    ASSERT_EQ(svgTexts(si, "subtitle").size(), 1u);
    EXPECT_NE(svgTexts(si, "subtitle")[0].find("; coordinates (m), settlements (mm), loads (kPa)"), std::string::npos);
}

TEST(PlanView, IsWellFormedXmlWithTextEscaped) {
    // The test is skipped rather than failed where python3 or its XML module is missing.
    if (std::system("python3 -c \"import xml.etree.ElementTree\" > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3 with xml.etree is not available";
    PlanScene s = baseScene();
    s.areas[0].id = "<&>\"";
    // The expected title file shows the control byte and the invalid byte each turned into '?',
    // and the valid two-byte character kept as it is.
    s.heading.titleLines = {"Site <A> & \"B\" 'C' \x01\xff caf\xc3\xa9"};
    TempDir dir;
    korval::testing::writeFile(dir.file("plan.svg"), renderPlanView(s));
    korval::testing::writeFile(dir.file("title.txt"), "Site <A> & \"B\" 'C' ?? caf\xc3\xa9");
    // The Python script exits 0 only if three things hold: the root is an svg element in the SVG
    // namespace, the title text equals the expected file, and some element carries the unescaped
    // identifier as its data-id. Otherwise it exits 3.
    std::string check = std::string(
        "python3 -c \"import sys, xml.etree.ElementTree as E; r = E.parse(sys.argv[1]).getroot(); "
        "ns = '{http://www.w3.org/2000/svg}'; "
        "ok = r.tag == ns + 'svg' and r.find(ns + 'title').text == open(sys.argv[2], encoding='utf-8').read() "
        "and any(e.get('data-id') == '<&>\\\"' for e in r.iter()); sys.exit(0 if ok else 3)\" ") +
        dir.file("plan.svg") + " " + dir.file("title.txt");
    EXPECT_EQ(std::system(check.c_str()), 0);
}

// The scale is measured from the drawn ticks, using the pixel distance between the first and last
// tick divided by their value difference. Every shape is then mapped back into data units.
TEST(PlanView, DrawsToOneScaleWithYUpAndShapesToSize) {
    PlanScene s = baseScene();
    std::string svg = renderPlanView(s);
    auto xt = svgElements(svg, "line", "tick-x"), yt = svgElements(svg, "line", "tick-y");
    ASSERT_GE(xt.size(), 2u);
    ASSERT_GE(yt.size(), 2u);
    double sx = (svgNumberOf(xt.back(), "x1") - svgNumberOf(xt.front(), "x1")) /
                (svgNumberOf(xt.back(), "data-value") - svgNumberOf(xt.front(), "data-value"));
    // sy is negative because SVG y grows downward while the plan's Y grows upward.
    double sy = (svgNumberOf(yt.back(), "y1") - svgNumberOf(yt.front(), "y1")) /
                (svgNumberOf(yt.back(), "data-value") - svgNumberOf(yt.front(), "data-value"));
    EXPECT_GT(sx, 0.0);
    EXPECT_NEAR(sy, -sx, 1e-3 * sx);  // equal scales, Y up
    // The offsets solve pixel = origin + scale × value at the first tick, so dataX and dataY
    // invert the mapping.
    double ox = svgNumberOf(xt.front(), "x1") - sx * svgNumberOf(xt.front(), "data-value");
    double oy = svgNumberOf(yt.front(), "y1") - sy * svgNumberOf(yt.front(), "data-value");
    auto dataX = [&](double px) { return (px - ox) / sx; };
    auto dataY = [&](double py) { return (py - oy) / sy; };

    // R1: 8 by 4 with its long sides at 45 degrees; R2 square to the axes.
    auto polygons = svgElements(svg, "polygon", "area");
    ASSERT_EQ(polygons.size(), 2u);
    for (const auto& poly : polygons) {
        std::vector<double> xy;
        // The points attribute is a list of "x,y" pairs separated by spaces. Each pair is split at
        // its comma.
        std::istringstream in(poly.at("points"));
        std::string pair;
        while (in >> pair) {
            std::size_t comma = pair.find(',');
            xy.push_back(dataX(std::stod(pair.substr(0, comma))));
            xy.push_back(dataY(std::stod(pair.substr(comma + 1))));
        }
        // A rectangle is drawn with exactly four corners.
        ASSERT_EQ(xy.size(), 8u);
        bool r1 = poly.at("data-id") == "R1";
        double longSide = r1 ? 8.0 : 30.0, shortSide = r1 ? 4.0 : 10.0, angle = r1 ? 45.0 : 0.0;
        double cx = 0, cy = 0;
        int longSides = 0, shortSides = 0;
        for (int k = 0; k < 4; ++k) {
            // Side k runs from corner k to corner k+1, wrapping to corner 0 after corner 3.
            double dx = xy[2 * ((k + 1) % 4)] - xy[2 * k], dy = xy[2 * ((k + 1) % 4) + 1] - xy[2 * k + 1];
            double len = std::hypot(dx, dy);
            cx += xy[2 * k] / 4;
            cy += xy[2 * k + 1] / 4;
            if (std::fabs(len - longSide) < 0.05) {
                ++longSides;
                // Adding 360 and taking the remainder modulo 180 folds a side and its opposite
                // side, which run in opposite directions, onto the same angle in [0, 180).
                double a = std::fmod(std::atan2(dy, dx) * 180.0 / M_PI + 360.0, 180.0);
                EXPECT_NEAR(a, angle, 0.3) << poly.at("data-id");
            } else if (std::fabs(len - shortSide) < 0.05) {
                ++shortSides;
            }
        }
        EXPECT_EQ(longSides, 2) << poly.at("data-id");
        EXPECT_EQ(shortSides, 2) << poly.at("data-id");
        // The mean of the four corners must land on the centre given in the scene.
        EXPECT_NEAR(cx, r1 ? 10.0 : 100.0, 0.05);
        EXPECT_NEAR(cy, r1 ? 20.0 : -200.0, 0.05);
    }
    auto circles = svgElements(svg, "circle", "area");
    ASSERT_EQ(circles.size(), 1u);
    // The radius in data units must be half of C1's 12 ft diameter.
    EXPECT_NEAR(svgNumberOf(circles[0], "r") / sx, 6.0, 0.02);
    EXPECT_NEAR(dataX(svgNumberOf(circles[0], "cx")), -15.5, 0.02);
    EXPECT_NEAR(dataY(svgNumberOf(circles[0], "cy")), 5.25, 0.02);

    // Points where they belong, inside the frame, coloured from the bottom
    // to the top of the scale, the largest ringed.
    auto points = svgElements(svg, "circle", "point");
    ASSERT_EQ(points.size(), 3u);
    auto frame = svgElements(svg, "rect", "frame");
    ASSERT_EQ(frame.size(), 1u);
    double fx0 = svgNumberOf(frame[0], "x"), fy0 = svgNumberOf(frame[0], "y");
    for (const auto& p : points) {
        EXPECT_GT(svgNumberOf(p, "cx"), fx0);
        EXPECT_LT(svgNumberOf(p, "cx"), fx0 + svgNumberOf(frame[0], "width"));
        EXPECT_GT(svgNumberOf(p, "cy"), fy0);
        EXPECT_LT(svgNumberOf(p, "cy"), fy0 + svgNumberOf(frame[0], "height"));
    }
    // points[2] is point 3, which must sit at its scene position far from the other two.
    EXPECT_NEAR(dataX(svgNumberOf(points[2], "cx")), 100.0, 0.02);
    EXPECT_NEAR(dataY(svgNumberOf(points[2], "cy")), -200.0, 0.02);
    EXPECT_EQ(points[0].at("fill"), "#fde725");  // 1.25, the largest
    EXPECT_EQ(points[1].at("fill"), "#440154");  // 0.0, the smallest
    // Only one marker gets the maximum ring, and it is the marker of point 1.
    auto ring = svgElements(svg, "circle", "maximum");
    ASSERT_EQ(ring.size(), 1u);
    EXPECT_EQ(ring[0].at("cx"), points[0].at("cx"));
    auto labels = svgTexts(svg, "point-label");
    // Each point is labelled with its number, then its total to two decimals.
    EXPECT_EQ(labels, (std::vector<std::string>{"#1", "1.25", "#2", "0.00", "#3", "0.05"}));
}

TEST(PlanView, TwoToOneAreasAndLoadsFromTheScene) {
    PlanScene s;
    s.heading.titleLines = {"EMBANKMENT"};
    // Both spreading areas carry 5376 kN, with spreads starting at level 1 from depth 0 and at
    // level 2 from 7.5 m. The rectangle's 1250 kPa sits at depth 3 m.
    s.areas = {spreading("E1", 0, -50, 56, 100, 5376, 1, 0.0), spreading("E2", 0, 50, 56, 100, 5376, 2, 7.5),
               rectangle("P1", 60, 0, 10, 10, 0.0, 1250.0, 3.0)};
    s.units = SceneUnits::Si;
    s.points = {{1, 0, 0, 8.6}, {2, 15, 0, 8.6}, {3, 30, 0, 8.2}, {4, 45, 0, 0.8}, {5, 60, 0, 0.0}};
    std::string svg = renderPlanView(s);
    keepPicture("plan-two-to-one", svg);
    auto spread = svgElements(svg, "polygon", "spread-area");
    ASSERT_EQ(spread.size(), 2u);
    // Spreading areas are outlined with dashes, which sets them apart from the plain area
    // polygons.
    for (const auto& p : spread) EXPECT_EQ(p.at("stroke-dasharray"), "7 4");
    auto labels = svgTexts(svg, "area-label");
    std::map<std::string, int> seen;
    for (const std::string& l : labels) ++seen[l];
    // Both spreading areas share one load label, while the from-depth-and-level labels differ.
    EXPECT_EQ(seen["2:1, 5376 kN"], 2);
    EXPECT_EQ(seen["from 0 m, level 1"], 1);
    EXPECT_EQ(seen["from 7.5 m, level 2"], 1);
    EXPECT_EQ(seen["1250 kPa, depth 3 m"], 1);  // a load that no plot-file field could hold
    EXPECT_EQ(svg.find("load unknown"), std::string::npos);
    EXPECT_NE(svg.find("Plan view: 3 loaded areas (2 spreading 2:1), 5 settlement points"), std::string::npos);
    // Without a map, nothing is said between the points: how two points
    // are joined the input does not say.
    EXPECT_NE(svg.find("Maximum settlement: 8.600 mm at point 1."), std::string::npos);
    EXPECT_EQ(svg.find("differential settlement between"), std::string::npos);
    // 7.4 mm over 15 000 mm is about 1/2027, which would print as 1/2000. Its absence shows that
    // no ratio was computed from the points.
    EXPECT_EQ(svg.find("1/2000"), std::string::npos);  // 7.4 mm over the 15 m from point 3 to point 4
}

TEST(PlanView, SettlementValuesWinOverAreaLabels) {
    struct Case {
        const char* what;
        PlanScene scene;
        // maxOmittedPoints is the largest number of settlement labels the case may drop. It is 0
        // for both cases here.
        std::size_t maxOmittedPoints;
    } cases[] = {
        {"150 footings", crowded(), 0},
        {"a raft under a grid of points", [] {
             // The raft is 20 by 30 with a 5 × 5 grid of points, 5 apart in x and 7.5 apart in y,
             // spanning the whole raft. Totals are 30 + i × j.
             PlanScene s;
             s.areas = {rectangle("RAFT", 0, 0, 20, 30, 0.0, 60)};
             for (int j = 0; j < 5; ++j)
                 for (int i = 0; i < 5; ++i) s.points.push_back({j * 5 + i + 1, -10.0 + 5 * i, -15.0 + 7.5 * j, 30.0 + i * j});
             return s;
         }(), 0},
    };
    for (const Case& c : cases) {
        keepPicture(std::string("plan-") + c.what, renderPlanView(c.scene));
        // layoutPlan gives the pixel mapping and marker size. placePlanLabels uses that layout to
        // decide which labels are placed and which are omitted.
        PlanLayout layout = layoutPlan(c.scene);
        PlanLabels labels = placePlanLabels(c.scene, layout);
        EXPECT_LE(labels.pointsOmitted, c.maxOmittedPoints) << c.what;
        // Each point is either labelled or counted as omitted; none is lost from both lists.
        EXPECT_EQ(labels.points.size() + labels.pointsOmitted, c.scene.points.size()) << c.what;
        for (const PlacedLabel& a : labels.areas) {
            for (const PlacedLabel& p : labels.points) EXPECT_FALSE(overlaps(a.box, p.box)) << c.what;
            for (const ScenePoint& p : c.scene.points) {
                // A marker's box is the square of half-side markerR centred on the point's pixel
                // position. No area label may cover it.
                double x = layout.px(p.x), y = layout.py(p.y), r = layout.markerR;
                EXPECT_FALSE(overlaps(a.box, {x - r, y - r, x + r, y + r})) << c.what << ": label of area " << a.item;
            }
        }
        for (std::size_t i = 0; i < labels.points.size(); ++i)
            for (std::size_t j = i + 1; j < labels.points.size(); ++j)
                EXPECT_FALSE(overlaps(labels.points[i].box, labels.points[j].box)) << c.what;
        // Every label stays on the frame.
        PixelBox f = layout.frame();
        for (const auto* list : {&labels.points, &labels.areas})
            for (const PlacedLabel& l : *list)
                EXPECT_TRUE(l.box.x0 >= f.x0 && l.box.x1 <= f.x1 && l.box.y0 >= f.y0 && l.box.y1 <= f.y1) << c.what;
    }
    // The raft keeps its label, inside it among the points.
    PlanScene raft = cases[1].scene;
    PlanLabels labels = placePlanLabels(raft, layoutPlan(raft));
    EXPECT_EQ(labels.areas.size(), 1u);
    EXPECT_TRUE(labels.areasOmitted.empty());
}

// Contours come from computed values only: the points' totals alone give
// none however many there are, and the legend says how to get them; a map
// gives bands, labelled isolines and the steepest slope between its nodes.
TEST(PlanView, ContoursFromAMapOnly) {
    // Scattered points with totals rising to the east: a triangulation would
    // contour them; the plan view does not.
    PlanScene s;
    // A fixed-seed linear congruential generator: the unsigned product wraps modulo 2^32, and
    // dividing by 2^32 gives a value in [0, 1). The point set is the same on every run.
    unsigned seed = 12345;
    auto next = [&] { return (seed = seed * 1103515245u + 12345u) / 4294967296.0; };
    for (int k = 1; k <= 40; ++k) {
        double x = 100 * next(), y = 50 * next();
        // Totals run from 0.5 at x = 0 to nearly 2.5 at x = 100, a plane that a triangulation of
        // the points could contour.
        s.points.push_back({k, x, y, 0.5 + x / 50});
    }
    // The map note is the reason the legend gives for drawing no contours.
    s.mapNote = "no map was asked for";
    std::string svg = renderPlanView(s);
    keepPicture("plan-scattered", svg);
    EXPECT_TRUE(svgElements(svg, "path", "contour").empty());
    EXPECT_TRUE(svgElements(svg, "path", "map-band").empty());
    EXPECT_TRUE(svgElements(svg, "text", "contour-label").empty());
    EXPECT_TRUE(svgElements(svg, "line", "steepest").empty());
    EXPECT_EQ(svgTexts(svg, "no-contours"), (std::vector<std::string>{"No contours:", "settlements are known", "at the points only.",
                                                                      "A map computes them:", "korval map INPUT"}));
    EXPECT_NE(svg.find("No contours, differential settlements or angular distortions: no map was asked for; korval map INPUT "),
              std::string::npos);
    EXPECT_EQ(svg.find("contour interval"), std::string::npos);

    // A map of z = x / 50 + 0.5 over the same ground, 11 x 6 nodes every 10:
    // bands and lines at round levels, each level a straight line across
    // the map, and the steepest slope is 0.2 inch over 10 ft anywhere.
    for (int i = 0; i <= 10; ++i) s.map.xs.push_back(10.0 * i);
    for (int j = 0; j <= 5; ++j) s.map.ys.push_back(10.0 * j);
    // Values are stored row by row, with y in the outer loop and x in the inner loop. The 0 × y
    // term keeps each value independent of y, so every contour is a vertical line.
    for (double y : s.map.ys)
        for (double x : s.map.xs) s.map.values.push_back(0.5 + x / 50 + 0 * y);
    // Every node is flagged as within its curve's range, so none is drawn as out of range.
    s.map.outOfRange.assign(s.map.values.size(), 0);
    // The start layer shows in the map's note as "settling from layer 1".
    s.map.startLayer = 1;
    s.mapNote.clear();
    svg = renderPlanView(s);
    keepPicture("plan-scattered-map", svg);
    EXPECT_TRUE(svgTexts(svg, "no-contours").empty());
    std::map<std::string, int> levels;
    for (const auto& c : svgElements(svg, "path", "contour")) ++levels[c.at("data-level")];
    // 0.5 to 2.5 in steps of 0.25 strictly inside: 0.75 .. 2.25.
    EXPECT_EQ(levels, (std::map<std::string, int>{{"0.75", 1}, {"1.00", 1}, {"1.25", 1}, {"1.50", 1}, {"1.75", 1}, {"2.00", 1}, {"2.25", 1}}));
    // Seven levels cut the map into eight bands, one more than the number of lines.
    EXPECT_EQ(svgElements(svg, "path", "map-band").size(), levels.size() + 1);
    EXPECT_EQ(svgElements(svg, "line", "steepest").size(), 1u);
    // 0.2 in over 10 ft = 0.2 / 120 = 1/600.
    EXPECT_NE(svg.find("Largest angular distortion over the map: 1/600, 0.200 in over 10 ft"), std::string::npos);
    EXPECT_NE(svg.find("Map: 11 x 6 nodes, every 10 ft, settling from layer 1"), std::string::npos);
}

// Each case must render within 5 seconds, with no "nan" or "inf" anywhere in the SVG.
TEST(PlanView, NoValueMakesItHangOrUnreadable) {
    const double inf = std::numeric_limits<double>::infinity();
    // The largest float is used as a coordinate, size and load that are huge but finite.
    const double big = std::numeric_limits<float>::max();
    auto grid = [](std::vector<double> totals) {
        PlanScene s;
        for (int k = 0; k < 9; ++k) s.points.push_back({k + 1, double(k % 3), double(k / 3), totals[k]});
        return s;
    };
    // ulp2 is two representable steps above 1.0, so the totals span a range almost too small to
    // express.
    const double one = 1.0, ulp2 = std::nextafter(std::nextafter(1.0, 2.0), 2.0);
    struct Case {
        const char* what;
        PlanScene scene;
        std::size_t points;
    } cases[] = {
        {"totals 2 ulp apart", grid({one, ulp2, one, ulp2, one, ulp2, one, ulp2, one}), 9},
        {"NaN and infinite totals", grid({1, 2, NaN, 3, inf, 4, 5, -inf, 6}), 9},
        {"empty", PlanScene{}, 0},
        {"extreme coordinates and values",
         [&] {
             PlanScene s;
             s.points = {{1, -big, -big, big}, {2, big, -big, -big}, {3, 0, big, 1e-30}, {4, 1e-30, 1e-30, 0}};
             s.areas = {rectangle("HUGE", 0, 0, big, big, 1e30, big), circle("TINY", 1e-30, 1e-30, 1e-30, 1e-30)};
             return s;
         }(),
         4},
        {"all at one spot", grid({1, 1, 1, 1, 1, 1, 1, 1, 1}), 9},
    };
    for (Case& c : cases) {
        // For the "all at one spot" case, all nine points are moved to the same point far from the
        // origin, so the data span is zero in both directions.
        if (c.scene.points.size() == 9 && std::string(c.what) == "all at one spot")
            for (ScenePoint& p : c.scene.points) p.x = p.y = 5e6;
        auto start = std::chrono::steady_clock::now();
        std::string svg = renderPlanView(c.scene);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << c.what;
        keepPicture(std::string("plan-") + c.what, svg);
        EXPECT_EQ(svg.find("nan"), std::string::npos) << c.what;
        EXPECT_EQ(svg.find("inf"), std::string::npos) << c.what;
        EXPECT_EQ(svgElements(svg, "circle", "point").size(), c.points) << c.what;
        EXPECT_TRUE(svgElements(svg, "path", "contour").empty()) << c.what;  // no map
        // The number of ticks stays bounded however extreme or degenerate the span.
        EXPECT_LE(svgElements(svg, "line", "tick-x").size(), 201u) << c.what;
    }
    std::string empty = renderPlanView(PlanScene{});
    EXPECT_NE(empty.find("Nothing to draw"), std::string::npos);
    // cases[1] holds NaN at index 2, +inf at index 4 and -inf at index 7. Points 3, 5 and 8 are
    // therefore listed as unknown, and infinite values count as unknown just as NaN does.
    std::string unknown = renderPlanView(cases[1].scene);
    EXPECT_NE(unknown.find("Unknown values (drawn grey or unshaded): settlement of point 3, settlement of point 5, settlement of "
                           "point 8."),
              std::string::npos);
}

TEST(PlanView, FromAPlotFileNothingBecomesANumberItWasNot) {
    PlotData data;
    std::string error;
    // Asterisks fill fields too wide for their format. Here they fill R1's slope, C1's load, point
    // 1's total, and point 2's coordinates.
    ASSERT_TRUE(parsePlotText("LDS\r\n           2\r\nR1  \r\n"
                              "   1      10.00    20.00   8.00    4.00*******      2.500    0.00\r\n"
                              "C1  \r\n"
                              "   2     -15.50     5.25  12.00    0.00  0.000    *******    5.00\r\n"
                              "           2\r\n#  1\r\n   10.00000       20.50000    ***************\r\n"
                              "#  2\r\n******************************   1.250000    \r\nEND\r\n",
                              "plot.out", data, error))
        << error;
    PlanScene s = planSceneFromPlotData(data, SceneUnits::Us, {});
    ASSERT_EQ(s.areas.size(), 2u);
    // Without a slope, R1's corners cannot be computed, so its centre is also treated as unknown.
    EXPECT_FALSE(known(s.areas[0].centerX));  // slope unknown: the rectangle cannot be placed
    EXPECT_TRUE(known(s.areas[1].centerX));
    EXPECT_FALSE(known(s.areas[1].load));
    EXPECT_FALSE(known(s.points[0].total));
    EXPECT_FALSE(known(s.points[1].x));
    // Each note records a source line and the field that could not be read, as the escaped text
    // checked below shows.
    EXPECT_EQ(s.sourceNotes.size(), 4u);
    std::string svg = renderPlanView(s);
    EXPECT_TRUE(svgElements(svg, "polygon", "area").empty());
    auto circles = svgElements(svg, "circle", "area");
    ASSERT_EQ(circles.size(), 1u);
    // C1's load is unknown, so the circle is drawn but left unshaded.
    EXPECT_EQ(circles[0].at("fill"), "#ffffff");
    EXPECT_NE(svg.find("Not drawn (position or size unknown): area R1, point 2."), std::string::npos);
    // The apostrophes in the note are escaped as &apos; in the SVG text.
    EXPECT_NE(svg.find("plot.out line 4: area 1 &apos;R1&apos;: slope written as asterisks"), std::string::npos);
    // A plot data file holds no map: no contours, and the picture says why.
    EXPECT_TRUE(svgElements(svg, "path", "contour").empty());
    EXPECT_EQ(svgTexts(svg, "no-contours").front(), "No contours:");
    EXPECT_NE(svg.find("No contours, differential settlements or angular distortions: a plot data file holds the points&apos; "
                       "totals only, no map;"),
              std::string::npos);
}

// The sizes are 2000 and 32000, 16 times apart. An n log n step grows by about 16 × 1.36 ≈ 22, so
// the bound of 80 leaves room for noise, while a quadratic step would grow by 256.
TEST(PlanView, ScalesToManyPoints) {
    // The labels and the markers' nearest distance grow like n log n: 16
    // times the points may not take 80 times as long (a quadratic step takes
    // 256).
    auto scene = [](int n) {
        PlanScene s;
        unsigned seed = 99;
        auto next = [&] { return (seed = seed * 1103515245u + 12345u) / 4294967296.0; };
        for (int k = 1; k <= n; ++k) {
            double x = 1000 * next(), y = 1000 * next();
            // Totals are sin + cos + 3, so they lie between 1 and 5 and are smooth over the 1000
            // by 1000 square.
            s.points.push_back({k, x, y, std::sin(x / 100) + std::cos(y / 150) + 3});
        }
        return s;
    };
    // The output must hold more than 100 bytes per point, so the work being timed really draws
    // every point.
    auto draw = [&](std::size_t n) { EXPECT_GT(renderPlanView(scene(int(n))).size(), 100u * n); };
    double small = 0, large = 0;
    const double growth = korval::testing::timeGrowth(draw, 2000, 32000, 3, &small, &large);
    EXPECT_LT(growth, 80.0) << small << " s for 2000 points, " << large << " s for 32000";
}

TEST(PlanView, CoincidentPointsScaleLikeOthers) {
    // Every marker on one spot: each label's test of its room must not look
    // at every marker (the quadratic case: 16 times the points, 256 times
    // the time).
    auto draw = [](std::size_t n) {
        PlanScene s;
        // Every point sits at (5, 5) with total 1. Each label's search for room meets all the
        // other markers at the same spot.
        for (int k = 1; k <= int(n); ++k) s.points.push_back({k, 5.0, 5.0, 1.0});
        EXPECT_NE(renderPlanView(s).find("Maximum settlement"), std::string::npos);
    };
    double small = 0, large = 0;
    const double growth = korval::testing::timeGrowth(draw, 2000, 32000, 3, &small, &large);
    EXPECT_LT(growth, 80.0) << small << " s for 2000 coincident points, " << large << " s for 32000";
}

// The markers' index answers as a test of every marker would, for markers
// scattered, stacked on one spot, in a row and in a column, and for label
// boxes that touch, overlap, hold no area or hold NaN.
TEST(LabelRoom, MarkerIndexAgreesWithTestingEveryMarker) {
    // The brute-force reference applies the same strict-inequality test as overlaps to every box,
    // one by one.
    auto overlapsBrute = [](const std::vector<PixelBox>& boxes, const PixelBox& b) {
        for (const PixelBox& a : boxes)
            if (std::min(a.x1, b.x1) > std::max(a.x0, b.x0) && std::min(a.y1, b.y1) > std::max(a.y0, b.y0)) return true;
        return false;
    };
    // The generator is seeded separately, so marker layouts and queries are the same on every run.
    unsigned seed = 7;
    auto next = [&] { return (seed = seed * 1103515245u + 12345u) / 4294967296.0; };
    // Every marker is a square of half-side 6.5 px, all the same size, which build requires.
    const double r = 6.5;
    auto marker = [&](double x, double y) { return PixelBox{x - r, y - r, x + r, y + r}; };
    const struct Layout {
        const char* what;
        std::function<PixelBox(int)> at;
    } layouts[] = {
        {"scattered", [&](int) { return marker(400 * next(), 300 * next()); }},
        {"on one spot", [&](int) { return marker(100, 100); }},
        {"in a row", [&](int k) { return marker(3.0 * k, 50); }},
        {"in a column", [&](int k) { return marker(50, 2.0 * k); }},
        {"on a coarse grid", [&](int k) { return marker(13.0 * (k % 7), 13.0 * (k / 7 % 5)); }},
    };
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.what);
        // The counts include 1 and small numbers alongside 200, so that boundary cases in the
        // index's structure are exercised.
        for (int n : {1, 2, 3, 5, 8, 33, 200}) {
            std::vector<PixelBox> boxes;
            for (int k = 0; k < n; ++k) boxes.push_back(layout.at(k));
            MarkerIndex index;
            // build succeeds when all boxes have one size, as every layout here makes them.
            ASSERT_TRUE(index.build(boxes));
            for (int q = 0; q < 400; ++q) {
                // Queries span a little past the markers' area on every side and vary in width and
                // height.
                const double x = 420 * next() - 10, y = 320 * next() - 10, w = 40 * next(), h = 20 * next();
                PixelBox b{x, y, x + w, y + h};
                // Every fiftieth query, and the three after it, is a special case: exactly on a
                // marker, touching its right side, zero width, or NaN in x0.
                if (q % 50 == 0) b = boxes[static_cast<std::size_t>(q) % boxes.size()];  // exactly on a marker
                if (q % 50 == 1) b = {boxes[0].x1, boxes[0].y0, boxes[0].x1 + 5, boxes[0].y1};  // touching its side
                // Under the strict test, a box of zero width overlaps nothing, and the index must
                // say the same.
                if (q % 50 == 2) b = {x, y, x, y + 5};  // no area
                // Any comparison with NaN is false, so the brute force reports no overlap; the
                // index must agree.
                if (q % 50 == 3) b = {std::nan(""), y, x, y + 5};
                EXPECT_EQ(index.overlapsAny(b), overlapsBrute(boxes, b)) << n << " markers, query " << q;
            }
        }
    }
    // Boxes of different sizes do not sort together: refused, for the room to keep them one by one.
    MarkerIndex mixed;
    // Boxes of two different sizes make build return false.
    EXPECT_FALSE(mixed.build({{0, 0, 10, 10}, {1, 1, 2, 2}}));
    // A refused index reports no overlap for any query.
    EXPECT_FALSE(mixed.overlapsAny({0, 0, 10, 10}));
}
