// The calculation report: one self-contained HTML page of a run that an
// engineer can attach to a submission and print. No script, no external file;
// the pictures are inline SVG. Laid out for print on A4 and Letter alike
// (the paper's own size, margins in millimetres, tables that do not split a
// row, the pictures on pages of their own).
#pragma once

#include <string>
#include <vector>

#include "korval/api.h"
#include "plot_scene.h"

namespace korval::pictures {

// A finding of the checks on the input, as the caller collected it before
// the run (korval_run_check): the checks reread the input, so they cannot be
// asked of the run afterwards.
struct ReportFinding {
    int line = 0;
    int severity = 0;  // korval_severity
    std::string code;
    std::string text;
};

// The page of a run that ended normally: the heading, the results and the
// pressure-range warnings, the findings, the input as read (layers, curves,
// points, areas, each table with its units), both pictures, and where the
// engine's verification is documented.
std::string calculationReportHtml(const korval_run* run, const SceneHeading& heading,
                                  const std::vector<ReportFinding>& findings);

}  // namespace korval::pictures
