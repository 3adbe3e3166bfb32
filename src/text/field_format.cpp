#include "text/field_format.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace korval {

namespace {

std::string asterisks(int width) { return std::string(static_cast<size_t>(width > 0 ? width : 0), '*'); }

std::string rightAligned(const std::string& text, int width) {
    if (static_cast<int>(text.size()) > width) return asterisks(width);
    return std::string(static_cast<size_t>(width) - text.size(), ' ') + text;
}

// printf's %.*f of the value: correctly rounded on the exact binary value.
std::string printFixed(double value, int decimals) {
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    return buffer;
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

std::string formatFixed(double value, int width, int decimals, int scale) {
    if (!std::isfinite(value) || std::fabs(value) >= 1e300 || scale < 0) return asterisks(width);
    std::string printed = printFixed(value, decimals + scale);
    bool negative = printed[0] == '-';
    if (negative) printed.erase(0, 1);
    size_t point = printed.find('.');
    std::string whole = point == std::string::npos ? printed : printed.substr(0, point);
    std::string fraction = point == std::string::npos ? std::string{} : printed.substr(point + 1);
    // kP: the first scale digits of the fraction move in front of the point.
    whole += fraction.substr(0, static_cast<size_t>(scale));
    fraction.erase(0, static_cast<size_t>(scale));
    size_t firstNonZero = whole.find_first_not_of('0');
    whole = firstNonZero == std::string::npos ? "0" : whole.substr(firstNonZero);

    // The 0 before the point of a magnitude below 1 goes first when room is short.
    const bool dropZero = whole == "0" && static_cast<int>(negative + whole.size() + 1 + fraction.size()) > width;
    std::string text;
    if (negative) text += '-';
    if (!dropZero) text += whole;
    text += '.';
    text += fraction;
    return rightAligned(text, width);
}

std::string freeFormatInteger(int32_t value) { return formatInteger(value, 12); }

std::string freeFormatReal(float value) {
    if (!std::isfinite(value)) return asterisks(15);
    if (value == 0.0f) return "  0.0000000E+00";
    const double v = value;
    const double magnitude = std::fabs(v);
    char buffer[64];
    if (magnitude >= 0.1 && magnitude < 1e7) {
        // 7 significant digits. The decimals follow from the decade of the
        // rounded value, so a rounding that carries into the next decade
        // prints one decimal fewer.
        std::snprintf(buffer, sizeof buffer, "%.6E", v);
        const int exponent = std::atoi(std::strchr(buffer, 'E') + 1);
        const int decimals = std::max(0, 6 - exponent);
        std::snprintf(buffer, sizeof buffer, "%#.*f", decimals, v);
        return rightAligned(buffer, 11) + "    ";
    }
    std::snprintf(buffer, sizeof buffer, "%.7E", v);
    return rightAligned(buffer, 15);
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
