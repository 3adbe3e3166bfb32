// The pressure-range warning block, the same on the report and the trace file.
#pragma once

#include "platform/channel.h"
#include "settlement/settlement.h"

namespace korval {

void writeWarningBlock(OutputChannel& file, const PressureRangeWarning& warning);

}  // namespace korval
