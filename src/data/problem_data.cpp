#include "data/problem_data.h"

namespace korval {

void clearInputRecords(ProblemData& data) {
    data.control = ControlParameters{};
    data.layers.fill(SoilLayer{});
    data.curves.fill(CompressibilityCurve{});
    data.points.fill(SettlementPoint{});
    data.areas.fill(LoadedArea{});
}

// Field by field, so that no 2 MB temporary lands on the caller's stack.
void clearProblemData(ProblemData& data) {
    clearInputRecords(data);
    data.sublayers.fill(Sublayer{});
    data.depthPoints.fill(0.0f);
    for (auto& row : data.stressIncrease) row.fill(0.0f);
    for (auto& row : data.averageStressIncrease) row.fill(0.0f);
    for (auto& row : data.sublayerSettlement) row.fill(0.0f);
    data.totalSettlement.fill(0.0f);
}

}  // namespace korval
