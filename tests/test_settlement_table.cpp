// Table 7 and the point records of the plot data file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "data/problem_data.h"
#include "platform/channel.h"
#include "report/settlement_table.h"
#include "test_support.h"

namespace korval {
namespace {

using testing::splitCrlfLines;
using Lines = std::vector<std::string>;

const std::string TitleOne = "SETTLEMENT TABLE CHECK";
const std::string TitleTwo = "SECOND TITLE LINE";

std::string blanks(int n) { return std::string(static_cast<size_t>(n), ' '); }


// Reference formatting for values chosen to fit their fields and to be exact
// in binary, so that no rounding rule is involved.
std::string fixed(double value, int width, int decimals) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%*.*f", width, decimals, value);
    return buffer;
}

void append(Lines& to, const Lines& from) { to.insert(to.end(), from.begin(), from.end()); }

Lines pageHeader() {
    Lines lines = {"\f"};
    append(lines, korval::testing::titleBlockLines(TitleOne, TitleTwo));
    return lines;
}

// The problem of every table test: point p is number 3p at (10p, 20.5),
// sublayer s settles p + s/8 under it, and the point's total is 10p + 0.5.
// Sublayer centres lie at 0.25, 0.75, ...
class Table {
public:
    Table(int points, int sublayers, int unitSystem = UnitSystemUS) {
        ControlParameters& control = data->control;
        control.titleLine1.assign(TitleOne);
        control.titleLine2.assign(TitleTwo);
        control.unitSystem = unitSystem;
        control.pointCount = points;
        control.sublayerCount = sublayers;
        for (int p = 1; p <= points && p <= MaxPoints; ++p) {
            data->points[p].pointNumber = 3 * p;
            data->points[p].x = 10.0f * static_cast<float>(p);
            data->points[p].y = 20.5f;
            data->totalSettlement[p] = 10.0f * static_cast<float>(p) + 0.5f;
            for (int s = 1; s <= sublayers && s <= MaxSublayers; ++s)
                data->sublayerSettlement[p][s] = static_cast<float>(p) + 0.125f * static_cast<float>(s);
        }
        for (int s = 1; s <= sublayers && s <= MaxSublayers; ++s)
            data->sublayers[s].centerDepth = (static_cast<float>(s) - 0.5f) * 0.5f;
        report.openMemory("report");
        plot.openMemory("plot");
    }

    void write() {
        writeSettlementTable(*data, report, plot);
    }
    Lines reportLines() const { return splitCrlfLines(report.text()); }
    Lines plotLines() const { return splitCrlfLines(plot.text()); }

    std::unique_ptr<ProblemData> data = std::make_unique<ProblemData>();

private:
    OutputChannel report;
    OutputChannel plot;
};

// The row of sublayer s for points first..last of the problem above.
std::string row(int s, int first, int last) {
    std::string line = blanks(8) + fixed((s - 0.5) * 0.5, 7, 3) + blanks(5);
    for (int p = first; p <= last; ++p) line += fixed(p + s / 8.0, 8, 3);
    return line;
}

std::string totalLine(const std::string& label, int first, int last) {
    std::string line = blanks(10) + label;
    for (int p = first; p <= last; ++p) line += fixed(10.0 * p + 0.5, 8, 3);
    return line;
}

std::string pointNumbers(int first, int last) {
    std::string line = blanks(7) + "POINT NO." + blanks(2);
    for (int p = first; p <= last; ++p) line += blanks(6) + fixed(3 * p, 2, 0);
    return line;
}

// One page: header, heading and the double-spaced rows of the sublayers.
Lines page(const std::string& titleEnd, const std::string& length, int firstPoint, int lastPoint, int firstSublayer,
           int lastSublayer) {
    Lines lines = pageHeader();
    append(lines, {blanks(6) + "TABLE 7 - COMPUTED SETTLEMENT IN " + titleEnd, "", "", blanks(6) + "SETTLEMENT",
                   pointNumbers(firstPoint, lastPoint), "", blanks(8) + "DEPTH, " + length});
    for (int s = firstSublayer; s <= lastSublayer; ++s) append(lines, {"", row(s, firstPoint, lastPoint)});
    return lines;
}

// "#", a blank, the position in 2 columns; then x = 10p, y = 20.5 and the
// total 10p + 0.5 with 7 significant digits in 11 columns and 4 blanks.
Lines pointRecords(int first, int last) {
    Lines lines;
    for (int p = first; p <= last; ++p) {
        const std::string tens = std::to_string(10 * p);
        lines.push_back("# " + fixed(p, 2, 0));
        lines.push_back("   " + tens + ".00000    " + "   20.50000    " + "   " + tens + ".50000    ");
    }
    return lines;
}

const std::string Inches = "INCHES     ";
const std::string FirstPage = "      ";
const std::string LaterPage = "(CONT)";
const std::string TotalInches = "TOTAL(In.)";

TEST(SettlementTable, SevenPointsAndEighteenSublayersFillOnePage) {
    Table table(7, 18);
    table.write();

    Lines expected = page(Inches + FirstPage, "FT", 1, 7, 1, 18);
    append(expected, {"", totalLine(TotalInches, 1, 7)});
    const Lines lines = table.reportLines();
    EXPECT_EQ(lines, expected);

    // The same lines written out in full, columns counted by hand.
    ASSERT_EQ(lines.size(), 12u + 7u + 36u + 2u);
    EXPECT_EQ(lines[12], "      TABLE 7 - COMPUTED SETTLEMENT IN INCHES           ");
    EXPECT_EQ(lines[16], "       POINT NO.         3       6       9      12      15      18      21");
    EXPECT_EQ(lines[18], "        DEPTH, FT");
    EXPECT_EQ(lines[20], "          0.250        1.125   2.125   3.125   4.125   5.125   6.125   7.125");
    EXPECT_EQ(lines[54], "          8.750        3.250   4.250   5.250   6.250   7.250   8.250   9.250");
    EXPECT_EQ(lines[55], "");
    EXPECT_EQ(lines[56], "          TOTAL(In.)  10.500  20.500  30.500  40.500  50.500  60.500  70.500");

    EXPECT_EQ(table.plotLines(), pointRecords(1, 7));
    EXPECT_EQ(table.plotLines()[1], "   10.00000       20.50000       10.50000    ");
}

// Four pages: points 1-7 with sublayers 1-18, then 19 and their totals;
// point 8 with sublayers 1-18, then 19 and its total. Only the very first
// page is without "(CONT)".
TEST(SettlementTable, EightPointsAndNineteenSublayersTakeFourPages) {
    Table table(8, 19);
    table.write();

    Lines expected = page(Inches + FirstPage, "FT", 1, 7, 1, 18);
    append(expected, page(Inches + LaterPage, "FT", 1, 7, 19, 19));
    append(expected, {"", totalLine(TotalInches, 1, 7)});
    append(expected, page(Inches + LaterPage, "FT", 8, 8, 1, 18));
    append(expected, page(Inches + LaterPage, "FT", 8, 8, 19, 19));
    append(expected, {"", totalLine(TotalInches, 8, 8)});
    const Lines lines = table.reportLines();
    EXPECT_EQ(lines, expected);

    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "          TOTAL(In.)  80.500");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "\f"), 4);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "       POINT NO.        24"), 2);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "      TABLE 7 - COMPUTED SETTLEMENT IN INCHES     (CONT)"), 3);

    // The plot file follows the blocks: points 1-7, then 8.
    EXPECT_EQ(table.plotLines(), pointRecords(1, 8));
}

TEST(SettlementTable, MillimetreLabelsMeetTheContinuationLabel) {
    Table table(1, 19, UnitSystemSI);
    table.write();

    Lines expected = page("MILLIMETRES      ", "M ", 1, 1, 1, 18);
    append(expected, page("MILLIMETRES(CONT)", "M ", 1, 1, 19, 19));
    append(expected, {"", totalLine("TOTAL(mm) ", 1, 1)});
    const Lines lines = table.reportLines();
    EXPECT_EQ(lines, expected);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "      TABLE 7 - COMPUTED SETTLEMENT IN MILLIMETRES(CONT)"),
              lines.end());
    EXPECT_EQ(lines.back(), "          TOTAL(mm)   10.500");
}

// No sublayers: no page and no heading, only an empty line and the totals
// of each block, straight after what the report held before.
TEST(SettlementTable, WithoutSublayersEachBlockWritesOnlyItsTotals) {
    Table table(9, 0);
    table.data->points[1].x = 10.0f;
    table.data->totalSettlement[1] = 1.25f;
    table.data->totalSettlement[2] = 0.0f;
    table.data->totalSettlement[3] = -0.5f;
    table.write();

    EXPECT_EQ(table.reportLines(),
              (Lines{"", "          TOTAL(In.)   1.250   0.000  -0.500  40.500  50.500  60.500  70.500", "",
                     "          TOTAL(In.)  80.500  90.500"}));
    const Lines plot = table.plotLines();
    ASSERT_EQ(plot.size(), 18u);
    EXPECT_EQ(plot[0], "#  1");
    EXPECT_EQ(plot[1], "   10.00000       20.50000       1.250000    ");
    EXPECT_EQ(plot[3], std::string("   20.00000    ") + "   20.50000    " + "  0.0000000E+00");
    EXPECT_EQ(plot[5], std::string("   30.00000    ") + "   20.50000    " + " -0.5000000    ");
    EXPECT_EQ(plot[16], "#  9");
}

TEST(SettlementTable, NoPointsWriteNothing) {
    for (int count : {0, -1}) {
        SCOPED_TRACE(count);
        Table table(0, 5);
        table.data->control.pointCount = count;
        table.write();
        EXPECT_TRUE(table.reportLines().empty());
        EXPECT_TRUE(table.plotLines().empty());
    }
}

// Values too wide for their fields fill them with asterisks.
TEST(SettlementTable, ValuesTooWideForTheirFieldsPrintAsAsterisks) {
    Table table(4, 1);
    const int numbers[] = {99, 100, -9, -10};
    const float settlements[] = {9999.999f, 10000.0f, -999.999f, -1000.0f};
    const float totals[] = {0.0f, std::numeric_limits<float>::quiet_NaN(), 1.0e30f, -0.0004f};
    for (int p = 1; p <= 4; ++p) {
        table.data->points[p].pointNumber = numbers[p - 1];
        table.data->sublayerSettlement[p][1] = settlements[p - 1];
        table.data->totalSettlement[p] = totals[p - 1];
    }
    table.write();

    const Lines lines = table.reportLines();
    ASSERT_EQ(lines.size(), 12u + 7u + 2u + 2u);
    EXPECT_EQ(lines[16], "       POINT NO.        99      **      -9      **");
    EXPECT_EQ(lines[20], "          0.250     9999.999********-999.999********");
    EXPECT_EQ(lines[22], "          TOTAL(In.)   0.000****************  -0.000");
    EXPECT_EQ(table.plotLines()[3], std::string("   20.00000    ") + "   20.50000    " + std::string(15, '*'));
}

}  // namespace
}  // namespace korval
