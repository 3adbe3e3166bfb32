// The plan view's layout: what can be drawn, where it goes on the page, the
// map's bands and contours, and the numbers written on the picture. No SVG
// here.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "grid_contour.h"
#include "plot_scene.h"

namespace korval::pictures {

struct PixelBox {
    double x0, y0, x1, y1;
};

// The length of (dx, dy), rounded the same on every platform: a square root
// is correctly rounded everywhere, while the C library's hypot differs by an
// ulp from one to another, enough to order two lines of a symmetric site the
// other way and label the other one.
inline double distanceOf(double dx, double dy) { return std::sqrt(dx * dx + dy * dy); }

// The problem's own points: the largest total and the range of the totals.
// No differences between points: whether two points are joined by a
// structure, and how stiff it is, the input does not say; differential
// settlements and angular distortions come from a map alone.
struct PlanStatistics {
    bool anyTotal = false;
    std::size_t maxPoint = 0;     // index of the largest total
    double maxTotal = 0.0, minTotal = 0.0;
};
PlanStatistics planStatistics(const PlanScene& scene);

// The smallest distance between two points at different positions (NaN
// when there are no two): sorted by x, swept with the points within the
// distance found so far held by y, O(n log n) however they lie.
double nearestDistance(std::vector<ContourPoint> points);

struct PlanContour {
    double level;
    std::vector<std::vector<ContourPoint>> lines;  // pixels
};

// What a map shows beyond its bands: the largest node and the steepest
// slope between adjacent nodes (a row or a column apart).
struct MapStatistics {
    bool any = false;
    double minValue = 0.0, maxValue = 0.0;
    double maxX = 0.0, maxY = 0.0;
    bool anySlope = false;
    double fromX = 0.0, fromY = 0.0, toX = 0.0, toY = 0.0;  // the two nodes
    double difference = 0.0;  // settlement unit
    double distance = 0.0;    // length unit
    double distortion = 0.0;  // dimensionless
    long long outOfRange = 0; // nodes with a final pressure outside a curve's range
};
MapStatistics mapStatistics(const SceneMap& map, SceneUnits units);

// One band of the map's colour scale: lo <= value < hi, in pixels.
struct MapBand {
    double lo, hi;  // -inf and +inf at the ends
    double colourAt;  // the value whose colour fills it
    std::vector<std::vector<ContourPoint>> polygons;
};

struct PlanLayout {
    SceneUnitLabels units;
    std::vector<std::size_t> areas;   // indices of the drawable areas
    std::vector<std::size_t> points;  // indices of the points with a known position

    // Data to pixels: one scale for both axes, Y up.
    double x0 = 0, y1 = 0, scale = 1;
    double left = 0, top = 0, frameW = 0, frameH = 0;
    double px(double x) const { return left + (x - x0) * scale; }
    double py(double y) const { return top + (y1 - y) * scale; }
    PixelBox frame() const { return {left, top, left + frameW, top + frameH}; }

    double tickStep = 1;
    int tickDecimals = 0;
    std::vector<double> xTicks, yTicks;
    double yTickWidth = 0;

    // Settlement colour scale: the totals' range, widened when it is a point.
    double sLo = 0, sHi = 0, cLo = 0, cHi = 1;
    int valueDecimals = 2;
    bool anyUnknownTotal = false;
    // Loads of the first group (pressures) for the shading.
    double lLo = 0, lHi = 0;
    std::vector<double> loadSwatches;  // heaviest first

    // Contours come from a map alone.
    std::vector<PlanContour> contours;
    double levelStep = 0;
    int levelDecimals = 0;

    PlanStatistics stats;
    // With a map: the bands, the contours and the steepest slope come from it.
    bool mapped = false;
    std::vector<MapBand> bands;
    MapStatistics mapStats;
    double markerR = 5.5, pointFont = 11.5;
    double legendX = 0;
};

PlanLayout layoutPlan(const PlanScene& scene);

// Helpers shared by the layout, the labels and the drawing.
bool drawableArea(const SceneArea& a);
std::vector<ContourPoint> rectangleCorners(const SceneArea& a);  // data units, around the area
PixelBox areaPixelBox(const SceneArea& a, const PlanLayout& layout);
std::string areaName(const SceneArea& a, std::size_t index);
// A value for people: the given decimals, no "-0"; beyond 10^9 in exponent form.
std::string fixedText(double v, int decimals);
// Up to maxDecimals, trailing zeros dropped.
std::string compactText(double v, int maxDecimals);
// Decimals that show every multiple of step exactly.
int decimalsFor(double step);
// 1, 2, 2.5 or 5 times a power of ten, the smallest not below rough.
double niceStep(double rough);
// Multiples of step within [lo, hi], at most 200 of them.
std::vector<double> ticksWithin(double lo, double hi, double step);
// An angular distortion as "1/N" (N rounded to 2 significant digits).
std::string distortionText(double distortion);

}  // namespace korval::pictures
