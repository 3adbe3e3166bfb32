// Table 6, the average stress increase of every sublayer under every point.
#pragma once

#include "data/problem_data.h"
#include "platform/channel.h"

namespace korval {

// Points go across the page seven at a time, sublayers down it eighteen at
// a time; every group of sublayers of every block of points is a page, block
// after block. Only the table's first page has blanks where the later ones
// say "(CONT)". Nothing without points or without sublayers.
void writeAverageStressTable(const ProblemData& data, OutputChannel& report);

}  // namespace korval
