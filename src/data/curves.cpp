#include "data/curves.h"

#include <algorithm>

#include "numeric/elementary.h"

namespace korval {

StrainLookup strainAtPressure(const ProblemData& data, int c, float p) {
    const CompressibilityCurve& curve = data.curves[static_cast<size_t>(c)];
    if (curve.pairCount < 2) return {0.0f, CurveRange::Inside};
    const int n = curve.pairCount;
    for (int k = 1; k <= n; ++k) {
        // Decided on the difference, so a pressure that is not a number
        // stops nowhere and the scan goes on.
        const float difference = p - curve.pressure[k];
        if (difference == 0.0f) return {curve.strain[k], CurveRange::Inside};
        if (difference < 0.0f) {
            if (k == 1) return {curve.strain[1], CurveRange::BelowRange};
            const float p1 = curve.pressure[k - 1];
            const float f1 = curve.strain[k - 1];
            const float f2 = curve.strain[k];
            // Correctly rounded logarithms: the same strains with every C library.
            const float span = numeric::log10Float(curve.pressure[k] / p1);
            const float strain = f1 + ((f2 - f1) / span) * numeric::log10Float(p / p1);
            return {strain, CurveRange::Inside};
        }
    }
    return {curve.strain[n], CurveRange::AboveRange};
}

CurvePair firstZeroPressure(const ProblemData& data) {
    const int curves = std::min(data.control.curveCount, MaxCurves);
    for (int j = 1; j <= curves; ++j) {
        const CompressibilityCurve& curve = data.curves[static_cast<size_t>(j)];
        if (curve.pairCount < 2) continue;  // a slope curve has no pressures
        const int pairs = std::min(curve.pairCount, MaxPairsPerCurve);
        for (int k = 1; k <= pairs; ++k)
            if (curve.pressure[static_cast<size_t>(k)] == 0.0f) return {j, k};
    }
    return {};
}

}  // namespace korval
