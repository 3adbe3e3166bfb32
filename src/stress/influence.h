// Influence values of the load shapes: the ratio of the vertical stress
// increase at a point to the area's load. Pure functions, no state, no I/O.
#pragma once

#include <cstdint>

namespace korval {

struct EllipticIntegrals {
    double e = 0.0;  // E(phi, m), second kind
    double f = 0.0;  // F(phi, m), first kind
};

// Incomplete elliptic integrals by a fixed 13-node composite Weddle rule.
EllipticIntegrals ellipticIntegrals(double phi, double m);

// Newmark's factor below the corner of a loaded rectangle, m = a/z, n = b/z.
float rectangleCornerFactor(float m, float n);

// Factor below a loaded circle of radius R at horizontal distance r from its
// centre and depth z below the loaded level; computed in double precision.
float circleFactor(float R, float r, float z);

// The 2:1 spread ratio of a TwoToOneArea at a point, in 1/(length unit)^2;
// depths measured from the ground surface.
// The depth from which a 2:1 area's load spreads: the upper depth (level 1),
// two thirds of the way down to the lower depth cut down to a whole half
// unit (level 2), or the lower depth (level 3); not a number for any other
// level.
float spreadReferenceDepth(int32_t spreadLevel, float upperDepth, float lowerDepth);

float spreadRatio(int32_t spreadLevel, float upperDepth, float lowerDepth, float lengthY, float lengthX, float depth,
                  float centerX, float centerY, float x, float y);

namespace detail {

// The nodes of the complete integrals (amplitude pi/2) are the same at every
// call: their step and the squares of their sines, taken once.
struct CompleteNodes {
    double h = 0.0;
    double sinSquared[13] = {};
};
const CompleteNodes& completeNodes();

}  // namespace detail

}  // namespace korval
