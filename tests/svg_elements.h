// Reading an SVG document back in the picture tests: the attributes of the
// elements of one class, and the texts of one class.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace korval::testing {

using SvgElement = std::map<std::string, std::string>;

// The attributes of every element <tag ...> whose class is cls (every one
// when cls is empty).
inline std::vector<SvgElement> svgElements(const std::string& svg, const std::string& tag, const std::string& cls) {
    std::vector<SvgElement> found;
    std::regex element("<" + tag + "\\s([^>]*)>");
    std::regex attribute("([a-zA-Z][a-zA-Z0-9:-]*)=\"([^\"]*)\"");
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), element); it != std::sregex_iterator(); ++it) {
        std::string body = (*it)[1];
        SvgElement attrs;
        for (auto a = std::sregex_iterator(body.begin(), body.end(), attribute); a != std::sregex_iterator(); ++a)
            attrs[(*a)[1]] = (*a)[2];
        if (cls.empty() || attrs["class"] == cls) found.push_back(attrs);
    }
    return found;
}

// The character data of every <text> element whose class is cls, in order.
inline std::vector<std::string> svgTexts(const std::string& svg, const std::string& cls) {
    std::vector<std::string> found;
    std::regex element("<text class=\"" + cls + "\"[^>]*>([^<]*)</text>");
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), element); it != std::sregex_iterator(); ++it)
        found.push_back((*it)[1]);
    return found;
}

inline double svgNumberOf(const SvgElement& attrs, const std::string& name) {
    auto it = attrs.find(name);
    if (it == attrs.end()) {
        ADD_FAILURE() << "no attribute " << name;
        return NAN;
    }
    return std::stod(it->second);
}

}  // namespace korval::testing

#include <cstdlib>
#include <fstream>

namespace korval::testing {

// Keeps a copy of a picture a test drew in the directory named by the
// environment variable KORVAL_PICTURE_DIR, when it is set, so that a person
// can render it (rsvg-convert) and look at it.
inline void keepPicture(const std::string& name, const std::string& svg) {
    const char* dir = std::getenv("KORVAL_PICTURE_DIR");
    if (dir == nullptr || *dir == '\0') return;
    std::ofstream(std::string(dir) + "/" + name + ".svg", std::ios::binary) << svg;
}

}  // namespace korval::testing
