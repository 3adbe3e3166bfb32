// korval plot: draws a plot data file as an SVG plan view.
#pragma once

#include <string>

namespace korval::cli {

// 0 on success, 2 for a malformed plot file, 1 for a file that cannot be read or written.
int plotCommand(const std::string& plotFile, const std::string& svgFile, const std::string& units, const std::string& title);

}  // namespace korval::cli
