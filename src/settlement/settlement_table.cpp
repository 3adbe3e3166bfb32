#include "settlement/settlement_table.h"
namespace korval {
void writeSettlementTable(const ProblemData&, OutputFile&, OutputFile&) {}
}  // namespace korval
