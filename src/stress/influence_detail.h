// Pieces of the influence functions that the stress loop shares with them.
#pragma once

#include "stress/influence.h"

namespace korval::detail {

// ellipticIntegrals(pi/2, m), bit for bit, with the sines of its fixed nodes
// taken once per process instead of once per call.
EllipticIntegrals completeEllipticIntegrals(double m);

// circleFactor past its early exits (r at least 1.0E-6, r1 at least 1.0E-6),
// in double precision, before the rounding to float. d = R - r; r1 and r2
// are the distances to the near and the far rim.
double circleFactorOffAxis(double bigR, double r, double z, double d, double r1, double r2);

}  // namespace korval::detail
