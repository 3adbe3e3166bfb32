// `korval check`, and the checks korval run makes before it runs: every
// finding of the library's checks on one line, FILE:LINE: SEVERITY: TEXT.
#pragma once

#include <cstdio>
#include <string>

#include "korval/api.h"

namespace korval::cli {

struct FindingCounts {
    int errors = 0;
    int warnings = 0;
    int notes = 0;
    bool inputErrorShown = false;  // an input-error finding was printed
};

// "FILE:LINE: warning: TEXT" (no LINE for the end of the file).
std::string findingLine(const korval_diagnostic& finding);

// Checks the run's input (korval_run_check) and prints the findings whose
// severity is at least `least` to `to`, in the order of their lines.
// Returns the counts of all findings, printed or not; a negative count in
// errors when the check itself could not be made.
FindingCounts checkAndPrint(korval_run* run, std::FILE* to, int least);

// korval check INPUT: 0 when there is no error or warning (notes do not
// count), 1 when there is, 2 when the input cannot be named to the library.
int checkCommand(const std::string& input);

}  // namespace korval::cli
