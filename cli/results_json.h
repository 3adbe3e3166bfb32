// korval run --json: the run as one JSON document (schema "korval-run/1",
// documented in docs/cli.md), every real at full single precision.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "check_command.h"
#include "korval/api.h"
#include "korval/pictures.h"
#include "korval/map.h"
#include "output_file.h"

namespace korval::cli {

// A file the run was asked to write, and whether it was written.
struct OutputFile {
    std::string kind;  // "report", "plot", "trace", "picture", "points_csv", "sublayers_csv", "json"
    std::string path;
    bool written = false;
};

struct RunSummary {
    std::string input;
    int status = 0;
    std::string statusText;
    std::string date;  // the date of the run as its pictures show it
    std::vector<Diagnostic> diagnostics;
    std::vector<OutputFile> files;
    // The plan view's map as the run's picture was drawn from it
    // (korval_map_compute_plan) and that call's outcome, so that the
    // document holds the picture's own map; null: the writer computes it.
    const korval_map* planMap = nullptr;
    int planMapOutcome = KORVAL_ERROR_STATE;
};

// A real as every output of the host writes it (korval_real_text: the
// shortest digits that read back as the same float, plainly written);
// "null" for a value that is not a finite number.
std::string jsonReal(float value);
// A JSON string literal: quotes, backslashes and control characters
// escaped, bytes that are not well-formed UTF-8 replaced by U+FFFD
// (utf8Repaired).
std::string jsonString(const std::string& text);

// The calculation report of a computed run (korval_report_html) with the
// findings of the checks the summary holds, footed with the summary's input
// name and the date given; korval_report_html's status, out to be freed.
int calculationReport(const korval_run* run, const RunSummary& summary, const std::string& date, korval_buffer& out);

// Writes the document as it goes (no copy of it is held); false when the
// write failed (the writer says why). The writer is left to be finished.
bool writeResultsJson(korval_run* run, const RunSummary& summary, OutputWriter& to);
// The same into a C stream, flushed.
bool writeResultsJson(korval_run* run, const RunSummary& summary, std::FILE* to);

}  // namespace korval::cli
