// Sublayer averages of the stress increase.
#pragma once

#include "data/problem_data.h"

namespace korval {

// Fills averageStressIncrease: Simpson's rule in single precision over the
// top, centre and bottom of every sublayer, in the order 4 x centre + top +
// bottom, then / 6; 0.0 for the sublayers above a point's first sublayer.
// Nothing without points or without sublayers.
void computeAverageStress(ProblemData& data);

}  // namespace korval
