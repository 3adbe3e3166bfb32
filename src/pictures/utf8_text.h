// Text as the pictures and the JSON document carry it: well-formed UTF-8.
// The engine keeps titles and identifiers as the bytes of the input file,
// which may be in an older 8-bit encoding; each byte that does not belong
// to a well-formed sequence stands for one U+FFFD, the same in both, so that
// a picture drawn from the document says what the run's picture says.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace korval::pictures {

// The length of the well-formed UTF-8 sequence that starts at text[i]
// (Unicode's table: no overlong forms, no surrogates, nothing above
// U+10FFFF), 0 when none starts there.
std::size_t utf8SequenceLength(std::string_view text, std::size_t i);

// text with every byte that is not part of a well-formed sequence replaced
// by U+FFFD.
std::string utf8Repaired(std::string_view text);

// Text read from a file as a message shows it, always on one line: in single
// quotes, its first 40 characters (then "..."), each control character shown
// as '?', each byte that is not well-formed UTF-8 as U+FFFD.
std::string quotedText(std::string_view text);

}  // namespace korval::pictures
