// Reals as the hosts write them (JSON, CSV, messages): the shortest digits
// that read back as the same float, plainly written from 1e-6 up to 1e15
// and in exponent notation outside, zero as 0.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "korval/api.h"

namespace {

std::string realText(float value) {
    char text[KORVAL_REAL_TEXT_SIZE];
    const int length = korval_real_text(value, text, sizeof text);
    EXPECT_GE(length, 1);
    EXPECT_EQ(std::strlen(text), static_cast<size_t>(length));
    return text;
}

TEST(RealText, TheTableOfCases) {
    // Each expected text follows from the rule: the fewest significant
    // digits that name the float, laid out by the decimal exponent.
    const struct {
        float value;
        const char* text;
    } cases[] = {
        {10.0f, "10"},
        {20.0f, "20"},
        {0.1f, "0.1"},
        {-2.5f, "-2.5"},
        {1.1637022f, "1.1637022"},
        {0.001f, "0.001"},
        {1234567.0f, "1234567"},
        {16777217.0f, "16777216"},  // 2^24 + 1 is not a float: the float below it
        {1.0e-6f, "0.000001"},      // the smallest plain magnitude
        {-1.0e-6f, "-0.000001"},
        // The float below it, 9.999998838e-7 (1e-6f less 2^-43): 9.999999e-7
        // is within half the spacing of it, no six-digit decimal is.
        {std::nextafter(1.0e-6f, 0.0f), "9.999999e-07"},
        {1.0e-7f, "1e-07"},
        {1.0e14f, "100000000000000"},
        // The float below 1e15 (1e15f less 2^26) is named by 9999999e8, the
        // one seven-digit number within half its spacing.
        {std::nextafter(1.0e15f, 0.0f), "999999900000000"},
        {1.0e15f, "1e+15"},
        {-1.0e15f, "-1e+15"},
        {FLT_MAX, "3.4028235e+38"},
        {FLT_MIN, "1.1754944e-38"},
        {std::numeric_limits<float>::denorm_min(), "1e-45"},  // 1.4e-45: 1e-45 is within half its spacing
        {-std::numeric_limits<float>::denorm_min(), "-1e-45"},
        {0.0f, "0"},
        {-0.0f, "0"},  // the sign of a zero is not shown
        {std::nanf(""), "nan"},
        {INFINITY, "inf"},
        {-INFINITY, "-inf"},
    };
    for (const auto& c : cases) EXPECT_EQ(realText(c.value), c.text) << c.text;
}

TEST(RealText, ArgumentsRefused) {
    char small[KORVAL_REAL_TEXT_SIZE - 1];
    EXPECT_EQ(korval_real_text(1.0f, small, sizeof small), KORVAL_ERROR_ARGUMENT);
    EXPECT_EQ(korval_real_text(1.0f, nullptr, KORVAL_REAL_TEXT_SIZE), KORVAL_ERROR_NULL);
}

// Over floats of every magnitude: the text reads back as the float, it is
// in exponent notation exactly outside the plain range, and no shorter
// precision of printf's %g would have read back (the digits are shortest).
TEST(RealText, ReadsBackShortestOverEveryMagnitude) {
    std::mt19937 random(27);
    std::uniform_int_distribution<std::uint32_t> bits(0, 0xFFFFFFFFu);
    for (int i = 0; i < 200000; ++i) {
        const std::uint32_t b = bits(random);
        float value;
        std::memcpy(&value, &b, sizeof value);
        if (!std::isfinite(value) || value == 0.0f) continue;
        const std::string text = realText(value);
        ASSERT_EQ(std::strtof(text.c_str(), nullptr), value) << text;
        const float magnitude = std::fabs(value);
        const bool plain = magnitude >= 1.0e-6f && magnitude < 1.0e15f;
        ASSERT_EQ(text.find('e') == std::string::npos, plain) << text;
        // Significant digits of the text.
        std::string digits;
        for (char c : text.substr(0, text.find('e')))
            if (c >= '0' && c <= '9') digits += c;
        digits.erase(0, digits.find_first_not_of('0'));
        if (plain && text.find('.') == std::string::npos) digits.erase(digits.find_last_not_of('0') + 1);
        int shortest = 1;
        char buffer[64];
        for (; shortest <= 9; ++shortest) {
            std::snprintf(buffer, sizeof buffer, "%.*g", shortest, static_cast<double>(value));
            if (std::strtof(buffer, nullptr) == value) break;
        }
        ASSERT_EQ(static_cast<int>(digits.size()), shortest) << text << " against " << buffer;
    }
}

}  // namespace
