// log10Float: the correctly rounded single-precision base-10 logarithm.
//
// Given: any float x.
// Returns: log10(x) rounded to the nearest float, ties to even; -inf for
// +-0, NaN for negative x and NaN, +inf for +inf.
// Notes:
//  - log10Wide gives log10(x) in double with a relative error below 2^-50;
//    rounding it to float is correct unless it lies within that error of a
//    midpoint between two floats. The few floats for which it does
//    (hardCase) take their value from a table computed once with a
//    multiple-precision library; an exhaustive check over all 2^32 floats
//    (tests/exhaustive) confirms every result.
//  - log10 of 1 is +0, and of every power of ten up to 1e10 (the powers
//    that are floats) exactly its exponent.
#include <cstdint>
#include <cstring>
#include <limits>

#include "numeric/elementary.h"
#include "numeric/elementary_core.h"
#include "numeric/hard_cases.h"

namespace korval::numeric {

float log10Float(float x) {
    if (x == 0.0f) return -std::numeric_limits<float>::infinity();
    if (!(x > 0.0f)) return std::numeric_limits<float>::quiet_NaN();
    if (x == std::numeric_limits<float>::infinity()) return x;
    const double y = core::log10Wide(x);
    if (core::hardCase(y)) {
        uint32_t bits;
        std::memcpy(&bits, &x, sizeof bits);
        float value;
        if (hardCaseValue(Log10HardCases, bits, value)) return value;
    }
    return static_cast<float>(y);
}

}  // namespace korval::numeric
