// The stress increase of every loaded area at every settlement point and
// depth point, summed into ProblemData::stressIncrease.
#pragma once

#include "data/problem_data.h"

namespace korval {

// Clears and fills stressIncrease. Writes nothing: the run announces each
// area and point pair on the trace file.
void computeStressIncrease(ProblemData& data);

}  // namespace korval
