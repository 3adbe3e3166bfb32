// Correctly rounded float values of log10 and atan for expected values of
// the tests, independent of the engine's routines: the C library's double
// result (within an ulp of the exact value) rounded to float, accepted only
// when it lies far enough from every midpoint between two floats that the
// rounding cannot be wrong. A value too close fails the test instead.
#pragma once

#include <gtest/gtest.h>

#include <cmath>

namespace reference {

inline float roundedFromDouble(double y, const char* what, float x) {
    const float f = static_cast<float>(y);
    if (!std::isfinite(f) || y == 0.0) return f;
    const double below = (static_cast<double>(f) + static_cast<double>(std::nextafter(f, -INFINITY))) / 2.0;
    const double above = (static_cast<double>(f) + static_cast<double>(std::nextafter(f, INFINITY))) / 2.0;
    const double margin = std::fabs(y) * 0x1p-45;
    EXPECT_TRUE(std::fabs(y - below) > margin && std::fabs(above - y) > margin)
        << what << "(" << x << ") lies too close to a midpoint for a double reference";
    return f;
}

inline float log10Rounded(float x) { return roundedFromDouble(std::log10(static_cast<double>(x)), "log10", x); }
inline float atanRounded(float x) { return roundedFromDouble(std::atan(static_cast<double>(x)), "atan", x); }

}  // namespace reference
