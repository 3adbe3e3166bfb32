#include "data/problem_data.h"

#include <algorithm>

namespace korval {

void clearInputRecords(ProblemData& data) {
    data.control = ControlParameters{};
    data.layers.fill(SoilLayer{});
    data.curves.fill(CompressibilityCurve{});
    data.points.fill(SettlementPoint{});
    data.areas.fill(LoadedArea{});
}

// Field by field, so that no 2 MB temporary lands on the caller's stack. A
// run writes its results, within its counts, before anything reads them: of
// the results tables only the part under the last counts is cleared, which
// spares a small problem clearing 2 MB.
void clearProblemData(ProblemData& data) {
    const size_t points = static_cast<size_t>(std::min(loopCount(data.control.pointCount), MaxPoints));
    const size_t depthPoints = static_cast<size_t>(std::min(loopCount(data.control.depthPointCount), MaxDepthPoints));
    const size_t sublayers = static_cast<size_t>(std::min(loopCount(data.control.sublayerCount), MaxSublayers));
    clearInputRecords(data);
    data.sublayers.fill(Sublayer{});
    data.depthPoints.fill(0.0f);
    for (size_t p = 0; p <= points; ++p) {
        std::fill_n(data.stressIncrease[p].begin(), depthPoints + 1, 0.0f);
        std::fill_n(data.averageStressIncrease[p].begin(), sublayers + 1, 0.0f);
        std::fill_n(data.sublayerSettlement[p].begin(), sublayers + 1, 0.0f);
    }
    data.totalSettlement.fill(0.0f);
}

}  // namespace korval
