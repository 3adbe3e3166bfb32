// The computation grid: sublayers of 0.5 length unit, their depth points,
// overburden pressures and initial strains.
#pragma once

#include "data/problem_data.h"

namespace korval {

// The number of sublayers a layer of thickness T is cut into (zero or less
// for no sublayer), computed in single precision.
float sublayersOfLayer(float thickness);

// Requires a complete read: every layer's curve index refers to a curve and
// the profile holds at most MaxSublayers sublayers. The sublayer grid, then
// the initial strains.
void prepareSoilProfile(ProblemData& data);

// The first part of the preparation: the sublayers, their depth points and
// overburden pressures; the curves are not used (a problem read past a
// curve of more than 48 pairs can be laid out too).
void layOutSublayers(ProblemData& data);

}  // namespace korval
