// The stress increase of every loaded area at every settlement point and
// depth point, summed into ProblemData::stressIncrease.
#pragma once

#include "data/problem_data.h"
#include "platform/text_file.h"

namespace korval {

// Clears and fills stressIncrease; writes one progress line per area and
// point pair to the trace file before that pair is computed.
void computeStressIncrease(ProblemData& data, OutputFile& trace);

}  // namespace korval
