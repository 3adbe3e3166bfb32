#include "data/input_reader.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "data/record_reader.h"
#include "data/soil_profile.h"
#include "text/field_format.h"

namespace korval {

namespace {

constexpr float UnitWeightToMassDensity = 101.972f;
constexpr float PercentToFraction = 0.01f;

std::string numbered(const char* what, int i) { return std::string(what) + " " + std::to_string(i); }

class Reader {
public:
    Reader(ProblemData& data, InputChannel& input, const Console& console, InputOrigin& origin, ReadOptions options)
        : data_(data), in_(input), console_(console), origin_(origin), options_(options) {
        if (options.keepText) in_.keepText(&origin_.lines, &origin_.values);
    }

    ReadResult run();

private:
    bool readCounts();
    bool readLayer(int i, int& sublayers);
    ReadOutcome readCurve(int j);
    bool readPoint(int i);
    bool readArea(int i, AreaCheckLists& lists);
    bool readSecondGroup();
    bool capacity(int64_t count, int limit, const char* what);

    ProblemData& data_;
    RecordReader in_;
    const Console& console_;
    InputOrigin& origin_;
    ReadOptions options_;
};

bool Reader::capacity(int64_t count, int limit, const char* what) {
    if (count <= limit) return true;
    in_.fail("at most " + std::to_string(limit) + " " + what, std::to_string(count));
    return false;
}

bool Reader::readCounts() {
    ControlParameters& c = data_.control;
    in_.beginRecord("title");
    if (!in_.readText(c.titleLine1, "first title line", &origin_.titleLine1) || !in_.readText(c.titleLine2, "second title line", &origin_.titleLine2)) return false;
    in_.beginRecord("units");
    if (!in_.readInt(c.unitSystem, "unit system code", &origin_.unitSystem)) return false;
    in_.beginRecord("counts");
    if (!in_.readInt(c.layerCount, "number of soil layers", &origin_.counts.of[0]) || !capacity(c.layerCount, MaxLayers, "soil layers"))
        return false;
    if (!in_.readInt(c.curveCount, "number of compressibility curves", &origin_.counts.of[1]) ||
        !capacity(c.curveCount, MaxCurves, "compressibility curves"))
        return false;
    if (!in_.readInt(c.pointCount, "number of settlement points", &origin_.counts.of[2]) ||
        !capacity(c.pointCount, MaxPoints, "settlement points"))
        return false;
    if (!in_.readInt(c.areaCount, "number of loaded areas", &origin_.counts.of[3]) || !capacity(c.areaCount, MaxAreas, "loaded areas"))
        return false;
    const bool si = c.unitSystem == UnitSystemSI;
    c.gravity = si ? 9.80665f : 1.0f;
    c.settlementScale = si ? 1000.0f : 12.0f;
    return true;
}

bool Reader::readLayer(int i, int& sublayers) {
    SoilLayer& layer = data_.layers[static_cast<size_t>(i)];
    in_.beginRecord(numbered("layer", i));
    int32_t* at = origin_.layers[static_cast<size_t>(i)].of.data();
    if (!in_.readInt(layer.layerNumber, "layer number", &at[0]) ||
        !in_.readReal(layer.bottomDepth, "bottom depth", &at[1]) ||
        !in_.readReal(layer.unitWeight, "unit weight", &at[2]) ||
        !in_.readInt(layer.curveIndex, "compressibility curve", &at[3]) ||
        !in_.readReal(layer.thicknessFactor, "thickness factor", &at[4]))
        return false;
    origin_.unitWeightAsWritten[static_cast<size_t>(i)] = layer.unitWeight;
    if (layer.curveIndex < 1 || layer.curveIndex > data_.control.curveCount) {
        in_.fail("a compressibility curve from 1 to " + std::to_string(loopCount(data_.control.curveCount)),
                 std::to_string(layer.curveIndex));
        return false;
    }
    const float n = sublayersOfLayer(layer.bottomDepth - data_.layers[static_cast<size_t>(i - 1)].bottomDepth);
    if (n > 0.0f) {
        if (n > static_cast<float>(MaxSublayers - sublayers)) {
            in_.fail("a profile of at most 775 sublayers of 0.5 (387.5 length units)",
                     "a bottom depth of " + freeFormatReal(layer.bottomDepth) + " that needs more");
            return false;
        }
        sublayers += static_cast<int>(n);
    }
    if (data_.control.unitSystem == UnitSystemSI) layer.unitWeight = layer.unitWeight * UnitWeightToMassDensity;
    data_.layers[0].bottomDepth = 0.0f;

    Line echo;
    for (int k = 0; k <= data_.control.layerCount; ++k) echo.freeReal(data_.layers[static_cast<size_t>(k)].bottomDepth);
    console_.line(echo.str());
    console_.line(Line()
                    .freeInt(layer.layerNumber)
                    .freeReal(layer.unitWeight)
                    .freeInt(layer.curveIndex)
                    .freeReal(layer.thicknessFactor)
                    .str());
    return true;
}

ReadOutcome Reader::readCurve(int j) {
    CompressibilityCurve& curve = data_.curves[static_cast<size_t>(j)];
    in_.beginRecord(numbered("curve", j));
    InputOrigin::Curve& at = origin_.curves[static_cast<size_t>(j)];
    if (!in_.readInt(curve.curveLabel, "curve number", &at.label) ||
        !in_.readInt(curve.pairCount, "number of pairs", &at.pairCount))
        return ReadOutcome::InputError;
    in_.beginRecord(numbered("curve", j) + " description");
    if (!in_.readText(curve.description, "source of the data", &at.description)) return ReadOutcome::InputError;
    console_.line(curve.description.view());
    if (curve.pairCount < 2) {
        in_.beginRecord(numbered("curve", j) + " slope");
        if (!in_.readReal(curve.slope, "slope in percent", &at.slope)) return ReadOutcome::InputError;
        curve.slope = curve.slope * PercentToFraction;
        return ReadOutcome::Complete;
    }
    const bool tooLong = curve.pairCount > MaxPairsPerCurve;
    if (tooLong && !options_.readToTheEnd) return ReadOutcome::CurveTooLong;
    for (int k = 1; k <= curve.pairCount; ++k) {
        in_.beginRecord(numbered("curve", j) + " pair " + std::to_string(k));
        // Pairs past the table's end are read and dropped.
        float dropped[2];
        const bool kept = k <= MaxPairsPerCurve;
        const size_t at2 = static_cast<size_t>(kept ? k : 0);
        float& strain = kept ? curve.strain[at2] : dropped[0];
        float& pressure = kept ? curve.pressure[at2] : dropped[1];
        int32_t lines[2];
        if (!in_.readReal(strain, "strain in percent", &lines[0]) || !in_.readReal(pressure, "pressure", &lines[1]))
            return ReadOutcome::InputError;
        if (kept) at.pairs[at2] = {lines[0], lines[1]};
    }
    const int stored = std::min(curve.pairCount, MaxPairsPerCurve);
    for (int k = 1; k <= stored; ++k)
        curve.strain[static_cast<size_t>(k)] = curve.strain[static_cast<size_t>(k)] * PercentToFraction;
    return tooLong ? ReadOutcome::CurveTooLong : ReadOutcome::Complete;
}

bool Reader::readPoint(int i) {
    SettlementPoint& point = data_.points[static_cast<size_t>(i)];
    in_.beginRecord(numbered("settlement point", i));
    int32_t* at = origin_.points[static_cast<size_t>(i)].of.data();
    if (!in_.readInt(point.pointNumber, "point number", &at[0]) || !in_.readReal(point.x, "x", &at[1]) ||
        !in_.readReal(point.y, "y", &at[2]) || !in_.readInt(point.startLayer, "start layer", &at[3]))
        return false;
    console_.line(Line().freeInt(point.pointNumber).freeReal(point.x).freeReal(point.y).freeInt(point.startLayer).str());
    point.firstSublayer = firstSublayerOf(data_, point.startLayer);
    return true;
}

bool Reader::readArea(int i, AreaCheckLists& lists) {
    LoadedArea& area = data_.areas[static_cast<size_t>(i)];
    in_.beginRecord(numbered("loaded area", i) + " identifier");
    int32_t* at = origin_.areas[static_cast<size_t>(i)].of.data();
    if (!in_.readText(area.areaId, "area identifier", &at[0])) return false;
    in_.beginRecord(numbered("loaded area", i));
    if (!in_.readInt(area.shape, "shape code", &at[1]) || !in_.readReal(area.centerX, "centre x", &at[2]) ||
        !in_.readReal(area.centerY, "centre y", &at[3]) || !in_.readReal(area.lengthX, "length in x", &at[4]) ||
        !in_.readReal(area.lengthY, "length in y", &at[5]) || !in_.readReal(area.slope, "slope", &at[6]) ||
        !in_.readReal(area.load, "load", &at[7]) || !in_.readReal(area.elevation, "elevation", &at[8]))
        return false;
    console_.line(Line()
                    .a(area.areaId.view())
                    .freeInt(area.shape)
                    .freeReal(area.centerX)
                    .freeReal(area.centerY)
                    .freeReal(area.lengthX)
                    .freeReal(area.lengthY)
                    .freeReal(area.slope)
                    .freeReal(area.load)
                    .freeReal(area.elevation)
                    .str());

    // Only rectangles and circles, acting exactly at the surface or at a
    // layer boundary.
    if (area.shape != Rectangle && area.shape != Circle) lists.badShape[static_cast<size_t>(++lists.badShapeCount)] = i;
    bool atBoundary = false;
    for (int j = 0; j <= loopCount(data_.control.layerCount) && !atBoundary; ++j)
        atBoundary = area.elevation == data_.layers[static_cast<size_t>(j)].bottomDepth;
    if (!atBoundary) lists.notAtBoundary[static_cast<size_t>(++lists.notAtBoundaryCount)] = i;
    return true;
}

bool Reader::readSecondGroup() {
    ControlParameters& c = data_.control;
    in_.beginRecord("second-group count");
    if (!in_.readInt(c.twoToOneAreaCount, "number of 2:1 areas", &origin_.twoToOneAreaCount)) return false;
    // Summed in 64 bits: two counts near the integer limit must not wrap
    // around to a sum that passes.
    if (!capacity(int64_t{loopCount(c.areaCount)} + loopCount(c.twoToOneAreaCount), MaxAreas,
                  "loaded areas in both groups"))
        return false;
    in_.beginRecord("spread level");
    if (!in_.readInt(c.spreadLevel, "spread level code", &origin_.spreadLevel)) return false;
    console_.line(Line().freeInt(c.twoToOneAreaCount).freeInt(c.spreadLevel).freeInt(c.areaCount).str());
    if (c.twoToOneAreaCount > 0 && (c.spreadLevel < 1 || c.spreadLevel > 3)) {
        in_.fail("a spread level of 1, 2 or 3", std::to_string(c.spreadLevel));
        return false;
    }
    for (int i = 1; i <= c.twoToOneAreaCount; ++i) {
        LoadedArea& area = data_.areas[static_cast<size_t>(loopCount(c.areaCount) + i)];
        area.shape = TwoToOneArea;
        area.spreadLevel = c.spreadLevel;
        int32_t ignored = 0;
        int32_t* at = origin_.areas[static_cast<size_t>(loopCount(c.areaCount) + i)].of.data();
        in_.beginRecord(numbered("2:1 area", i));
        if (!in_.readInt(ignored, "area number", &at[0]) || !in_.readReal(area.centerX, "centre x", &at[1]) ||
            !in_.readReal(area.centerY, "centre y", &at[2]) || !in_.readReal(area.lengthX, "length in x", &at[3]) ||
            !in_.readReal(area.lengthY, "length in y", &at[4]) || !in_.readReal(area.elevation, "elevation", &at[5]) ||
            !in_.readReal(area.upperDepth, "upper depth", &at[6]) ||
            !in_.readReal(area.lowerDepth, "lower depth", &at[7]) || !in_.readReal(area.load, "total load", &at[8]))
            return false;
    }
    return true;
}

ReadResult Reader::run() {
    ReadResult result;
    auto failed = [&] {
        result.outcome = ReadOutcome::InputError;
        result.error = in_.error();
        return result;
    };
    if (!readCounts()) return failed();
    const ControlParameters& c = data_.control;
    int sublayers = 0;
    for (int i = 1; i <= c.layerCount; ++i)
        if (!readLayer(i, sublayers)) return failed();
    // The first ending met is the run's; a checker reads on past it.
    ReadOutcome ending = ReadOutcome::Complete;
    for (int j = 1; j <= c.curveCount; ++j) {
        ReadOutcome outcome = readCurve(j);
        if (outcome == ReadOutcome::InputError) return failed();
        if (outcome == ReadOutcome::CurveTooLong) {
            result.outcome = outcome;
            if (!options_.readToTheEnd) return result;
            if (ending == ReadOutcome::Complete) ending = outcome;
        }
    }
    for (int i = 1; i <= c.pointCount; ++i)
        if (!readPoint(i)) return failed();
    for (int i = 1; i <= c.areaCount; ++i)
        if (!readArea(i, result.lists)) return failed();
    if (!result.lists.empty()) {
        if (ending == ReadOutcome::Complete) ending = ReadOutcome::LoadedAreaErrors;
        result.outcome = ending;
        if (!options_.readToTheEnd) return result;
    }
    if (!readSecondGroup()) return failed();
    result.outcome = ending;
    return result;
}

}  // namespace

int32_t firstSublayerOf(const ProblemData& data, int32_t startLayer) {
    const int32_t layerCount = data.control.layerCount;
    if (layerCount <= 0 || startLayer < 1 || startLayer > layerCount) return 0;
    if (startLayer == 1) return 1;
    const float twice = std::round(2.0f * data.layers[static_cast<size_t>(startLayer - 1)].bottomDepth);
    if (twice >= 2147483647.0f) return INT32_MAX;
    if (twice <= -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(twice);
}

ReadResult readInputData(ProblemData& data, InputChannel& input, const Console& console, InputOrigin* origin,
                         ReadOptions options) {
    InputOrigin scratch;
    InputOrigin& where = origin != nullptr ? *origin : scratch;
    where = InputOrigin{};
    return Reader(data, input, console, where, options).run();
}

}  // namespace korval
