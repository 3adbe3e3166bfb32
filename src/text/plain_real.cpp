#include "text/plain_real.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace korval::text {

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
        const std::to_chars_result r = std::to_chars(out, out + PlainRealMaxLength, value, std::chars_format::scientific);
        return static_cast<std::size_t>(r.ptr - out);
    }
    // The shortest digits and their decimal exponent, laid out plainly.
    char sci[PlainRealMaxLength];
    const std::to_chars_result r = std::to_chars(sci, sci + sizeof sci, magnitude, std::chars_format::scientific);
    const char* e = static_cast<const char*>(std::memchr(sci, 'e', static_cast<std::size_t>(r.ptr - sci)));
    char digits[12];
    int count = 0;
    for (const char* c = sci; c < e; ++c)
        if (*c != '.') digits[count++] = *c;
    int exponent = 0;
    std::from_chars(e[1] == '+' ? e + 2 : e + 1, r.ptr, exponent);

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
