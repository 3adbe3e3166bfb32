#include "text/field_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace korval {

namespace {

enum class Notation { Fixed, Scientific, General };

// printf's digits of the C locale, whatever locale the host has set, into
// buffer; the end of the text, or nullptr when it does not fit. to_chars is
// defined as that conversion. Emscripten's C++ library has no floating-point
// to_chars; its C library knows only the C locale and its printf converts
// the exact binary value, so snprintf gives the very same digits there.
char* printDigits(char* buffer, size_t size, double value, Notation notation, int precision) {
#if defined(__EMSCRIPTEN__)
    const char* format = notation == Notation::Fixed ? "%.*f" : notation == Notation::Scientific ? "%.*e" : "%.*g";
    const int length = std::snprintf(buffer, size, format, precision, value);
    return length < 0 || static_cast<size_t>(length) >= size ? nullptr : buffer + length;
#else
    const std::chars_format chars = notation == Notation::Fixed        ? std::chars_format::fixed
                                    : notation == Notation::Scientific ? std::chars_format::scientific
                                                                       : std::chars_format::general;
    const std::to_chars_result end = std::to_chars(buffer, buffer + size, value, chars, precision);
    return end.ec == std::errc{} ? end.ptr : nullptr;
#endif
}

std::string asterisks(int width) { return std::string(static_cast<size_t>(width > 0 ? width : 0), '*'); }

std::string rightAligned(const std::string& text, int width) {
    if (static_cast<int>(text.size()) > width) return asterisks(width);
    return std::string(static_cast<size_t>(width) - text.size(), ' ') + text;
}

}  // namespace

std::string formatInteger(int64_t value, int width, int minDigits) {
    uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    std::string digits = std::to_string(magnitude);
    if (static_cast<int>(digits.size()) < minDigits)
        digits.insert(0, static_cast<size_t>(minDigits) - digits.size(), '0');
    if (value < 0) digits.insert(0, 1, '-');
    return rightAligned(digits, width);
}

// The digits are printf's %.*f digits (correctly rounded on the exact binary
// value, ties to even), from to_chars, which is several times faster: the
// report prints thousands of numbers.
std::string formatFixed(double value, int width, int decimals, int scale) {
    if (!std::isfinite(value) || std::fabs(value) >= 1e300 || scale < 0) return asterisks(width);
    char printed[400];
    char* printedEnd = printDigits(printed, sizeof printed, value, Notation::Fixed, decimals + scale);
    if (printedEnd == nullptr) return asterisks(width);
    const std::string_view all(printed, static_cast<size_t>(printedEnd - printed));
    const bool negative = all[0] == '-';
    const std::string_view digits = all.substr(negative ? 1 : 0);
    const size_t point = digits.find('.');
    std::string_view whole = digits.substr(0, point);
    std::string_view fraction = point == std::string_view::npos ? std::string_view{} : digits.substr(point + 1);
    // kP: the first scale digits of the fraction move in front of the point.
    const size_t moved = std::min(static_cast<size_t>(scale), fraction.size());
    char wholeDigits[400];
    whole.copy(wholeDigits, whole.size());
    fraction.copy(wholeDigits + whole.size(), moved);
    std::string_view shifted(wholeDigits, whole.size() + moved);
    fraction.remove_prefix(moved);
    const size_t firstNonZero = shifted.find_first_not_of('0');
    shifted = firstNonZero == std::string_view::npos ? std::string_view("0") : shifted.substr(firstNonZero);

    // The 0 before the point of a magnitude below 1 goes first when room is short.
    const bool dropZero =
        shifted == "0" && static_cast<int>(negative + shifted.size() + 1 + fraction.size()) > width;
    const size_t length = negative + (dropZero ? 0 : shifted.size()) + 1 + fraction.size();
    if (static_cast<int>(length) > width) return asterisks(width);
    std::string text(static_cast<size_t>(width) - length, ' ');
    if (negative) text += '-';
    if (!dropZero) text += shifted;
    text += '.';
    text += fraction;
    return text;
}

std::string freeFormatInteger(int32_t value) { return formatInteger(value, 12); }

namespace {

// printf's %.*E of the C locale, whatever locale the host has set: to_chars
// is defined as printf's conversion in the C locale, so the digits and the
// two-digit exponent are printf's; only its e is lower case.
std::string scientific(double value, int precision) {
    char buffer[64];
    char* end = printDigits(buffer, sizeof buffer, value, Notation::Scientific, precision);
    std::string text(buffer, end != nullptr ? end : buffer);
    for (char& c : text)
        if (c == 'e') c = 'E';
    return text;
}

}  // namespace

std::string printfFixed(double value, int decimals) {
    char buffer[400];
    char* end = printDigits(buffer, sizeof buffer, value, Notation::Fixed, decimals);
    return end != nullptr ? std::string(buffer, end) : std::string();
}

std::string printfGeneral(double value, int precision) {
    char buffer[64];
    char* end = printDigits(buffer, sizeof buffer, value, Notation::General, precision);
    return end != nullptr ? std::string(buffer, end) : std::string();
}

std::string freeFormatReal(float value) {
    if (!std::isfinite(value)) return asterisks(15);
    if (value == 0.0f) return "  0.0000000E+00";
    const double v = value;
    const double magnitude = std::fabs(v);
    if (magnitude >= 0.1 && magnitude < 1e7) {
        // 7 significant digits. The decimals follow from the decade of the
        // rounded value, so a rounding that carries into the next decade
        // prints one decimal fewer.
        const std::string rounded = scientific(v, 6);
        const int exponent = std::atoi(rounded.c_str() + rounded.find('E') + 1);
        const int decimals = std::max(0, 6 - exponent);
        std::string fixed = printfFixed(v, decimals);
        // The point stays when no decimal follows it (printf's # flag).
        if (decimals == 0) fixed += '.';
        return rightAligned(fixed, 11) + "    ";
    }
    return rightAligned(scientific(v, 7), 15);
}

Line& Line::a(std::string_view text) {
    text_.append(static_cast<size_t>(pendingBlanks_), ' ');
    pendingBlanks_ = 0;
    text_.append(text);
    return *this;
}

Line& Line::a(std::string_view text, int width) {
    std::string field(text.substr(0, static_cast<size_t>(width)));
    field.resize(static_cast<size_t>(width), ' ');
    return a(field);
}

}  // namespace korval
