#include "data/input_reader.h"

#include <cmath>
#include <string>

#include "data/record_reader.h"
#include "platform/console.h"
#include "text/field_format.h"

namespace korval {

namespace {

constexpr float UnitWeightToMassDensity = 101.972f;
constexpr float PercentToFraction = 0.01f;

std::string numbered(const char* what, int i) { return std::string(what) + " " + std::to_string(i); }

// firstSublayer of a point: the nearest integer, halves away from zero, to
// twice the depth of the boundary above the start layer.
int32_t firstSublayerOf(const ProblemData& data, int32_t startLayer) {
    const int32_t layerCount = data.control.layerCount;
    if (layerCount <= 0 || startLayer < 1 || startLayer > layerCount) return 0;
    if (startLayer == 1) return 1;
    const float twice = std::round(2.0f * data.layers[static_cast<size_t>(startLayer - 1)].bottomDepth);
    if (twice >= 2147483647.0f) return INT32_MAX;
    if (twice <= -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(twice);
}

class Reader {
public:
    Reader(ProblemData& data, InputChannel& input) : data_(data), in_(input) {}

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
};

bool Reader::capacity(int64_t count, int limit, const char* what) {
    if (count <= limit) return true;
    in_.fail("at most " + std::to_string(limit) + " " + what, std::to_string(count));
    return false;
}

bool Reader::readCounts() {
    ControlParameters& c = data_.control;
    in_.beginRecord("title");
    if (!in_.readText(c.titleLine1, "first title line") || !in_.readText(c.titleLine2, "second title line")) return false;
    in_.beginRecord("units");
    if (!in_.readInt(c.unitSystem, "unit system code")) return false;
    in_.beginRecord("counts");
    if (!in_.readInt(c.layerCount, "number of soil layers") || !capacity(c.layerCount, MaxLayers, "soil layers"))
        return false;
    if (!in_.readInt(c.curveCount, "number of compressibility curves") ||
        !capacity(c.curveCount, MaxCurves, "compressibility curves"))
        return false;
    if (!in_.readInt(c.pointCount, "number of settlement points") ||
        !capacity(c.pointCount, MaxPoints, "settlement points"))
        return false;
    if (!in_.readInt(c.areaCount, "number of loaded areas") || !capacity(c.areaCount, MaxAreas, "loaded areas"))
        return false;
    const bool si = c.unitSystem == UnitSystemSI;
    c.gravity = si ? 9.80665f : 1.0f;
    c.settlementScale = si ? 1000.0f : 12.0f;
    return true;
}

bool Reader::readLayer(int i, int& sublayers) {
    SoilLayer& layer = data_.layers[static_cast<size_t>(i)];
    in_.beginRecord(numbered("layer", i));
    if (!in_.readInt(layer.layerNumber, "layer number") || !in_.readReal(layer.bottomDepth, "bottom depth") ||
        !in_.readReal(layer.unitWeight, "unit weight") || !in_.readInt(layer.curveIndex, "compressibility curve") ||
        !in_.readReal(layer.thicknessFactor, "thickness factor"))
        return false;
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
    consoleLine(echo.str());
    consoleLine(Line()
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
    if (!in_.readInt(curve.curveLabel, "curve number") || !in_.readInt(curve.pairCount, "number of pairs"))
        return ReadOutcome::InputError;
    in_.beginRecord(numbered("curve", j) + " description");
    if (!in_.readText(curve.description, "source of the data")) return ReadOutcome::InputError;
    consoleLine(curve.description.view());
    if (curve.pairCount < 2) {
        in_.beginRecord(numbered("curve", j) + " slope");
        if (!in_.readReal(curve.slope, "slope in percent")) return ReadOutcome::InputError;
        curve.slope = curve.slope * PercentToFraction;
        return ReadOutcome::Complete;
    }
    if (curve.pairCount > MaxPairsPerCurve) return ReadOutcome::CurveTooLong;
    for (int k = 1; k <= curve.pairCount; ++k) {
        in_.beginRecord(numbered("curve", j) + " pair " + std::to_string(k));
        if (!in_.readReal(curve.strain[static_cast<size_t>(k)], "strain in percent") ||
            !in_.readReal(curve.pressure[static_cast<size_t>(k)], "pressure"))
            return ReadOutcome::InputError;
    }
    for (int k = 1; k <= curve.pairCount; ++k)
        curve.strain[static_cast<size_t>(k)] = curve.strain[static_cast<size_t>(k)] * PercentToFraction;
    return ReadOutcome::Complete;
}

bool Reader::readPoint(int i) {
    SettlementPoint& point = data_.points[static_cast<size_t>(i)];
    in_.beginRecord(numbered("settlement point", i));
    if (!in_.readInt(point.pointNumber, "point number") || !in_.readReal(point.x, "x") || !in_.readReal(point.y, "y") ||
        !in_.readInt(point.startLayer, "start layer"))
        return false;
    consoleLine(Line().freeInt(point.pointNumber).freeReal(point.x).freeReal(point.y).freeInt(point.startLayer).str());
    point.firstSublayer = firstSublayerOf(data_, point.startLayer);
    return true;
}

bool Reader::readArea(int i, AreaCheckLists& lists) {
    LoadedArea& area = data_.areas[static_cast<size_t>(i)];
    in_.beginRecord(numbered("loaded area", i) + " identifier");
    if (!in_.readText(area.areaId, "area identifier")) return false;
    in_.beginRecord(numbered("loaded area", i));
    if (!in_.readInt(area.shape, "shape code") || !in_.readReal(area.centerX, "centre x") ||
        !in_.readReal(area.centerY, "centre y") || !in_.readReal(area.lengthX, "length in x") ||
        !in_.readReal(area.lengthY, "length in y") || !in_.readReal(area.slope, "slope") ||
        !in_.readReal(area.load, "load") || !in_.readReal(area.elevation, "elevation"))
        return false;
    consoleLine(Line()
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
    if (!in_.readInt(c.twoToOneAreaCount, "number of 2:1 areas")) return false;
    // Summed in 64 bits: two counts near the integer limit must not wrap
    // around to a sum that passes.
    if (!capacity(int64_t{loopCount(c.areaCount)} + loopCount(c.twoToOneAreaCount), MaxAreas,
                  "loaded areas in both groups"))
        return false;
    in_.beginRecord("spread level");
    if (!in_.readInt(c.spreadLevel, "spread level code")) return false;
    consoleLine(Line().freeInt(c.twoToOneAreaCount).freeInt(c.spreadLevel).freeInt(c.areaCount).str());
    if (c.twoToOneAreaCount > 0 && (c.spreadLevel < 1 || c.spreadLevel > 3)) {
        in_.fail("a spread level of 1, 2 or 3", std::to_string(c.spreadLevel));
        return false;
    }
    for (int i = 1; i <= c.twoToOneAreaCount; ++i) {
        LoadedArea& area = data_.areas[static_cast<size_t>(loopCount(c.areaCount) + i)];
        area.shape = TwoToOneArea;
        area.spreadLevel = c.spreadLevel;
        int32_t ignored = 0;
        in_.beginRecord(numbered("2:1 area", i));
        if (!in_.readInt(ignored, "area number") || !in_.readReal(area.centerX, "centre x") ||
            !in_.readReal(area.centerY, "centre y") || !in_.readReal(area.lengthX, "length in x") ||
            !in_.readReal(area.lengthY, "length in y") || !in_.readReal(area.elevation, "elevation") ||
            !in_.readReal(area.upperDepth, "upper depth") || !in_.readReal(area.lowerDepth, "lower depth") ||
            !in_.readReal(area.load, "total load"))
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
    for (int j = 1; j <= c.curveCount; ++j) {
        ReadOutcome outcome = readCurve(j);
        if (outcome == ReadOutcome::InputError) return failed();
        if (outcome == ReadOutcome::CurveTooLong) {
            result.outcome = outcome;
            return result;
        }
    }
    for (int i = 1; i <= c.pointCount; ++i)
        if (!readPoint(i)) return failed();
    for (int i = 1; i <= c.areaCount; ++i)
        if (!readArea(i, result.lists)) return failed();
    if (!result.lists.empty()) {
        result.outcome = ReadOutcome::LoadedAreaErrors;
        return result;
    }
    if (!readSecondGroup()) return failed();
    return result;
}

}  // namespace

float sublayersOfLayer(float thickness) {
    const float whole = std::trunc(thickness);
    const float fraction = thickness - whole;
    return fraction >= 0.5f ? 2.0f * whole + 1.0f : 2.0f * whole;
}

ReadResult readInputData(ProblemData& data, InputChannel& input) { return Reader(data, input).run(); }

}  // namespace korval
