// Contours of `korval plot`: the triangulation of the points, the contour
// levels, the lines, and the differential settlements between neighbours.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <vector>

#include "plan_layout.h"
#include "plot_contour.h"
#include "plot_scene.h"
#include "time_growth.h"

using namespace korval::pictures;

namespace {

double orient(const ContourPoint& a, const ContourPoint& b, const ContourPoint& c) {
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

// Area of the convex hull (monotone chain).
double hullArea(std::vector<ContourPoint> p) {
    std::sort(p.begin(), p.end(), [](auto& a, auto& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    std::vector<ContourPoint> h(2 * p.size());
    std::size_t k = 0;
    for (std::size_t i = 0; i < p.size(); ++i) {
        while (k >= 2 && orient(h[k - 2], h[k - 1], p[i]) <= 0) --k;
        h[k++] = p[i];
    }
    for (std::size_t i = p.size() - 1, t = k + 1; i-- > 0;) {
        while (k >= t && orient(h[k - 2], h[k - 1], p[i]) <= 0) --k;
        h[k++] = p[i];
    }
    h.resize(k - 1);
    double a = 0;
    for (std::size_t i = 1; i + 1 < h.size(); ++i) a += orient(h[0], h[i], h[i + 1]);
    return a / 2;
}

std::vector<ContourPoint> randomPoints(std::size_t n, unsigned seed, double size = 100.0) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(0.0, size);
    std::vector<ContourPoint> p(n);
    for (auto& q : p) q = {u(gen), u(gen)};
    return p;
}

}  // namespace

TEST(PlotTriangulation, CoversTheHullWithEmptyCircumcircles) {
    std::vector<ContourPoint> grid;
    for (int j = 0; j < 7; ++j)
        for (int i = 0; i < 9; ++i) grid.push_back({i * 2.5, j * 4.0});  // cocircular fours everywhere
    struct Case {
        const char* what;
        std::vector<ContourPoint> points;
    } cases[] = {
        {"random", randomPoints(300, 7)},
        {"grid", grid},
        {"site coordinates", [] {
             auto p = randomPoints(200, 3, 50.0);
             for (auto& q : p) q.x += 4.5e6, q.y += 5.3e6;
             return p;
         }()},
    };
    for (const Case& c : cases) {
        Triangulation mesh = triangulate(c.points);
        ASSERT_EQ(mesh.triangles.size() % 3, 0u) << c.what;
        double area = 0.0;
        for (std::size_t t = 0; t < mesh.triangles.size(); t += 3) {
            const ContourPoint &a = c.points[mesh.triangles[t]], &b = c.points[mesh.triangles[t + 1]],
                               &d = c.points[mesh.triangles[t + 2]];
            double o = std::fabs(orient(a, b, d));
            EXPECT_GT(o, 0.0) << c.what;
            area += o / 2;
            // No point strictly inside the circumcircle (within rounding).
            double s = orient(a, b, d) > 0 ? 1.0 : -1.0;
            for (const ContourPoint& p : c.points) {
                double ax = a.x - p.x, ay = a.y - p.y, bx = b.x - p.x, by = b.y - p.y, dx = d.x - p.x, dy = d.y - p.y;
                double det = (ax * ax + ay * ay) * (bx * dy - dx * by) - (bx * bx + by * by) * (ax * dy - dx * ay) +
                             (dx * dx + dy * dy) * (ax * by - bx * ay);
                double scale = (ax * ax + ay * ay + bx * bx + by * by + dx * dx + dy * dy);
                EXPECT_LE(s * det, 1e-9 * scale * scale) << c.what;
            }
        }
        // Triangles that cover the hull exactly once.
        EXPECT_NEAR(area, hullArea(c.points), 1e-9 * hullArea(c.points)) << c.what;
    }
}

TEST(PlotTriangulation, LeavesOutWhatCannotBeTriangulated) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    // Points on one line are joined in their order along it.
    Triangulation line = triangulate({{3, 3}, {0, 0}, {2, 2}, {1, 1}});
    EXPECT_TRUE(line.triangles.empty());
    EXPECT_EQ(line.edges(), (std::vector<std::pair<std::size_t, std::size_t>>{{0, 2}, {1, 3}, {2, 3}}));
    // Repeats, NaN and infinities drop out: the square's two triangles stay.
    Triangulation square = triangulate({{0, 0}, {1, 0}, {nan, 0}, {1, 1}, {0, 1}, {1, 1}, {inf, 2}, {0, 0}});
    EXPECT_EQ(square.triangles.size(), 6u);
    for (std::size_t v : square.triangles) EXPECT_TRUE(v == 0 || v == 1 || v == 3 || v == 4) << v;
    EXPECT_EQ(square.edges().size(), 5u);
    EXPECT_TRUE(triangulate({}).edges().empty());
    EXPECT_EQ(triangulate({{1, 1}, {2, 2}}).edges().size(), 1u);
    // Coordinates near the largest double triangulate without overflow.
    const double big = std::numeric_limits<double>::max() / 2;
    EXPECT_EQ(triangulate({{-big, -big}, {big, -big}, {0, big}}).triangles.size(), 3u);
}

TEST(PlotTriangulation, TimeGrowsLikeNLogN) {
    // n and 8n points: a quadratic method would take 64 times as long,
    // n log n about 10 times.
    auto mesh = [](std::size_t n) {
        auto pts = randomPoints(n, 1);
        EXPECT_GT(triangulate(pts).triangles.size(), 3 * n);
    };
    double small = 0, large = 0;
    const double growth = korval::testing::timeGrowth(mesh, 20000, 160000, 5, &small, &large);
    EXPECT_LT(growth, 32.0) << small << " s for 20000 points, " << large << " s for 160000";
}

TEST(PlotContours, LevelsAreRoundFiniteAndBounded) {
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
        double step = -1.0;
        std::vector<double> levels = contourLevels(c.lo, c.hi, step);
        EXPECT_NEAR(step, c.step, 1e-9 * c.step) << c.lo << " " << c.hi;
        ASSERT_EQ(levels.size(), c.levels.size()) << c.lo << " " << c.hi;
        for (std::size_t k = 0; k < levels.size(); ++k) {
            EXPECT_NEAR(levels[k], c.levels[k], 1e-9 * std::fabs(c.step)) << c.lo << " " << c.hi;
            EXPECT_TRUE(levels[k] > c.lo && levels[k] < c.hi);
        }
    }
}

TEST(PlotContours, LinesFollowTheInterpolatedLevelOverTriangles) {
    // z = x + 2y is reproduced exactly by linear interpolation over any
    // triangle, so every point of every line lies on x + 2y = level.
    std::vector<ContourPoint> pts = randomPoints(400, 11, 10.0);
    std::vector<double> z;
    for (const auto& p : pts) z.push_back(p.x + 2 * p.y);
    Triangulation mesh = triangulate(pts);
    for (double level : {5.0, 12.5, 20.0}) {
        std::vector<ContourLine> lines = contourLines(pts, z, mesh, level);
        ASSERT_EQ(lines.size(), 1u) << level;  // a plane cuts the convex hull once
        EXPECT_GT(lines[0].size(), 5u);
        for (const ContourPoint& p : lines[0]) EXPECT_NEAR(p.x + 2 * p.y, level, 1e-9);
    }
    EXPECT_TRUE(contourLines(pts, z, mesh, 100.0).empty());

    // A peak in the middle of a grid: one closed line around it.
    std::vector<ContourPoint> grid;
    std::vector<double> peak;
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) grid.push_back({double(i), double(j)}), peak.push_back(i == 1 && j == 1 ? 4.0 : 0.0);
    std::vector<ContourLine> ring = contourLines(grid, peak, triangulate(grid), 1.0);
    ASSERT_EQ(ring.size(), 1u);
    EXPECT_GE(ring[0].size(), 5u);
    EXPECT_DOUBLE_EQ(ring[0].front().x, ring[0].back().x);
    EXPECT_DOUBLE_EQ(ring[0].front().y, ring[0].back().y);

    // Totals that are not finite keep their triangles out.
    peak[4] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(contourLines(grid, peak, triangulate(grid), 1.0).empty());
}

TEST(PlotStatistics, LargestDifferenceAndDistortionBetweenNeighbours) {
    auto scene = [](SceneUnits units, std::vector<ScenePoint> points) {
        PlanScene s;
        s.units = units;
        s.points = std::move(points);
        return s;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        PlanScene scene;
        int maxPoint;  // number
        int diffA, diffB;
        double difference, distance;
        const char* diffDistortion;
        int distA, distB;
        const char* distortion;
    } cases[] = {
        // On a line: 0.6 in over 10 ft is 0.6 / 120 = 1/200; 0.1 over 20 ft is 1/2400.
        {"line, U.S.", scene(SceneUnits::Us, {{1, 0, 0, 1.0}, {2, 10, 0, 1.6}, {3, 30, 0, 1.7}}), 3, 1, 2, 0.6, 10.0, "1/200", 1, 2,
         "1/200"},
        // A triangle: A-B differs most (1.0 in over 100 ft, 1/1200); A-C turns
        // most (0.5 in over 10 ft, 1/240).
        {"triangle, U.S.", scene(SceneUnits::Us, {{1, 0, 0, 0.0}, {2, 100, 0, 1.0}, {3, 0, 10, 0.5}}), 2, 1, 2, 1.0, 100.0,
         "1/1200", 1, 3, "1/240"},
        // S.I.: 25 mm over 5 m is 25 / 5000 = 1/200; a point without a total
        // or a position takes no part.
        {"S.I. with unknowns",
         scene(SceneUnits::Si, {{7, 0, 0, 10.0}, {8, 5, 0, 35.0}, {9, 2, 2, nan}, {10, nan, 1, 99.0}}), 8, 7, 8, 25.0, 5.0,
         "1/200", 7, 8, "1/200"},
    };
    for (const Case& c : cases) {
        std::vector<ContourPoint> xy;
        for (const ScenePoint& p : c.scene.points)
            xy.push_back(known(p.total) ? ContourPoint{p.x, p.y} : ContourPoint{nan, nan});
        PlanStatistics st = planStatistics(c.scene, triangulate(xy));
        ASSERT_TRUE(st.anyTotal && st.anyPair) << c.what;
        auto number = [&](std::size_t k) { return c.scene.points[k].number; };
        EXPECT_EQ(number(st.maxPoint), c.maxPoint) << c.what;
        EXPECT_EQ(std::min(number(st.largestDifference.a), number(st.largestDifference.b)), c.diffA) << c.what;
        EXPECT_EQ(std::max(number(st.largestDifference.a), number(st.largestDifference.b)), c.diffB) << c.what;
        EXPECT_NEAR(st.largestDifference.difference, c.difference, 1e-12) << c.what;
        EXPECT_NEAR(st.largestDifference.distance, c.distance, 1e-12) << c.what;
        EXPECT_EQ(distortionText(st.largestDifference.distortion), c.diffDistortion) << c.what;
        EXPECT_EQ(std::min(number(st.largestDistortion.a), number(st.largestDistortion.b)), c.distA) << c.what;
        EXPECT_EQ(std::max(number(st.largestDistortion.a), number(st.largestDistortion.b)), c.distB) << c.what;
        EXPECT_EQ(distortionText(st.largestDistortion.distortion), c.distortion) << c.what;
    }
    // Quoted to two significant digits, as limits are.
    EXPECT_EQ(distortionText(1.0 / 184.3), "1/180");
    EXPECT_EQ(distortionText(1.0 / 1249.0), "1/1200");
    EXPECT_EQ(distortionText(0.0), "0");
}

TEST(PlotTriangulation, NeighboursAreNotJoinedAcrossLongGaps) {
    std::vector<ContourPoint> grid;
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) grid.push_back({double(i), double(j)});
    std::vector<ContourPoint> withFarPoint = grid;
    withFarPoint.push_back({100.0, 1.5});
    struct Case {
        const char* what;
        std::vector<ContourPoint> points;
        std::size_t triangles, edges;
    } cases[] = {
        // 9 unit squares, each cut in two: 18 triangles, 24 sides and 9 diagonals.
        {"a grid", grid, 18, 33},
        // The far point's triangles reach 97 units against a median of 1.
        {"a grid and a far point", withFarPoint, 18, 33},
        // On a line: 0-10 is kept, 10-1000 (99 times the shorter edge) is not.
        {"a line with a gap", {{0, 0}, {10, 0}, {1000, 0}}, 0, 1},
        {"two points", {{0, 0}, {1000, 0}}, 0, 1},
    };
    for (const Case& c : cases) {
        Triangulation n = neighbours(c.points, triangulate(c.points));
        EXPECT_EQ(n.triangles.size() / 3, c.triangles) << c.what;
        EXPECT_EQ(n.edges().size(), c.edges) << c.what;
    }
}
