// The host's reading of a whole input file into memory: korval plot's plot
// data files and JSON documents. The pictures library reads no files; it
// takes their text.
#pragma once

#include <cstddef>
#include <string>

#include "plot_file.h"

namespace korval::cli {

// A file larger than this is refused (the engine writes well under 20 MiB
// of plot data even for 10^5 points, and a full-capacity run's JSON document
// is about 33 MB).
inline constexpr std::size_t MaxPlotFileBytes = std::size_t(256) << 20;

// The whole text of the regular file at path, at most MaxPlotFileBytes;
// what names the file in messages ("plot file"; empty: the path alone). A
// line longer than maxLineBytes is an error naming it (0: lines unbounded).
// Only a regular file is read: a FIFO, a device or a directory is refused at
// once, without blocking. On failure returns false with one line in error.
bool readInputText(const std::string& path, const std::string& what, std::size_t maxLineBytes, std::string& text,
                   std::string& error);

// The whole text of the plot data file at path, its lines bounded by
// MaxPlotLineBytes (readInputText).
bool readPlotText(const std::string& path, std::string& text, std::string& error);

// Reads the plot data file at path into out (through readPlotText). On
// failure returns false, leaves out empty and sets error to one line naming
// the file and the line number. A file that cannot be opened also returns
// false, with a message saying so.
bool readPlotFile(const std::string& path, pictures::PlotData& out, std::string& error);

}  // namespace korval::cli
