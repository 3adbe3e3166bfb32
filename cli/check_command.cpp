#include "check_command.h"

#include <memory>

namespace korval::cli {

namespace {

const char* severityName(int severity) {
    switch (severity) {
        case KORVAL_ERROR: return "error";
        case KORVAL_WARNING: return "warning";
        default: return "note";
    }
}

struct RunDeleter {
    void operator()(korval_run* run) const { korval_run_free(run); }
};

}  // namespace

std::string findingLine(const korval_diagnostic& finding) {
    std::string line = finding.file;
    if (finding.line > 0) line.append(":").append(std::to_string(finding.line));
    line.append(": ").append(severityName(finding.severity)).append(": ").append(finding.text);
    return line;
}

FindingCounts checkAndPrint(korval_run* run, std::FILE* to, int least) {
    FindingCounts counts;
    const int n = korval_run_check(run);
    if (n < 0) {
        counts.errors = -1;
        return counts;
    }
    for (int i = 1; i <= n; ++i) {
        korval_diagnostic finding{};
        if (korval_run_diagnostic(run, i, &finding) != KORVAL_OK) continue;
        if (finding.severity == KORVAL_ERROR) ++counts.errors;
        else if (finding.severity == KORVAL_WARNING) ++counts.warnings;
        else ++counts.notes;
        if (finding.severity < least) continue;
        if (std::string(finding.code) == "input-error") counts.inputErrorShown = true;
        std::fprintf(to, "%s\n", findingLine(finding).c_str());
    }
    std::fflush(to);
    return counts;
}

int checkCommand(const std::string& input) {
    std::unique_ptr<korval_run, RunDeleter> run(korval_run_new());
    if (!run) {
        std::fprintf(stderr, "korval check: out of memory\n");
        return 2;
    }
    if (korval_run_set_input_file(run.get(), input.c_str()) != KORVAL_OK) {
        std::fprintf(stderr, "korval check: the input file name '%s' is empty, longer than 255 characters or holds "
                             "control characters\n", input.c_str());
        return 2;
    }
    const FindingCounts counts = checkAndPrint(run.get(), stdout, KORVAL_NOTE);
    if (counts.errors < 0) {
        std::fprintf(stderr, "korval check: the check could not be made (out of memory)\n");
        return 2;
    }
    return counts.errors > 0 || counts.warnings > 0 ? 1 : 0;
}

}  // namespace korval::cli
