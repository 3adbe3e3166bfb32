#include "text/plain_real.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace korval::text {

namespace {

// The shortest digits that read back as the value, in scientific form
// ("1e-07", "3.4028235e+38"); the end of the text. Emscripten's C++ library
// has no shortest to_chars: there the fewest significant digits whose
// correctly rounded form reads back stand in, from printf and strtof, which
// know only the C locale there.
char* shortestScientific(char* out, std::size_t size, float value) {
#if defined(__EMSCRIPTEN__)
    for (int precision = 0; precision < 9; ++precision) {
        const int length = std::snprintf(out, size, "%.*e", precision, static_cast<double>(value));
        if (std::strtof(out, nullptr) == value) return out + length;
    }
    return out + std::snprintf(out, size, "%.8e", static_cast<double>(value));
#else
    return std::to_chars(out, out + size, value, std::chars_format::scientific).ptr;
#endif
}

}  // namespace

std::size_t plainReal(float value, char* out) {
    if (std::isnan(value)) {
        std::memcpy(out, "nan", 3);
        return 3;
    }
    if (std::isinf(value)) {
        if (value < 0.0f) {
            std::memcpy(out, "-inf", 4);
            return 4;
        }
        std::memcpy(out, "inf", 3);
        return 3;
    }
    // The sign of a zero is not shown: "-0" reads as a mistake to a user,
    // and it compares equal to 0 in every program that reads the value.
    if (value == 0.0f) {
        out[0] = '0';
        return 1;
    }
    const float magnitude = std::fabs(value);
    if (magnitude < 1.0e-6f || magnitude >= 1.0e15f) {
        // Outside the plain range the library's shortest exponent form is
        // already what is wanted ("1e-07", "3.4028235e+38").
        return static_cast<std::size_t>(shortestScientific(out, PlainRealMaxLength, value) - out);
    }
    // The shortest digits and their decimal exponent, laid out plainly.
    char sci[PlainRealMaxLength];
    const char* end = shortestScientific(sci, sizeof sci, magnitude);
    const char* e = static_cast<const char*>(std::memchr(sci, 'e', static_cast<std::size_t>(end - sci)));
    char digits[12];
    int count = 0;
    for (const char* c = sci; c < e; ++c)
        if (*c != '.') digits[count++] = *c;
    int exponent = 0;
    std::from_chars(e[1] == '+' ? e + 2 : e + 1, end, exponent);

    char* o = out;
    if (value < 0.0f) *o++ = '-';
    if (exponent < 0) {
        *o++ = '0';
        *o++ = '.';
        for (int z = -1; z > exponent; --z) *o++ = '0';
        std::memcpy(o, digits, static_cast<std::size_t>(count));
        o += count;
    } else if (exponent >= count - 1) {
        std::memcpy(o, digits, static_cast<std::size_t>(count));
        o += count;
        for (int z = count - 1; z < exponent; ++z) *o++ = '0';
    } else {
        std::memcpy(o, digits, static_cast<std::size_t>(exponent + 1));
        o += exponent + 1;
        *o++ = '.';
        std::memcpy(o, digits + exponent + 1, static_cast<std::size_t>(count - exponent - 1));
        o += count - exponent - 1;
    }
    return static_cast<std::size_t>(o - out);
}

std::string plainReal(float value) {
    char text[PlainRealMaxLength];
    return std::string(text, plainReal(value, text));
}

}  // namespace korval::text
