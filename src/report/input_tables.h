// Tables 1 to 5 of the report, with the area section of the plot data file.
#pragma once

#include "data/curves.h"
#include "data/problem_data.h"
#include "platform/channel.h"

namespace korval {

// Writes the tables. With a zero-pressure pair given (the run's finding,
// firstZeroPressure), Table 3 ends at that pair's row with the error
// message, and nothing after it is written.
void writeInputSummary(const ProblemData& data, OutputChannel& report, OutputChannel& plot, CurvePair zeroPressure);

}  // namespace korval
