// Table 7 and the point records of the plot data file.
#pragma once

#include "data/problem_data.h"
#include "platform/channel.h"

namespace korval {

void writeSettlementTable(const ProblemData& data, OutputChannel& report, OutputChannel& plot);

}  // namespace korval
