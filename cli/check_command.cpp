#include "check_command.h"

#include <cstdio>
#include <memory>

namespace korval::cli {

namespace {

struct RunDeleter {
    void operator()(korval_run* run) const { korval_run_free(run); }
};

}  // namespace

const char* severityName(int severity) {
    switch (severity) {
        case KORVAL_ERROR: return "error";
        case KORVAL_WARNING: return "warning";
        default: return "note";
    }
}

std::string findingLine(const Diagnostic& finding) {
    std::string line = finding.file;
    if (finding.line > 0) line.append(":").append(std::to_string(finding.line));
    line.append(": ").append(severityName(finding.severity)).append(": ").append(finding.text);
    return line;
}

bool collectFindings(korval_run* run, std::vector<Diagnostic>& findings) {
    findings.clear();
    const int n = korval_run_check(run);
    if (n < 0) return false;
    for (int i = 1; i <= n; ++i) {
        korval_diagnostic d{};
        if (korval_run_diagnostic(run, i, &d) != KORVAL_OK) return false;
        findings.push_back(Diagnostic{d.file, d.line, d.severity, d.code, d.text});
    }
    return true;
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
    std::vector<Diagnostic> findings;
    if (!collectFindings(run.get(), findings)) {
        std::fprintf(stderr, "korval check: the check could not be made (out of memory)\n");
        return 2;
    }
    bool counted = false;
    for (const Diagnostic& f : findings) {
        std::printf("%s\n", findingLine(f).c_str());
        counted = counted || f.severity != KORVAL_NOTE;
    }
    std::fflush(stdout);
    return counted ? 1 : 0;
}

}  // namespace korval::cli
