// Reals for people and for data files (JSON, CSV, messages): the shortest
// digits that read back as the same float, in plain decimal notation for
// magnitudes from 1e-6 up to (not including) 1e15 and in exponent notation
// outside, so that 10 is "10", not "1e+01". Independent of the locale.
#pragma once

#include <cstddef>
#include <string>

namespace korval::text {

// Longest text plainReal writes, without a terminating NUL.
inline constexpr std::size_t PlainRealMaxLength = 24;

// Writes value into out (at least PlainRealMaxLength bytes) and returns the
// length. Zero of either sign is "0"; a value that is not a finite number is
// "nan", "inf" or "-inf" (callers that must not show those test for them).
std::size_t plainReal(float value, char* out);
std::string plainReal(float value);

}  // namespace korval::text
