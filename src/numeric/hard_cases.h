// The floats whose function value lies so close to a midpoint between two
// floats that the double-precision evaluation cannot decide the rounding:
// their correctly rounded values, computed once with a multiple-precision
// library (tests/exhaustive, mode hard-cases) and confirmed by the
// exhaustive check.
#pragma once

#include <cstdint>
#include <span>

namespace korval::numeric {

struct HardCase {
    uint32_t input;  // the bits of the float argument (of |x| for atan)
    float value;     // the correctly rounded result
};

extern const std::span<const HardCase> AtanHardCases;
extern const std::span<const HardCase> Log10HardCases;

// Looks input up in a table sorted by input.
bool hardCaseValue(std::span<const HardCase> table, uint32_t input, float& value);

}  // namespace korval::numeric
