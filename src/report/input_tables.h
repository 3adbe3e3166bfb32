// Tables 1 to 5 of the report, with the area section of the plot data file.
#pragma once

#include "data/problem_data.h"
#include "platform/channel.h"

namespace korval {

// False when Table 3 met a curve pressure of exactly 0.0: the error message
// is written and nothing after it.
bool writeInputSummary(const ProblemData& data, OutputChannel& report, OutputChannel& plot);

}  // namespace korval
