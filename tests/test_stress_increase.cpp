// The stress increase at the settlement points: the rectangle's positions
// and corner sums, the circle's snapping to the rim and to the loaded level,
// the 2:1 area's first-positive rule, the progress lines, and bit-for-bit
// agreement with a straightforward evaluation of the same formulas.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "data/problem_data.h"
#include "platform/channel.h"
#include "stress/influence.h"
#include "report/trace_records.h"
#include "stress/stress_increase.h"
#include "straightforward_stress.h"
#include "test_support.h"

namespace {

// The bits of a value (std::bit_cast, which not every C++ library used here
// has yet).
template <typename Bits, typename T>
Bits bitsOf(T value) {
    static_assert(sizeof(Bits) == sizeof(T));
    Bits bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

using korval::LoadedArea;
using korval::ProblemData;

// ------------------------------------------------------------------ fixture

// A problem with depth points 0, 0.25, 0.5, ... as a profile of `sublayers`
// half-unit sublayers has them.
std::unique_ptr<ProblemData> makeProblem(int sublayers) {
    auto data = std::make_unique<ProblemData>();
    data->control.sublayerCount = sublayers;
    data->control.depthPointCount = 2 * sublayers + 1;
    for (int k = 1; k <= data->control.depthPointCount; ++k)
        data->depthPoints[static_cast<size_t>(k)] = 0.25f * static_cast<float>(k - 1);
    return data;
}

int addPoint(ProblemData& data, float x, float y) {
    const int j = ++data.control.pointCount;
    data.points[static_cast<size_t>(j)].pointNumber = j;
    data.points[static_cast<size_t>(j)].x = x;
    data.points[static_cast<size_t>(j)].y = y;
    return j;
}

LoadedArea& addArea(ProblemData& data, int shape) {
    const int i = ++data.control.areaCount + data.control.twoToOneAreaCount;
    LoadedArea& a = data.areas[static_cast<size_t>(i)];
    a.shape = shape;
    return a;
}

LoadedArea& addTwoToOneArea(ProblemData& data, int spreadLevel) {
    data.control.spreadLevel = spreadLevel;
    const int i = data.control.areaCount + ++data.control.twoToOneAreaCount;
    LoadedArea& a = data.areas[static_cast<size_t>(i)];
    a.shape = korval::TwoToOneArea;
    a.spreadLevel = spreadLevel;
    return a;
}

LoadedArea& addRectangle(ProblemData& data, float cx, float cy, float lx, float ly, float slope, float load,
                         float elevation) {
    LoadedArea& a = addArea(data, korval::Rectangle);
    a.centerX = cx;
    a.centerY = cy;
    a.lengthX = lx;
    a.lengthY = ly;
    a.slope = slope;
    a.load = load;
    a.elevation = elevation;
    return a;
}

LoadedArea& addCircle(ProblemData& data, float cx, float cy, float diameter, float load, float elevation) {
    LoadedArea& a = addArea(data, korval::Circle);
    a.centerX = cx;
    a.centerY = cy;
    a.lengthX = diameter;
    a.load = load;
    a.elevation = elevation;
    return a;
}

// Runs the phase; returns the progress records the run writes for it.
std::vector<std::string> run(ProblemData& data) {
    korval::computeStressIncrease(data);
    korval::OutputChannel trace;
    trace.openMemory("trace");
    korval::writeProgressRecords(trace, data.control);
    return korval::testing::splitCrlfLines(trace.text());
}

float stressAt(const ProblemData& data, int point, int depthPoint) {
    return data.stressIncrease[static_cast<size_t>(point)][static_cast<size_t>(depthPoint)];
}

// The increment of a rectangle or circle whose factor keeps `units` of
// 1.0E-5 after the cut.
float increment(float load, float units) { return (1.0E-5f * load) * units; }

// ---------------------------------------------------------- rectangle cases

TEST(RectangleStress, AtTheLoadedLevelShareByPosition) {
    // 4 by 2 centred on the origin, loaded at depth 1.0 (depth point 5). The
    // corner factor at z = 0 is 0.25 when both sides exceed 0.05, else 0.
    struct Case {
        const char* where;
        float x, y;
        float units;  // the factor in 1.0E-5
    };
    const Case cases[] = {
        {"inside", 0.5f, 0.3f, 100000.0f},
        {"on the side x = 2", 2.0f, 0.0f, 50000.0f},
        {"0.04 beyond x = 2", 2.04f, 0.0f, 50000.0f},
        {"0.06 beyond x = 2", 2.06f, 0.0f, 0.0f},
        {"0.04 beyond y = 1", 0.0f, 1.04f, 50000.0f},
        {"0.06 beyond y = -1", 0.0f, -1.06f, 0.0f},
        {"0.04 beyond x = -2", -2.04f, 0.5f, 50000.0f},
        {"at the corner (2, 1)", 2.0f, 1.0f, 25000.0f},
        {"at the corner (-2, -1)", -2.0f, -1.0f, 25000.0f},
        {"far outside", 5.0f, 3.0f, 0.0f},
    };
    auto data = makeProblem(4);
    const float load = 10.0f;
    addRectangle(*data, 0.0f, 0.0f, 4.0f, 2.0f, 0.0f, load, 1.0f);
    for (const Case& c : cases) addPoint(*data, c.x, c.y);
    // Left-over values must be cleared, not added to.
    for (auto& row : data->stressIncrease) row.fill(7.0f);
    run(*data);
    int j = 0;
    for (const Case& c : cases) {
        ++j;
        for (int k = 1; k <= 4; ++k) EXPECT_EQ(stressAt(*data, j, k), 0.0f) << c.where << ": above the level, k " << k;
        EXPECT_EQ(stressAt(*data, j, 5), increment(load, c.units)) << c.where;
    }
}

TEST(RectangleStress, PublishedValuesUnderCentreAndCorner) {
    // A square of side B = 2 at depth B: four corner rectangles with
    // m = n = 0.5, 4 x 0.084027 = 0.336108 (tables: 0.336), cut to 0.33610.
    // Under a corner at depth 2: m = n = 1, 0.175221 (tables: 0.1752).
    auto data = makeProblem(8);
    const float load = 5.0f;
    addRectangle(*data, 3.0f, -1.0f, 2.0f, 2.0f, 0.0f, load, 0.0f);
    addPoint(*data, 3.0f, -1.0f);
    addPoint(*data, 4.0f, 0.0f);
    addPoint(*data, 2.0f, -2.0f);
    run(*data);
    const int depthTwo = 9;  // 0.25 * 8
    EXPECT_EQ(stressAt(*data, 1, depthTwo), increment(load, 33610.0f));
    EXPECT_EQ(stressAt(*data, 2, depthTwo), increment(load, 17522.0f));
    EXPECT_EQ(stressAt(*data, 3, depthTwo), increment(load, 17522.0f));
    EXPECT_NEAR(stressAt(*data, 1, depthTwo) / load, 0.336, 2e-4);
    EXPECT_NEAR(stressAt(*data, 2, depthTwo) / load, 0.1752, 1e-4);
}

// Boussinesq's vertical stress under a uniform load on a rectangle, per unit
// load, by Gauss-Legendre quadrature over the rectangle in its own frame:
// (u, v) is the point's offset from the centre along the lengthX and lengthY
// directions. Independent of corner rectangles and their signs.
double boussinesqRectangle(double lengthX, double lengthY, double u, double v, double z) {
    static const double node[8] = {-0.9602898564975363, -0.7966664774136267, -0.5255324099163290,
                                   -0.1834346424956498, 0.1834346424956498,  0.5255324099163290,
                                   0.7966664774136267,  0.9602898564975363};
    static const double weight[8] = {0.1012285362903763, 0.2223810344533745, 0.3137066458778873,
                                     0.3626837833783620, 0.3626837833783620, 0.3137066458778873,
                                     0.2223810344533745, 0.1012285362903763};
    const int panelsX = static_cast<int>(std::ceil(lengthX / 0.125));
    const int panelsY = static_cast<int>(std::ceil(lengthY / 0.125));
    const double hx = lengthX / panelsX;
    const double hy = lengthY / panelsY;
    double sum = 0.0;
    for (int px = 0; px < panelsX; ++px)
        for (int a = 0; a < 8; ++a) {
            const double sx = -0.5 * lengthX + hx * (px + 0.5 * (node[a] + 1.0));
            for (int py = 0; py < panelsY; ++py)
                for (int b = 0; b < 8; ++b) {
                    const double sy = -0.5 * lengthY + hy * (py + 0.5 * (node[b] + 1.0));
                    const double dx = sx - u;
                    const double dy = sy - v;
                    const double rho2 = dx * dx + dy * dy + z * z;
                    sum += weight[a] * weight[b] * 0.25 * hx * hy * 3.0 * z * z * z /
                           (2.0 * 3.141592653589793 * rho2 * rho2 * std::sqrt(rho2));
                }
        }
    return sum;
}

// Offsets from the centre of a 6 by 4 rectangle, along its lengthX and
// lengthY directions: inside, and beyond each side and each corner.
struct Offset {
    const char* where;
    float u, v;
};
constexpr Offset NineRegions[] = {
    {"inside", 1.2f, -0.7f},          {"beyond P2P3", 4.5f, 0.6f},      {"beyond P1P4", -3.8f, -0.4f},
    {"beyond P4P3", 0.9f, 3.1f},      {"beyond P1P2", -1.3f, -2.6f},    {"beyond P4P3 and P2P3", 4.0f, 2.9f},
    {"beyond P1P2 and P1P4", -4.4f, -3.3f}, {"beyond P4P3 and P1P4", -3.6f, 2.5f}, {"beyond P1P2 and P2P3", 3.7f, -2.4f},
};

TEST(RectangleStress, AgreesWithBoussinesqInEveryPosition) {
    // Unturned and turned (slope 0.75: cos 0.8, sin 0.6). The cut of the
    // factor (1.0E-5) and of the six distances (up to 0.001 each, and a
    // coordinate like 12.9 is a little below 12.9 in binary, so its distance
    // loses nearly the whole 0.001) bound the difference; seen up to 3.4e-4.
    for (const float slope : {0.0f, 0.75f}) {
        const double c = 1.0 / std::sqrt(1.0 + slope * slope);
        const double s = slope * c;
        auto data = makeProblem(16);
        const float cx = 12.0f, cy = -7.0f, load = 2.0f;
        addRectangle(*data, cx, cy, 6.0f, 4.0f, slope, load, 1.0f);
        for (const Offset& o : NineRegions)
            addPoint(*data, static_cast<float>(cx + o.u * c - o.v * s), static_cast<float>(cy + o.u * s + o.v * c));
        run(*data);
        int j = 0;
        for (const Offset& o : NineRegions) {
            ++j;
            for (const int k : {9, 13, 21, 33}) {  // z = 1, 2, 4, 7
                const double z = data->depthPoints[static_cast<size_t>(k)] - 1.0;
                const double exact = boussinesqRectangle(6.0, 4.0, o.u, o.v, z);
                EXPECT_NEAR(stressAt(*data, j, k) / load, exact, 5e-4)
                    << o.where << ", slope " << slope << ", z " << z;
            }
        }
    }
}

TEST(RectangleStress, TurnedRectangleMatchesTheUnturnedOneWithThePointTurned) {
    // Slope 1.0 turns the rectangle 45 degrees; turning the point back by
    // 45 degrees (clockwise) about the centre gives the same increments, up
    // to the cut of the distances to three decimals.
    const float cx = 10.0f, cy = 5.0f, load = 3.0f;
    auto turned = makeProblem(12);
    auto plain = makeProblem(12);
    addRectangle(*turned, cx, cy, 6.0f, 4.0f, 1.0f, load, 0.0f);
    addRectangle(*plain, cx, cy, 6.0f, 4.0f, 0.0f, load, 0.0f);
    const double h = std::sqrt(0.5);
    for (const Offset& o : NineRegions) {
        addPoint(*turned, static_cast<float>(cx + (o.u - o.v) * h), static_cast<float>(cy + (o.u + o.v) * h));
        addPoint(*plain, cx + o.u, cy + o.v);
    }
    run(*turned);
    run(*plain);
    int j = 0;
    for (const Offset& o : NineRegions) {
        ++j;
        EXPECT_EQ(stressAt(*turned, j, 1), stressAt(*plain, j, 1)) << o.where << " at the loaded level";
        for (int k = 2; k <= 25; ++k)
            EXPECT_NEAR(stressAt(*turned, j, k), stressAt(*plain, j, k), 1e-3f * load) << o.where << ", k " << k;
    }
}

// ------------------------------------------------------------ circle cases

TEST(CircleStress, PublishedValuesOnAndOffTheAxis) {
    // Radius 2 at the surface. At z = R: 0.646447 on the axis (tables:
    // 0.646), 0.332239 under the rim (0.332), 0.041810 at r = 2R (0.0418);
    // cut to five decimals.
    auto data = makeProblem(8);
    const float load = 4.0f;
    addCircle(*data, 1.0f, 1.0f, 4.0f, load, 0.0f);
    addPoint(*data, 1.0f, 1.0f);
    addPoint(*data, 1.0f, 3.0f);
    addPoint(*data, 5.0f, 1.0f);
    run(*data);
    const int depthR = 9;  // z = 2.0
    EXPECT_EQ(stressAt(*data, 1, depthR), increment(load, 64644.0f));
    EXPECT_EQ(stressAt(*data, 2, depthR), increment(load, 33223.0f));
    EXPECT_EQ(stressAt(*data, 3, depthR), increment(load, 4180.0f));
    EXPECT_NEAR(stressAt(*data, 1, depthR) / load, 0.646, 5e-4);
    EXPECT_NEAR(stressAt(*data, 2, depthR) / load, 0.332, 5e-4);
    // At the loaded level: the whole load inside, half on the rim, none outside.
    EXPECT_EQ(stressAt(*data, 1, 1), increment(load, 100000.0f));
    EXPECT_EQ(stressAt(*data, 2, 1), increment(load, 50000.0f));
    EXPECT_EQ(stressAt(*data, 3, 1), 0.0f);
}

TEST(CircleStress, SnapsToTheRimAndToTheLoadedLevel) {
    // Loaded at depth 1.0. A depth point 0.000005 above the level counts as
    // at the level; one 0.5 above gets nothing. A point 0.000005 beyond the
    // rim counts as on it (half the load at the level, where the unsnapped
    // distance would give nothing); 0.0001 beyond is outside.
    auto data = makeProblem(0);
    data->control.depthPointCount = 3;
    data->depthPoints[1] = 0.5f;
    data->depthPoints[2] = 0.999995f;
    data->depthPoints[3] = 1.0f;
    const float load = 8.0f;
    addCircle(*data, 0.0f, 0.0f, 2.0f, load, 1.0f);
    addPoint(*data, 0.5f, 0.0f);
    addPoint(*data, 0.0f, 1.000005f);
    addPoint(*data, 1.0001f, 0.0f);
    run(*data);
    const float expected[3][3] = {
        {0.0f, increment(load, 100000.0f), increment(load, 100000.0f)},
        {0.0f, increment(load, 50000.0f), increment(load, 50000.0f)},
        {0.0f, 0.0f, 0.0f},
    };
    for (int j = 1; j <= 3; ++j)
        for (int k = 1; k <= 3; ++k) EXPECT_EQ(stressAt(*data, j, k), expected[j - 1][k - 1]) << j << " " << k;
}

// --------------------------------------------------------------- 2:1 areas

TEST(TwoToOneStress, FirstPositiveDepthPointGetsNothing) {
    // 2 by 4 carrying a total of 100. d is the depth below the reference
    // depth; the share is load / ((d + lengthY)(d + lengthX)).
    auto share = [](float d) { return 100.0f * (1.0f / ((d + 4.0f) * (d + 2.0f))); };
    struct Case {
        const char* what;
        int level;
        float upper, lower, elevation, x;
        int firstPaid;  // depth points above get 0
        float firstD;   // d at that depth point
    };
    const Case cases[] = {
        // From 3.0 (depth point 13): d = 0 there gets nothing, 3.25 is the
        // first positive ratio and gets nothing, 3.5 gets the share of d = 0.5.
        {"level 3 under the centre", 3, 1.0f, 3.0f, 0.0f, 0.0f, 15, 0.5f},
        {"level 1 under the centre", 1, 1.0f, 3.0f, 0.0f, 0.0f, 7, 0.5f},
        // Level 2 from 0 + 2 * 3 / 3 = 2.0: d = 0 already counts, so 2.0 is
        // the first positive ratio; 2.25 gets the share of d = 0.25.
        {"level 2 under the centre", 2, 0.0f, 3.0f, 0.0f, 0.0f, 10, 0.25f},
        // 2.5 off the centre along x: reached when 0.5 (2 + d) >= 2.5, at
        // d = 3.0 (depth 3.0); the next depth point gets d = 3.25.
        {"level 1 off the centre", 1, 0.0f, 3.0f, 0.0f, 2.5f, 14, 3.25f},
        // Loaded at 1.0: depth points less than 1.0E-5 below it are passed
        // over, so 1.25 is the first counted positive ratio.
        {"level 1 below its elevation", 1, 0.0f, 3.0f, 1.0f, 0.0f, 7, 1.5f},
    };
    for (const Case& c : cases) {
        auto data = makeProblem(12);
        LoadedArea& a = addTwoToOneArea(*data, c.level);
        a.lengthX = 2.0f;
        a.lengthY = 4.0f;
        a.load = 100.0f;
        a.upperDepth = c.upper;
        a.lowerDepth = c.lower;
        a.elevation = c.elevation;
        addPoint(*data, c.x, 0.0f);
        addPoint(*data, c.x, 0.0f);  // the rule holds per area and point pair
        run(*data);
        for (int j = 1; j <= 2; ++j) {
            for (int k = 1; k < c.firstPaid; ++k) EXPECT_EQ(stressAt(*data, j, k), 0.0f) << c.what << ", k " << k;
            EXPECT_EQ(stressAt(*data, j, c.firstPaid), share(c.firstD)) << c.what;
            EXPECT_EQ(stressAt(*data, j, c.firstPaid + 1), share(c.firstD + 0.25f)) << c.what;
        }
    }
}

TEST(TwoToOneStress, EachAreaKeepsItsOwnFirstPositiveRule) {
    // Two identical areas: each withholds its own first positive depth point,
    // so depth 1.25 gets nothing and every deeper one twice the share.
    auto data = makeProblem(8);
    for (int i = 0; i < 2; ++i) {
        LoadedArea& a = addTwoToOneArea(*data, 1);
        a.lengthX = 1.0f;
        a.lengthY = 1.0f;
        a.load = 10.0f;
        a.upperDepth = 1.0f;
        a.lowerDepth = 2.0f;
    }
    addPoint(*data, 0.0f, 0.0f);
    run(*data);
    EXPECT_EQ(stressAt(*data, 1, 6), 0.0f);
    const float one = 10.0f * (1.0f / ((0.5f + 1.0f) * (0.5f + 1.0f)));
    EXPECT_EQ(stressAt(*data, 1, 7), one + one);
}

// -------------------------------------------------- progress lines, counts

TEST(StressIncrease, OneProgressLinePerAreaAndPointAreaByArea) {
    struct Case {
        const char* what;
        int areas, twoToOne, points;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {"2 areas, 3 points", 2, 0, 3,
         {"     COMPUTING AREA  1 AT POINT  1", "     COMPUTING AREA  1 AT POINT  2",
          "     COMPUTING AREA  1 AT POINT  3", "     COMPUTING AREA  2 AT POINT  1",
          "     COMPUTING AREA  2 AT POINT  2", "     COMPUTING AREA  2 AT POINT  3"}},
        {"second group only", 0, 2, 1, {"     COMPUTING AREA  1 AT POINT  1", "     COMPUTING AREA  2 AT POINT  1"}},
        {"both groups", 1, 1, 1, {"     COMPUTING AREA  1 AT POINT  1", "     COMPUTING AREA  2 AT POINT  1"}},
        {"negative area count", -4, 1, 2, {"     COMPUTING AREA  1 AT POINT  1", "     COMPUTING AREA  1 AT POINT  2"}},
        {"no points", 3, 0, 0, {}},
        {"negative point count", 3, 1, -2, {}},
        {"no areas", 0, 0, 5, {}},
    };
    for (const Case& c : cases) {
        auto data = makeProblem(2);
        data->control.areaCount = c.areas;
        data->control.twoToOneAreaCount = c.twoToOne;
        data->control.pointCount = c.points;
        for (int i = 1; i <= 2; ++i) {
            data->areas[static_cast<size_t>(i)].shape = korval::Rectangle;
            data->areas[static_cast<size_t>(i)].lengthX = 1.0f;
            data->areas[static_cast<size_t>(i)].lengthY = 1.0f;
            data->areas[static_cast<size_t>(i)].load = 1.0f;
        }
        EXPECT_EQ(run(*data), c.lines) << c.what;
    }
}

TEST(StressIncrease, LargestPositionsFitTheirColumns) {
    auto data = makeProblem(1);
    data->control.areaCount = korval::MaxAreas;
    data->control.pointCount = korval::MaxPoints;
    const auto lines = run(*data);
    ASSERT_EQ(lines.size(), static_cast<size_t>(korval::MaxAreas * korval::MaxPoints));
    EXPECT_EQ(lines[1], "     COMPUTING AREA  1 AT POINT  2");
    EXPECT_EQ(lines.back(), "     COMPUTING AREA150 AT POINT150");
}

TEST(StressIncrease, ClearsOnlyTheUsedTableAndSurvivesCountsBeyondCapacity) {
    auto data = makeProblem(2);  // 5 depth points
    addPoint(*data, 0.0f, 0.0f);
    addPoint(*data, 1.0f, 0.0f);
    for (auto& row : data->stressIncrease) row.fill(7.0f);
    run(*data);
    for (int j = 1; j <= 2; ++j)
        for (int k = 1; k <= 5; ++k) EXPECT_EQ(stressAt(*data, j, k), 0.0f);
    EXPECT_EQ(stressAt(*data, 3, 1), 7.0f);
    EXPECT_EQ(stressAt(*data, 1, 6), 7.0f);

    // Counts past the tables' capacities are held to them.
    // The members around the table hold a mark that a write past the
    // table's end would change (a sanitizer cannot see such a write: it
    // stays inside the store).
    for (auto& row : data->averageStressIncrease) row.fill(-3.0f);
    for (auto& area : data->areas) area.centerX = -3.0f;
    data->control.pointCount = 100000;
    data->control.depthPointCount = 1 << 30;
    korval::computeStressIncrease(*data);
    EXPECT_EQ(stressAt(*data, korval::MaxPoints, korval::MaxDepthPoints), 0.0f);
    data->control.depthPointCount = 3;
    data->control.areaCount = 100000;
    data->control.twoToOneAreaCount = 100000;
    for (auto& area : data->areas) area.load = 1.0f;
    korval::computeStressIncrease(*data);
    EXPECT_EQ(stressAt(*data, korval::MaxPoints, 1), 0.0f);
    for (const auto& row : data->averageStressIncrease)
        for (float v : row) ASSERT_EQ(v, -3.0f);
    for (const auto& area : data->areas) ASSERT_EQ(area.centerX, -3.0f);
}


// Random problems that also hit the special places: points on sides,
// corners, circle centres and rims (exactly and within 1.0E-5), points that
// repeat, equal circles one after the other, turned and unturned rectangles, shape codes outside 1 to 3, loads
// at depth points and between them, every spread level.
std::unique_ptr<ProblemData> randomProblem(unsigned seed) {
    std::mt19937 random(seed);
    auto uniform = [&random](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random); };
    auto pick = [&random](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    auto onGrid = [&](float lo, float hi) { return std::round(uniform(lo, hi) * 4.0f) / 4.0f; };

    auto data = makeProblem(30);
    const int firstGroup = 18, secondGroup = 6;
    const float elevations[] = {0.0f, 0.0f, 1.0f, 2.5f, 0.3f};
    for (int i = 1; i <= firstGroup; ++i) {
        const int kind = pick(10);
        LoadedArea& a = addArea(*data, kind < 5 ? korval::Rectangle : kind < 9 ? korval::Circle : 7);
        a.centerX = onGrid(-6.0f, 6.0f);
        a.centerY = onGrid(-6.0f, 6.0f);
        a.lengthX = onGrid(0.5f, 8.0f);
        a.lengthY = onGrid(0.5f, 8.0f);
        const float slopes[] = {0.0f, 0.0f, 1.0f, -0.5f, 0.75f, uniform(-3.0f, 3.0f)};
        a.slope = slopes[pick(6)];
        a.load = uniform(-2.0f, 10.0f);
        a.elevation = elevations[pick(5)];
        // Rows of equal tanks: a circle of the same size at the same level
        // as the area before it, which shares its columns.
        const LoadedArea& before = data->areas[static_cast<size_t>(i > 1 ? i - 1 : 1)];
        if (i > 1 && a.shape == korval::Circle && pick(2) == 0) {
            a.lengthX = before.lengthX;
            a.elevation = before.elevation;
        }
    }
    data->control.spreadLevel = 1 + pick(3);
    for (int i = 1; i <= secondGroup; ++i) {
        LoadedArea& a = addTwoToOneArea(*data, i == secondGroup ? 5 : 1 + pick(3));
        a.centerX = onGrid(-6.0f, 6.0f);
        a.centerY = onGrid(-6.0f, 6.0f);
        a.lengthX = onGrid(0.5f, 6.0f);
        a.lengthY = onGrid(0.5f, 6.0f);
        a.load = uniform(10.0f, 500.0f);
        a.upperDepth = onGrid(0.0f, 4.0f);
        a.lowerDepth = a.upperDepth + onGrid(0.0f, 6.0f);
        a.elevation = elevations[pick(5)];
    }
    for (int j = 1; j <= 30; ++j) {
        const LoadedArea& a = data->areas[static_cast<size_t>(1 + pick(firstGroup))];
        const float radius = 0.5f * a.lengthX;
        switch (pick(8)) {
            case 0: addPoint(*data, a.centerX, a.centerY); break;
            case 1: addPoint(*data, a.centerX + radius, a.centerY); break;
            case 2: addPoint(*data, a.centerX, a.centerY - radius - 4.0e-6f); break;
            case 3: addPoint(*data, a.centerX + 0.5f * a.lengthX, a.centerY + 0.5f * a.lengthY); break;
            case 4: {  // repeat an earlier point
                if (data->control.pointCount == 0) {
                    addPoint(*data, a.centerX, a.centerY);
                    break;
                }
                const auto& p = data->points[static_cast<size_t>(1 + pick(data->control.pointCount))];
                addPoint(*data, p.x, p.y);
                break;
            }
            case 5: addPoint(*data, onGrid(-10.0f, 10.0f), onGrid(-10.0f, 10.0f)); break;
            default: addPoint(*data, uniform(-12.0f, 12.0f), uniform(-12.0f, 12.0f)); break;
        }
    }
    return data;
}

TEST(StressIncrease, SameBitsAsTheStraightforwardEvaluation) {
    for (unsigned seed = 1; seed <= 12; ++seed) {
        auto fast = randomProblem(seed);
        auto plain = randomProblem(seed);
        run(*fast);
        reference::stress(*plain);
        int mismatches = 0;
        for (int j = 1; j <= fast->control.pointCount; ++j)
            for (int k = 1; k <= fast->control.depthPointCount; ++k) {
                const float a = stressAt(*fast, j, k), b = stressAt(*plain, j, k);
                if (bitsOf<uint32_t>(a) != bitsOf<uint32_t>(b) && ++mismatches <= 5)
                    ADD_FAILURE() << "seed " << seed << " point " << j << " depth point " << k << ": " << a
                                  << " against " << b;
            }
        EXPECT_EQ(mismatches, 0) << "seed " << seed;
    }
}

TEST(InfluenceFunctions, SameBitsAsTheStraightforwardEvaluation) {
    std::mt19937 random(99);
    auto uniform = [&random](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random); };
    for (int n = 0; n < 20000; ++n) {
        const float radius = uniform(0.1f, 10.0f);
        // On the axis, on the rim, just inside and outside it, inside,
        // outside; at and below the level.
        const float rs[] = {0.0f,  radius, uniform(0.0f, radius), uniform(radius, 40.0f), 3.0e-7f, radius * 0.99999f,
                            radius * 1.00001f};
        const float r = rs[n % 7];
        // Also far below, where r1 comes out equal to z.
        const float z = n % 13 == 0 ? 0.0f : n % 3 == 0 ? uniform(1.0e3f, 1.0e6f) : uniform(0.0f, 50.0f);
        ASSERT_EQ(bitsOf<uint32_t>(korval::circleFactor(radius, r, z)),
                  bitsOf<uint32_t>(reference::circle(radius, r, z)))
            << radius << " " << r << " " << z;
        const float m = uniform(0.0f, 20.0f), q = uniform(0.0f, 20.0f);
        ASSERT_EQ(bitsOf<uint32_t>(korval::rectangleCornerFactor(m, q)),
                  bitsOf<uint32_t>(reference::corner(m, q)))
            << m << " " << q;
        const double phi = uniform(0.0f, 1.5707964f), parameter = uniform(0.0f, 1.0f);
        const auto a = korval::ellipticIntegrals(phi, parameter), b = reference::elliptic(phi, parameter);
        ASSERT_EQ(bitsOf<uint64_t>(a.e), bitsOf<uint64_t>(b.e)) << phi << " " << parameter;
        ASSERT_EQ(bitsOf<uint64_t>(a.f), bitsOf<uint64_t>(b.f)) << phi << " " << parameter;
    }
}

}  // namespace
