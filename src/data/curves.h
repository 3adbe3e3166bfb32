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

// A pair of a curve, by positions; curve 0 for none.
struct CurvePair {
    int curve = 0;
    int pair = 0;
};

// The first tabulated pair, in the order Table 3 lists them (curve by
// curve, pair by pair), whose pressure is exactly 0.0: where a run ends
// with status 13. {0, 0} when there is none.
CurvePair firstZeroPressure(const ProblemData& data);

}  // namespace korval
