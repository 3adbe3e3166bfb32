// What every picture korval plot draws must be, whatever it was drawn from.
#pragma once

#include <string>

#include "fuzz_support.h"
#include "utf8_text.h"

namespace korval::fuzz {

// svg is one picture drawn from input: a complete SVG document in
// well-formed UTF-8, with no number written as nan or inf (unless the input
// holds the word, in a title or a label).
inline void checkDrawing(const std::string& svg, const std::string& input, const std::string& which) {
    if (svg.rfind("<?xml", 0) != 0 && svg.rfind("<svg", 0) != 0) broken("the " + which + " does not start an SVG document");
    if (svg.find("</svg>") == std::string::npos) broken("the " + which + " is not a complete SVG document");
    if (korval::pictures::utf8Repaired(svg) != svg) broken("the " + which + " is not well-formed UTF-8");
    for (const char* word : {"nan", "inf"})
        if (contains(svg, word) && !contains(input, word)) broken("the " + which + " draws a number as " + word);
}

// A refusal is one line that names the file.
inline void checkRefusal(const std::string& error, const std::string& name) {
    if (error.rfind(name, 0) != 0) broken("a refusal that does not name the file: " + error);
    if (error.find('\n') != std::string::npos) broken("a refusal of more than one line: " + error);
}

}  // namespace korval::fuzz
