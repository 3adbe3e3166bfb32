// The legacy library's one export. The legacy contract needs one store that
// lives as long as the library stays loaded, and a run that uses the
// process's current directory and standard output; a second call while one
// runs is refused at once.
#include <atomic>
#include <memory>
#include <new>

#include "engine/run.h"
#include "korval.h"
#include "platform/fp_environment.h"

namespace {

std::atomic<bool> running{false};
// Made on the first call; kept until the library is unloaded.
std::unique_ptr<korval::RunContext> legacyContext;

}  // namespace

extern "C" KORVAL_EXPORT int32_t KORVAL_CALL IKORVAL(int32_t requestCode, int32_t /*reserved*/) {
    if (requestCode != 4) return StatusRequestRejected;
    if (running.exchange(true, std::memory_order_acquire)) return StatusBusy;
    int32_t status = StatusInputError;
    try {
        // IEEE defaults for the run, the host's settings again on the way out.
        const korval::FloatingPointEnvironment ieee;
        if (!legacyContext) legacyContext = std::make_unique<korval::RunContext>();
        legacyContext->console = korval::Console::standardOutput();
        status = korval::runJob(*legacyContext);
    } catch (...) {
        // Only an exhausted memory can end up here; the host keeps running,
        // and the report says why it ends.
        if (legacyContext)
            status = korval::endOutOfMemory(*legacyContext);
        else
            korval::Console::standardOutput().line("THE RUN COULD NOT BE COMPLETED: OUT OF MEMORY");
    }
    running.store(false, std::memory_order_release);
    return status;
}
