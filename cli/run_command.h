// `korval run`: checks the input, runs it through the reentrant API, writes
// the report, plot data, trace and picture files (and JSON and CSV on
// request), and says what happened: results on stdout, diagnostics on
// stderr.
#pragma once

#include <string>

namespace korval::cli {

struct RunOptions {
    std::string input;
    std::string outputDir;
    std::string versionText;
    std::string userLine1;
    std::string userLine2;
    int userNumber = 0;
    bool drawPlot = true;
    bool verbose = false;
    bool quiet = false;
    bool strict = false;
    std::string json;  // a file, "-" for stdout, empty for none
    std::string csvDir;
    std::string html;  // the calculation report as one HTML page; empty for none
    int threads = 1;  // for the stress computation; 0: one a processor
};

// Exit status 2 for an input that this run's outputs would overwrite, or
// two outputs that are one file; 15 for an output that is not a regular
// file or a device (before anything is written) and for a picture, CSV file
// or JSON document or HTML report not written completely; 1 for a normal end with --strict
// and a warning; otherwise the engine's status.
int runCommand(const RunOptions& options);

// The date of a run as the pictures show it: SOURCE_DATE_EPOCH in UTC when
// set, as the report does, or the local time now; "" when the clock cannot
// be read. korval map dates its map the same way.
std::string runDate();

}  // namespace korval::cli
