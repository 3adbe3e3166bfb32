// The reentrant API's handle, shared by the files that implement the API.
#pragma once

#include <string>
#include <vector>

#include "check/input_check.h"
#include "engine/run_context.h"
#include "korval/api.h"

struct korval_run {
    korval::RunContext context;
    int status = KORVAL_ERROR_STATE;
    std::string inputName = "input.dat";
    bool executed = false;  // the last call was korval_run_execute
    // The findings of the last korval_run_check; cleared by every read,
    // execute or check, which keeps their texts alive until then.
    std::vector<korval::Finding> findings;
};
