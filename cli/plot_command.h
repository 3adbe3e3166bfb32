// `korval plot`: a plot data file drawn as an SVG plan view.
#pragma once

#include <string>

namespace korval::cli {

// Reads plotFile, draws it (units "us" or "si", either case; title empty for
// the default) and writes the SVG document to svgFile. An empty svgFile means
// the plot file's name with the extension ".svg". Values the file could not
// hold are reported on stderr as warnings and left out of the drawing.
// Returns 0 when the SVG was written, 2 when the plot file is malformed (the
// message on stderr names its line), 1 when a file cannot be read or written
// or the unit system is not known.
int plotCommand(const std::string& plotFile, const std::string& svgFile, const std::string& units,
                const std::string& title);

}  // namespace korval::cli
