// `korval plot`: a run's JSON document drawn as the plan view and the depth
// profiles, or a plot data file drawn as the plan view; SVG.
#pragma once

#include <string>
#include <vector>

namespace korval::cli {

struct PlotOptions {
    // A plot data file, or a run's JSON document (korval run --json): told
    // apart by content, a document's first byte that is not blank being '{'.
    std::string plotFile;
    // The SVG file of the plan view, the depth profiles beside it as
    // NAME.profiles.svg; a picture drawn alone goes to this file itself.
    // Empty: the input's name with the extension ".svg"; "-": standard
    // output (one picture only).
    std::string svgFile;
    // "us" or "si" in either case. Required for a plot data file, which does
    // not record its unit system; a document says its own, and a value here
    // that contradicts it is refused.
    std::string units;
    // "plan", "profiles" or "both"; empty: both from a document, the plan
    // view from a plot data file (which holds no profiles).
    std::string pictures;
    // The page of the depth profiles to draw (1 or more), alone, to the
    // profiles' file itself; 0: every page, the first to the profiles' file
    // and page K beside it as NAME-K.svg (standard output takes page 1 only).
    int page = 0;
    // The heading; from a document, its own unless given here.
    std::vector<std::string> titleLines;  // none: a generic title
    std::string inputName;                // footer; empty: the plot file's name
    std::string runDate;                  // footer; empty: the plot file's modification time, UTC
    // Files the picture must never replace besides the plot file (a run's
    // input, report and trace), compared by device and inode.
    std::vector<std::string> keep;
};

// Reads the file, draws it and writes the SVG pictures. Values a plot file
// could not hold are reported on stderr as warnings and left out of the
// drawing. Never throws. Returns 0 when the pictures were written; 2 for a
// usage error (no or an unknown unit system for a plot file, units that
// contradict a document, profiles asked of a plot file, two pictures to
// stdout), a malformed plot file (the message names its line) or a document
// refused (not JSON, another schema, a run that did not end normally, a key
// missing or of the wrong type); 1 when a file cannot be read or written, is
// not a regular file, or an output would overwrite the file drawn from or a
// file of keep.
int plotCommand(const PlotOptions& options);

// The same with a title line; the run's own call.
int plotCommand(const std::string& plotFile, const std::string& svgFile, const std::string& units, const std::string& title);

}  // namespace korval::cli
