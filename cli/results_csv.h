// korval run --csv DIR: points.csv (one row per settlement point) and
// sublayers.csv (one row per point and sublayer), a header row with the
// units in the column names, comma-separated, CR LF line ends, reals at
// full single precision. They open as they are in a spreadsheet.
#pragma once

#include <string>

#include "korval/api.h"

namespace korval::cli {

// Writes both files of a computed run into dir (which must exist); false
// and a message in error when a file cannot be written.
bool writeResultsCsv(korval_run* run, const std::string& pointsFile, const std::string& sublayersFile,
                     std::string& error);

}  // namespace korval::cli
