// The input data file reader, the soil profile and the strain look-up.
#include <gtest/gtest.h>

#include <cmath>

#include "data/curves.h"
#include "data/input_reader.h"
#include "data/soil_profile.h"
#include "rounded_reference.h"
#include "test_support.h"

using namespace korval;
using namespace korval::testing;

namespace {

// Reads text as an input data file into a fresh store.
struct Read {
    std::string text;
    ProblemData data;
    InputOrigin origin;
    ReadResult result;
};

std::unique_ptr<Read> readText(const std::string& text, ReadOptions options = {}) {
    auto read = std::make_unique<Read>();
    read->text = text;
    clearProblemData(read->data);
    InputChannel input;
    input.openMemory("in.dat", read->text);
    read->result = readInputData(read->data, input, Console::none(), &read->origin, options);
    return read;
}

const std::string Example = exampleProblem("FIRST TITLE LINE", "SECOND TITLE LINE");

std::string layersOnly(int unitSystem, const std::string& layers, int layerCount) {
    return "T\nT\n" + std::to_string(unitSystem) + "\n" + std::to_string(layerCount) + " 1 0 0\n" + layers +
           "1 1\nD\n0.5\n0\n1\n";
}

}  // namespace

TEST(InputReader, ExampleFileFieldByField) {
    auto read = readText(Example);
    const ProblemData& d = read->data;
    ASSERT_EQ(read->result.outcome, ReadOutcome::Complete);
    EXPECT_EQ(d.control.titleLine1.view(), "FIRST TITLE LINE" + std::string(52, ' '));
    EXPECT_EQ(d.control.titleLine2.view().substr(0, 18), "SECOND TITLE LINE ");
    EXPECT_EQ(d.control.unitSystem, 1);
    EXPECT_EQ(d.control.layerCount, 2);
    EXPECT_EQ(d.control.curveCount, 1);
    EXPECT_EQ(d.control.pointCount, 1);
    EXPECT_EQ(d.control.areaCount, 1);
    EXPECT_EQ(d.control.gravity, 1.0f);
    EXPECT_EQ(d.control.settlementScale, 12.0f);
    EXPECT_EQ(d.layers[1].layerNumber, 1);
    EXPECT_EQ(d.layers[1].bottomDepth, 5.0f);
    EXPECT_EQ(d.layers[1].unitWeight, 120.0f);
    EXPECT_EQ(d.layers[2].bottomDepth, 12.0f);
    EXPECT_EQ(d.layers[2].unitWeight, 110.0f);
    EXPECT_EQ(d.layers[2].curveIndex, 1);
    EXPECT_EQ(d.layers[2].thicknessFactor, 1.0f);
    const CompressibilityCurve& c = d.curves[1];
    EXPECT_EQ(c.curveLabel, 1);
    EXPECT_EQ(c.pairCount, 3);
    EXPECT_EQ(c.description.view(), "CURVE SOURCE" + std::string(48, ' '));
    EXPECT_EQ(c.strain[1], 0.5f * 0.01f);
    EXPECT_EQ(c.strain[2], 2.0f * 0.01f);
    EXPECT_EQ(c.strain[3], 4.0f * 0.01f);
    EXPECT_EQ(c.pressure[1], 0.5f);
    EXPECT_EQ(c.pressure[3], 8.0f);
    EXPECT_EQ(d.points[1].pointNumber, 1);
    EXPECT_EQ(d.points[1].startLayer, 1);
    EXPECT_EQ(d.points[1].firstSublayer, 1);
    EXPECT_EQ(d.areas[1].areaId.view(), "A1  ");
    EXPECT_EQ(d.areas[1].shape, 1);
    EXPECT_EQ(d.areas[1].lengthX, 10.0f);
    EXPECT_EQ(d.areas[1].load, 2.0f);
    EXPECT_EQ(d.control.twoToOneAreaCount, 0);
    EXPECT_EQ(d.control.spreadLevel, 1);
}

TEST(InputReader, ValuesRunOverLinesAndTrailingTextIsIgnored) {
    auto read = readText(
        "T\nT\n"
        "2   S.I. units\n"
        "1,\n\n   1 , 1\t0   counts\n"
        "1 5.0\n18\n\n1 1.0 this layer is clay\n"
        "7 1   slope curve\n"
        "A DESCRIPTION LONGER THAN SIXTY CHARACTERS IS CUT AT ITS SIXTIETH CHARACTER XXXX\n"
        "0.5d0 remark\n"
        "3 1.5E+1 -2.5e-1\n 2\n"
        "1\n"
        "2\n"
        "9 1 2 3 4 0 1 5 100.0 trailing\n");
    const ProblemData& d = read->data;
    ASSERT_EQ(read->result.outcome, ReadOutcome::Complete) << read->result.error.expected;
    EXPECT_EQ(d.control.unitSystem, 2);
    EXPECT_EQ(d.control.gravity, 9.80665f);
    EXPECT_EQ(d.control.settlementScale, 1000.0f);
    EXPECT_EQ(d.layers[1].unitWeight, 18.0f * 101.972f);
    EXPECT_FLOAT_EQ(d.layers[1].unitWeight, 1835.496f);
    EXPECT_EQ(d.curves[1].curveLabel, 7);
    EXPECT_EQ(d.curves[1].description.view(), "A DESCRIPTION LONGER THAN SIXTY CHARACTERS IS CUT AT ITS SIX");
    EXPECT_EQ(d.curves[1].slope, 0.5f * 0.01f);
    EXPECT_EQ(d.points[1].x, 15.0f);
    EXPECT_EQ(d.points[1].y, -0.25f);
    EXPECT_EQ(d.points[1].startLayer, 2);
    EXPECT_EQ(d.points[1].firstSublayer, 0) << "start layer beyond the layers";
    // The second group follows the (empty) first group.
    EXPECT_EQ(d.control.twoToOneAreaCount, 1);
    const LoadedArea& a = d.areas[1];
    EXPECT_EQ(a.shape, TwoToOneArea);
    EXPECT_EQ(a.spreadLevel, 2);
    EXPECT_EQ(a.centerX, 1.0f);
    EXPECT_EQ(a.lengthY, 4.0f);
    EXPECT_EQ(a.elevation, 0.0f);
    EXPECT_EQ(a.upperDepth, 1.0f);
    EXPECT_EQ(a.lowerDepth, 5.0f);
    EXPECT_EQ(a.load, 100.0f);
}

TEST(InputReader, SecondGroupIsStoredAfterTheFirst) {
    auto read = readText(
        "T\nT\n1\n1 1 0 2\n1 5.0 120.0 1 1.0\n1 1\nD\n1.0\n"
        "R1\n1 0 0 1 1 0 1 0.0\nC1\n2 0 0 1 1 0 1 5.0\n"
        "2\n3\n1 1 1 1 1 0 0 4 10\n2 2 2 2 2 0 0 4 20\n");
    ASSERT_EQ(read->result.outcome, ReadOutcome::Complete);
    EXPECT_EQ(read->data.areas[3].shape, TwoToOneArea);
    EXPECT_EQ(read->data.areas[3].spreadLevel, 3);
    EXPECT_EQ(read->data.areas[3].load, 10.0f);
    EXPECT_EQ(read->data.areas[4].load, 20.0f);
    EXPECT_EQ(read->data.areas[3].areaId.view(), "    ");
}

TEST(InputReader, FirstSublayerRoundsTwiceTheBoundaryDepth) {
    auto read = readText(
        "T\nT\n1\n3 1 4 0\n1 5.0 1 1 1\n2 7.25 1 1 1\n3 9.0 1 1 1\n1 1\nD\n1\n"
        "1 0 0 1\n2 0 0 2\n3 0 0 3\n4 0 0 0\n0\n1\n");
    ASSERT_EQ(read->result.outcome, ReadOutcome::Complete);
    EXPECT_EQ(read->data.points[1].firstSublayer, 1);
    EXPECT_EQ(read->data.points[2].firstSublayer, 10);
    EXPECT_EQ(read->data.points[3].firstSublayer, 15) << "14.5 rounds away from zero";
    EXPECT_EQ(read->data.points[4].firstSublayer, 0);
}

TEST(InputReader, CurveOf48PairsReadsAnd49StopsAtOnce) {
    std::string pairs;
    for (int k = 1; k <= 49; ++k) pairs += std::to_string(k) + " " + std::to_string(k) + "\n";
    const std::string head = "T\nT\n1\n1 2 0 0\n1 5.0 120.0 1 1.0\n";
    auto ok = readText(head + "1 48\nD\n" + pairs.substr(0, pairs.rfind("49 49")) + "2 1\nD\n1.0\n0\n1\n");
    EXPECT_EQ(ok->result.outcome, ReadOutcome::Complete);
    EXPECT_EQ(ok->data.curves[1].pressure[48], 48.0f);
    EXPECT_EQ(ok->data.curves[2].slope, 0.01f);
    auto tooLong = readText(head + "1 49\nD\n" + pairs + "2 1\nD\n1.0\n0\n1\n");
    EXPECT_EQ(tooLong->result.outcome, ReadOutcome::CurveTooLong);
    EXPECT_EQ(tooLong->data.curves[1].pressure[1], 0.0f) << "no pair of the long curve is read";
    EXPECT_EQ(tooLong->data.curves[2].curveLabel, 0);
}

TEST(InputReader, AreaChecksListEveryFailingArea) {
    std::string areas;
    const int count = 13;
    for (int i = 1; i <= count; ++i)
        areas += "A" + std::to_string(i) + "\n" + (i % 2 ? "4" : "1") + " 0 0 1 1 0 1 " + (i <= 2 ? "5.0" : "3.3") + "\n";
    auto read = readText("T\nT\n1\n2 1 0 " + std::to_string(count) + "\n1 5.0 1 1 1\n2 9.0 1 1 1\n1 1\nD\n1\n" + areas);
    ASSERT_EQ(read->result.outcome, ReadOutcome::LoadedAreaErrors);
    const AreaCheckLists& lists = read->result.lists;
    EXPECT_EQ(lists.badShapeCount, 7);
    EXPECT_EQ(lists.badShape[1], 1);
    EXPECT_EQ(lists.badShape[7], 13);
    EXPECT_EQ(lists.notAtBoundaryCount, 11);
    EXPECT_EQ(lists.notAtBoundary[1], 3);
    EXPECT_EQ(lists.notAtBoundary[11], 13);
}

TEST(InputReader, LevelMustEqualABoundaryExactly) {
    struct Case {
        std::string layers;
        int layerCount;
        const char* elevation;
        bool passes;
    };
    const Case cases[] = {
        {"", 0, "0.0", true},
        {"", 0, "5.0", false},
        {"1 5.0 1 1 1\n2 9.5 1 1 1\n", 2, "9.5", true},
        {"1 5.0 1 1 1\n2 9.5 1 1 1\n", 2, "5.0", true},
        {"1 0.3 1 1 1\n", 1, "0.30000001", true},  // the same float
        {"1 0.3 1 1 1\n", 1, "0.3000001", false},
    };
    for (const Case& c : cases) {
        auto read = readText("T\nT\n1\n" + std::to_string(c.layerCount) + " 1 0 1\n" + c.layers +
                             "1 1\nD\n1\nA\n1 0 0 1 1 0 1 " + c.elevation + "\n0\n1\n");
        EXPECT_EQ(read->result.outcome == ReadOutcome::Complete, c.passes) << c.elevation;
    }
}

// Malformed input: every case names the line and the record, and what was
// expected against what was found.
TEST(InputReader, MalformedInputIsAnInputError) {
    const std::string head = "T\nT\n1\n1 1 1 0\n";
    const std::string layer = "1 5.0 120.0 1 1.0\n";
    const std::string curve = "1 1\nD\n1.0\n";
    struct Case {
        const char* name;
        std::string text;
        int line;
        const char* record;
        const char* expectedPart;
    };
    const Case cases[] = {
        {"empty file", "", 0, "title", "text line"},
        {"ends after the title", "T\nT\n", 0, "units", "integer"},
        {"malformed real", head + "1 5.0 12O 1 1.0\n", 5, "layer 1", "real number (unit weight)"},
        {"real in an integer field", head + "1.0 5.0 120 1 1.0\n", 5, "layer 1", "integer (layer number)"},
        {"integer too large", "T\nT\n99999999999\n", 3, "units", "integer of at most 10 digits"},
        {"value not finite", head + "1 1e39 120 1 1\n", 5, "layer 1", "finite real number"},
        {"nan", head + "1 nan 120 1 1\n", 5, "layer 1", "real number (bottom depth)"},
        {"-inf", head + "1 -inf 120 1 1\n", 5, "layer 1", "real number (bottom depth)"},
        {"empty value between commas", head + "1,,5.0 120 1 1\n", 5, "layer 1", "real number (bottom depth)"},
        {"missing value at the end", head + layer + curve + "1 0.0 0.0\n", 0, "settlement point 1", "start layer"},
        {"too many layers", "T\nT\n1\n32 1 0 0\n", 4, "counts", "at most 31 soil layers"},
        {"too many curves", "T\nT\n1\n1 51 0 0\n", 4, "counts", "at most 50"},
        {"too many points", "T\nT\n1\n1 1 151 0\n", 4, "counts", "at most 150 settlement points"},
        {"too many areas", "T\nT\n1\n1 1 0 151\n", 4, "counts", "at most 150 loaded areas"},
        {"both groups too many", "T\nT\n1\n1 1 0 0\n" + layer + curve + "\n\n151\n", 11, "second-group count",
         "at most 150 loaded areas"},
        {"curve index zero", head + "1 5.0 120.0 0 1.0\n", 5, "layer 1", "compressibility curve from 1 to 1"},
        {"curve index beyond", head + "1 5.0 120.0 2 1.0\n", 5, "layer 1", "compressibility curve from 1 to 1"},
        {"profile too deep", head + "1 388.0 120.0 1 1.0\n", 5, "layer 1", "at most 775 sublayers"},
        {"bad spread level", "T\nT\n1\n1 1 0 0\n" + layer + curve + "1\n4\n", 10, "spread level", "1, 2 or 3"},
        {"binary garbage", std::string("\x01\x02\xff\n\x00\n", 6) + "\x7f\n", 3, "units", "integer (unit system"},
    };
    for (const Case& c : cases) {
        auto read = readText(c.text);
        const InputError& e = read->result.error;
        EXPECT_EQ(read->result.outcome, ReadOutcome::InputError) << c.name;
        EXPECT_EQ(e.line, c.line) << c.name;
        EXPECT_EQ(e.record, c.record) << c.name;
        EXPECT_NE(e.expected.find(c.expectedPart), std::string::npos) << c.name << ": " << e.expected;
        EXPECT_FALSE(e.found.empty()) << c.name;
    }
}

TEST(InputReader, DeepestProfileThatFitsIsAccepted) {
    auto read = readText(layersOnly(1, "1 387.5 120.0 1 1.0\n", 1));
    EXPECT_EQ(read->result.outcome, ReadOutcome::Complete);
    prepareSoilProfile(read->data);
    EXPECT_EQ(read->data.control.sublayerCount, 775);
    EXPECT_EQ(read->data.depthPoints[1551], 387.5f);
}

TEST(SoilProfile, SublayersFollowHalfUnitsFromTheSurface) {
    struct Case {
        std::string layers;
        int layerCount;
        int sublayers;
        int lastOfFirstLayer;
    };
    const Case cases[] = {
        {"1 5.0 120 1 1\n2 12.0 110 1 1\n", 2, 24, 10},
        {"1 5.3 120 1 1\n2 7.3 110 1 1\n", 2, 14, 10},
        {"1 0.4 120 1 1\n2 1.4 110 1 1\n", 2, 2, 0},
        {"1 0.3 120 1 1\n2 1.3 110 1 1\n", 2, 1, 0},  // 1.3 - 0.3 is 0.99999994 in single precision
        {"1 5.0 120 1 1\n2 3.0 110 1 1\n", 2, 10, 10},
    };
    for (const Case& c : cases) {
        auto read = readText(layersOnly(1, c.layers, c.layerCount));
        ASSERT_EQ(read->result.outcome, ReadOutcome::Complete);
        prepareSoilProfile(read->data);
        const ProblemData& d = read->data;
        EXPECT_EQ(d.control.sublayerCount, c.sublayers) << c.layers;
        EXPECT_EQ(d.control.depthPointCount, 2 * c.sublayers + 1);
        if (c.lastOfFirstLayer > 0) {
            EXPECT_EQ(d.sublayers[static_cast<size_t>(c.lastOfFirstLayer)].unitWeight, 120.0f);
            if (c.sublayers > c.lastOfFirstLayer) {
                EXPECT_EQ(d.sublayers[static_cast<size_t>(c.lastOfFirstLayer + 1)].unitWeight, 110.0f) << c.layers;
            }
        }
    }
}

TEST(SoilProfile, DepthPointsAndOverburden) {
    auto read = readText(layersOnly(1, "1 5.0 120 1 1\n2 12.0 110 1 1\n", 2));
    prepareSoilProfile(read->data);
    const ProblemData& d = read->data;
    EXPECT_EQ(d.sublayers[10].bottomDepth, 5.0f);
    EXPECT_EQ(d.depthPoints[1], 0.0f);
    EXPECT_EQ(d.depthPoints[2], 0.25f);
    EXPECT_EQ(d.depthPoints[3], 0.5f);
    EXPECT_EQ(d.depthPoints[49], 12.0f);
    EXPECT_EQ(d.sublayers[3].centerDepth, 1.25f);
    EXPECT_EQ(d.sublayers[3].thickness, 0.5f);
    // Half a sublayer of 120 LB/FT**3 is 0.03 KSF, in single precision.
    const float h = ((120.0f * 0.5f) * 0.5f) / 1000.0f;
    EXPECT_EQ(d.sublayers[1].overburdenPressure, h);
    EXPECT_EQ(d.sublayers[2].overburdenPressure, (h + h) + h);
    EXPECT_FLOAT_EQ(d.sublayers[2].overburdenPressure, 0.09f);
    EXPECT_EQ(d.sublayers[1].initialStrain, 0.0f) << "a slope curve has no initial strain";

    auto si = readText(layersOnly(2, "1 5.0 18 1 1\n", 1));
    prepareSoilProfile(si->data);
    EXPECT_NEAR(si->data.sublayers[1].overburdenPressure, 1835.496 * 9.80665 * 0.25 / 1000.0, 1e-5);
}

TEST(SoilProfile, InitialStrainComesFromTheCurve) {
    auto read = readText("T\nT\n1\n1 1 0 0\n1 5.0 120 1 1\n1 2\nD\n1 0.03\n3 0.15\n0\n1\n");
    prepareSoilProfile(read->data);
    const ProblemData& d = read->data;
    EXPECT_EQ(d.sublayers[1].overburdenPressure, 0.03f);
    EXPECT_EQ(d.sublayers[1].initialStrain, 0.01f) << "exact hit of the first pressure";
    EXPECT_EQ(d.sublayers[10].initialStrain, 0.03f) << "above the range: the last strain";
    const float p = d.sublayers[2].overburdenPressure;
    const float f1 = 0.01f, f2 = 0.03f;
    const float expected =
        f1 + ((f2 - f1) / reference::log10Rounded(0.15f / 0.03f)) * reference::log10Rounded(p / 0.03f);
    EXPECT_EQ(d.sublayers[2].initialStrain, expected);
}

TEST(StrainLookup, InterpolatesInLogPressureAndReportsTheRange) {
    ProblemData data;
    CompressibilityCurve& c = data.curves[1];
    c.pairCount = 2;
    c.strain[1] = 0.01f;
    c.strain[2] = 0.03f;
    c.pressure[1] = 1.0f;
    c.pressure[2] = 10.0f;
    struct Case {
        float p;
        float strain;
        CurveRange range;
    };
    const Case cases[] = {
        {0.5f, 0.01f, CurveRange::BelowRange}, {1.0f, 0.01f, CurveRange::Inside},
        {10.0f, 0.03f, CurveRange::Inside},    {20.0f, 0.03f, CurveRange::AboveRange},
    };
    for (const Case& k : cases) {
        StrainLookup r = strainAtPressure(data, 1, k.p);
        EXPECT_EQ(r.strain, k.strain) << k.p;
        EXPECT_EQ(r.range, k.range) << k.p;
    }
    StrainLookup mid = strainAtPressure(data, 1, 3.1623f);
    EXPECT_NEAR(mid.strain, 0.02f, 1e-6);
    EXPECT_EQ(mid.range, CurveRange::Inside);
    StrainLookup nan = strainAtPressure(data, 1, std::nanf(""));
    EXPECT_EQ(nan.range, CurveRange::AboveRange) << "a pressure that is not a number stops at no pair";
    EXPECT_EQ(nan.strain, 0.03f);

    c.pairCount = 1;
    EXPECT_EQ(strainAtPressure(data, 1, 5.0f).strain, 0.0f);
}

TEST(StrainLookup, PairsOutOfOrderStopAtTheFirstPressureNotBelow) {
    ProblemData data;
    CompressibilityCurve& c = data.curves[1];
    c.pairCount = 3;
    const float p[] = {1.0f, 4.0f, 2.0f};
    const float f[] = {0.01f, 0.05f, 0.02f};
    for (int k = 0; k < 3; ++k) {
        c.pressure[static_cast<size_t>(k + 1)] = p[k];
        c.strain[static_cast<size_t>(k + 1)] = f[k];
    }
    const float expected =
        0.01f + ((0.05f - 0.01f) / reference::log10Rounded(4.0f / 1.0f)) * reference::log10Rounded(3.0f / 1.0f);
    EXPECT_EQ(strainAtPressure(data, 1, 3.0f).strain, expected);
}
