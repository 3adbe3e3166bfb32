// `korval plot`: a plot data file drawn as an SVG plan view.
#pragma once

#include <string>
#include <vector>

namespace korval::cli {

struct PlotOptions {
    std::string plotFile;
    // The SVG file to write; empty: the plot file's name with the extension
    // ".svg"; "-": standard output.
    std::string svgFile;
    // "us" or "si" in either case. Required: a plot data file does not
    // record its unit system.
    std::string units;
    std::vector<std::string> titleLines;  // none: a generic title
    std::string inputName;                // footer; empty: the plot file's name
    std::string runDate;                  // footer; empty: the plot file's modification time, UTC
    // Files the picture must never replace besides the plot file (a run's
    // input, report and trace), compared by device and inode.
    std::vector<std::string> keep;
};

// Reads the plot file, draws it and writes the SVG. Values the file could
// not hold are reported on stderr as warnings and left out of the drawing.
// Never throws. Returns 0 when the SVG was written; 2 for a usage error (no
// or an unknown unit system) or a malformed plot file (the message names its
// line); 1 when a file cannot be read or written, is not a regular file, or
// the output would overwrite the plot file or a file of keep.
int plotCommand(const PlotOptions& options);

// The same with a title line; the run's own call.
int plotCommand(const std::string& plotFile, const std::string& svgFile, const std::string& units, const std::string& title);

}  // namespace korval::cli
