// The depth profiles drawn from scenes: what each panel holds, where the
// lines go, and that no values make them unreadable or slow.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "plan_view.h"
#include "output_file.h"
#include "profile_view.h"
#include "svg_elements.h"
#include "test_support.h"

using namespace korval::pictures;
using korval::testing::keepPicture;
using korval::testing::SvgElement;
using korval::testing::svgElements;
using korval::testing::svgNumberOf;
using korval::testing::svgTexts;

namespace {

const double NaN = std::numeric_limits<double>::quiet_NaN();

// Four sublayers of 0.5 down to 2.0: two of layer 1 on a tabulated curve
// (range 0.25 to 4.0), two of layer 2 on a slope curve.
std::vector<SceneSublayer> fourSublayers(std::vector<double> settlements) {
    std::vector<SceneSublayer> subs;
    for (int k = 0; k < 4; ++k) {
        SceneSublayer s;
        s.topDepth = 0.5 * k, s.centerDepth = 0.5 * k + 0.25, s.bottomDepth = 0.5 * k + 0.5;
        s.layer = k < 2 ? 1 : 2;
        s.overburden = 0.06 * (k + 0.5);
        s.stressIncrease = 2.0 - 0.4 * k;
        s.finalPressure = s.overburden + s.stressIncrease;
        s.hasCurveRange = k < 2;
        s.curveLow = k < 2 ? 0.25 : NaN;
        s.curveHigh = k < 2 ? 4.0 : NaN;
        s.settlement = settlements[k];
        subs.push_back(s);
    }
    return subs;
}

ProfileScene twoPoints() {
    ProfileScene s;
    s.heading = {{"SQUARE FOOTING", "SECOND LINE"}, "examples/square.dat", "2026-12-12 16:40"};
    s.units = SceneUnits::Us;
    s.layerBoundaries = {{1.0, 1}, {2.0, 2}};
    s.loadLevels = {{0.0, "loads F1"}};
    ScenePointProfile a;
    a.number = 1, a.x = 0, a.y = 0, a.total = 1.0, a.firstCountedSublayer = 1;
    a.sublayers = fourSublayers({0.1, 0.2, 0.3, 0.4});
    a.sublayers[1].outOfRange = true;
    ScenePointProfile b;
    b.number = 2, b.x = 5, b.y = 0, b.total = 0.5, b.firstCountedSublayer = 3;
    b.sublayers = fourSublayers({0.05, 0.05, 0.2, 0.3});
    s.points = {a, b};
    return s;
}

// The part of the document that draws point number's panel.
std::string panel(const std::string& svg, int number) {
    std::string head = std::string("<g class=\"profile\" data-number=\"") + std::to_string(number) + "\">";
    std::size_t from = svg.find(head);
    if (from == std::string::npos) return "";
    return svg.substr(from, svg.find("\n</g>\n<g class=\"profile\"", from + 1) - from);
}

// "M1,2 L3,4" as points.
std::vector<std::pair<double, double>> pathPoints(const std::string& d) {
    std::vector<std::pair<double, double>> pts;
    std::size_t i = 0;
    while (i < d.size()) {
        while (i < d.size() && (d[i] == 'M' || d[i] == 'L' || d[i] == ' ')) ++i;
        if (i >= d.size()) break;
        std::size_t comma = d.find(',', i), end = d.find(' ', comma);
        if (end == std::string::npos) end = d.size();
        pts.emplace_back(std::stod(d.substr(i, comma - i)), std::stod(d.substr(comma + 1, end - comma - 1)));
        i = end;
    }
    return pts;
}

}  // namespace

TEST(ProfileView, EachPanelHoldsItsPointsProfile) {
    ProfileScene scene = twoPoints();
    std::string svg = renderProfiles(scene);
    keepPicture("profiles-two-points", svg);
    EXPECT_EQ(svg, renderProfiles(scene));
    EXPECT_EQ(svgTexts(svg, "title"), (std::vector<std::string>{"SQUARE FOOTING", "SECOND LINE"}));
    EXPECT_EQ(svgTexts(svg, "footer"), (std::vector<std::string>{"Input: examples/square.dat | Run: 2026-12-12 16:40 | U.S. units: "
                                                                 "depths ft, pressures ksf, settlements in"}));
    EXPECT_EQ(svgTexts(svg, "panel-title"), (std::vector<std::string>{"Point 1  (0, 0)", "Point 2  (5, 0)"}));
    EXPECT_EQ(svgTexts(svg, "panel-total"), (std::vector<std::string>{"total 1.000 in", "total 0.500 in"}));
    EXPECT_EQ(svgTexts(svg, "subtitle"), (std::vector<std::string>{"Depth profiles of 2 settlement points"}));
    EXPECT_EQ(svgTexts(svg, "scales-note"),
              (std::vector<std::string>{"Depths (ft) below the surface, pressures (ksf), settlements (in); depth, pressure and "
                                        "settlement on the same",
                                        "scales in every panel."}));  // wrapped at the page's width
    EXPECT_EQ(svgTexts(svg, "axis-unit"), (std::vector<std::string>{"(ksf)", "(ksf)", "(in)", "(ksf)", "(ksf)", "(in)"}));
    EXPECT_EQ(svgTexts(svg, "panel-flags"), (std::vector<std::string>{"1 out of range"}));

    struct Case {
        int number;
        std::vector<std::pair<double, double>> settlement;  // depth, settlement of the soil there
        int notCounted;                                      // rectangles over the sublayers not counted
        int flags;
    } cases[] = {
        // From nothing at the bottom, adding each counted sublayer going up.
        {1, {{2.0, 0.0}, {1.5, 0.4}, {1.0, 0.7}, {0.5, 0.9}, {0.0, 1.0}}, 0, 1},
        // Sublayers 1 and 2 are not counted: the line stays at 0.5 above 1.0.
        {2, {{2.0, 0.0}, {1.5, 0.3}, {1.0, 0.5}, {0.5, 0.5}, {0.0, 0.5}}, 1, 0},
    };
    for (const Case& c : cases) {
        std::string p = panel(svg, c.number);
        ASSERT_FALSE(p.empty()) << c.number;
        auto tracks = svgElements(p, "rect", "track");
        auto increaseTrack = svgElements(p, "rect", "track increase-track");
        ASSERT_EQ(tracks.size(), 2u);
        ASSERT_EQ(increaseTrack.size(), 1u);
        // Depth 0 to 2.0 over the track's height; pressure 0 to 2.5 (the
        // final pressures reach 2.03: steps of 0.5 end nearest above it);
        // settlement 0 to 1.0.
        const double y0 = svgNumberOf(tracks[1], "y"), h = svgNumberOf(tracks[1], "height");
        const double sx0 = svgNumberOf(tracks[1], "x"), sw = svgNumberOf(tracks[1], "width");
        const double px0 = svgNumberOf(tracks[0], "x"), pw = svgNumberOf(tracks[0], "width");
        const double ix0 = svgNumberOf(increaseTrack[0], "x"), iw = svgNumberOf(increaseTrack[0], "width");
        auto settlement = svgElements(p, "path", "settlement");
        ASSERT_EQ(settlement.size(), 1u);
        auto pts = pathPoints(settlement[0].at("d"));
        ASSERT_EQ(pts.size(), c.settlement.size()) << c.number;
        for (std::size_t k = 0; k < pts.size(); ++k) {
            EXPECT_NEAR(pts[k].first, sx0 + c.settlement[k].second / 1.0 * sw, 0.01) << c.number << " " << k;
            EXPECT_NEAR(pts[k].second, y0 + c.settlement[k].first / 2.0 * h, 0.01) << c.number << " " << k;
        }
        // The final pressure of sublayer 1 (0.03 + 2.0) at its centre depth 0.25.
        auto final = svgElements(p, "path", "final-pressure");
        ASSERT_EQ(final.size(), 1u);
        auto fp = pathPoints(final[0].at("d"));
        ASSERT_EQ(fp.size(), 4u);
        EXPECT_NEAR(fp[0].first, px0 + 2.03 / 2.5 * pw, 0.01);
        EXPECT_NEAR(fp[0].second, y0 + 0.25 / 2.0 * h, 0.01);
        EXPECT_EQ(svgElements(p, "path", "overburden").size(), 1u);
        // The stress increase in its own track, 0 to 2 (steps of 1 end on
        // its largest, 2.0): 2.0, 1.6, 1.2 and 0.8 at the centres.
        auto increase = svgElements(p, "path", "stress-increase");
        ASSERT_EQ(increase.size(), 1u);
        auto ip = pathPoints(increase[0].at("d"));
        ASSERT_EQ(ip.size(), 4u);
        for (std::size_t k = 0; k < 4; ++k) {
            EXPECT_NEAR(ip[k].first, ix0 + (2.0 - 0.4 * static_cast<double>(k)) / 2.0 * iw, 0.01) << k;
            EXPECT_NEAR(ip[k].second, y0 + (0.5 * static_cast<double>(k) + 0.25) / 2.0 * h, 0.01) << k;
        }
        // The tabulated curve's range over the two sublayers of layer 1
        // only, from 0.25 to the edge (its 4.0 lies beyond the scale).
        auto ranges = svgElements(p, "rect", "curve-range");
        ASSERT_EQ(ranges.size(), 2u);
        EXPECT_NEAR(svgNumberOf(ranges[0], "x"), px0 + 0.25 / 2.5 * pw, 0.01);
        EXPECT_NEAR(svgNumberOf(ranges[0], "width"), 2.25 / 2.5 * pw, 0.01);
        EXPECT_EQ(svgElements(p, "line", "layer-boundary").size(), 6u);  // two boundaries across three tracks
        EXPECT_EQ(svgElements(p, "line", "load-level").size(), 1u);
        EXPECT_EQ(svgElements(p, "path", "first-counted").size(), 1u);
        EXPECT_EQ(static_cast<int>(svgElements(p, "rect", "not-counted").size()), c.notCounted);
        EXPECT_EQ(static_cast<int>(svgElements(p, "path", "out-of-range").size()), c.flags);
    }
    auto notCounted = svgElements(panel(svg, 2), "rect", "not-counted");
    auto tracks = svgElements(panel(svg, 2), "rect", "track");
    EXPECT_NEAR(svgNumberOf(notCounted[0], "height"), 1.0 / 2.0 * svgNumberOf(tracks[1], "height"), 0.01);
    EXPECT_NE(svg.find("1 sublayer with a final pressure outside the curve&apos;s range"), std::string::npos);
}

// Fourteen points take three pages of at most six panels, in the scene's
// order; every page is legible printed 184 mm wide (760 units, no text
// below 10.5 units, at most 970 high) and on the same depth, pressure and
// settlement scales; a small stress increase gets a scale of its own.
TEST(ProfileView, PagesOfSixLegibleOnTheSameScales) {
    struct Count {
        std::size_t points, pages;
    } counts[] = {{0, 1}, {1, 1}, {6, 1}, {7, 2}, {12, 2}, {13, 3}, {150, 25}};
    for (const Count& c : counts) EXPECT_EQ(profilePageCount(c.points), c.pages) << c.points;

    ProfileScene scene = twoPoints();
    scene.points.clear();
    for (int k = 1; k <= 14; ++k) {
        ScenePointProfile p;
        p.number = 100 + k, p.x = k, p.y = 0, p.total = 0.1 * k, p.firstCountedSublayer = 1;
        p.sublayers = fourSublayers({0.01 * k, 0.01 * k, 0.02 * k, 0.06 * k});
        scene.points.push_back(p);
    }
    // The last point under a hundredth of the others' stress increase.
    for (SceneSublayer& s : scene.points.back().sublayers) {
        s.stressIncrease *= 0.01;
        s.finalPressure = s.overburden + s.stressIncrease;
    }
    const struct Page {
        std::size_t page;
        int firstNumber, panels;
        const char* subtitle;
    } pages[] = {{1, 101, 6, "Depth profiles of 14 settlement points: page 1 of 3, panels 1 to 6"},
                 {2, 107, 6, "Depth profiles of 14 settlement points: page 2 of 3, panels 7 to 12"},
                 {3, 113, 2, "Depth profiles of 14 settlement points: page 3 of 3, panels 13 to 14"}};
    std::vector<std::string> pressureTicks, settlementTicks;
    double trackHeight = 0.0;
    for (const Page& page : pages) {
        SCOPED_TRACE(page.page);
        const std::string svg = renderProfiles(scene, page.page);
        keepPicture("profiles-page-" + std::to_string(page.page), svg);
        EXPECT_EQ(svgTexts(svg, "subtitle"), std::vector<std::string>{page.subtitle});
        auto panels = svgElements(svg, "g", "profile");
        ASSERT_EQ(static_cast<int>(panels.size()), page.panels);
        for (int k = 0; k < page.panels; ++k) EXPECT_EQ(panels[static_cast<std::size_t>(k)]["data-number"], std::to_string(page.firstNumber + k));

        auto root = svgElements(svg, "svg", "");
        ASSERT_EQ(root.size(), 1u);
        EXPECT_EQ(svgNumberOf(root[0], "width"), 760.0);
        EXPECT_LE(svgNumberOf(root[0], "height"), 970.0);
        std::size_t sized = 0;
        for (const SvgElement& e : svgElements(svg, "(?:text|g)", "")) {
            if (e.count("font-size") == 0) continue;
            ++sized;
            EXPECT_GE(std::stod(e.at("font-size")), 10.5) << e.at("font-size");
        }
        EXPECT_GT(sized, 20u);

        // The shared scales: the same tick labels and track height on every page.
        for (const std::string& p : {panel(svg, page.firstNumber)}) {
            std::string ticks;
            for (const std::string& t : svgTexts(p, "pressure-tick")) ticks += t + " ";
            std::string sticks;
            for (const std::string& t : svgTexts(p, "settlement-tick")) sticks += t + " ";
            pressureTicks.push_back(ticks);
            settlementTicks.push_back(sticks);
            const double h = svgNumberOf(svgElements(p, "rect", "track")[0], "height");
            if (trackHeight == 0.0) trackHeight = h;
            EXPECT_EQ(h, trackHeight);
        }
    }
    EXPECT_EQ(pressureTicks[0], pressureTicks[1]);
    EXPECT_EQ(pressureTicks[0], pressureTicks[2]);
    EXPECT_EQ(settlementTicks[0], settlementTicks[2]);
    // The final pressures reach 2.03: 0 to 2.5 by 0.5, every tick labelled.
    EXPECT_EQ(pressureTicks[0], "0.0 0.5 1.0 1.5 2.0 2.5 ");
    // Point 114 settles 1.4 in all: 0 to 1.5 by 0.5, too close for every
    // label on 70 units: the ends only.
    EXPECT_EQ(settlementTicks[0], "0.0 1.5 ");

    // The increase's scale is each panel's own: 0 to 2 for the others, 0 to
    // 0.02 for the last point, whose increase would be a hair on theirs.
    const std::string last = renderProfiles(scene, 3);
    EXPECT_EQ(svgTexts(panel(last, 113), "increase-tick"), (std::vector<std::string>{"0", "1", "2"}));
    EXPECT_EQ(svgTexts(panel(last, 114), "increase-tick"), (std::vector<std::string>{"0.00", "0.01", "0.02"}));
    // A page beyond the last is the last.
    EXPECT_EQ(renderProfiles(scene, 9), last);
}

TEST(ProfileView, NoValueMakesItHangOrUnreadable) {
    const double inf = std::numeric_limits<double>::infinity(), big = std::numeric_limits<float>::max();
    ProfileScene unknowns = twoPoints();
    unknowns.points[0].sublayers[1].settlement = NaN;
    unknowns.points[0].sublayers[2].finalPressure = inf;
    unknowns.points[1].sublayers[0].overburden = NaN;
    unknowns.points[1].total = NaN;
    ProfileScene extreme = twoPoints();
    for (auto& p : extreme.points)
        for (auto& s : p.sublayers) s.finalPressure = big, s.settlement = big, s.curveHigh = big;
    extreme.layerBoundaries.push_back({big, 3});
    ProfileScene many;
    many.units = SceneUnits::Si;
    for (int k = 1; k <= 150; ++k) {
        ScenePointProfile p;
        p.number = k, p.x = k, p.y = 0, p.total = 0.0;
        for (int j = 0; j < 120; ++j) {
            SceneSublayer s = fourSublayers({0.01, 0.01, 0.01, 0.01})[j % 4];
            s.topDepth = 0.5 * j, s.centerDepth = s.topDepth + 0.25, s.bottomDepth = s.topDepth + 0.5;
            s.outOfRange = j % 17 == 0;
            p.sublayers.push_back(s);
            p.total += 0.01;
        }
        many.points.push_back(p);
    }
    struct Case {
        const char* what;
        const ProfileScene& scene;
        std::size_t panels;
    } cases[] = {
        {"unknown values", unknowns, 2}, {"extreme values", extreme, 2}, {"150 points (page 1 of 25)", many, 6}, {"empty", ProfileScene{}, 0}};
    for (const Case& c : cases) {
        auto start = std::chrono::steady_clock::now();
        std::string svg = renderProfiles(c.scene);
        keepPicture(std::string("profiles-") + c.what, svg);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << c.what;
        EXPECT_EQ(svg.find("nan"), std::string::npos) << c.what;
        EXPECT_EQ(svg.find("inf"), std::string::npos) << c.what;
        EXPECT_EQ(svgElements(svg, "g", "profile").size(), c.panels) << c.what;
    }
    // An unknown settlement leaves the settlement line out rather than drawing a wrong one.
    std::string svg = renderProfiles(unknowns);
    EXPECT_TRUE(svgElements(panel(svg, 1), "path", "settlement").empty());
    EXPECT_EQ(svgTexts(svg, "panel-total")[1], "total unknown");
    EXPECT_NE(renderProfiles(ProfileScene{}).find("No settlement points"), std::string::npos);
}

TEST(PictureFile, WritesTheFileOrSaysWhyNot) {
    using korval::cli::planDestination;
    using korval::cli::writeWholeFile;
    korval::testing::TempDir dir;
    std::string error;
    const std::string svg = renderProfiles(twoPoints());
    ASSERT_TRUE(writeWholeFile(planDestination(dir.file("a.profiles.svg")), svg, error)) << error;
    EXPECT_EQ(korval::testing::readFile(dir.file("a.profiles.svg")), svg);
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
    EXPECT_FALSE(writeWholeFile(planDestination(dir.file("fifo")), svg, error));
    EXPECT_NE(error.find("cannot write " + dir.file("fifo")), std::string::npos) << error;
    EXPECT_FALSE(writeWholeFile(planDestination(dir.file("no/such/dir/p.svg")), svg, error));
    EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
    EXPECT_FALSE(writeWholeFile(planDestination(dir.path()), renderPlanView(PlanScene{}), error));  // a directory
    EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
}
