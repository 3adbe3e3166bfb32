// atanFloat: the correctly rounded single-precision arctangent.
//
// Given: any float x.
// Returns: atan(x) rounded to the nearest float, ties to even.
// Notes:
//  - Below 2^-12 in magnitude the result is x: atan(x) differs from x by
//    less than x^3/3, under half an ulp of x.
//  - Otherwise atanWide gives atan(x) in double with a relative error below
//    2^-51, and rounding it to float is correct unless it lies within that
//    error of a midpoint between two floats. The few floats for which it
//    does (hardCase) take their value from a table computed once with a
//    multiple-precision library; an exhaustive check over all 2^32 floats
//    (tests/exhaustive) confirms every result.
#include <cstdint>
#include <cstring>

#include "numeric/elementary.h"
#include "numeric/elementary_core.h"
#include "numeric/hard_cases.h"

namespace korval::numeric {

float atanFloat(float x) {
    const double wide = x;
    if (wide < core::AtanTiny && wide > -core::AtanTiny) return x;
    const double y = core::atanWide(wide);
    if (core::hardCase(y)) {
        uint32_t bits;
        std::memcpy(&bits, &x, sizeof bits);
        float value;
        if (hardCaseValue(AtanHardCases, bits & 0x7FFFFFFFu, value)) return x < 0.0f ? -value : value;
    }
    return static_cast<float>(y);
}

}  // namespace korval::numeric
