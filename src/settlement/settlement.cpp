#include "settlement/settlement.h"
namespace korval {
void computeSettlements(ProblemData&, OutputFile&, OutputFile&) {}
}  // namespace korval
