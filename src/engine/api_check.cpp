// The checks through the reentrant API: read as korval_run_read does, then
// keep the findings in the handle until its next read, execute or check.
#include <new>

#include "check/input_check.h"
#include "engine/api_handle.h"
#include "korval/api.h"
#include "platform/fp_environment.h"

extern "C" {

KORVAL_API int korval_run_check(korval_run* run) {
    if (run == nullptr) return KORVAL_ERROR_NULL;
    try {
        const korval::FloatingPointEnvironment ieee;
        run->findings.clear();
        run->status = KORVAL_ERROR_STATE;
        run->executed = false;
        run->status = korval::readOnly(run->context);
        run->findings = korval::checkInput(*run->context.data, *run->context.origin, run->context.read);
        return static_cast<int>(run->findings.size());
    } catch (const std::bad_alloc&) {
        run->findings.clear();
        return KORVAL_ERROR_NO_MEMORY;
    } catch (...) {
        run->findings.clear();
        return KORVAL_ERROR_STATE;
    }
}

KORVAL_API int korval_run_diagnostic(const korval_run* run, int diagnostic, korval_diagnostic* out) {
    if (run == nullptr || out == nullptr) return KORVAL_ERROR_NULL;
    if (diagnostic < 1 || static_cast<size_t>(diagnostic) > run->findings.size()) return KORVAL_ERROR_ARGUMENT;
    const korval::Finding& f = run->findings[static_cast<size_t>(diagnostic - 1)];
    *out = korval_diagnostic{run->inputName.c_str(), f.line, static_cast<int32_t>(f.severity), f.code.c_str(),
                             f.text.c_str()};
    return KORVAL_OK;
}

}  // extern "C"
