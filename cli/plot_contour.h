// Settlement contours over points laid out as a rectilinear grid.
#pragma once

#include <vector>

#include "plot_file.h"

namespace korval::cli {

// Points at every combination of nx distinct x values and ny distinct y
// values, each combination exactly once. value(i, j) is the total settlement
// at (xs[i], ys[j]).
struct SettlementGrid {
    std::vector<double> xs;      // ascending
    std::vector<double> ys;      // ascending
    std::vector<double> values;  // row by row: values[j * xs.size() + i]
    double value(std::size_t i, std::size_t j) const { return values[j * xs.size() + i]; }
};

// True when the located points form such a grid with at least 3 distinct x and
// 3 distinct y values and every one of them has a known total. Coordinates
// closer than a millionth of the extent count as equal.
bool detectGrid(const std::vector<PlotPoint>& points, SettlementGrid& grid);

// Round contour levels strictly between lo and hi: multiples of a step of 1,
// 2, 2.5 or 5 times a power of ten, chosen to give 5 to 8 levels when the
// range allows (fewer only when no such step exists). step receives the step.
std::vector<double> contourLevels(double lo, double hi, double& step);

struct ContourPoint {
    double x, y;
};
using ContourLine = std::vector<ContourPoint>;

// The lines where the interpolated settlement equals level, by marching
// squares with linear interpolation along the cell edges; a cell whose
// diagonal corners straddle the level is resolved by its centre value. Lines
// are joined across cells; a closed line repeats its first point at the end.
std::vector<ContourLine> contourLines(const SettlementGrid& grid, double level);

}  // namespace korval::cli
