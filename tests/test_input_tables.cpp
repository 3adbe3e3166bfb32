// Tables 1 to 5, the plot data file's area section and the loaded-area error
// listings, through real runs of the shared library. Every expected line is
// put together from the tables' layouts: blanks, fixed texts and the fields'
// widths, with the numbers worked out by hand.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "test_support.h"

using namespace korval::testing;

namespace {

using Lines = std::vector<std::string>;

std::string blanks(size_t n) { return std::string(n, ' '); }
std::string padded(const std::string& text, size_t width) {
    std::string field = text.substr(0, width);
    field.resize(width, ' ');
    return field;
}
Lines operator+(Lines a, const Lines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

constexpr size_t OpeningBlockLines = 28;
constexpr size_t TitleBlockLines = 11;

// The report cut at its page breaks; page 0 is the opening block.
std::vector<Lines> pagesOf(const Lines& report) {
    std::vector<Lines> pages(1);
    for (const std::string& line : report) {
        if (line == "\f")
            pages.emplace_back();
        else
            pages.back().push_back(line);
    }
    return pages;
}

// A page without its header: variant A is the title block, variant B a line
// "1" and the title block.
Lines body(const Lines& page, bool variantB = false) {
    const size_t skip = TitleBlockLines + (variantB ? 1 : 0);
    if (page.size() < skip) return {};
    if (variantB) {
        EXPECT_EQ(page[0], "1");
    }
    return Lines(page.begin() + static_cast<long>(skip), page.end());
}

// Compares a prefix, line by line, so that a failure names the line.
void expectLines(const Lines& actual, const Lines& expected, const std::string& what, bool whole = true) {
    if (whole) {
        EXPECT_EQ(actual.size(), expected.size()) << what;
    }
    for (size_t i = 0; i < expected.size(); ++i) {
        if (i >= actual.size()) {
            ADD_FAILURE() << what << ": missing line " << i + 1 << ": '" << expected[i] << "'";
            return;
        }
        EXPECT_EQ(actual[i], expected[i]) << what << ", line " << i + 1;
    }
}

class InputTables : public ::testing::Test {
protected:
    void SetUp() override { setenv("SOURCE_DATE_EPOCH", "1709629623", 1); }
    void TearDown() override { unsetenv("SOURCE_DATE_EPOCH"); }
    // A whole run with its outputs in memory.
    int run(const std::string& input) {
        outputs = runInMemory(input);
        return outputs.status;
    }
    Lines report() { return splitCrlfLines(outputs.report); }
    Lines plot() { return splitCrlfLines(outputs.plot); }
    MemoryRun outputs;
};

// ---------------------------------------------------------------------------
// Tables 1 and 2

const std::string ExampleInput = exampleProblem("EXAMPLE PROBLEM", "SETTLEMENT UNDER A SQUARE FOOTING");

Lines table1(int units, int layers, int curves, int points, int areas) {
    auto count = [](int n) {
        char field[16];
        std::snprintf(field, sizeof field, "%4d", n);
        return std::string(field);
    };
    return {
        blanks(6) + "TABLE 1 - PROBLEM CONTROL PARAMETERS",
        "",
        blanks(11) + "COMPUTATION UNITS                   =" + count(units),
        blanks(11) + "     1 = U.S. GRAVITATIONAL SYSTEM",
        blanks(11) + "     2 = S.I. ABSOLUTE SYSTEM",
        blanks(11) + "NUMBER OF SOIL LAYERS               =" + count(layers),
        blanks(11) + "NUMBER OF SOIL COMPRESSIBILITIES    =" + count(curves),
        blanks(11) + "NUMBER OF SETTLEMENT POINTS         =" + count(points),
        blanks(11) + "NUMBER OF LOADED AREAS              =" + count(areas),
        "",
        "",
        "",
        "",
    };
}

Lines table2Heading(bool si) {
    const std::string length = si ? "M " : "FT";
    return {
        blanks(6) + "TABLE 2 - SOIL AND LAYER INFORMATION",
        "",
        blanks(6) + "SOIL  DEPTH TO   LAYER   LAYER" + blanks(4) + (si ? "MASS" : "UNIT") + blanks(3) +
            "SOIL OVERBURDEN INIT VERTICAL",
        blanks(3) + "SUBLAYER  CENTER  THICKNESS" + " THICK." + blanks(2) + (si ? "DENSITY" : "WEIGHT ") +
            " COMP  PRESSURE   STRAIN (F0)",
        blanks(7) + "NO." + blanks(5) + length + blanks(8) + length + blanks(4) + "FACTOR " +
            (si ? " KG/M**3" : "LB/FT**3") + "  NO." + blanks(4) + (si ? "KPA" : "KSF") + blanks(11) + "%",
        "",
    };
}

TEST_F(InputTables, ControlAndProfileTablesOfTheExampleProblem) {
    ASSERT_EQ(run(ExampleInput), 0);
    const std::vector<Lines> pages = pagesOf(report());
    ASSERT_GE(pages.size(), 5u);
    EXPECT_EQ(pages[0].size(), OpeningBlockLines);

    // Row: 6X, I3, F10.2 centre, F10.2 thickness, F7.2 factor, F10.2 unit
    // weight, I4 curve, F10.3 overburden, 4X, 2P F8.3 initial strain.
    // Overburden: 120 * 0.5 * 0.5 / 1000 = 0.03 for each half sublayer, so
    // 0.03, 0.09, ... 0.57 in layer 1; then 0.0275 per half in layer 2, from
    // 0.6 + 0.0275 = 0.6275 on. Those layer-2 values are decimal ties; the
    // single-precision sums lie a few units in the last place below them
    // (0.62749988, 0.68249983, ...), so they round down.
    // Initial strain: below the first pressure 0.5 the first strain, 0.5 %;
    // above it F = 0.005 + (0.015 / log10 4) * log10(p / 0.5), e.g. at 0.51
    // 0.005214 -> 0.521 and at 1.3425 0.015687 -> 1.569.
    const Lines rows = {
        "        1      0.25      0.50   1.00    120.00   1     0.030       0.500",
        "        2      0.75      0.50   1.00    120.00   1     0.090       0.500",
        "        3      1.25      0.50   1.00    120.00   1     0.150       0.500",
        "        4      1.75      0.50   1.00    120.00   1     0.210       0.500",
        "        5      2.25      0.50   1.00    120.00   1     0.270       0.500",
        "        6      2.75      0.50   1.00    120.00   1     0.330       0.500",
        "        7      3.25      0.50   1.00    120.00   1     0.390       0.500",
        "        8      3.75      0.50   1.00    120.00   1     0.450       0.500",
        "        9      4.25      0.50   1.00    120.00   1     0.510       0.521",
        "       10      4.75      0.50   1.00    120.00   1     0.570       0.642",
        "       11      5.25      0.50   1.00    110.00   1     0.627       0.746",
        "       12      5.75      0.50   1.00    110.00   1     0.682       0.837",
        "       13      6.25      0.50   1.00    110.00   1     0.737       0.921",
        "       14      6.75      0.50   1.00    110.00   1     0.792       0.998",
        "       15      7.25      0.50   1.00    110.00   1     0.847       1.071",
        "       16      7.75      0.50   1.00    110.00   1     0.902       1.139",
        "       17      8.25      0.50   1.00    110.00   1     0.957       1.203",
        "       18      8.75      0.50   1.00    110.00   1     1.012       1.263",
        "       19      9.25      0.50   1.00    110.00   1     1.067       1.321",
        "       20      9.75      0.50   1.00    110.00   1     1.122       1.375",
        "       21     10.25      0.50   1.00    110.00   1     1.177       1.427",
        "       22     10.75      0.50   1.00    110.00   1     1.232       1.476",
        "       23     11.25      0.50   1.00    110.00   1     1.287       1.523",
        "       24     11.75      0.50   1.00    110.00   1     1.342       1.569",
    };
    expectLines(body(pages[1]), table1(1, 2, 1, 1, 1) + table2Heading(false) + rows, "Tables 1 and 2");

    expectLines(body(pages[2]),
                {
                    blanks(6) + "TABLE 3 - SOIL COMPRESSIBILITY SOURCE AND DATA" + blanks(6),
                    "",
                    "",
                    blanks(6) + "SOIL COMPRESSIBILITY NO.  1",
                    blanks(16) + padded("CURVE SOURCE", 60),
                    "",
                    "",
                    "",
                    blanks(6) + "     F              P",
                    blanks(6) + "    (%)          KSF",
                    blanks(6) + "     0.500" + blanks(4) + "     0.500",
                    blanks(6) + "     2.000" + blanks(4) + "     2.000",
                    blanks(6) + "     4.000" + blanks(4) + "     8.000",
                },
                "Table 3");

    expectLines(body(pages[3]),
                {
                    blanks(6) + "TABLE 4 - SETTLEMENT POINT DATA",
                    "",
                    blanks(6) + "POINT   POINT COORDINATES   LAYER",
                    blanks(6) + " NO,       X          Y      NO.*",
                    blanks(17) + "FT" + blanks(9) + "FT",
                    "",
                    blanks(7) + " 1" + blanks(3) + "    0.00" + blanks(2) + "    0.00" + blanks(5) + " 1",
                    "",
                    blanks(6) + "* NUMBER OF SOIL LAYER AT WHICH SETTLEMENT COMPUTATION BEGINS",
                },
                "Table 4");

    const std::string areaValues = blanks(1) + "  1" + blanks(2) + "     0.00" + "     0.00" + "  10.00" + "   10.00" +
                                   "  0.000" + blanks(4) + "  2.000" + "    0.00";
    expectLines(body(pages[4], true),
                {
                    blanks(6) + "TABLE 5 - LOADED AREA INFORMATION" + blanks(1) + blanks(6),
                    "",
                    blanks(6) + "AREA AREA  LOADED AREA CENTER   AREA DIMEN.   AREA" + blanks(3) + "SUSTAINED   AREA",
                    blanks(7) + "ID  SHAPE  X-COORD  Y-COORD   XLEN    YLEN  SLOPE    LOADING    ELEV",
                    blanks(21) + "FT" + blanks(7) + "FT" + blanks(6) + "FT" + blanks(6) + "FT" + blanks(14) + "KSF" +
                        blanks(7) + "FT",
                    "",
                    blanks(6) + "A1  " + areaValues,
                },
                "Table 5", false);

    const Lines plotLines = plot();
    expectLines(plotLines, {"LDS", blanks(11) + "1", "A1  ", areaValues}, "plot file area section", false);
    EXPECT_EQ(areaValues.size(), 65u);
}

TEST_F(InputTables, SiLabelsThroughout) {
    ASSERT_EQ(run("SI PROBLEM\n"
                  "\n"
                  "2\n"
                  "2 2 1 1\n"
                  "1 0.5 18.0 1 1.0\n"
                  "2 1.0 18.0 2 1.0\n"
                  "1 2\n"
                  "SI CURVE\n"
                  "1.0 10.0\n"
                  "2.0 100.0\n"
                  "2 1\n"
                  "SI SLOPE\n"
                  "0.5\n"
                  "1 -1234.5 0.25 1\n"
                  "S1\n"
                  "2 0.0 0.0 2.0 0.0 0.0 100.0 0.5\n"
                  "0\n"
                  "1\n"),
              0);
    const std::vector<Lines> pages = pagesOf(report());
    ASSERT_GE(pages.size(), 5u);
    // 18 kN/m3 is stored as the density 18 * 101.972 = 1835.496 KG/M**3.
    // Overburden: 1835.496 * 9.80665 * 0.5 * 0.5 / 1000 = 4.50002 per half
    // sublayer, so 4.500 and 13.500. Initial strain: 4.5 lies below the first
    // pressure 10.0 of curve 1 (1 %); curve 2 is a slope alone (0.0).
    expectLines(body(pages[1]),
                table1(2, 2, 2, 1, 1) + table2Heading(true) +
                    Lines{
                        "        1      0.25      0.50   1.00   1835.50   1     4.500       1.000",
                        "        2      0.75      0.50   1.00   1835.50   2    13.500       0.000",
                    },
                "Tables 1 and 2");
    expectLines(body(pages[2]),
                {
                    blanks(6) + "TABLE 3 - SOIL COMPRESSIBILITY SOURCE AND DATA" + blanks(6),
                    "",
                    "",
                    blanks(6) + "SOIL COMPRESSIBILITY NO.  1",
                    blanks(16) + padded("SI CURVE", 60),
                    "",
                    "",
                    "",
                    blanks(6) + "     F              P",
                    blanks(6) + "    (%)          KPA",
                    blanks(6) + "     1.000" + blanks(4) + "    10.000",
                    blanks(6) + "     2.000" + blanks(4) + "   100.000",
                    "",
                    blanks(6) + "SOIL COMPRESSIBILITY NO.  2",
                    blanks(16) + padded("SI SLOPE", 60),
                    "",
                    blanks(13) + "THE SLOPE OF THE F(%)-LOG P CURVE IS " + " 0.500",
                    "",
                },
                "Table 3");
    const Lines table4 = body(pages[3]);
    ASSERT_GE(table4.size(), 7u);
    EXPECT_EQ(table4[4], blanks(17) + "M " + blanks(9) + "M ");
    EXPECT_EQ(table4[6], blanks(7) + " 1" + blanks(3) + "-1234.50" + blanks(2) + "    0.25" + blanks(5) + " 1");
    const Lines table5 = body(pages[4], true);
    ASSERT_GE(table5.size(), 7u);
    EXPECT_EQ(table5[4], blanks(21) + "M " + blanks(7) + "M " + blanks(6) + "M " + blanks(6) + "M " + blanks(14) +
                             "KPA" + blanks(7) + "M ");
    EXPECT_EQ(table5[6], blanks(6) + "S1  " + blanks(1) + "  2" + blanks(2) + "     0.00" + "     0.00" + "   2.00" +
                             "    0.00" + "  0.000" + blanks(4) + "100.000" + "    0.50");
}

// ---------------------------------------------------------------------------
// Table 3

struct CurveSpec {
    std::string header;  // label and pair count
    std::string description;
    std::vector<std::string> values;  // the slope, or the pairs
};

// Curves 1 to 8 of the paging test; each shows one way a curve prints.
const std::vector<CurveSpec> EightCurves = {
    {"1 0", "SLOPE ZERO", {"0.0"}},
    {"2 1", "SLOPE LOG P", {"0.5"}},
    {"3 1", "SLOPE P", {"-0.25"}},
    {"4 0", "SLOPE TOO WIDE", {"123.4567"}},
    {"5 2", "TWO PAIRS", {"1.0 1.0", "3.0 10.0"}},
    {"6 0", "SLOPE ONE", {"1.0"}},
    {"77 2", "NEGATIVE PRESSURE, LABEL NOT POSITION", {"0.5 -1.5", "0.25 0.75"}},
    {"1000 1", "WIDE LABEL", {"-2.0"}},
};

// One layer 1.0 deep on curve layerCurve, no points, no areas.
std::string curveInput(const std::vector<CurveSpec>& curves, int layerCurve = 5) {
    std::string input = "CURVE PAGES\n\n1\n1 " + std::to_string(curves.size()) + " 0 0\n1 1.0 120.0 " +
                        std::to_string(layerCurve) + " 1.0\n";
    for (const CurveSpec& curve : curves) {
        input += curve.header + "\n" + curve.description + "\n";
        for (const std::string& value : curve.values) input += value + "\n";
    }
    return input + "0\n1\n";
}

Lines curveHead(const std::string& label, const std::string& description) {
    return {"", blanks(6) + "SOIL COMPRESSIBILITY NO." + label, blanks(16) + padded(description, 60), ""};
}
Lines slopeLine(bool logP, const std::string& value) {
    return {blanks(13) + (logP ? "THE SLOPE OF THE F(%)-LOG P CURVE IS " : "THE SLOPE OF THE F(%)-P CURVE IS ") + value,
            ""};
}
Lines pairHead() { return {"", "", blanks(6) + "     F              P", blanks(6) + "    (%)          KSF"}; }
std::string pairRow(const std::string& strain, const std::string& pressure) {
    return blanks(6) + strain + blanks(4) + pressure;
}

Lines firstCurvePage() {
    return Lines{blanks(6) + "TABLE 3 - SOIL COMPRESSIBILITY SOURCE AND DATA" + blanks(6), ""} +
           curveHead("  1", "SLOPE ZERO") + slopeLine(true, " 0.000") +      //
           curveHead("  2", "SLOPE LOG P") + slopeLine(true, " 0.500") +     //
           curveHead("  3", "SLOPE P") + slopeLine(false, " 0.250") +        //
           curveHead("  4", "SLOPE TOO WIDE") + slopeLine(true, "******") +  // 123.457 needs 7 columns
           curveHead("  5", "TWO PAIRS") + pairHead() +
           Lines{pairRow("     1.000", "     1.000"), pairRow("     3.000", "    10.000")} +  //
           curveHead("  6", "SLOPE ONE") + slopeLine(true, " 1.000") +                        //
           curveHead(" 77", "NEGATIVE PRESSURE, LABEL NOT POSITION") + pairHead() +
           Lines{pairRow("     0.500", "    -1.500"), pairRow("     0.250", "     0.750")};
}

TEST_F(InputTables, SevenCurvesFillOnePageAndAnEighthOpensAContinuedOne) {
    {
        SCOPED_TRACE("7 curves");
        ASSERT_EQ(run(curveInput(std::vector<CurveSpec>(EightCurves.begin(), EightCurves.begin() + 7))), 0);
        const std::vector<Lines> pages = pagesOf(report());
        ASSERT_GE(pages.size(), 4u);
        expectLines(body(pages[2]), firstCurvePage(), "Table 3");
        const Lines next = body(pages[3]);
        ASSERT_FALSE(next.empty());
        EXPECT_EQ(next[0], blanks(6) + "TABLE 4 - SETTLEMENT POINT DATA");
    }
    {
        SCOPED_TRACE("8 curves");
        ASSERT_EQ(run(curveInput(EightCurves)), 0);
        const std::vector<Lines> pages = pagesOf(report());
        ASSERT_GE(pages.size(), 5u);
        // The layer's sublayers on curve 5 lie below its first pressure: 1 %.
        expectLines(body(pages[1]),
                    table1(1, 1, 8, 0, 0) + table2Heading(false) +
                        Lines{
                            "        1      0.25      0.50   1.00    120.00   5     0.030       1.000",
                            "        2      0.75      0.50   1.00    120.00   5     0.090       1.000",
                        },
                    "Tables 1 and 2");
        expectLines(body(pages[2]), firstCurvePage(), "Table 3, first page");
        expectLines(body(pages[3]),
                    Lines{blanks(6) + "TABLE 3 - SOIL COMPRESSIBILITY SOURCE AND DATA(CONT)", ""} +
                        curveHead("***", "WIDE LABEL") + slopeLine(false, " 2.000"),
                    "Table 3, second page");
        const Lines next = body(pages[4]);
        ASSERT_FALSE(next.empty());
        EXPECT_EQ(next[0], blanks(6) + "TABLE 4 - SETTLEMENT POINT DATA");
    }
}

TEST_F(InputTables, ZeroPressureEndsTheReportAfterItsRow) {
    ASSERT_EQ(run(curveInput(
                  {
                      {"1 2", "FIRST", {"1.0 1.0", "2.0 4.0"}},
                      {"2 4", "SECOND", {"1.0 1.0", "2.0 2.0", "3.0 0.0", "4.0 8.0"}},
                      {"3 0", "THIRD", {"0.5"}},
                  },
                  1)),
              13);
    const Lines lines = report();
    const std::vector<Lines> pages = pagesOf(lines);
    // The opening block, Tables 1 and 2, and Table 3 up to the message: no
    // final page break.
    ASSERT_EQ(pages.size(), 3u);
    expectLines(body(pages[2]),
                Lines{blanks(6) + "TABLE 3 - SOIL COMPRESSIBILITY SOURCE AND DATA" + blanks(6), ""} +
                    curveHead("  1", "FIRST") + pairHead() +
                    Lines{pairRow("     1.000", "     1.000"), pairRow("     2.000", "     4.000")} +
                    curveHead("  2", "SECOND") + pairHead() +
                    Lines{
                        pairRow("     1.000", "     1.000"),
                        pairRow("     2.000", "     2.000"),
                        pairRow("     3.000", "     0.000"),
                        "",
                        "",
                        "************ERROR**************",
                        "THE VERTICAL PRESSURE SHOULD BE GREATER THAN 0.0",
                        "",
                        "",
                    },
                "Table 3");
    // Nothing reaches the plot and trace files (which keep what they held;
    // the engine tests show that with files).
    EXPECT_EQ(outputs.plot, "");
    EXPECT_EQ(outputs.trace, "");
}

// ---------------------------------------------------------------------------
// Tables 4 and 5 with 137 areas

std::string areaId(int i) {
    char id[8];
    std::snprintf(id, sizeof id, "A%03d", i);
    return id;
}

TEST_F(InputTables, PointTableAndTwoPagesOfAreas) {
    std::string input =
        "AREA PAGES\n\n1\n1 1 3 137\n1 2.0 120.0 1 1.0\n1 2\nCURVE\n1.0 1.0\n3.0 10.0\n"
        "100 1234.5 -0.25 2\n"
        "7 -1234.5 99999.0 0\n"
        "-5 0.004 100000.0 123\n";
    for (int i = 1; i <= 137; ++i) {
        if (i == 1)
            input += "A1\n2 -123.456 45.678 10.0 12345.678 0.5774 -2.5 0.0\n";
        else if (i == 136)
            input += "Z136\n1 0.0 0.0 1234567.0 1.0 -1.0 12345.0 0.0\n";
        else
            input += areaId(i) + "\n1 0.0 0.0 1.0 1.0 0.0 1.0 " + (i == 137 ? "2.0" : "0.0") + "\n";
    }
    input += "0\n1\n";
    ASSERT_EQ(run(input), 0);
    const std::vector<Lines> pages = pagesOf(report());
    ASSERT_GE(pages.size(), 6u);

    // Rows: 7X, I2 number, 3X, F8.2 x, 2X, F8.2 y, 5X, I2 start layer.
    expectLines(body(pages[3]),
                {
                    blanks(6) + "TABLE 4 - SETTLEMENT POINT DATA",
                    "",
                    blanks(6) + "POINT   POINT COORDINATES   LAYER",
                    blanks(6) + " NO,       X          Y      NO.*",
                    blanks(17) + "FT" + blanks(9) + "FT",
                    "",
                    blanks(7) + "**" + blanks(3) + " 1234.50" + blanks(2) + "   -0.25" + blanks(5) + " 2",
                    blanks(7) + " 7" + blanks(3) + "-1234.50" + blanks(2) + "99999.00" + blanks(5) + " 0",
                    blanks(7) + "-5" + blanks(3) + "    0.00" + blanks(2) + "********" + blanks(5) + "**",
                    "",
                    blanks(6) + "* NUMBER OF SOIL LAYER AT WHICH SETTLEMENT COMPUTATION BEGINS",
                },
                "Table 4");

    // Values: 1X, I3 shape, 2X, F9.2 and F9.2 centre, F7.2 XLEN, F8.2 YLEN,
    // F7.3 slope, 4X, F7.3 load, F8.2 elevation; a row puts 6X and the A4
    // identifier before them. -123.456 is -123.456001 in single precision,
    // 12345.678 is 12345.677734.
    const std::string firstValues = blanks(1) + "  2" + blanks(2) + "  -123.46" + "    45.68" + "  10.00" + "12345.68" +
                                    "  0.577" + blanks(4) + " -2.500" + "    0.00";
    const std::string wideValues = blanks(1) + "  1" + blanks(2) + "     0.00" + "     0.00" + "*******" + "    1.00" +
                                   " -1.000" + blanks(4) + "*******" + "    0.00";
    auto plainValues = [](const std::string& elevation) {
        return blanks(1) + "  1" + blanks(2) + "     0.00" + "     0.00" + "   1.00" + "    1.00" + "  0.000" +
               blanks(4) + "  1.000" + elevation;
    };
    auto heading = [](const std::string& continuation) {
        return Lines{
            blanks(6) + "TABLE 5 - LOADED AREA INFORMATION" + blanks(1) + continuation,
            "",
            blanks(6) + "AREA AREA  LOADED AREA CENTER   AREA DIMEN.   AREA" + blanks(3) + "SUSTAINED   AREA",
            blanks(7) + "ID  SHAPE  X-COORD  Y-COORD   XLEN    YLEN  SLOPE    LOADING    ELEV",
            blanks(21) + "FT" + blanks(7) + "FT" + blanks(6) + "FT" + blanks(6) + "FT" + blanks(14) + "KSF" +
                blanks(7) + "FT",
            "",
        };
    };
    Lines firstPage = heading(blanks(6));
    Lines plotExpected = {"LDS", blanks(9) + "136"};
    for (int i = 1; i <= 136; ++i) {
        const std::string id = i == 1 ? "A1  " : i == 136 ? "Z136" : areaId(i);
        const std::string values = i == 1 ? firstValues : i == 136 ? wideValues : plainValues("    0.00");
        firstPage.push_back(blanks(6) + id + values);
        plotExpected.push_back(id);
        plotExpected.push_back(values);
    }
    expectLines(body(pages[4], true), firstPage, "Table 5, first page");
    expectLines(body(pages[5], true), heading("(CONT)") + Lines{blanks(6) + "A137" + plainValues("    2.00")},
                "Table 5, second page", false);

    plotExpected = plotExpected + Lines{"LDS", blanks(9) + "137", "A137", plainValues("    2.00")};
    const Lines plotLines = plot();
    expectLines(plotLines, plotExpected, "plot file area section", false);
    // The point section follows: its count record is no third block.
    ASSERT_GT(plotLines.size(), plotExpected.size());
    EXPECT_EQ(plotLines[plotExpected.size()], blanks(11) + "3");
}

TEST_F(InputTables, NoFirstGroupAreasGiveAnEmptyAreaSectionAndNoTable5) {
    ASSERT_EQ(run("NO AREAS\n\n1\n1 1 1 0\n1 1.0 120.0 1 1.0\n1 0\nSLOPE\n0.5\n1 0.0 0.0 1\n0\n1\n"), 0);
    for (const std::string& line : report()) EXPECT_EQ(line.find("TABLE 5"), std::string::npos);
    const Lines plotLines = plot();
    expectLines(plotLines, {"LDS", blanks(11) + "0", blanks(11) + "1"}, "plot file", false);
}

// ---------------------------------------------------------------------------
// Loaded-area error listings

struct AreaSpec {
    std::string id;
    int shape;
    std::string elevation;
};

std::string listingInput(const std::vector<std::string>& layerBottoms, const std::vector<AreaSpec>& areas) {
    std::string input =
        "LISTINGS\n\n1\n" + std::to_string(layerBottoms.size()) + " 1 0 " + std::to_string(areas.size()) + "\n";
    for (size_t i = 0; i < layerBottoms.size(); ++i)
        input += std::to_string(i + 1) + " " + layerBottoms[i] + " 120.0 1 1.0\n";
    input += "1 0\nSLOPE\n0.5\n";
    for (const AreaSpec& area : areas)
        input += area.id + "\n" + std::to_string(area.shape) + " 0.0 0.0 1.0 1.0 0.0 1.0 " + area.elevation + "\n";
    return input + "0\n1\n";
}

const std::string ShapeHeading = blanks(12) + "THE SHAPE IS INCORRECT FOR THESE LOADED AREAS:";
const std::string BoundaryHeading = blanks(12) + "THE FOLLOWING LOADED AREAS ARE NOT LOCATED AT A BOUNDARY LAYER:";

Lines listing(const std::string& heading, const Lines& identifierLines) {
    return Lines{"", "", "", "", heading, ""} + identifierLines;
}

struct ListingCase {
    const char* name;
    std::vector<std::string> layerBottoms;
    std::vector<AreaSpec> areas;
    Lines shapeListing;     // empty: none
    Lines boundaryListing;  // empty: none
};

std::vector<AreaSpec> manyAreas(int count, int shape, const std::string& elevation) {
    std::vector<AreaSpec> areas;
    for (int i = 1; i <= count; ++i) {
        std::string id = "B";
        id += std::to_string(i);
        areas.push_back({id, shape, elevation});
    }
    return areas;
}

const std::vector<ListingCase> ListingCases = {
    {"shape 4 alone", {"5.0", "12.0"}, {{"OK", 1, "0.0"}, {"A1", 4, "5.0"}}, {blanks(10) + "A1  "}, {}},
    {"shape 5 off a boundary",
     {"5.0", "12.0"},
     {{"OK", 2, "12.0"}, {"BAD", 5, "3.3"}},
     {blanks(10) + "BAD "},
     {blanks(10) + "BAD "}},
    {"no layers: only the surface", {}, {{"ZERO", 1, "0.0"}, {"HALF", 2, "0.5"}}, {}, {blanks(10) + "HALF"}},
    {"the deepest boundary passes",
     {"5.0", "12.0"},
     {{"TOP", 1, "0.0"}, {"MID", 1, "5.0"}, {"DEEP", 2, "12.0"}, {"LOW", 1, "12.5"}, {"NEAR", 1, "4.9999995"}},
     {},
     {blanks(10) + "LOW   NEAR"}},
    {"ten on one line, shape 3 among the bad ones",
     {"5.0"},
     manyAreas(10, 3, "0.0"),
     {blanks(10) + "B1    B2    B3    B4    B5    B6    B7    B8    B9    B10 "},
     {}},
    {"eleven and more go on in column 1",
     {"5.0"},
     manyAreas(23, 1, "1.0"),
     {},
     {blanks(10) + "B1    B2    B3    B4    B5    B6    B7    B8    B9    B10 ",
      "B11   B12   B13   B14   B15   B16   B17   B18   B19   B20 ", "B21   B22   B23 "}},
};

TEST_F(InputTables, AreaErrorListingsOnReportAndTrace) {
    for (const ListingCase& c : ListingCases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(run(listingInput(c.layerBottoms, c.areas)), 12);
        Lines listings;
        if (!c.shapeListing.empty()) listings = listings + listing(ShapeHeading, c.shapeListing);
        if (!c.boundaryListing.empty()) listings = listings + listing(BoundaryHeading, c.boundaryListing);
        const Lines lines = report();
        ASSERT_GE(lines.size(), OpeningBlockLines);
        expectLines(Lines(lines.begin() + OpeningBlockLines, lines.end()), listings + Lines{"1"}, "report");
        expectLines(splitCrlfLines(outputs.trace), listings, "trace");
        EXPECT_EQ(outputs.plot, "");
    }
}

}  // namespace
