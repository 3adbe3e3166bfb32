// The field notation shared by every output file. The expected strings were
// worked out by hand from the notation's rules (rounding on the exact binary
// value, ties to even, asterisks for values too wide) and checked against
// gfortran's formatted output with the same edit descriptors; the comments
// mark the few places where gfortran writes something else.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "text/field_format.h"

using korval::formatFixed;
using korval::formatInteger;
using korval::freeFormatInteger;
using korval::freeFormatReal;
using korval::Line;

namespace {

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float Inf = std::numeric_limits<float>::infinity();

struct FixedCase {
    float value;
    int width, decimals, scale;
    const char* expected;
};

// Values are floats, as everywhere in the engine; each is rounded on its exact
// binary value.
const FixedCase FixedCases[] = {
    // Exact binary ties go to even.
    {0.125f, 5, 2, 0, " 0.12"},
    {0.375f, 5, 2, 0, " 0.38"},
    {2.5f, 4, 0, 0, "  2."},
    {3.5f, 4, 0, 0, "  4."},
    // Decimal "ties" that are not ties in binary: 0.015f is 0.01499999966...,
    // 1.0005f is 1.00049996...
    {0.015f, 10, 2, 0, "      0.01"},
    {1.0005f, 10, 3, 0, "     1.000"},
    {-12345.675f, 9, 2, 0, "-12345.67"},
    // The 0 before the point only when there is room for it.
    {0.5f, 4, 2, 0, "0.50"},
    {0.5f, 3, 2, 0, ".50"},
    {-0.5f, 6, 3, 0, "-0.500"},
    {-0.5f, 5, 3, 0, "-.500"},
    {0.4f, 5, 0, 0, "   0."},
    // A negative value that rounds to zero keeps its sign.
    {-0.0004f, 6, 3, 0, "-0.000"},
    {-0.0004f, 5, 3, 0, "-.000"},
    {-0.4f, 5, 0, 0, "  -0."},
    // A zero stored as -0.0 (read from "-0") keeps its sign, as printf and gfortran write it.
    {-0.0f, 6, 3, 0, "-0.000"},
    {0.0f, 6, 3, 0, " 0.000"},
    // Too wide: the whole field is asterisks.
    {10000.0f, 8, 3, 0, "********"},
    {9999.999f, 8, 3, 0, "9999.999"},
    {-999.999f, 8, 3, 0, "-999.999"},
    {-1000.0f, 8, 3, 0, "********"},
    {1234567.0f, 9, 2, 0, "*********"},
    {123456.0f, 9, 2, 0, "123456.00"},
    // Not a number: asterisks (gfortran writes NaN, Infinity, -Inf).
    {NaN, 8, 3, 0, "********"},
    {Inf, 8, 3, 0, "********"},
    {-Inf, 8, 3, 0, "********"},
    // kP shifts the exact decimal digits: 0.005f is 0.00499999988..., shown
    // as 0.500; 0.000055f is 0.0000550000004..., shown as 0.006, where the
    // single-precision product 0.000055f * 100 would round to 0.005, and
    // 0.000185f is 0.000184999997..., shown as 0.018, where the product would
    // give 0.019.
    {0.005f, 8, 3, 2, "   0.500"},
    {0.00521f, 8, 3, 2, "   0.521"},
    {0.000055f, 8, 3, 2, "   0.006"},
    {0.000185f, 8, 3, 2, "   0.018"},
    {-0.000185f, 8, 3, 2, "  -0.018"},
    {0.00125f, 8, 3, 2, "   0.125"},
    {0.01005f, 8, 3, 2, "   1.005"},
    {0.0f, 8, 3, 2, "   0.000"},
    {-0.0000049f, 8, 3, 2, "  -0.000"},
    {99.99999f, 8, 3, 2, "9999.999"},
    {123.45f, 8, 3, 2, "********"},
    {0.005f, 5, 3, 2, "0.500"},
    {0.005f, 4, 3, 2, ".500"},
};

TEST(FieldFormat, FixedFieldsRoundOnTheBinaryValueAndShowAsterisksWhenTooWide) {
    for (const FixedCase& c : FixedCases)
        EXPECT_EQ(formatFixed(c.value, c.width, c.decimals, c.scale), c.expected)
            << c.scale << "P F" << c.width << "." << c.decimals << " of " << c.value;
}

// The digits come from a faster conversion than printf's; on random floats
// of every magnitude the fields hold, and on exact ties of every number of
// decimals, they must be printf's %.*f digits (a field wide enough for all).
TEST(FieldFormat, FixedDigitsArePrintfDigits) {
    auto expectPrintf = [](double value, int decimals) {
        char expected[400];
        std::snprintf(expected, sizeof expected, "%.*f", decimals, value);
        // A field without decimals ends in its point.
        const std::string text = std::string(expected) + (decimals == 0 ? "." : "");
        const std::string got = formatFixed(value, 60, decimals, 0);
        ASSERT_EQ(got.substr(got.find_first_not_of(' ')), text) << value << " with " << decimals << " decimals";
    };
    std::mt19937 random(2026);
    for (int i = 0; i < 200000; ++i) {
        const uint32_t bits = random();
        float value;
        std::memcpy(&value, &bits, sizeof value);
        if (!(std::fabs(value) < 1e12f)) continue;
        expectPrintf(value, static_cast<int>(random() % 10));
    }
    for (int k = -3000; k <= 3000; ++k)
        for (int decimals = 0; decimals <= 6; ++decimals) expectPrintf(k / 1024.0, decimals);
}

struct IntegerCase {
    int64_t value;
    int width, minDigits;
    const char* expected;
};

const IntegerCase IntegerCases[] = {
    {42, 10, 1, "        42"},
    {-1234567890, 10, 1, "**********"},  // the minus sign needs an 11th column
    {-1234567890, 11, 1, "-1234567890"},
    {100, 2, 1, "**"},
    {-99, 3, 1, "-99"},
    {-100, 3, 1, "***"},
    {7, 2, 2, "07"},
    {0, 2, 2, "00"},
    {2024, 4, 1, "2024"},
    {-5, 4, 3, "-005"},
    {5, 5, 3, "  005"},
};

TEST(FieldFormat, IntegerFieldsAlignRightPadWithZerosToTheMinimumAndOverflowToAsterisks) {
    for (const IntegerCase& c : IntegerCases)
        EXPECT_EQ(formatInteger(c.value, c.width, c.minDigits), c.expected)
            << "I" << c.width << "." << c.minDigits << " of " << c.value;
}

TEST(FieldFormat, TextFieldsKeepTheirBlanksAndTrailingSkipsWriteNothing) {
    EXPECT_EQ(Line().a("AB", 4).str(), "AB  ");
    EXPECT_EQ(Line().a("ABCDEF", 4).str(), "ABCD");
    EXPECT_EQ(Line().a("AB  ").str(), "AB  ");
    EXPECT_EQ(Line().x(3).a("A").x(2).i(7, 3).x(4).str(), "   A    7");
    EXPECT_EQ(Line().x(5).str(), "");
    // An empty text field after a skip still writes the skipped blanks.
    EXPECT_EQ(Line().x(5).a("").str(), "     ");
    EXPECT_EQ(Line().x(2).x(3).a("|").str(), "     |");
    EXPECT_EQ(Line().a("# ").i(100, 2).str(), "# **");
    EXPECT_EQ(Line().x(6).f(0.005f, 8, 3, 2).str(), "         0.500");
}

struct FreeCase {
    float value;
    const char* expected;
};

// 15 columns: 7 significant digits in 11 columns and 4 blanks from 0.1 up to
// below 10^7, else one digit, 7 decimals and a two-digit exponent.
const FreeCase FreeCases[] = {
    {0.5f, "  0.5000000    "},
    {-0.5f, " -0.5000000    "},
    {1.25f, "   1.250000    "},
    {1.0f, "   1.000000    "},
    {20.5f, "   20.50000    "},
    {123.456f, "   123.4560    "},
    {12345.678f, "   12345.68    "},
    {99999.99f, "   99999.99    "},  // gfortran's G editing writes 100000.0
    {1234567.0f, "   1234567.    "},
    {-1234567.0f, "  -1234567.    "},
    {9999999.0f, "   9999999.    "},
    {0.123456789f, "  0.1234568    "},
    // The largest float below 1 rounds down to 7 digits: no carry (gfortran's
    // G editing writes 1.000000).
    {0.99999994f, "  0.9999999    "},
    // 9.9999999 is 10.0 in single precision: the next decade's 5 decimals.
    {9.9999999f, "   10.00000    "},
    // The lower boundary: 0.1f is 0.100000001..., the float below it goes to
    // exponent form (gfortran's G editing writes 0.1000000 for both).
    {0.1f, "  0.1000000    "},
    {0.099999994f, "  9.9999994E-02"},
    {1.0e7f, "  1.0000000E+07"},
    {-2.5e-5f, " -2.4999999E-05"},
    {3.4e38f, "  3.4000000E+38"},
    {1.4e-45f, "  1.4012985E-45"},
    // Zero, of either sign, in exponent form (gfortran: 0.000000 and -0.000000).
    {0.0f, "  0.0000000E+00"},
    {-0.0f, "  0.0000000E+00"},
    {NaN, "***************"},
    {-Inf, "***************"},
};

TEST(FieldFormat, FreeLayoutOfReals) {
    for (const FreeCase& c : FreeCases) EXPECT_EQ(freeFormatReal(c.value), c.expected) << c.value;
}

TEST(FieldFormat, FreeLayoutOfIntegersAndWholeRecords) {
    EXPECT_EQ(freeFormatInteger(0), "           0");
    EXPECT_EQ(freeFormatInteger(136), "         136");
    EXPECT_EQ(freeFormatInteger(-2147483647 - 1), " -2147483648");
    // The fields of a record follow each other with nothing between them.
    EXPECT_EQ(Line().freeReal(10.0f).freeReal(20.5f).freeReal(1.25f).str(),
              "   10.00000       20.50000       1.250000    ");
    EXPECT_EQ(Line().freeInt(3).freeReal(0.0f).str(), "           3  0.0000000E+00");
}

}  // namespace
