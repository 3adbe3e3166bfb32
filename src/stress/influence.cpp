#include "stress/influence.h"
namespace korval {
EllipticIntegrals ellipticIntegrals(double, double) { return {}; }
float rectangleCornerFactor(float, float) { return 0.0f; }
float circleFactor(float, float, float) { return 0.0f; }
float spreadRatio(int32_t, float, float, float, float, float, float, float, float, float) { return 0.0f; }
}  // namespace korval
