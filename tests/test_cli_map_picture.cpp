// Contours of a grid: their round levels, where the lines run and what the
// bands cover, on fields whose answers are known; the map's statistics; the
// nearest distance between points that sizes the markers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "grid_contour.h"
#include "plan_layout.h"

namespace {

using namespace korval::pictures;

// Signed area by the shoelace sum, closing the polygon from the last point back to the first;
// positive for a counter-clockwise polygon, zero for fewer than three points.
double polygonArea(const std::vector<ContourPoint>& p) {
    double twice = 0.0;
    for (size_t k = 0; k < p.size(); ++k) {
        const ContourPoint& a = p[k];
        const ContourPoint& b = p[(k + 1) % p.size()];
        twice += a.x * b.y - b.x * a.y;
    }
    return twice / 2;
}

// n values 0, step, 2 * step, and so on up to (n - 1) * step.
std::vector<double> range(int n, double step) {
    std::vector<double> v;
    for (int k = 0; k < n; ++k) v.push_back(k * step);
    return v;
}

// Samples f row by row with y outer and x inner, so value j * xs.size() + i is f(xs[i], ys[j]),
// the layout GridValues is given.
template <typename F>
std::vector<double> field(const std::vector<double>& xs, const std::vector<double>& ys, F f) {
    std::vector<double> v;
    for (double y : ys)
        for (double x : xs) v.push_back(f(x, y));
    return v;
}

// contourLevels returns the levels strictly between lo and hi at the round step it writes to its
// third argument. A range that is empty, only a few ulp or about 1e-9 relative wide, or not finite
// gives no levels and step 0. For 0.58 to 4.21 the step is 0.5 and the levels run 1.0 to 4.0,
// seven of them.
TEST(GridContour, LevelsAreRoundFiniteAndBounded) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    const double maxf = std::numeric_limits<float>::max();
    struct Case {
        double lo, hi, step;
        std::vector<double> levels;
    } cases[] = {
        {0.58, 4.21, 0.5, {1.0, 1.5, 2.0, 2.5, 3.0, 3.5, 4.0}},
        {1.0, 1.3, 0.05, {1.05, 1.1, 1.15, 1.2, 1.25}},
        {-2.0, -0.5, 0.25, {-1.75, -1.5, -1.25, -1.0, -0.75}},
        {3.64, 46.8, 10.0, {10.0, 20.0, 30.0, 40.0}},  // no round step gives 5 to 8 here
        {2.0, 2.0, 0.0, {}},
        {1.0, std::nextafter(std::nextafter(1.0, 2.0), 2.0), 0.0, {}},  // two ulp apart: no meaningful level
        {1.25, 1.25 * (1 + 1e-9), 0.0, {}},
        {nan, 1.0, 0.0, {}},
        {0.0, inf, 0.0, {}},
        {-inf, inf, 0.0, {}},
        {-maxf, maxf, 1e38, {-3e38, -2e38, -1e38, 0.0, 1e38, 2e38, 3e38}},
        {0.0, 6e-300, 1e-300, {1e-300, 2e-300, 3e-300, 4e-300, 5e-300}},
    };
    for (const Case& c : cases) {
        // Starts at -1 so the check below shows the step was written even when it must be 0.
        double step = -1.0;
        std::vector<double> levels = contourLevels(c.lo, c.hi, step);
        // The tolerance scales with the expected step; where the step must be 0 it is 0, so only
        // an exact 0 passes.
        EXPECT_NEAR(step, c.step, 1e-9 * c.step) << c.lo << " " << c.hi;
        ASSERT_EQ(levels.size(), c.levels.size()) << c.lo << " " << c.hi;
        for (std::size_t k = 0; k < levels.size(); ++k) {
            EXPECT_NEAR(levels[k], c.levels[k], 1e-9 * std::fabs(c.step)) << c.lo << " " << c.hi;
            EXPECT_TRUE(levels[k] > c.lo && levels[k] < c.hi);
        }
    }
}

// On v = 2x the level 3 lies at x = 1.5 in every row of cells, so every segment must be vertical
// there, and the joined line must run the full height from y 0 to 3.
TEST(GridContour, LineOfALinearFieldIsStraightAndWhole) {
    const std::vector<double> xs = range(5, 1.0), ys = range(4, 1.0);
    const std::vector<double> v = field(xs, ys, [](double x, double y) { return 2 * x + 0 * y; });
    const GridValues grid{xs, ys, v};
    // gridIsoline gives pieces cell by cell, each with its two end points.
    for (const GridSegment& s : gridIsoline(grid, 3.0)) {
        EXPECT_DOUBLE_EQ(s[0].x, 1.5);
        EXPECT_DOUBLE_EQ(s[1].x, 1.5);
    }
    const std::vector<ContourLine> lines = gridContourLines(grid, 3.0);
    ASSERT_EQ(lines.size(), 1u);  // the pieces of every cell joined
    const ContourLine& l = lines[0];
    EXPECT_DOUBLE_EQ(std::min(l.front().y, l.back().y), 0.0);
    EXPECT_DOUBLE_EQ(std::max(l.front().y, l.back().y), 3.0);
    // Outside the values, no line.
    EXPECT_TRUE(gridIsoline(grid, 9.0).empty());
    EXPECT_TRUE(gridIsoline(grid, -1.0).empty());
}

// v is minus the squared distance from (2, 2), so level -1 is the circle of radius 1; the grid
// from 0 to 4 in steps of 0.5 holds it, and a closed line ends at its first point.
TEST(GridContour, ClosedLineAroundAPeak) {
    const std::vector<double> xs = range(9, 0.5), ys = range(9, 0.5);
    const std::vector<double> v = field(xs, ys, [](double x, double y) { return -((x - 2) * (x - 2) + (y - 2) * (y - 2)); });
    const std::vector<ContourLine> lines = gridContourLines(GridValues{xs, ys, v}, -1.0);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_DOUBLE_EQ(lines[0].front().x, lines[0].back().x);
    EXPECT_DOUBLE_EQ(lines[0].front().y, lines[0].back().y);
    // Every point near the circle of radius 1 (piecewise linear, so a little inside).
    for (const ContourPoint& p : lines[0]) {
        const double r = std::hypot(p.x - 2, p.y - 2);
        EXPECT_GT(r, 0.9);
        EXPECT_LE(r, 1.0 + 1e-12);
    }
}

// Bands between consecutive edges from -inf to inf must cover the grid rectangle of xs.back() x
// ys.back() once, each polygon counter-clockwise. A node with NaN removes the four cells around
// it, 4 x 0.7 x 1.3 of area.
TEST(GridContour, BandsCoverTheGridOnceAndNothingElse) {
    const std::vector<double> xs = range(12, 0.7), ys = range(9, 1.3);
    const double inf = std::numeric_limits<double>::infinity();
    const double whole = xs.back() * ys.back();
    struct Case {
        const char* what;
        std::vector<double> values;
        double covered;  // the area the bands must cover together
    };
    std::vector<double> wavy = field(xs, ys, [](double x, double y) { return std::sin(x) * std::cos(0.7 * y) + 0.1 * x; });
    std::vector<double> holed = wavy;
    // Index 3 * 12 + 4 is the node at x 2.8, y 3.9, inside the grid, so four cells touch it.
    holed[3 * xs.size() + 4] = std::nan("");  // the four cells round this node are left out
    const double cell = 0.7 * 1.3;
    const Case cases[] = {{"smooth", wavy, whole}, {"a node without a value", holed, whole - 4 * cell}};
    for (const Case& c : cases) {
        const GridValues grid{xs, ys, c.values};
        // Open edges at both ends, so every finite value falls in exactly one band.
        const std::vector<double> edges{-inf, -0.5, 0.0, 0.25, 0.5, 1.0, inf};
        double total = 0.0;
        for (size_t k = 0; k + 1 < edges.size(); ++k)
            for (const std::vector<ContourPoint>& p : gridBand(grid, edges[k], edges[k + 1])) {
                const double a = polygonArea(p);
                EXPECT_GT(a, 0.0) << c.what;  // counter-clockwise, never turned over
                total += a;
            }
        EXPECT_NEAR(total, c.covered, 1e-9 * whole) << c.what;
    }
    // A linear field: the band between two levels is a strip of known width.
    const std::vector<double> linear = field(xs, ys, [](double x, double) { return x; });
    double strip = 0.0;
    for (const std::vector<ContourPoint>& p : gridBand(GridValues{xs, ys, linear}, 1.0, 2.5)) strip += polygonArea(p);
    EXPECT_NEAR(strip, 1.5 * ys.back(), 1e-9);
}

// Nodes at x 0 to 10 and y 0 to 6, 2 ft apart. The largest value is at (10, 2): 5 + 0.2 + 3 = 8.2.
// The steepest neighbour step is from (4, 2) at 2.2 to (6, 2) at 6.2: the 3-inch step plus 1 inch
// of slope, 4 inches over 24 inches, so 1/6.
TEST(MapStatisticsTest, SteepestSlopeAndLargestNode) {
    SceneMap map;
    map.xs = range(6, 2.0);  // feet
    map.ys = range(4, 2.0);
    // 0.5 inch a foot along x, 0.1 along y, one step of 3 inches between
    // (4, 2) and (6, 2): 3 inches over 2 feet is 1/8.
    map.values = field(map.xs, map.ys, [](double x, double y) { return 0.5 * x + 0.1 * y + (x >= 6 && y == 2 ? 3.0 : 0.0); });
    map.outOfRange.assign(map.values.size(), 0);
    // Node 5 is (10, 0); exactly one node is flagged.
    map.outOfRange[5] = 1;
    const MapStatistics st = mapStatistics(map, SceneUnits::Us);
    ASSERT_TRUE(st.any);
    EXPECT_DOUBLE_EQ(st.maxValue, 0.5 * 10 + 0.1 * 2 + 3.0);
    EXPECT_EQ(st.maxX, 10.0);
    EXPECT_EQ(st.maxY, 2.0);
    ASSERT_TRUE(st.anySlope);
    // In U.S. units the settlement difference in inches is divided by the node distance in feet
    // times 12.
    EXPECT_DOUBLE_EQ(st.distortion, (3.0 + 1.0) / (2.0 * 12.0));
    EXPECT_EQ(st.fromX, 4.0);
    EXPECT_EQ(st.toX, 6.0);
    EXPECT_EQ(st.fromY, 2.0);
    EXPECT_EQ(st.outOfRange, 1);
    EXPECT_EQ(distortionText(st.distortion), "1/6");
}

// nearestDistance must equal the smallest distance over all pairs at different positions, found
// here by trying every pair. Cases cover a single column of points, many copies of one spot and a
// repeat beside a pair. With no two distinct positions the result is NaN.
TEST(PlanMarkers, NearestDistanceAsEveryPairWouldGiveIt) {
    auto brute = [](const std::vector<ContourPoint>& p) {
        double best = std::numeric_limits<double>::infinity();
        for (size_t a = 0; a < p.size(); ++a)
            for (size_t b = a + 1; b < p.size(); ++b)
                if (p[a].x != p[b].x || p[a].y != p[b].y) best = std::min(best, std::hypot(p[a].x - p[b].x, p[a].y - p[b].y));
        return best;
    };
    // A fixed seed, so the scattered points are the same on every run.
    std::mt19937 gen(5);
    std::uniform_real_distribution<double> u(0.0, 100.0);
    std::vector<ContourPoint> scattered(500);
    for (ContourPoint& q : scattered) q = {u(gen), u(gen)};
    std::vector<ContourPoint> column, stacked;
    // y grows as 0.5 k squared, so the nearest pair is k = 0 and k = 1, 0.5 apart.
    for (int k = 0; k < 300; ++k) column.push_back({7.0, 0.5 * k * k});  // one x: the window holds them all
    for (int k = 0; k < 300; ++k) stacked.push_back({3.0, 3.0});
    // The only distinct pair is 2.5 apart, among 300 copies of one point.
    stacked.push_back({3.0, 5.5});
    const struct Case {
        const char* what;
        std::vector<ContourPoint> points;
    } cases[] = {{"scattered", scattered}, {"in one column", column}, {"stacked on one spot and one apart", stacked},
                 {"a repeat beside a pair", {{0, 0}, {0, 0}, {4, 3}, {10, 10}}}};
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(nearestDistance(c.points), brute(c.points)) << c.what;
    // No two different positions: no distance.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(std::isnan(nearestDistance({})));
    EXPECT_TRUE(std::isnan(nearestDistance({{1, 1}, {1, 1}, {nan, 2}})));
}

}  // namespace
