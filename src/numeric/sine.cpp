// sine: the double-precision sine of the elliptic integrals' nodes.
//
// Given: x with |x| <= 3pi/4.
// Returns: sin(x) within 1 ulp (sineWide in elementary_core.h: Taylor
// series on |x| <= pi/4 and, above, the cosine of the exact reduced
// argument). Outside the range the result is not meaningful.
#include "numeric/elementary.h"
#include "numeric/elementary_core.h"

namespace korval::numeric {

double sine(double x) { return core::sineWide(x); }

}  // namespace korval::numeric
