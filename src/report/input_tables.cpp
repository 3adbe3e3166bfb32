#include "report/input_tables.h"
namespace korval {
bool writeInputSummary(const ProblemData&, OutputFile&, OutputFile&) { return true; }
}  // namespace korval
