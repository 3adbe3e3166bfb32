// korval run --csv DIR: points.csv (one row per settlement point) and
// sublayers.csv (one row per point and sublayer), a header row with the
// units in the column names (_ft/_m, _ksf/_kPa, _in/_mm), comma-separated,
// CR LF line ends, reals as every output of the host writes them (the
// shortest digits that read back as the same float, plainly written), empty
// for a value that is not a number. They open as they are in a spreadsheet.
#pragma once

#include <string>

#include "korval/api.h"
#include "output_file.h"

namespace korval::cli {

// Each writes its file of a computed run through the host's writer; false
// and a message in error when the file was not written completely.
bool writePointsCsv(korval_run* run, const Destination& file, std::string& error);
bool writeSublayersCsv(korval_run* run, const Destination& file, std::string& error);

}  // namespace korval::cli
