// The trace file's own records: the progress record of every area and point
// pair of the stress computation, in the loop's order (areas outside, points
// inside).
#pragma once

#include "data/problem_data.h"
#include "platform/channel.h"

namespace korval {

// "     COMPUTING AREA" I3 " AT POINT" I3 for every loaded area of both
// groups and every settlement point, as the stress loop takes them: counts
// of zero or less give nothing, counts are held to the tables' capacities.
void writeProgressRecords(OutputChannel& trace, const ControlParameters& control);

}  // namespace korval
