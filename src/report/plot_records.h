// The records of the plot data file.
#pragma once

#include "data/problem_data.h"
#include "platform/channel.h"
#include "text/field_format.h"

namespace korval {

// "LDS" and the cumulative count of first-group areas up to this block.
void writeAreaBlockHeader(OutputChannel& plot, int32_t lastAreaOfBlock);
// An area's shape, centre, lengths, slope, load and elevation in their
// columns, as both the values record and the row of Table 5 hold them.
Line& appendAreaValues(Line& line, const LoadedArea& area);
// The identifier record and the 65-character values record of one area.
void writeAreaRecords(OutputChannel& plot, const LoadedArea& area);
// The count of settlement points.
void writePointCountRecord(OutputChannel& plot, int32_t pointCount);
// "# " and the point's position, then x, y and the total settlement.
void writePointRecords(OutputChannel& plot, int position, const SettlementPoint& point, float totalSettlement);
// "END".
void writeClosingRecord(OutputChannel& plot);

}  // namespace korval
