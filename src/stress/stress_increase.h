// The stress increase of every loaded area at every settlement point and
// depth point, summed into ProblemData::stressIncrease.
#pragma once

#include "data/problem_data.h"

namespace korval {

// Clears and fills stressIncrease. Writes nothing: the run announces each
// area and point pair on the trace file. threads > 1 splits the points
// between that many threads (this one among them); the result is the same
// to the last bit.
void computeStressIncrease(ProblemData& data, int threads = 1);

namespace kernels {
struct KernelSet;
}

// The same with the depth loops of a given kernel set (tests and benchmarks
// compare the sets).
void computeStressIncreaseWith(ProblemData& data, const kernels::KernelSet& kernel, int threads = 1);

}  // namespace korval
