// The library's one export.
#include "data/problem_data.h"
#include "engine/run.h"
#include "korval.h"
#include "platform/console.h"

namespace {
// The problem store lives as long as the library stays loaded.
korval::ProblemData problemData;
}  // namespace

extern "C" KORVAL_EXPORT int32_t KORVAL_CALL IKORVAL(int32_t requestCode, int32_t /*reserved*/) {
    if (requestCode != 4) return StatusRequestRejected;
    try {
        return korval::runJob(problemData);
    } catch (...) {
        // Only an exhausted memory can end up here; the host keeps running.
        korval::consoleLine("KORVAL: THE RUN COULD NOT BE COMPLETED (OUT OF MEMORY)");
        return StatusInputError;
    }
}
