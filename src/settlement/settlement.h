// Sublayer and total settlements, with the pressure-range warnings as data.
#pragma once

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

// Fills sublayerSettlement and totalSettlement, and replaces warnings by
// the pressure-range warnings in the order they are met. Writes nothing.
void computeSettlements(ProblemData& data, std::vector<PressureRangeWarning>& warnings);

}  // namespace korval
