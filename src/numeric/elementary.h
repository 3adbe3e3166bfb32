// The engine's own elementary functions: the same results on every machine
// and with every C library. Pure functions, no state, no I/O.
#pragma once

namespace korval::numeric {

// The arctangent of x rounded to the nearest float (ties to even): the
// correctly rounded value, for every float x. NaN gives NaN, +-inf gives
// +-pi/2 rounded.
float atanFloat(float x);

// The base-10 logarithm of x rounded to the nearest float, for every float
// x: 0 gives -inf, a negative x or NaN gives NaN, +inf gives +inf.
float log10Float(float x);

// sin(x) for |x| <= 3pi/4, within 1 ulp (the Weddle nodes lie in 0 to pi/2).
double sine(double x);

// The angle in 0 to pi/2 whose tangent is y/x, for finite y >= 0 and x >= 0,
// within 1 ulp; 0 when y is 0.
double atan2Quadrant(double y, double x);

}  // namespace korval::numeric
