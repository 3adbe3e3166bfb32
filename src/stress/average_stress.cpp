#include "stress/average_stress.h"
namespace korval {
void writeAverageStressTable(ProblemData&, OutputFile&) {}
}  // namespace korval
