// The checks through the reentrant API: read as korval_run_read does, then
// keep the findings with the run until the handle's next read, execute or
// check.
#include <new>

#include "check/input_check.h"
#include "engine/api_handle.h"
#include "korval/api.h"
#include "platform/fp_environment.h"

extern "C" {

KORVAL_API int korval_run_check(korval_run* run) {
    if (const int r = korval::refusal(run)) return r;
    return korval::performRun(
        *run, korval::ApiRun::Kind::Check,
        [](korval::ApiRun& r) {
            const korval::FloatingPointEnvironment ieee;
            r.status = korval::readOnly(r.context);
            r.findings = korval::checkInput(*r.context.data, *r.context.origin, r.context.read);
            return static_cast<int>(r.findings.size());
        },
        [](korval::ApiRun&, int) noexcept { return false; });
}

KORVAL_API int korval_run_diagnostic(const korval_run* run, int diagnostic, korval_diagnostic* out) {
    if (const int refused = korval::refusal(run)) return refused;
    if (out == nullptr) return KORVAL_ERROR_NULL;
    const korval::ApiRun* last = run->last.get();
    if (last == nullptr || last->kind != korval::ApiRun::Kind::Check) return KORVAL_ERROR_ARGUMENT;
    if (diagnostic < 1 || static_cast<size_t>(diagnostic) > last->findings.size()) return KORVAL_ERROR_ARGUMENT;
    const korval::Finding& f = last->findings[static_cast<size_t>(diagnostic - 1)];
    *out = korval_diagnostic{last->inputName.c_str(), f.line, static_cast<int32_t>(f.severity), f.code.c_str(),
                             f.text.c_str()};
    return KORVAL_OK;
}

}  // extern "C"
