// What the pictures draw, independent of where the numbers come from.
//
// A scene is plain data: the plan view and the depth profiles take one each
// and nothing else. It depends on nothing that fills it: a plot data file
// fills a PlanScene (plot_file.h), a run fills both from its results
// (scene_from_run.h), and so does a run's JSON document (scene_from_json.h).
// Lengths are in the run's length unit (ft or m), pressures in its pressure unit (ksf or kPa), settlements in its
// settlement unit (in or mm). Depths are measured downward from
// the ground surface. A value that is not known is NaN: it is left out of the
// drawing and named in the picture's notes, never drawn as a number.
//
// Filling them from a run's results (one way that gives every number):
// - PlanScene: the title lines, the input's name as the user gave it, the
//   run's date; every area of both groups in input order (a 2:1 area's load
//   is its total force; spreadDepth the depth its load starts to spread
//   from, spreadLevel its group's code); every point with its number and
//   total settlement; the plan view's map (korval_map_compute_plan) or why
//   there is none.
// - ProfileScene: layerBoundaries from each layer's bottom depth; loadLevels
//   from the distinct levels of the areas (and the spread depths of 2:1
//   areas), each labelled with what acts there; per point the sublayers top
//   to bottom with their overburden pressure, average stress increase, final
//   pressure, the pressure range of their curve (first and last pair) when
//   it is tabulated, their settlement and whether the final pressure left
//   the range; firstCountedSublayer is the point's first sublayer as the
//   settlement sums count it.
#pragma once

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace korval::pictures {

inline constexpr double Unknown = std::numeric_limits<double>::quiet_NaN();
inline bool known(double v) { return std::isfinite(v); }

enum class SceneUnits { Us, Si };

// "us" or "si", in either case. False for anything else.
bool parseSceneUnits(const std::string& text, SceneUnits& units);

// The library's names of the units (korval_unit_name), as every host
// spells them.
struct SceneUnitLabels {
    const char* length;      // ft, m
    const char* settlement;  // in, mm
    const char* pressure;    // ksf, kPa
    const char* force;       // kip, kN: a 2:1 area's total load
    const char* unitWeight;  // lb/ft3, kN/m3: as the input gives it
    const char* name;        // "U.S. units", "S.I. units"
    // Settlement units per length unit: 12 inches a foot, 1000 mm a metre;
    // an angular distortion divides a settlement difference by a distance.
    double settlementPerLength;
};
SceneUnitLabels sceneUnitLabels(SceneUnits units);

// Where the pictures' title and footer come from.
struct SceneHeading {
    std::vector<std::string> titleLines;  // the problem's title lines; blank ones are left out
    std::string inputName;                // the input data file's name, as the user gave it
    std::string runDate;                  // the date and time of the run, as text
};

enum class SceneShape { Rectangle, Circle, TwoToOne };

struct SceneArea {
    std::string id;             // as given, trailing blanks allowed
    SceneShape shape = SceneShape::Rectangle;
    double centerX = Unknown;
    double centerY = Unknown;
    double lengthX = Unknown;   // a circle's diameter
    double lengthY = Unknown;   // not used by a circle
    double slope = 0.0;         // tangent of the angle of the lengthX sides to the X axis; 0 for a 2:1 area
    // Rectangle and circle: the uniform pressure. 2:1 area: the total force,
    // spread over the widened footprint (pressure unit times length unit squared).
    double load = Unknown;
    double level = Unknown;     // depth of the loaded level below the ground surface
    // 2:1 areas only: the spread level code (1, 2 or 3; 0 when not given)
    // and the depth from which the load spreads (NaN when not given).
    int spreadLevel = 0;
    double spreadDepth = Unknown;
};

struct ScenePoint {
    int number = 0;             // the point's number as the user knows it
    double x = Unknown;
    double y = Unknown;
    double total = Unknown;     // total settlement
};

// Total settlements computed on a regular grid of nodes (a map): the value
// of node (i, j) at (xs[i], ys[j]) is values[j * xs.size() + i]. Each is a
// computed value; the pictures never interpolate between the problem's own
// points.
struct SceneMap {
    std::vector<double> xs;  // increasing
    std::vector<double> ys;  // increasing
    std::vector<double> values;
    std::vector<unsigned char> outOfRange;  // per node: a final pressure outside a curve's range
    int startLayer = 0;
    bool present() const {
        return xs.size() >= 2 && ys.size() >= 2 && values.size() == xs.size() * ys.size();
    }
};

struct PlanScene {
    SceneHeading heading;
    SceneUnits units = SceneUnits::Us;
    std::vector<SceneArea> areas;   // both groups, in input order
    std::vector<ScenePoint> points; // in input order
    // Lines the source could not give as values ("plot.plt line 9: ..."),
    // shown in the picture's notes.
    std::vector<std::string> sourceNotes;
    // The settlement map, when there is one: contour bands, isolines and
    // the largest angular distortion come from it alone.
    SceneMap map;
    // Why there is no map, when there is none (a plot data file holds none;
    // a run's would have cost more than the plan view allows): said under
    // the frame.
    std::string mapNote;
};

// One sublayer under one point.
struct SceneSublayer {
    double topDepth = Unknown;
    double centerDepth = Unknown;
    double bottomDepth = Unknown;
    int layer = 0;                  // 1-based layer number
    double overburden = Unknown;    // overburden pressure at the centre
    double stressIncrease = Unknown;  // average stress increase over the sublayer
    double finalPressure = Unknown; // overburden plus stress increase
    // The pressure range of the sublayer's curve, its first and last pair's
    // pressures; hasCurveRange is false for a curve given as a slope.
    bool hasCurveRange = false;
    double curveLow = Unknown;
    double curveHigh = Unknown;
    double settlement = Unknown;    // the sublayer's settlement
    bool outOfRange = false;        // the final pressure left the curve's range
};

struct ScenePointProfile {
    int number = 0;
    double x = Unknown;
    double y = Unknown;
    double total = Unknown;
    // 1-based index into sublayers of the first sublayer that counts in the
    // total; the ones above it do not settle with this point.
    int firstCountedSublayer = 1;
    std::vector<SceneSublayer> sublayers;  // top to bottom
};

struct SceneLayerBoundary {
    double depth = Unknown;   // bottom of the layer
    int layer = 0;            // the layer it ends
};

struct SceneLoadLevel {
    double depth = Unknown;
    std::string label;        // what acts there, e.g. "F1, F2" or "2:1 spread from E1"
};

struct ProfileScene {
    SceneHeading heading;
    SceneUnits units = SceneUnits::Us;
    std::vector<SceneLayerBoundary> layerBoundaries;  // in depth order
    std::vector<SceneLoadLevel> loadLevels;
    std::vector<ScenePointProfile> points;
};

}  // namespace korval::pictures
