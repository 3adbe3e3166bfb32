// The checks of the loads' magnitudes and places: values that read and run
// but most likely stand for something else than the field means (a
// pressure typed for a 2:1 area's total force, a force typed for a
// rectangle's pressure, coordinates in another unit than the areas'), and
// negative sizes, with what the run makes of them.
#pragma once

#include <string>
#include <vector>

#include "check/input_check.h"

namespace korval {

// Appends the findings on the loaded areas and the points' places to out,
// each at the line of the value it is about.
void checkLoads(const ProblemData& data, const InputOrigin& origin, std::vector<Finding>& out);

}  // namespace korval
