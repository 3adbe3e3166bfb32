// Reading a plot data file as the engine writes it.
//
// The file holds the loaded areas of the first group (identifier, shape,
// centre, dimensions, slope, load, elevation) in blocks headed by "LDS" and a
// cumulative count, then the count of settlement points and, for each point,
// a marker record "# nn" and a record of x, y and total settlement, and
// finally "END". Lines end with CR LF; a bare LF is accepted as well.
//
// A field written as asterisks held a value that did not fit its columns: the
// reader keeps the record, marks that value unknown and adds a warning. Any
// other departure from the layout (a missing or misplaced record, text where a
// number belongs, a count the records do not match, no "END") is an error that
// names the file and the line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "plot_scene.h"

namespace korval::pictures {

// Area shape codes as written in the file.
inline constexpr int PlotShapeRectangle = 1;
inline constexpr int PlotShapeCircle = 2;

struct PlotArea {
    int line = 0;              // line of the identifier record, for messages
    std::string id;            // 4 characters as written, blank padded
    int shape = 0;             // PlotShapeRectangle, PlotShapeCircle; 0 when unknown
    double centerX = 0.0;
    double centerY = 0.0;
    double lengthX = 0.0;      // a circle's diameter
    double lengthY = 0.0;
    double slope = 0.0;        // tangent of the angle of the lengthX sides to the X axis
    double load = 0.0;         // uniform pressure, ksf or kPa
    double elevation = 0.0;    // depth of the loaded level below the ground surface
    bool geometryKnown = false;   // shape, centre and the dimensions the shape uses all readable
    bool loadKnown = false;
    bool elevationKnown = false;
};

struct PlotPoint {
    int line = 0;              // line of the marker record, for messages
    int position = 0;          // 1-based position in the file
    double x = 0.0;
    double y = 0.0;
    double total = 0.0;        // total settlement, in or mm
    bool locationKnown = false;   // x and y both readable
    bool totalKnown = false;
};

struct PlotData {
    std::vector<PlotArea> areas;
    std::vector<PlotPoint> points;
    // One line per value that could not be read ("plot.out line 9: ..."),
    // in file order. They do not make the file unreadable.
    std::vector<std::string> warnings;
};

// A line longer than this is an error naming the line.
inline constexpr std::size_t MaxPlotLineBytes = 65536;

// Reads the text of a plot data file into out. On failure returns false,
// leaves out empty and sets error to one line naming the file and the line
// number, for example "plot.out line 7: expected point count, found 'LDS'";
// name stands for the file in messages.
bool parsePlotText(std::string_view text, const std::string& name, PlotData& out, std::string& error);

// A PlanScene from a plot data file: the first group's areas and the
// points; values the file held as asterisks stay unknown and the reader's
// warnings become the scene's notes. The heading comes from the caller.
PlanScene planSceneFromPlotData(const PlotData& data, SceneUnits units, SceneHeading heading);

}  // namespace korval::pictures
