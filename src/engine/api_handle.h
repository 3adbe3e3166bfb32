// The reentrant API's handle, shared by the files that implement the API.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "check/input_check.h"
#include "engine/run_context.h"
#include "korval/api.h"

namespace korval {

// Everything one korval_run_execute, korval_run_read or korval_run_check
// leaves behind: the run's own context (a copy of the request, the store,
// the outputs kept in memory, the error), its status and the checks'
// findings. It is made anew for each, so nothing of an earlier run can show
// through, and the setters never touch it, so every text a getter handed
// out stays valid until the next of those calls.
struct ApiRun {
    enum class Kind { Execute, Read, Check };

    ApiRun(const RunRequest& request, std::string name, Kind how)
        : context(request), inputName(std::move(name)), kind(how) {}

    RunContext context;
    std::string inputName;  // the input's name as this run used it
    Kind kind;
    int status = KORVAL_ERROR_STATE;
    std::vector<Finding> findings;
};

}  // namespace korval

struct korval_run {
    // What the setters describe; each run takes a copy.
    korval::RunRequest request;
    std::string inputName = "input.dat";
    // The last execute, read or check; none before the first.
    std::unique_ptr<korval::ApiRun> last;
    // Set while an execute, read or check runs: a call on the handle from
    // its console callback is refused.
    bool busy = false;
};

namespace korval {

// Marks the handle busy for the life of a run.
class BusyScope {
public:
    explicit BusyScope(korval_run& run) noexcept : run_(run) { run_.busy = true; }
    ~BusyScope() { run_.busy = false; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    korval_run& run_;
};

// The handle's refusal of a call: NULL, or busy in its own callback; OK
// when the call may go on.
inline int refusal(const korval_run* run) noexcept {
    if (run == nullptr) return KORVAL_ERROR_NULL;
    return run->busy ? KORVAL_ERROR_REENTRANT : KORVAL_OK;
}

// Makes a new record of the kind asked for, runs body on it and keeps it as
// the handle's last run. A record that cannot be made, or a read or check
// that fails on the way, leaves the handle without results; an execute
// that fails on the way keeps its record (its files are closed by
// onFailure, which must not throw).
template <typename Body, typename OnFailure>
int performRun(korval_run& run, ApiRun::Kind kind, Body&& body, OnFailure&& onFailure) noexcept {
    std::unique_ptr<ApiRun> fresh;
    try {
        fresh = std::make_unique<ApiRun>(run.request, run.inputName, kind);
    } catch (const std::bad_alloc&) {
        run.last.reset();
        return KORVAL_ERROR_NO_MEMORY;
    } catch (...) {
        run.last.reset();
        return KORVAL_ERROR_INTERNAL;
    }
    // The earlier run's texts end here, as the header says.
    run.last.reset();
    int result;
    {
        const BusyScope busy(run);
        try {
            result = body(*fresh);
        } catch (const std::bad_alloc&) {
            result = KORVAL_ERROR_NO_MEMORY;
        } catch (...) {
            result = KORVAL_ERROR_INTERNAL;
        }
        if (result < 0 && !onFailure(*fresh, result)) return result;
    }
    run.last = std::move(fresh);
    return result;
}

}  // namespace korval
