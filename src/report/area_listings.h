// The listings of first-group loaded areas that failed their checks.
#pragma once

#include "data/input_reader.h"
#include "data/problem_data.h"
#include "platform/channel.h"

namespace korval {

// Each non-empty listing to the report and then the trace file (shape
// listing first), then the report's closing line "1".
void writeAreaListings(const ProblemData& data, const AreaCheckLists& lists, OutputChannel& report, OutputChannel& trace);

}  // namespace korval
