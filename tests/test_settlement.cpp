// Sublayer and total settlements, and the pressure-range warnings.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "data/problem_data.h"
#include "platform/channel.h"
#include "report/warning_blocks.h"
#include "settlement/settlement.h"
#include "test_support.h"

namespace korval {
namespace {

using testing::splitCrlfLines;
using Lines = std::vector<std::string>;

// One problem, with the report and trace records of its warnings in memory.
class Scenario {
public:
    Scenario() {
        data->control.unitSystem = UnitSystemUS;
        data->control.settlementScale = 12.0f;
        data->control.pointCount = 1;
        data->points[1].pointNumber = 1;
    }

    void useSi() {
        data->control.unitSystem = UnitSystemSI;
        data->control.settlementScale = 1000.0f;
    }

    void slopeCurve(int c, float slope) {
        CompressibilityCurve& curve = data->curves[c];
        curve.curveLabel = c;
        curve.pairCount = 1;
        curve.slope = slope;
    }

    // (strain as a fraction, pressure) pairs.
    void tabulatedCurve(int c, std::initializer_list<std::pair<float, float>> pairs, int label = 0) {
        CompressibilityCurve& curve = data->curves[c];
        curve.curveLabel = label;
        curve.pairCount = static_cast<int32_t>(pairs.size());
        int j = 0;
        for (const auto& [strain, pressure] : pairs) {
            ++j;
            curve.strain[j] = strain;
            curve.pressure[j] = pressure;
        }
    }

    // Sublayer s, 0.5 thick, on curve c; the count grows to include it.
    void sublayer(int s, int c, float overburden, float initialStrain = 0.0f, float factor = 1.0f) {
        Sublayer& sub = data->sublayers[s];
        sub.sublayerNumber = s;
        sub.thickness = 0.5f;
        sub.curveIndex = c;
        sub.overburdenPressure = overburden;
        sub.initialStrain = initialStrain;
        sub.thicknessFactor = factor;
        if (data->control.sublayerCount < s) data->control.sublayerCount = s;
    }

    void stress(int p, int s, float increase) { data->averageStressIncrease[p][s] = increase; }

    // The phase, and the warning blocks the run writes from its warnings to
    // the report and the trace file.
    void run() {
        computeSettlements(*data, warnings);
        report.openMemory("report");
        trace.openMemory("trace");
        for (const PressureRangeWarning& warning : warnings) {
            writeWarningBlock(report, warning);
            writeWarningBlock(trace, warning);
        }
    }
    Lines reportLines() const { return splitCrlfLines(report.text()); }
    Lines traceLines() const { return splitCrlfLines(trace.text()); }

    float settlement(int p, int s) const { return data->sublayerSettlement[p][s]; }
    float total(int p) const { return data->totalSettlement[p]; }

    std::unique_ptr<ProblemData> data = std::make_unique<ProblemData>();

    std::vector<PressureRangeWarning> warnings;

private:
    OutputChannel report;
    OutputChannel trace;
};

// 2 % per log cycle over 0.5 ft, factor 1, from 1 to 10 KSF: 0.12 inches.
// log10(10) is exactly 1.
const float LogTwoPercentOneCycle = 0.02f * 1.0f * 0.5f * 1.0f * 12.0f;

// One sublayer under one point: every form of the curve, the worked examples
// among them. Where the expected value is written as a float expression it
// follows the formula's order, so the result must match to the last bit;
// otherwise a tolerance covers the rounding of log10.
TEST(Settlement, OneSublayerInEveryFormOfTheCurve) {
    enum Form { LogSlope, LinearSlope, Tabulated };
    struct Case {
        const char* name;
        bool si;
        Form form;
        float slope;
        float overburden;
        float increase;
        float initialStrain;
        float factor;
        float expected;
        float tolerance;  // 0: bit for bit
    };
    const Case cases[] = {
        {"log form, 2 % from 1 to 10 KSF", false, LogSlope, 0.02f, 1.0f, 9.0f, 0.0f, 1.0f, LogTwoPercentOneCycle, 0.0f},
        {"log form, factor 2 doubles it", false, LogSlope, 0.02f, 1.0f, 9.0f, 0.0f, 2.0f,
         0.02f * 1.0f * 0.5f * 2.0f * 12.0f, 0.0f},
        {"log form in millimetres", true, LogSlope, 0.02f, 10.0f, 90.0f, 0.0f, 1.0f, 0.02f * 1.0f * 0.5f * 1.0f * 1000.0f,
         0.0f},
        {"log form, heave from 10 to 1", false, LogSlope, 0.02f, 10.0f, -9.0f, 0.0f, 1.0f, -0.12f, 1e-6f},
        {"log form, no stress increase", false, LogSlope, 0.02f, 3.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f},
        {"linear form, 0.5 % per KPA, 2 KPA", true, LinearSlope, -0.005f, 50.0f, 2.0f, 0.0f, 2.0f,
         0.005f * 2.0f * 0.5f * 2.0f * 1000.0f, 0.0f},
        {"linear form, heave", false, LinearSlope, -0.005f, 50.0f, -2.0f, 0.0f, 1.0f, -(0.005f * 2.0f * 0.5f * 1.0f * 12.0f),
         0.0f},
        {"linear form, no stress increase", false, LinearSlope, -0.005f, 50.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f},
        // Final pressure 10.0 hits the second pair: strain 3 %.
        {"tabulated, exact hit", false, Tabulated, 0.0f, 4.0f, 6.0f, 0.01f, 1.0f,
         (0.03f - 0.01f) * 0.5f * 1.0f / (1.0f - 0.01f) * 12.0f, 0.0f},
        // Halfway in log P between 1 and 10: strain about 2 %.
        {"tabulated, interpolated", false, Tabulated, 0.0f, 1.0f, 2.1622777f, 0.01f, 1.0f, 0.01f * 0.5f / 0.99f * 12.0f,
         1e-5f},
        {"tabulated, no stress increase", false, Tabulated, 0.0f, 10.0f, 0.0f, 0.03f, 1.0f, 0.0f, 0.0f},
    };
    // The same settlements worked by hand, in decimal: strain change x 0.5
    // x factor (/ (1 - initial strain) for a tabulated curve) x 12 or 1000.
    const double byHand[] = {0.12, 0.24, 10.0, -0.12, 0.0, 10.0, -0.06, 0.0, 0.02 * 0.5 / 0.99 * 12.0,
                             0.01 * 0.5 / 0.99 * 12.0, 0.0};
    static_assert(std::size(byHand) == std::size(cases));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double hand = byHand[&c - cases];
        Scenario sc;
        if (c.si) sc.useSi();
        if (c.form == Tabulated)
            sc.tabulatedCurve(1, {{0.01f, 1.0f}, {0.03f, 10.0f}});
        else
            sc.slopeCurve(1, c.slope);
        sc.sublayer(1, 1, c.overburden, c.initialStrain, c.factor);
        sc.stress(1, 1, c.increase);
        sc.run();
        if (c.tolerance == 0.0f)
            EXPECT_EQ(sc.settlement(1, 1), c.expected);
        else
            EXPECT_NEAR(sc.settlement(1, 1), c.expected, c.tolerance);
        EXPECT_NEAR(sc.settlement(1, 1), hand, 2e-6 * std::max(1.0, std::fabs(hand)));
        EXPECT_EQ(sc.total(1), sc.settlement(1, 1));
        EXPECT_TRUE(sc.reportLines().empty());
        EXPECT_TRUE(sc.traceLines().empty());
    }
}

TEST(Settlement, WorkedExamplesInInchesAreAboutPointTwelve) {
    Scenario sc;
    sc.slopeCurve(1, 0.02f);
    sc.tabulatedCurve(2, {{0.01f, 1.0f}, {0.03f, 10.0f}});
    sc.sublayer(1, 1, 1.0f);
    sc.sublayer(2, 2, 4.0f, 0.01f);
    sc.stress(1, 1, 9.0f);
    sc.stress(1, 2, 6.0f);
    sc.run();
    EXPECT_NEAR(sc.settlement(1, 1), 0.12f, 1e-7f);
    EXPECT_GT(sc.settlement(1, 2), 0.1212f);
    EXPECT_LT(sc.settlement(1, 2), 0.1213f);
}

TEST(Settlement, TotalIsTheSingleSumInSublayerOrder) {
    Scenario sc;
    sc.slopeCurve(1, 0.02f);
    sc.slopeCurve(2, -0.005f);
    sc.sublayer(1, 1, 1.0f);
    sc.sublayer(2, 2, 5.0f);
    sc.sublayer(3, 1, 1.0f);
    sc.stress(1, 1, 9.0f);
    sc.stress(1, 2, 2.0f);
    sc.stress(1, 3, 9.0f);
    sc.run();
    const float linear = 0.005f * 2.0f * 0.5f * 1.0f * 12.0f;
    EXPECT_EQ(sc.settlement(1, 2), linear);
    EXPECT_EQ(sc.total(1), ((0.0f + LogTwoPercentOneCycle) + linear) + LogTwoPercentOneCycle);
}

// Every sublayer carries the same increase, so each computed one settles
// 0.12; the ones above the start keep 0.0 whatever they held before.
TEST(Settlement, ComputationStartsAtTheLargerOfOneAndTheFirstSublayer) {
    struct Case {
        int firstSublayer;
        int sublayerCount;
        int firstComputed;  // sublayers firstComputed..sublayerCount settle
    };
    const Case cases[] = {
        {0, 4, 1}, {-3, 4, 1}, {1, 4, 1}, {3, 4, 3}, {4, 4, 4}, {5, 4, 5}, {1000000, 4, 5}, {1, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("firstSublayer " + std::to_string(c.firstSublayer) + ", sublayerCount " +
                     std::to_string(c.sublayerCount));
        Scenario sc;
        sc.slopeCurve(1, 0.02f);
        for (int s = 1; s <= 4; ++s) {
            sc.sublayer(s, 1, 1.0f);
            sc.stress(1, s, 9.0f);
            sc.data->sublayerSettlement[1][s] = 99.0f;
        }
        sc.data->totalSettlement[1] = 99.0f;
        sc.data->control.sublayerCount = c.sublayerCount;
        sc.data->points[1].firstSublayer = c.firstSublayer;
        sc.run();
        float expectedTotal = 0.0f;
        for (int s = 1; s <= c.sublayerCount; ++s) {
            const float expected = s >= c.firstComputed ? LogTwoPercentOneCycle : 0.0f;
            EXPECT_EQ(sc.settlement(1, s), expected) << "sublayer " << s;
            expectedTotal += expected;
        }
        EXPECT_EQ(sc.total(1), expectedTotal);
    }
}

TEST(Settlement, NoPointsComputesAndWritesNothing) {
    Scenario sc;
    sc.slopeCurve(1, 0.02f);
    sc.sublayer(1, 1, 1.0f);
    sc.stress(1, 1, 9.0f);
    sc.data->control.pointCount = -2;
    sc.run();
    EXPECT_EQ(sc.settlement(1, 1), 0.0f);
    EXPECT_TRUE(sc.reportLines().empty());
    EXPECT_TRUE(sc.traceLines().empty());
}

// A sublayer whose formula has no finite result adds 0.0 and the next
// sublayer is still computed.
TEST(Settlement, SublayerWithoutFiniteResultContributesZero) {
    enum Form { LogSlope, Tabulated, FullStrain, ZeroFirstPressure, NegativeFirstPressure };
    struct Case {
        const char* name;
        Form form;
        float overburden;
        float increase;
        float initialStrain;
    };
    const Case cases[] = {
        {"log form, zero overburden", LogSlope, 0.0f, 9.0f, 0.0f},
        {"log form, zero overburden and no increase", LogSlope, 0.0f, 0.0f, 0.0f},
        {"log form, final pressure zero", LogSlope, 1.0f, -1.0f, 0.0f},
        {"log form, final pressure negative", LogSlope, 1.0f, -3.0f, 0.0f},
        {"tabulated, initial strain 1.0", Tabulated, 4.0f, 6.0f, 1.0f},
        {"tabulated, strain and initial strain 1.0", FullStrain, 4.0f, 6.0f, 1.0f},
        {"interpolation from a zero curve pressure", ZeroFirstPressure, 1.0f, 4.0f, 0.0f},
        {"interpolation at a negative pressure", NegativeFirstPressure, 1.0f, -2.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scenario sc;
        switch (c.form) {
            case LogSlope: sc.slopeCurve(1, 0.02f); break;
            case Tabulated: sc.tabulatedCurve(1, {{0.01f, 1.0f}, {0.03f, 10.0f}}); break;
            case FullStrain: sc.tabulatedCurve(1, {{1.0f, 1.0f}, {1.0f, 10.0f}}); break;
            case ZeroFirstPressure: sc.tabulatedCurve(1, {{0.01f, 0.0f}, {0.03f, 10.0f}}); break;
            case NegativeFirstPressure: sc.tabulatedCurve(1, {{0.01f, -2.0f}, {0.03f, 10.0f}}); break;
        }
        sc.slopeCurve(2, 0.02f);
        sc.sublayer(1, 1, c.overburden, c.initialStrain);
        sc.sublayer(2, 2, 1.0f);
        sc.stress(1, 1, c.increase);
        sc.stress(1, 2, 9.0f);
        sc.run();
        EXPECT_EQ(sc.settlement(1, 1), 0.0f);
        EXPECT_EQ(sc.settlement(1, 2), LogTwoPercentOneCycle);
        EXPECT_EQ(sc.total(1), LogTwoPercentOneCycle);
        EXPECT_TRUE(sc.reportLines().empty());
    }
}

// Curve 2 (label 7) runs from 1 to 100 KSF. Point 1 is below the range at
// sublayer 1 with no stress increase and below it again at sublayer 3;
// point 2 is above it at sublayers 2 and 3. The exact hits (point 1 at
// sublayer 2, point 2 at sublayer 1) warn of nothing.
TEST(Settlement, PressuresOutsideTheCurveWriteWarningsToReportAndTrace) {
    Scenario sc;
    sc.slopeCurve(1, 0.02f);
    sc.tabulatedCurve(2, {{0.01f, 1.0f}, {0.03f, 10.0f}, {0.05f, 100.0f}}, 7);
    sc.data->control.pointCount = 2;
    sc.sublayer(1, 2, 0.5f, 0.02f);
    sc.sublayer(2, 2, 4.0f, 0.01f);
    sc.sublayer(3, 2, 4.0f, 0.01f);
    sc.stress(1, 1, 0.0f);        // 0.5: below
    sc.stress(1, 2, 6.0f);        // 10.0: a curve pressure
    sc.stress(1, 3, -4.25f);      // -0.25: below
    sc.stress(2, 1, 0.5f);        // 1.0: the first curve pressure
    sc.stress(2, 2, 119.5f);      // 123.5: above
    sc.stress(2, 3, 123452.0f);   // 123456.0: above, too wide for its field
    sc.run();

    const Lines expected = {
        "",
        "",
        "*********** WARNING *************",
        " THE CALCULATED STRESS     0.5000",
        " IS SMALLER THAN THE SMALLEST PRESSURE    1.0000",
        " ON THE SOIL COMPRESSIBILITY CURVE NUMBER    2",
        " ADD NEW PRESSURE DATA.",
        "",
        "",
        "",
        "*********** WARNING *************",
        " THE CALCULATED STRESS    -0.2500",
        " IS SMALLER THAN THE SMALLEST PRESSURE    1.0000",
        " ON THE SOIL COMPRESSIBILITY CURVE NUMBER    2",
        " ADD NEW PRESSURE DATA.",
        "",
        "",
        "",
        "*********** WARNING *************",
        " THE CALCULATED STRESS   123.5000",
        " IS HIGHER THAN THE LARGEST PRESSURE  100.0000",
        " ON THE SOIL COMPRESSIBILITY CURVE NUMBER    2",
        " ADD NEW PRESSURE DATA.",
        "",
        "",
        "",
        "*********** WARNING *************",
        " THE CALCULATED STRESS **********",
        " IS HIGHER THAN THE LARGEST PRESSURE  100.0000",
        " ON THE SOIL COMPRESSIBILITY CURVE NUMBER    2",
        " ADD NEW PRESSURE DATA.",
        "",
    };
    EXPECT_EQ(sc.reportLines(), expected);
    EXPECT_EQ(sc.traceLines(), expected);

    // The same warnings as data: point, sublayer, curve, pressures and side.
    using Side = PressureRangeSide;
    struct Expected {
        int point, sublayer;
        float finalPressure, curvePressure;
        Side side;
    };
    const std::vector<Expected> data = {{1, 1, 0.5f, 1.0f, Side::BelowSmallest},
                                        {1, 3, -0.25f, 1.0f, Side::BelowSmallest},
                                        {2, 2, 123.5f, 100.0f, Side::AboveLargest},
                                        {2, 3, 123456.0f, 100.0f, Side::AboveLargest}};
    ASSERT_EQ(sc.warnings.size(), data.size());
    for (size_t i = 0; i < data.size(); ++i) {
        const PressureRangeWarning& w = sc.warnings[i];
        EXPECT_EQ(w.point, data[i].point) << i;
        EXPECT_EQ(w.sublayer, data[i].sublayer) << i;
        EXPECT_EQ(w.curve, 2) << i;
        EXPECT_EQ(w.finalPressure, data[i].finalPressure) << i;
        EXPECT_EQ(w.curvePressure, data[i].curvePressure) << i;
        EXPECT_EQ(w.side, data[i].side) << i;
    }

    // Outside the range the strain is the nearer end pair's.
    const float belowFromTwoPercent = (0.01f - 0.02f) * 0.5f * 1.0f / (1.0f - 0.02f) * 12.0f;
    const float hitAtTen = (0.03f - 0.01f) * 0.5f * 1.0f / (1.0f - 0.01f) * 12.0f;
    const float belowFromOnePercent = (0.01f - 0.01f) * 0.5f * 1.0f / (1.0f - 0.01f) * 12.0f;
    const float above = (0.05f - 0.01f) * 0.5f * 1.0f / (1.0f - 0.01f) * 12.0f;
    EXPECT_LT(belowFromTwoPercent, 0.0f);
    EXPECT_EQ(sc.settlement(1, 1), belowFromTwoPercent);
    EXPECT_EQ(sc.settlement(1, 2), hitAtTen);
    EXPECT_EQ(sc.settlement(1, 3), belowFromOnePercent);
    EXPECT_EQ(sc.settlement(2, 1), belowFromTwoPercent);
    EXPECT_EQ(sc.settlement(2, 2), above);
    EXPECT_EQ(sc.settlement(2, 3), above);
}

}  // namespace
}  // namespace korval
