// Settlement of every sublayer under every point, and the total of each
// point.
//
// Given: the sublayers with their overburden pressures and initial strains,
// the curves, the points' first sublayers and the average stress increases.
// Returns: sublayerSettlement and totalSettlement, in inches (U.S.) or
// millimetres (S.I.).
// Notes:
//  - Every product and quotient is a 32-bit real, evaluated left to right as
//    the formulas read, so the results round where the formulas put them.
//  - A sublayer whose formula has no finite result (a zero overburden or a
//    final pressure of zero or below in the logarithmic form, a non-finite
//    strain from the curve, an initial strain of 1.0) contributes 0.0: one
//    degenerate sublayer must not wipe out the total of the point.
//  - A final pressure outside a tabulated curve's range is recorded as a
//    warning, in the order met (points outside, sublayers inside); the
//    computation goes on with the strain of the nearer end pair. Nothing is
//    written here: the run turns the warnings into the warning blocks.
#include "settlement/settlement.h"

#include <algorithm>
#include <cmath>

#include "data/curves.h"
#include "numeric/elementary.h"

namespace korval {

namespace {

// The settlement of sublayer s under point p; records a warning when the
// final pressure is outside a tabulated curve's range.
float sublayerSettlementAt(const ProblemData& data, int p, int s, std::vector<PressureRangeWarning>& warnings,
                           float& finalStrain, int8_t& range) {
    finalStrain = 0.0f;
    range = 0;
    const Sublayer& sublayer = data.sublayers[static_cast<size_t>(s)];
    const float stressIncrease = data.averageStressIncrease[static_cast<size_t>(p)][static_cast<size_t>(s)];
    const float overburden = sublayer.overburdenPressure;
    const float finalPressure = overburden + stressIncrease;
    const int c = sublayer.curveIndex;
    // The reader keeps curve references inside the table; this only guards
    // the array.
    if (c < 1 || c > MaxCurves) return 0.0f;
    const CompressibilityCurve& curve = data.curves[static_cast<size_t>(c)];
    const float thickness = sublayer.thickness;
    const float factor = sublayer.thicknessFactor;
    const float scale = data.control.settlementScale;

    float settlement = 0.0f;
    if (curve.pairCount < 2) {
        const float slope = curve.slope;
        // The strain change is the formula's first product, so the
        // settlement is exactly the product the formula writes.
        if (slope >= 0.0f)
            finalStrain = slope * numeric::log10Float(finalPressure / overburden);
        else
            finalStrain = std::fabs(slope) * stressIncrease;
        settlement = finalStrain * thickness * factor * scale;
    } else {
        const StrainLookup lookup = strainAtPressure(data, c, finalPressure);
        if (lookup.range != CurveRange::Inside) {
            const int last = std::min(curve.pairCount, MaxPairsPerCurve);
            const bool above = lookup.range == CurveRange::AboveRange;
            PressureRangeWarning warning;
            warning.point = p;
            warning.sublayer = s;
            warning.curve = c;
            warning.finalPressure = finalPressure;
            warning.side = above ? PressureRangeSide::AboveLargest : PressureRangeSide::BelowSmallest;
            warning.curvePressure = above ? curve.pressure[static_cast<size_t>(last)] : curve.pressure[1];
            warnings.push_back(warning);
            range = above ? 1 : 2;
        }
        finalStrain = lookup.strain;
        const float initialStrain = sublayer.initialStrain;
        settlement = (lookup.strain - initialStrain) * thickness * factor / (1.0f - initialStrain) * scale;
    }
    return std::isfinite(settlement) ? settlement : 0.0f;
}

}  // namespace

void computeSettlements(ProblemData& data, std::vector<PressureRangeWarning>& warnings, SettlementDetail* detail) {
    warnings.clear();
    const int points = std::min(loopCount(data.control.pointCount), MaxPoints);
    const int sublayers = std::min(loopCount(data.control.sublayerCount), MaxSublayers);

    for (int p = 1; p <= points; ++p) {
        auto& row = data.sublayerSettlement[static_cast<size_t>(p)];
        std::fill(row.begin() + 1, row.begin() + 1 + sublayers, 0.0f);
        data.totalSettlement[static_cast<size_t>(p)] = 0.0f;
        if (detail != nullptr) {
            auto& strains = detail->finalStrain[static_cast<size_t>(p)];
            auto& ranges = detail->range[static_cast<size_t>(p)];
            std::fill(strains.begin() + 1, strains.begin() + 1 + sublayers, 0.0f);
            std::fill(ranges.begin() + 1, ranges.begin() + 1 + sublayers, int8_t{0});
        }
    }

    for (int p = 1; p <= points; ++p) {
        const int first = std::max(1, data.points[static_cast<size_t>(p)].firstSublayer);
        float total = 0.0f;
        for (int s = first; s <= sublayers; ++s) {
            float finalStrain = 0.0f;
            int8_t range = 0;
            const float settlement = sublayerSettlementAt(data, p, s, warnings, finalStrain, range);
            if (detail != nullptr) {
                detail->finalStrain[static_cast<size_t>(p)][static_cast<size_t>(s)] = finalStrain;
                detail->range[static_cast<size_t>(p)][static_cast<size_t>(s)] = range;
            }
            data.sublayerSettlement[static_cast<size_t>(p)][static_cast<size_t>(s)] = settlement;
            total += settlement;
        }
        data.totalSettlement[static_cast<size_t>(p)] = total;
    }
}

}  // namespace korval
