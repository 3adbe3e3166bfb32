// Fuzzes the input data through a whole run of the reentrant API, input and
// outputs in memory: the fuzzer's bytes are the input data file, and the run
// goes through every phase a call of IKORVAL does, without a file.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include <stdlib.h>

#include "korval.h"
#include "korval/api.h"

using namespace korval::fuzz;

namespace {

// What each ending leaves in the plot and trace texts: a run that ends early
// writes nothing to the outputs that come after the phase that stopped it.
void checkEnding(int32_t status, const std::string& report, const std::string& plot, const std::string& trace) {
    switch (status) {
        case StatusNormal:
            if (report.size() < 3 || report.compare(report.size() - 3, 3, "\f\r\n") != 0)
                broken("a normal run's report does not end with a page break");
            if (plot.size() < 5 || plot.compare(plot.size() - 5, 5, "END\r\n") != 0)
                broken("a normal run's plot file does not end with END");
            break;
        case StatusLoadedAreaErrors:
            if (!plot.empty()) broken("status 12 wrote the plot file");
            if (trace.empty()) broken("status 12 did not copy its listings to the trace file");
            break;
        case StatusCurveTooLong:
        case StatusZeroPressure:
        case StatusInputError:
            if (!plot.empty() || !trace.empty())
                broken("status " + std::to_string(status) + " wrote the plot or trace file");
            if (status == StatusInputError && !contains(report, "************ERROR**************"))
                broken("status 14 without a message on the report");
            break;
        default:
            broken("undefined status " + std::to_string(status));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    // One handle for the whole process: the run replaces everything it
    // held, which the harness relies on as the library's users do.
    static korval_run* const run = [] {
        setenv("SOURCE_DATE_EPOCH", "1709629623", 1);
        korval_run* made = korval_run_new();
        if (made == nullptr) broken("korval_run_new failed");
        korval_run_set_text(made, KORVAL_VERSION_TEXT, "FUZZ");
        korval_run_set_text(made, KORVAL_USER_LINE1, "user line one");
        korval_run_set_text(made, KORVAL_USER_LINE2, "user line two");
        korval_run_set_user_number(made, 1);
        return made;
    }();
    const std::string_view input(reinterpret_cast<const char*>(bytes), size);
    if (korval_run_set_input_text(run, "input.dat", input.data(), input.size()) != KORVAL_OK)
        broken("the input text was refused");

    const int32_t status = korval_run_execute(run);

    auto text = [](int which) {
        size_t length = 0;
        const char* t = korval_run_output(run, which, &length);
        if (t == nullptr) broken("a memory output is missing");
        return std::string(t, length);
    };
    const std::string report = text(KORVAL_REPORT), plot = text(KORVAL_PLOT), trace = text(KORVAL_TRACE);
    if (report.empty()) broken("no report");
    checkOutputFile("report.out", report, input);
    checkOutputFile("plot.out", plot, input);
    checkOutputFile("trace.out", trace, input);
    checkEnding(status, report, plot, trace);
    // The results as data are there exactly when the run computed them.
    korval_point point{};
    const int got = korval_run_point(run, 1, &point);
    if (status == StatusNormal && got != KORVAL_OK && got != KORVAL_ERROR_ARGUMENT) broken("no results after a normal run");

    // The checks on the same input: well-formed findings in the order of
    // their lines, and an error exactly when a run ends without results.
    const int findings = korval_run_check(run);
    if (findings < 0) broken("the check failed");
    const size_t lines = static_cast<size_t>(std::count(input.begin(), input.end(), '\n')) + 1;
    bool error = false;
    int32_t previous = 1;
    for (int i = 1; i <= findings; ++i) {
        korval_diagnostic d{};
        if (korval_run_diagnostic(run, i, &d) != KORVAL_OK) broken("a finding is missing");
        if (d.line < 0 || static_cast<size_t>(d.line) > lines) broken("a finding's line is outside the file");
        if (d.severity < KORVAL_NOTE || d.severity > KORVAL_ERROR) broken("a finding without a severity");
        if (d.code == nullptr || d.text == nullptr || *d.code == '\0' || *d.text == '\0') broken("an empty finding");
        const int32_t key = d.line == 0 ? INT32_MAX : d.line;
        if (key < previous) broken("findings out of the order of their lines");
        previous = key;
        error = error || d.severity == KORVAL_ERROR;
    }
    if (error != (status != StatusNormal))
        broken("the check's errors disagree with the run's status " + std::to_string(status));
    return 0;
}
