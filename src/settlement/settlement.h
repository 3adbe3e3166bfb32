// Sublayer and total settlements, with the pressure-range warnings.
#pragma once

#include "data/problem_data.h"
#include "platform/text_file.h"

namespace korval {

// Fills sublayerSettlement and totalSettlement; writes a warning block to
// the report and then to the trace file for every final pressure outside
// the range of a tabulated curve.
void computeSettlements(ProblemData& data, OutputFile& report, OutputFile& trace);

}  // namespace korval
