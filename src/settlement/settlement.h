// Sublayer and total settlements, with the pressure-range warnings as data.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "data/problem_data.h"

namespace korval {

enum class PressureRangeSide : int32_t {
    AboveLargest = 1,  // the final pressure is higher than the curve's largest pressure
    BelowSmallest = 2  // the final pressure is smaller than the curve's smallest pressure
};

// A final pressure outside the range of a tabulated curve: the strain of the
// nearer end pair was used.
struct PressureRangeWarning {
    int32_t point = 0;     // position of the settlement point
    int32_t sublayer = 0;  // sublayer number
    int32_t curve = 0;     // position of the curve
    float finalPressure = 0.0f;
    float curvePressure = 0.0f;  // the end of the range that was passed
    PressureRangeSide side = PressureRangeSide::AboveLargest;
};

// What the settlement of each sublayer under each point was computed from,
// beyond the store: the strain at the final pressure (a tabulated curve's
// look-up; for a slope curve the strain change the slope gives) and where the
// final pressure lies on the curve's range.
struct SettlementDetail {
    std::array<std::array<float, MaxSublayers + 1>, MaxPoints + 1> finalStrain{};
    std::array<std::array<int8_t, MaxSublayers + 1>, MaxPoints + 1> range{};  // 0 inside, 1 above, 2 below
};

// Fills sublayerSettlement and totalSettlement, and replaces warnings by
// the pressure-range warnings in the order they are met; fills detail when
// given. Writes nothing.
void computeSettlements(ProblemData& data, std::vector<PressureRangeWarning>& warnings,
                        SettlementDetail* detail = nullptr);

}  // namespace korval
