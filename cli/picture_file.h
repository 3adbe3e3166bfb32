// Writing a picture the library drew (SVG text in memory) to its file.
#pragma once

#include <string>
#include <string_view>

namespace korval::cli {

// Writes text to path, replacing the file; only a regular file or a
// character device is written, and a FIFO is refused at once. False with a
// one-line message when it cannot be created or written.
bool writeSvgFile(const std::string& path, std::string_view text, std::string& error);

}  // namespace korval::cli
