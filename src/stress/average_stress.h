// Sublayer averages of the stress increase and their table on the report.
#pragma once

#include "data/problem_data.h"
#include "platform/text_file.h"

namespace korval {

// Fills averageStressIncrease (Simpson's rule, 0.0 above a point's first
// sublayer) and writes Table 6; nothing when there are no points or no
// sublayers.
void writeAverageStressTable(ProblemData& data, OutputFile& report);

}  // namespace korval
