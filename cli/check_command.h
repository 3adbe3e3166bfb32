// `korval check`, and the checks korval run makes before it runs: every
// finding of the library's checks on one line, FILE:LINE: SEVERITY: TEXT.
#pragma once

#include <string>
#include <vector>

#include "korval/api.h"

namespace korval::cli {

// One finding, copied out of the handle (whose texts last only until its
// next read, check or run).
struct Diagnostic {
    std::string file;
    int line = 0;  // 0: the end of the file
    int severity = KORVAL_NOTE;
    std::string code;
    std::string text;
};

// "FILE:LINE: warning: TEXT" (no LINE for the end of the file).
std::string findingLine(const Diagnostic& finding);
const char* severityName(int severity);

// Checks the run's input (korval_run_check); false when the check itself
// could not be made (out of memory).
bool collectFindings(korval_run* run, std::vector<Diagnostic>& findings);

// korval check INPUT: 0 when there is no error or warning (notes do not
// count), 1 when there is, 2 when the input cannot be named to the library.
int checkCommand(const std::string& input);

}  // namespace korval::cli
