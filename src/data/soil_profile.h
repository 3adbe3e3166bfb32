// The computation grid: sublayers of 0.5 length unit, their depth points,
// overburden pressures and initial strains.
#pragma once

#include "data/problem_data.h"

namespace korval {

// The number of sublayers a layer of thickness T is cut into (zero or less
// for no sublayer), computed in single precision.
float sublayersOfLayer(float thickness);

// Requires a complete read: every layer's curve index refers to a curve and
// the profile holds at most MaxSublayers sublayers.
void prepareSoilProfile(ProblemData& data);

}  // namespace korval
