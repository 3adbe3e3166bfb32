// Table 7 and the point records of the plot data file.
#pragma once

#include "data/problem_data.h"
#include "platform/text_file.h"

namespace korval {

void writeSettlementTable(const ProblemData& data, OutputFile& report, OutputFile& plot);

}  // namespace korval
