// The strain look-up on a compressibility curve.
#pragma once

#include "data/problem_data.h"

namespace korval {

enum class CurveRange { Inside, BelowRange, AboveRange };

struct StrainLookup {
    float strain = 0.0f;
    CurveRange range = CurveRange::Inside;
};

// The strain (a fraction) of curve c at pressure p, linear in F against
// log10 P between the pairs, the end pair's strain outside the range. A curve
// given by its slope alone (fewer than 2 pairs) gives 0.0. c must be a
// position from 1 to curveCount.
StrainLookup strainAtPressure(const ProblemData& data, int c, float p);

}  // namespace korval
