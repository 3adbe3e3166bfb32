// atan2Quadrant: the two-argument arctangent of the circle's amplitude.
//
// Given: finite y >= 0 and x >= 0.
// Returns: the angle in 0 to pi/2 whose tangent is y/x, within 1 ulp; 0 when
// y is 0 (atan2Wide in elementary_core.h). Other arguments are not
// meaningful.
#include "numeric/elementary.h"
#include "numeric/elementary_core.h"

namespace korval::numeric {

double atan2Quadrant(double y, double x) { return core::atan2Wide(y, x); }

}  // namespace korval::numeric
