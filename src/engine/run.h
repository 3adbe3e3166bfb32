// One run of the engine through the legacy contract: the job file
// "names.dat" in the current directory, then the run sequence.
#pragma once

#include <cstdint>

#include "engine/run_context.h"

namespace korval {

// Reads names.dat into the context's job and performs the run; the console
// and the date are the context's. Returns the status.
int32_t runJob(RunContext& context);

}  // namespace korval
