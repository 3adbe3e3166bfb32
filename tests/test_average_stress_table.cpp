// The sublayer averages of the stress increase and Table 6: Simpson's rule,
// the sublayers above a point's first sublayer, the division into pages of
// seven points by eighteen sublayers, the page headers and the fields.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "data/problem_data.h"
#include "platform/channel.h"
#include "report/average_stress_table.h"
#include "stress/average_stress.h"
#include "test_support.h"

namespace {

using korval::ProblemData;
using Lines = std::vector<std::string>;

std::string blanks(int n) { return std::string(static_cast<size_t>(n), ' '); }

std::string rightAligned(const std::string& text, int width) {
    return blanks(width - static_cast<int>(text.size())) + text;
}

// A problem of `sublayers` half-unit sublayers (depth points 0, 0.25, ...)
// and `points` points numbered 1, 2, ...
std::unique_ptr<ProblemData> makeProblem(int points, int sublayers, int unitSystem) {
    auto data = std::make_unique<ProblemData>();
    data->control.unitSystem = unitSystem;
    data->control.titleLine1.assign("FOUNDATION OF TANK 3");
    data->control.titleLine2.assign("SOFT CLAY SITE");
    data->control.pointCount = points;
    data->control.sublayerCount = sublayers;
    data->control.depthPointCount = 2 * sublayers + 1;
    for (int k = 1; k <= 2 * sublayers + 1; ++k) data->depthPoints[static_cast<size_t>(k)] = 0.25f * static_cast<float>(k - 1);
    for (int j = 1; j <= points; ++j) data->points[static_cast<size_t>(j)].pointNumber = j;
    return data;
}

Lines writeTable(ProblemData& data) {
    korval::computeAverageStress(data);
    korval::OutputChannel report;
    report.openMemory("report");
    korval::writeAverageStressTable(data, report);
    return korval::testing::splitCrlfLines(report.text());
}

// Page break, the line "1", and the title block with this fixture's titles.
void append(Lines& to, const Lines& more) { to.insert(to.end(), more.begin(), more.end()); }

Lines pageHeader() {
    Lines lines = {"\f", "1"};
    append(lines, korval::testing::titleBlockLines("FOUNDATION OF TANK 3", "SOFT CLAY SITE"));
    return lines;
}


TEST(AverageStressTable, OnePointOneSublayer) {
    auto data = makeProblem(1, 1, korval::UnitSystemUS);
    data->points[1].pointNumber = 5;
    // Top 3.0E-7, centre 1, bottom -4, in the order 4 x centre + top +
    // bottom: 4 + 3.0E-7 rounds up to 4 + 2^-21 in single precision, minus 4
    // leaves 2^-21 exactly. (4 x centre + (top + bottom) would leave 2^-22,
    // (4 x centre + bottom) + top 3.0E-7.)
    data->stressIncrease[1][1] = 3.0e-7f;
    data->stressIncrease[1][2] = 1.0f;
    data->stressIncrease[1][3] = -4.0f;
    data->averageStressIncrease[1][1] = 99.0f;
    const Lines lines = writeTable(*data);
    EXPECT_EQ(data->averageStressIncrease[1][1], std::ldexp(1.0f, -21) / 6.0f);

    Lines expected = pageHeader();
    append(expected, {blanks(6) + "TABLE 6 = AVERAGE STRESS INCREASE " + blanks(6),
                      "",
                      "",
                      blanks(6) + "SETTLEMENT",
                      blanks(7) + "POINT NO." + blanks(2) + blanks(6) + " 5",
                      "",
                      blanks(8) + "DEPTH, FT" + blanks(20) + "STRESS, KSF",
                      "",
                      blanks(8) + "   0.25" + blanks(5) + "   0.000"});
    EXPECT_EQ(lines, expected);
}

TEST(AverageStressTable, SimpsonsRuleOverTopCentreAndBottom) {
    // Three sublayers share depth points 3 and 5. The centre weighs four
    // times the top and the bottom: (4 x 4 + 1 + 1) / 6 = 3 where a plain
    // mean would give 2; (4 x 7 + 1 + 4) / 6 = 5.5; (4 x 0.1 + 4 + 0.2) / 6.
    auto data = makeProblem(1, 3, korval::UnitSystemSI);
    const float column[] = {0.0f, 1.0f, 4.0f, 1.0f, 7.0f, 4.0f, 0.1f, 0.2f};
    for (int k = 1; k <= 7; ++k) data->stressIncrease[1][static_cast<size_t>(k)] = column[k];
    writeTable(*data);
    EXPECT_EQ(data->averageStressIncrease[1][1], 3.0f);
    EXPECT_EQ(data->averageStressIncrease[1][2], 5.5f);
    EXPECT_NEAR(data->averageStressIncrease[1][3], 4.6 / 6.0, 1e-6);
}

// Eight points and twenty sublayers: four pages, points 1-7 with sublayers
// 1-18 and then 19-20, point 8 with 1-18 and then 19-20.
TEST(AverageStressTable, PagesOfSevenPointsByEighteenSublayers) {
    auto data = makeProblem(8, 20, korval::UnitSystemSI);
    const int numbers[] = {0, 1, 2, 3, 4, 5, 6, -7, 100};
    for (int j = 1; j <= 8; ++j) data->points[static_cast<size_t>(j)].pointNumber = numbers[j];
    data->points[2].firstSublayer = 0;  // keeps everything, as does 1
    data->points[3].firstSublayer = 5;  // sublayers 1-4 set to 0
    data->points[4].firstSublayer = 1;
    // Stress j*1000 + k at depth point k (point 7: 10000 + k): the average of
    // sublayer i is then exactly j*1000 + 2i, and point 7's does not fit.
    for (int j = 1; j <= 8; ++j)
        for (int k = 1; k <= 41; ++k)
            data->stressIncrease[static_cast<size_t>(j)][static_cast<size_t>(k)] =
                static_cast<float>((j == 7 ? 10000 : j * 1000) + k);
    const Lines lines = writeTable(*data);

    auto average = [](int j, int i) -> std::string {
        if (j == 3 && i < 5) return "   0.000";
        if (j == 7) return "********";
        return rightAligned(std::to_string(j * 1000 + 2 * i) + ".000", 8);
    };
    auto depth = [](int i) {  // centre of sublayer i: 0.5 i - 0.25, to 2 decimals
        const int hundredths = 50 * i - 25;
        const std::string cents = std::to_string(hundredths % 100);
        return rightAligned(std::to_string(hundredths / 100) + "." + (cents.size() < 2 ? "0" : "") + cents, 7);
    };
    auto page = [&](bool first, int fromPoint, int toPoint, int fromSublayer, int toSublayer) {
        Lines p = pageHeader();
        std::string pointLine = blanks(7) + "POINT NO." + blanks(2);
        for (int j = fromPoint; j <= toPoint; ++j)
            pointLine += blanks(6) + (numbers[j] == 100 ? "**" : rightAligned(std::to_string(numbers[j]), 2));
        append(p, {blanks(6) + "TABLE 6 = AVERAGE STRESS INCREASE " + (first ? blanks(6) : "(CONT)"), "", "",
                   blanks(6) + "SETTLEMENT", pointLine, "", blanks(8) + "DEPTH, M " + blanks(20) + "STRESS, KPA"});
        for (int i = fromSublayer; i <= toSublayer; ++i) {
            std::string row = blanks(8) + depth(i) + blanks(5);
            for (int j = fromPoint; j <= toPoint; ++j) row += average(j, i);
            append(p, {"", row});
        }
        return p;
    };
    Lines expected = page(true, 1, 7, 1, 18);
    append(expected, page(false, 1, 7, 19, 20));
    append(expected, page(false, 8, 8, 1, 18));
    append(expected, page(false, 8, 8, 19, 20));
    ASSERT_EQ(lines.size(), expected.size());
    for (size_t n = 0; n < lines.size(); ++n) EXPECT_EQ(lines[n], expected[n]) << "line " << n + 1;

    // A few by hand, as they stand on the first page: a point number ends
    // in column 18 + 8n and a value in column 20 + 8n, so values of eight
    // characters touch.
    EXPECT_EQ(lines[13], "      TABLE 6 = AVERAGE STRESS INCREASE       ");
    EXPECT_EQ(lines[17], "       POINT NO.         1       2       3       4       5       6      -7");
    EXPECT_EQ(lines[19], "        DEPTH, M                     STRESS, KPA");
    EXPECT_EQ(lines[21], "           0.25     1002.0002002.000   0.0004002.0005002.0006002.000********");
}

TEST(AverageStressTable, NothingWithoutPointsOrSublayers) {
    struct Case {
        int points, sublayers;
    };
    for (const Case c : {Case{0, 3}, Case{-2, 3}, Case{2, 0}, Case{2, -1}}) {
        auto data = makeProblem(c.points > 0 ? c.points : 0, c.sublayers > 0 ? c.sublayers : 0, korval::UnitSystemUS);
        data->control.pointCount = c.points;
        data->control.sublayerCount = c.sublayers;
        data->stressIncrease[1].fill(3.0f);
        data->averageStressIncrease[1][1] = 99.0f;
        EXPECT_TRUE(writeTable(*data).empty()) << c.points << " " << c.sublayers;
        EXPECT_EQ(data->averageStressIncrease[1][1], 99.0f) << c.points << " " << c.sublayers;
    }
}

TEST(AverageStressTable, CountsBeyondCapacityStayInTheTables) {
    auto data = makeProblem(1, 1, korval::UnitSystemUS);
    data->control.pointCount = 1000;
    data->control.sublayerCount = 5000;
    // A write past the table's end would land in the next table of the
    // store, which a sanitizer cannot see: it holds a mark instead.
    for (auto& row : data->sublayerSettlement) row.fill(-3.0f);
    korval::computeAverageStress(*data);
    EXPECT_EQ(data->averageStressIncrease[korval::MaxPoints][korval::MaxSublayers], 0.0f);
    for (const auto& row : data->sublayerSettlement)
        for (float v : row) ASSERT_EQ(v, -3.0f);
    // The table itself is written as the table: a page per 18 sublayers and
    // 7 points, no more.
    const Lines lines = writeTable(*data);
    size_t pages = 0;
    for (const std::string& line : lines) pages += line == "\f" ? 1 : 0;
    EXPECT_EQ(pages, static_cast<size_t>((korval::MaxPoints + 6) / 7 * ((korval::MaxSublayers + 17) / 18)));
}

}  // namespace
