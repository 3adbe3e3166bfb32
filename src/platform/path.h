// File names: making a name absolute against the current directory and
// splitting it into the drive, directory, base name and extension that the
// report's opening block prints.
#pragma once

#include <string>
#include <string_view>

#include "text/fixed_text.h"

namespace korval {

inline constexpr int PathLengthLimit = 260;

struct PathParts {
    FixedText<3> drive;
    FixedText<256> directory;
    FixedText<256> baseName;
    FixedText<5> extension;
};

// The name without its trailing blanks.
std::string_view trimTrailingBlanks(std::string_view text);

// The name made absolute against the current directory, lexically: "." and
// ".." components and doubled separators are removed, links are not followed.
// Empty when the name is blank, the current directory is unknown, or the
// result would be longer than the path length limit.
std::string makeAbsolute(std::string_view name);

// Whether two absolute names (from makeAbsolute) name one file: byte for
// byte on POSIX, without regard to case on Windows.
bool sameAbsoluteName(const std::string& a, const std::string& b);

// Splits a blank-padded name; all four parts blank when it cannot be made
// absolute.
PathParts splitPath(std::string_view name);

}  // namespace korval
