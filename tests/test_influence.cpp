// The influence functions: the Weddle elliptic integrals, Newmark's corner
// factor, the circle factor and the 2:1 spread ratio.
//
// Reference values marked "exact" were evaluated independently in 30-digit
// arithmetic: the elliptic integrals from their definitions, Newmark's closed
// form with a two-argument arctangent (no branch to fix up), and the circle
// by integrating Boussinesq's point-load stress 3z^3 / (2 pi rho^5) over the
// loaded disc.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "stress/influence.h"

namespace {

using korval::circleFactor;
using korval::ellipticIntegrals;
using korval::rectangleCornerFactor;
using korval::spreadRatio;

constexpr double HalfPi = 1.5707963267948966;

// ------------------------------------------------------ elliptic integrals

TEST(EllipticIntegrals, ZeroAmplitudeGivesZero) {
    for (double m : {0.0, 0.5, 1.0}) {
        const auto r = ellipticIntegrals(0.0, m);
        EXPECT_EQ(r.e, 0.0) << m;
        EXPECT_EQ(r.f, 0.0) << m;
    }
}

TEST(EllipticIntegrals, ZeroParameterSumsTheWeightsTimesTheSinglePrecisionFactor) {
    // Every node is 1: the weights add up to 40 and the sums are
    // 40 * 0.3h, with 0.3 the single-precision constant widened.
    const double h = HalfPi / 12.0;
    const double expected = (0.30000001192092896 * h) * 40.0;
    const auto r = ellipticIntegrals(HalfPi, 0.0);
    EXPECT_EQ(r.e, expected);
    EXPECT_EQ(r.f, expected);
    EXPECT_NEAR(r.e, 1.57079639, 5e-9);
    EXPECT_GT(r.e, HalfPi);
}

TEST(EllipticIntegrals, UnitParameterPutsTheHugeValueOnTheLastNode) {
    // g(t12) = cos(pi/2) is exactly 0 only if sin(t12) is exactly 1; the
    // 1.0E+35 substitute then dominates F: 0.3h * 1.0E+35, weight 1.
    const double h = HalfPi / 12.0;
    const auto r = ellipticIntegrals(HalfPi, 1.0);
    EXPECT_NEAR(r.f / (0.30000001192092896 * h * 1.0E+35), 1.0, 1e-12);
    EXPECT_NEAR(r.f, 3.92699e33, 1e28);
    // E(1) = integral of cos t from 0 to pi/2 = 1.
    EXPECT_TRUE(std::isfinite(r.e));
    EXPECT_NEAR(r.e, 1.0, 1e-6);
}

TEST(EllipticIntegrals, MatchTheIntegralsToTheRulesAccuracy) {
    struct Case {
        double phi, m, e, f;
    };
    // exact: E and F (K when phi = pi/2)
    const Case cases[] = {
        {HalfPi, 0.5, 1.3506438810476755, 1.8540746773013719},
        {HalfPi / 2.0, 0.5, 0.7481865041776614, 0.8260178762492452},
        {HalfPi, 0.8, 1.1784899243278385, 2.2572053268208537},
    };
    for (const Case& c : cases) {
        const auto r = ellipticIntegrals(c.phi, c.m);
        EXPECT_NEAR(r.e, c.e, 2e-6) << c.phi << " " << c.m;
        // K grows steep as m nears 1: 12 intervals hold it to about 2e-5.
        EXPECT_NEAR(r.f / c.f, 1.0, 2e-5) << c.phi << " " << c.m;
    }
}

// --------------------------------------------------- rectangle corner factor

TEST(RectangleCornerFactor, MatchesNewmarksFactors) {
    struct Case {
        float m, n;
        double exact;
    };
    const Case cases[] = {
        {1.0f, 1.0f, 0.17522148257029867},   // Newmark's tables: 0.1752
        {0.5f, 0.5f, 0.08402689517339921},   // 0.0840
        {0.5f, 1.0f, 0.12017533318127134},   // 0.1202
        {1.0f, 0.5f, 0.12017533318127134},   // symmetric in m and n
        {1.0f, 2.0f, 0.19994107259835181},   // 0.1999
        {2.0f, 2.0f, 0.23246625396611079},   // 0.2325, past the pi branch
        {100.0f, 100.0f, 0.24999981245829413},
        {1.0e4f, 1.0e4f, 0.25},
    };
    for (const Case& c : cases) EXPECT_NEAR(rectangleCornerFactor(c.m, c.n), c.exact, 2e-6) << c.m << " " << c.n;
}

TEST(RectangleCornerFactor, IsContinuousAcrossThePiBranch) {
    // m^2 n^2 = 1 + m^2 + n^2 at m = n = sqrt(1 + sqrt 2) = 1.5537740; the
    // arctangent's quotient changes sign there and pi is added past it.
    const float below = rectangleCornerFactor(1.5537f, 1.5537f);
    const float above = rectangleCornerFactor(1.5539f, 1.5539f);
    EXPECT_NEAR(below, 0.21822745, 2e-6);  // exact
    EXPECT_NEAR(above, 0.21823653, 2e-6);  // exact
    EXPECT_GT(above, below);
}

TEST(RectangleCornerFactor, NoAreaNoFactor) {
    EXPECT_EQ(rectangleCornerFactor(0.0f, 1.0f), 0.0f);
    EXPECT_EQ(rectangleCornerFactor(1.0f, 0.0f), 0.0f);
    EXPECT_EQ(rectangleCornerFactor(0.0f, 0.0f), 0.0f);
    // The cut-off is 2mn < 1.0E-7: 2 * 1e-4 * 4e-4 = 8e-8 is cut, 1.2e-7 is not.
    EXPECT_EQ(rectangleCornerFactor(1.0e-4f, 4.0e-4f), 0.0f);
    EXPECT_GT(rectangleCornerFactor(1.0e-4f, 6.0e-4f), 0.0f);
}

// ------------------------------------------------------------ circle factor

TEST(CircleFactor, OnTheAxis) {
    // 1 - (z^2 / (R^2 + z^2))^(3/2): at z = R that is 1 - 0.5 sqrt(0.5).
    EXPECT_EQ(circleFactor(1.0f, 0.0f, 1.0f), static_cast<float>(1.0 - 0.5 * std::sqrt(0.5)));
    EXPECT_NEAR(circleFactor(1.0f, 0.0f, 1.0f), 0.6464466, 1e-7);
    EXPECT_NEAR(circleFactor(1.0f, 0.0f, 2.0f), 0.2844582, 1e-7);  // exact 0.28445825
    // Below 1.0E-6 from the centre the point counts as on the axis.
    EXPECT_EQ(circleFactor(1.0f, 5.0e-7f, 1.0f), circleFactor(1.0f, 0.0f, 1.0f));
    EXPECT_NEAR(circleFactor(1.0f, 2.0e-6f, 1.0f), 0.6464466, 2e-6);
}

TEST(CircleFactor, AtTheLoadedLevel) {
    EXPECT_EQ(circleFactor(2.0f, 0.0f, 0.0f), 1.0f);
    EXPECT_EQ(circleFactor(2.0f, 1.0f, 0.0f), 1.0f);
    EXPECT_EQ(circleFactor(2.0f, 1.999f, 0.0f), 1.0f);
    EXPECT_EQ(circleFactor(2.0f, 2.001f, 0.0f), 0.0f);
    EXPECT_EQ(circleFactor(2.0f, 5.0f, 0.0f), 0.0f);
    EXPECT_EQ(circleFactor(2.0f, 2.0f, 0.0f), 0.5f);
}

TEST(CircleFactor, MatchesBoussinesqIntegratedOverTheDisc) {
    struct Case {
        float radius, r, z;
        double exact;
    };
    const Case cases[] = {
        {1.0f, 1.0f, 1.0f, 0.33223900281378023},  // on the rim: r1 = z, base 0.5
        {1.0f, 0.5f, 1.0f, 0.56222425156381657},
        {1.0f, 0.5f, 0.25f, 0.96582584742797771},
        {1.0f, 2.0f, 1.0f, 0.04180957385783831},
        {1.0f, 1.5f, 0.5f, 0.06044402966917133},
        {2.0f, 1.0f, 3.0f, 0.37504138595577834},
    };
    // Within the five decimals that the stress increase keeps.
    for (const Case& c : cases)
        EXPECT_NEAR(circleFactor(c.radius, c.r, c.z), c.exact, 5e-6) << c.radius << " " << c.r << " " << c.z;
}

// ------------------------------------------------------------- spread ratio

TEST(SpreadRatio, ReferenceDepthOfEachLevel) {
    // Area 2 by 4 under its centre (0, 0): the full ratio is 1/8 at d = 0.
    struct Case {
        int level;
        float upper, lower, depth;
        float expected;
    };
    const float full = 1.0f / (4.0f * 2.0f);
    const float halfDown = 1.0f / ((0.5f + 4.0f) * (0.5f + 2.0f));
    const Case cases[] = {
        // Levels 1 and 3 need d of at least 1.0E-5: nothing at the level itself.
        {1, 2.0f, 6.0f, 2.0f, 0.0f},
        {1, 2.0f, 6.0f, 2.5f, halfDown},
        {1, 2.0f, 6.0f, 1.5f, 0.0f},
        {3, 2.0f, 6.0f, 6.0f, 0.0f},
        {3, 2.0f, 6.0f, 6.5f, halfDown},
        {3, 2.0f, 6.0f, 2.5f, 0.0f},
        // Level 2: two thirds down, cut to a half unit. 0 + 2 * 11.5 / 3 =
        // 7.667 gives 7.5, where the full ratio already applies.
        {2, 0.0f, 11.5f, 7.5f, full},
        {2, 0.0f, 11.5f, 8.0f, halfDown},
        {2, 0.0f, 11.5f, 7.4999f, 0.0f},
        // 2 * 11.61 / 3 = 7.74 gives 7.5; 2 * 11.235 / 3 = 7.49 gives 7.0.
        {2, 0.0f, 11.61f, 7.5f, full},
        {2, 0.0f, 11.235f, 7.0f, full},
        {2, 0.0f, 11.235f, 7.5f, halfDown},
        // Codes outside 1 to 3 spread nothing.
        {0, 0.0f, 1.0f, 5.0f, 0.0f},
        {4, 0.0f, 1.0f, 5.0f, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_EQ(spreadRatio(c.level, c.upper, c.lower, 4.0f, 2.0f, c.depth, 0.0f, 0.0f, 0.0f, 0.0f), c.expected)
            << "level " << c.level << " depth " << c.depth;
}

TEST(SpreadRatio, ZoneWidensHalfTheDepthOnEachSideBoundsIncluded) {
    // lengthX 2, lengthY 4, centre (10, 20), level 1 from depth 0; at depth 1
    // the zone spans x 8.5 to 11.5 and y 17.5 to 22.5.
    const float inside = 1.0f / ((1.0f + 4.0f) * (1.0f + 2.0f));
    struct Case {
        float x, y, expected;
    };
    const Case cases[] = {
        {10.0f, 20.0f, inside},  {11.5f, 20.0f, inside},  {8.5f, 20.0f, inside},   {10.0f, 22.5f, inside},
        {10.0f, 17.5f, inside},  {11.5f, 22.5f, inside},  {11.51f, 20.0f, 0.0f},   {8.49f, 20.0f, 0.0f},
        {10.0f, 22.51f, 0.0f},   {10.0f, 17.49f, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_EQ(spreadRatio(1, 0.0f, 3.0f, 4.0f, 2.0f, 1.0f, 10.0f, 20.0f, c.x, c.y), c.expected)
            << c.x << " " << c.y;
}

TEST(InfluenceFunctions, BadNumbersDoNotTrap) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_TRUE(std::isnan(rectangleCornerFactor(nan, 1.0f)));
    EXPECT_TRUE(std::isnan(rectangleCornerFactor(inf, inf)));
    EXPECT_TRUE(std::isnan(circleFactor(1.0f, nan, 1.0f)));
    EXPECT_TRUE(std::isnan(circleFactor(0.0f, 0.0f, 0.0f)));
    EXPECT_EQ(spreadRatio(2, inf, inf, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f), 0.0f);
    EXPECT_EQ(spreadRatio(2, 1.0e30f, -1.0e30f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f), 0.0f);
}

}  // namespace
