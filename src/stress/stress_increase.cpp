#include "stress/stress_increase.h"
namespace korval {
void computeStressIncrease(ProblemData&, OutputFile&) {}
}  // namespace korval
