// The one store of a run: control parameters, soil layers, sublayers,
// compressibility curves, settlement points, loaded areas and results.
// Every table is 1-based in input order: each array has capacity + 1
// entries and entry 0 is unused (except the boundary depth 0, the surface).
#pragma once

#include <array>
#include <cstdint>

#include "korval/api.h"
#include "text/fixed_text.h"

namespace korval {

// The capacities are the public header's, so that hosts see the same.
inline constexpr int MaxLayers = KORVAL_MAX_LAYERS;
inline constexpr int MaxPairsPerCurve = KORVAL_MAX_PAIRS_PER_CURVE;
inline constexpr int MaxCurves = KORVAL_MAX_CURVES;
inline constexpr int MaxSublayers = KORVAL_MAX_SUBLAYERS;
inline constexpr int MaxDepthPoints = 2 * MaxSublayers + 1;
inline constexpr int MaxPoints = KORVAL_MAX_POINTS;
inline constexpr int MaxAreas = KORVAL_MAX_AREAS;  // both groups together

inline constexpr int TitleLineWidth = 68;
inline constexpr int DescriptionWidth = 60;
inline constexpr int AreaIdWidth = 4;

enum UnitSystem : int32_t { UnitSystemUS = 1, UnitSystemSI = 2 };

enum AreaShape : int32_t { Rectangle = 1, Circle = 2, TwoToOneArea = 3 };

// The shape an area's code stands for in the stress computation and every
// drawing of it: codes 2 and 3 are a circle and a 2:1 area, and every other
// code a rectangle (the first-group check refuses codes other than 1 and 2
// before a run gets that far, but the data as read may hold any code).
constexpr AreaShape shapeOf(int32_t code) {
    return code == Circle ? Circle : code == TwoToOneArea ? TwoToOneArea : Rectangle;
}

struct ControlParameters {
    FixedText<TitleLineWidth> titleLine1;
    FixedText<TitleLineWidth> titleLine2;
    int32_t unitSystem = 0;
    int32_t layerCount = 0;
    int32_t curveCount = 0;
    int32_t pointCount = 0;
    int32_t areaCount = 0;
    int32_t twoToOneAreaCount = 0;
    int32_t spreadLevel = 0;
    int32_t sublayerCount = 0;
    int32_t depthPointCount = 0;
    float gravity = 0.0f;
    float settlementScale = 0.0f;
};

struct SoilLayer {
    int32_t layerNumber = 0;
    float bottomDepth = 0.0f;
    float unitWeight = 0.0f;
    int32_t curveIndex = 0;
    float thicknessFactor = 0.0f;
};

struct Sublayer {
    int32_t sublayerNumber = 0;
    int32_t layer = 0;  // position of the soil layer it was cut from
    float topDepth = 0.0f;
    float bottomDepth = 0.0f;
    float centerDepth = 0.0f;
    float thickness = 0.0f;
    float unitWeight = 0.0f;
    int32_t curveIndex = 0;
    float thicknessFactor = 0.0f;
    float overburdenPressure = 0.0f;
    float initialStrain = 0.0f;
};

struct CompressibilityCurve {
    int32_t curveLabel = 0;
    int32_t pairCount = 0;
    FixedText<DescriptionWidth> description;
    float slope = 0.0f;
    std::array<float, MaxPairsPerCurve + 1> strain{};
    std::array<float, MaxPairsPerCurve + 1> pressure{};
};

struct SettlementPoint {
    int32_t pointNumber = 0;
    float x = 0.0f;
    float y = 0.0f;
    int32_t startLayer = 0;
    int32_t firstSublayer = 0;
};

struct LoadedArea {
    FixedText<AreaIdWidth> areaId;
    int32_t shape = 0;
    float centerX = 0.0f;
    float centerY = 0.0f;
    float lengthX = 0.0f;
    float lengthY = 0.0f;
    float slope = 0.0f;
    float load = 0.0f;
    float elevation = 0.0f;
    float upperDepth = 0.0f;
    float lowerDepth = 0.0f;
    int32_t spreadLevel = 0;
};

struct ProblemData {
    ControlParameters control;
    std::array<SoilLayer, MaxLayers + 1> layers{};         // layers[0].bottomDepth is the surface
    std::array<Sublayer, MaxSublayers + 1> sublayers{};     // sublayers[0].bottomDepth is the surface
    std::array<float, MaxDepthPoints + 1> depthPoints{};
    std::array<CompressibilityCurve, MaxCurves + 1> curves{};
    std::array<SettlementPoint, MaxPoints + 1> points{};
    std::array<LoadedArea, MaxAreas + 1> areas{};

    // Results, indexed [point][depth point] and [point][sublayer].
    std::array<std::array<float, MaxDepthPoints + 1>, MaxPoints + 1> stressIncrease{};
    std::array<std::array<float, MaxSublayers + 1>, MaxPoints + 1> averageStressIncrease{};
    std::array<std::array<float, MaxSublayers + 1>, MaxPoints + 1> sublayerSettlement{};
    std::array<float, MaxPoints + 1> totalSettlement{};
};

// A count as the loops use it: a negative count skips its records.
inline int loopCount(int32_t count) { return count > 0 ? count : 0; }

// Every loaded area of both groups, as the stress loop takes them.
inline int totalAreaCount(const ControlParameters& c) {
    return loopCount(c.areaCount) + loopCount(c.twoToOneAreaCount);
}

// Clears the store to the state of a freshly loaded library.
void clearProblemData(ProblemData& data);
// Clears only what the reader fills (the control parameters and the
// records as read): enough before a read that computes nothing.
void clearInputRecords(ProblemData& data);

}  // namespace korval
