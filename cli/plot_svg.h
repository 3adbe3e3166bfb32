// Drawing a plot data file as a plan view in SVG.
#pragma once

#include <string>

#include "plot_file.h"

namespace korval::cli {

// The plot data file does not say its unit system; the user does.
enum class PlotUnits { Us, Si };

// "us" or "si", in either case. False for anything else.
bool parsePlotUnits(const std::string& text, PlotUnits& units);

struct PlotUnitLabels {
    const char* length;      // FT, M
    const char* settlement;  // INCHES, MILLIMETRES
    const char* load;        // KSF, KPA
};
PlotUnitLabels plotUnitLabels(PlotUnits units);

struct PlotStyle {
    PlotUnits units = PlotUnits::Us;
    std::string title;  // empty: a generic title
};

// A standalone SVG document of the plan: every loaded area to scale (rotated
// rectangles, circles) shaded by its load and labelled with its identifier;
// every located settlement point as a marker coloured by its total settlement
// and labelled with its position and value; a colour bar; axes with equal
// scales in X and Y, Y pointing up; contour lines when the points form a
// regular grid; a note of what could not be drawn. Same data, same bytes.
std::string renderPlanView(const PlotData& data, const PlotStyle& style);

// Text made safe for XML character data and attribute values: markup
// characters escaped, control characters and invalid UTF-8 replaced by '?'.
std::string xmlEscape(const std::string& text);

}  // namespace korval::cli
