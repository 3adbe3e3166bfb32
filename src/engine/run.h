// One run of the engine, from the job file to the closed output files.
#pragma once

#include <cstdint>

#include "data/problem_data.h"

namespace korval {

// Performs the run sequence in the current directory and returns the status.
int32_t runJob(ProblemData& data);

}  // namespace korval
