// The engine's own elementary functions: the float arctangent and base-10
// logarithm correctly rounded (a sample of the exhaustive check of
// tests/exhaustive: the floats near 1.0, where the logarithms of lightly
// loaded sublayers live, random floats of every magnitude, special values
// and the hardest cases), and the double sine and two-argument arctangent
// within 1 ulp. Expected values come from the C library's double and long
// double functions, used only where their rounding is provably right, and
// from a table computed once with MPFR.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

#include "numeric/elementary.h"

namespace {

using korval::numeric::atan2Quadrant;
using korval::numeric::atanFloat;
using korval::numeric::log10Float;
using korval::numeric::sine;

// The bits of a float and back (std::bit_cast, which not every C++ library
// used here has yet).
uint32_t bits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}
float fromBits(uint32_t b) {
    float f;
    std::memcpy(&f, &b, sizeof f);
    return f;
}

// The double reference decides the rounding when it lies clearly away from
// every midpoint; otherwise the float is one of the table's hard cases.
bool decidable(double y) {
    const float f = static_cast<float>(y);
    const double below = (static_cast<double>(f) + static_cast<double>(std::nextafter(f, -INFINITY))) / 2.0;
    const double above = (static_cast<double>(f) + static_cast<double>(std::nextafter(f, INFINITY))) / 2.0;
    const double margin = std::fabs(y) * 0x1p-45;
    return std::fabs(y - below) > margin && std::fabs(above - y) > margin;
}

template <class Check>
void forFloatsNear(float centre, int count, Check check) {
    float x = centre;
    for (int i = 0; i < count; ++i) x = std::nextafter(x, 0.0f);
    for (int i = 0; i < 2 * count; ++i, x = std::nextafter(x, INFINITY)) check(x);
}

TEST(Log10Float, CorrectlyRoundedNearOne) {
    // Every float within 4096 steps of 1.0 on either side.
    int undecided = 0;
    forFloatsNear(1.0f, 4096, [&](float x) {
        const double y = std::log10(static_cast<double>(x));
        if (!decidable(y)) {
            ++undecided;
            return;
        }
        ASSERT_EQ(bits(log10Float(x)), bits(static_cast<float>(y))) << std::hexfloat << x;
    });
    EXPECT_EQ(undecided, 0);
}

TEST(Log10Float, CorrectlyRoundedOverEveryMagnitude) {
    std::mt19937 random(15);
    int checked = 0;
    for (int n = 0; n < 200000; ++n) {
        // Positive floats uniform in their bits: every exponent, subnormals too.
        const float x = fromBits(static_cast<uint32_t>(random() % 0x7F800000u) + 1u);
        const double y = std::log10(static_cast<double>(x));
        if (!decidable(y)) continue;
        ++checked;
        ASSERT_EQ(bits(log10Float(x)), bits(static_cast<float>(y))) << std::hexfloat << x;
    }
    EXPECT_GT(checked, 199000);
}

TEST(Log10Float, SpecialValuesAndPowersOfTen) {
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(log10Float(0.0f), -inf);
    EXPECT_EQ(log10Float(-0.0f), -inf);
    EXPECT_TRUE(std::isnan(log10Float(-1.0f)));
    EXPECT_TRUE(std::isnan(log10Float(-inf)));
    EXPECT_TRUE(std::isnan(log10Float(std::numeric_limits<float>::quiet_NaN())));
    EXPECT_EQ(log10Float(inf), inf);
    EXPECT_EQ(bits(log10Float(1.0f)), bits(0.0f)) << "log10(1) is +0";
    float power = 1.0f;
    for (int k = 0; k <= 10; ++k, power *= 10.0f) EXPECT_EQ(log10Float(power), static_cast<float>(k)) << k;
}

TEST(AtanFloat, CorrectlyRoundedOverEveryMagnitude) {
    std::mt19937 random(16);
    int checked = 0;
    for (int n = 0; n < 200000; ++n) {
        const float x = fromBits(static_cast<uint32_t>(random() % 0x7F800000u) | (n % 2 ? 0x80000000u : 0u));
        const double y = std::atan(static_cast<double>(x));
        if (!decidable(y)) continue;
        ++checked;
        ASSERT_EQ(bits(atanFloat(x)), bits(static_cast<float>(y))) << std::hexfloat << x;
    }
    EXPECT_GT(checked, 199000);
    // The corner factor's quotients lie mostly between 0.01 and 100.
    forFloatsNear(1.0f, 4096, [](float x) {
        const double y = std::atan(static_cast<double>(x));
        if (decidable(y)) {
            ASSERT_EQ(bits(atanFloat(x)), bits(static_cast<float>(y))) << std::hexfloat << x;
        }
    });
}

TEST(AtanFloat, SpecialValues) {
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(bits(atanFloat(0.0f)), bits(0.0f));
    EXPECT_EQ(bits(atanFloat(-0.0f)), bits(-0.0f));
    EXPECT_EQ(atanFloat(inf), 0x1.921fb6p+0f);
    EXPECT_EQ(atanFloat(-inf), -0x1.921fb6p+0f);
    EXPECT_EQ(atanFloat(3.0e38f), 0x1.921fb6p+0f);
    EXPECT_TRUE(std::isnan(atanFloat(std::numeric_limits<float>::quiet_NaN())));
    // Below 2^-12 the arctangent rounds to the argument itself.
    for (const float x : {0x1.fffffep-13f, 1.0e-20f, 1.0e-45f, -3.0e-7f}) EXPECT_EQ(atanFloat(x), x);
}

// Floats whose value lies so near a midpoint that a double evaluation cannot
// round it; the values were computed with MPFR (and agree with an exact
// decimal evaluation).
TEST(ElementaryFloat, HardestCases) {
    struct Case {
        bool atan;
        uint32_t input;
        float expected;
    };
    const Case cases[] = {
        {true, 0x3aac434bu, 0x1.588688p-10f}, {true, 0x3d8d6b23u, 0x1.1a6386p-4f},
        {true, 0x40357f1du, 0x1.3b5652p+0f},  {true, 0x4a2367a3u, 0x1.921faep+0f},
        {true, 0x4c700517u, 0x1.921fb4p+0f},  {true, 0x3e242361u, 0x1.4581eap-3f},
        {true, 0x3ee06db1u, 0x1.a70702p-2f},  {false, 0x0e10c607u, -0x1.dbf9dp+4f},
        {false, 0x13b57a47u, -0x1.a56ca6p+4f}, {false, 0x245c3ce7u, -0x1.0522aep+4f},
        {false, 0x2f149212u, -0x1.3bd10ap+3f}, {false, 0x45bdedc8u, 0x1.e451ap+1f},
        {false, 0x5f3315a3u, 0x1.31c596p+4f},  {false, 0x6307980cu, 0x1.565edcp+4f},
        {false, 0x6a581bf5u, 0x1.9d0a4ap+4f},  {false, 0x78bcd7deu, 0x1.13e3f8p+5f},
    };
    for (const Case& c : cases) {
        const float x = fromBits(c.input);
        EXPECT_EQ(bits(c.atan ? atanFloat(x) : log10Float(x)), bits(c.expected))
            << (c.atan ? "atan(" : "log10(") << std::hexfloat << x << ")";
        if (c.atan) {
            EXPECT_EQ(bits(atanFloat(-x)), bits(-c.expected));
        }
    }
}

// The error of a double result in units of the last place, against a long
// double reference (64-bit significand).
double ulps(double ours, long double exact) {
    const double rounded = static_cast<double>(exact);
    const double ulp = std::nextafter(std::fabs(rounded), INFINITY) - std::fabs(rounded);
    return static_cast<double>(std::fabs(static_cast<long double>(ours) - exact) / ulp);
}

TEST(Sine, WithinOneUlpOverTheNodes) {
    std::mt19937_64 random(17);
    std::uniform_real_distribution<double> angle(0.0, 1.5707963267948966);
    double worst = 0.0;
    for (int n = 0; n < 300000; ++n) {
        const double t = n % 5 == 0 ? angle(random) * 1.0e-4 : angle(random);
        worst = std::max(worst, ulps(sine(t), sinl(static_cast<long double>(t))));
        EXPECT_EQ(sine(-t), -sine(t));
    }
    EXPECT_LT(worst, 1.0);
    EXPECT_EQ(sine(0.0), 0.0);
    EXPECT_EQ(sine(1.5707963267948966), 1.0);
}

TEST(Atan2Quadrant, WithinOneUlpForTheAmplitude) {
    // The circle's arguments: s = z/r1 in (0, 1] and sqrt(1 - s^2).
    std::mt19937_64 random(18);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    double worst = 0.0;
    for (int n = 0; n < 300000; ++n) {
        double s = unit(random);
        if (n % 3 == 0) s = 1.0 - s * 1.0e-6;
        if (n % 7 == 0) s = s * 1.0e-5;
        const double c = std::sqrt(1.0 - s * s);
        worst = std::max(worst, ulps(atan2Quadrant(s, c), atan2l(static_cast<long double>(s), c)));
    }
    EXPECT_LT(worst, 1.0);
    EXPECT_EQ(atan2Quadrant(0.0, 1.0), 0.0);
    EXPECT_EQ(atan2Quadrant(1.0, 0.0), 1.5707963267948966);
    EXPECT_EQ(atan2Quadrant(1.0, 1.0), 0.7853981633974483);
}

}  // namespace
