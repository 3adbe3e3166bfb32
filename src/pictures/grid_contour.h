// Contours of values computed on a regular grid of nodes (a map): marching
// squares, each cell split at its centre into four triangles whose centre
// vertex takes the mean of the cell's four corners, which settles the
// saddle cells without a choice of their own. Inside a cell the value is
// taken as linear over each triangle; nothing is drawn across a cell that
// has a corner without a finite value, and nothing outside the grid.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

namespace korval::pictures {

struct ContourPoint {
    double x, y;
};
using ContourLine = std::vector<ContourPoint>;

// Round contour levels strictly between lo and hi: multiples of a step of 1,
// 2, 2.5 or 5 times a power of ten, chosen to give 5 to 8 levels when the
// range allows (fewer only when no such step exists). step receives the step.
// No levels (and step 0) when lo or hi is not finite, or when the range is
// too narrow against the values' magnitude for levels to mean anything (less
// than a millionth of it: totals that differ in their last bits).
std::vector<double> contourLevels(double lo, double hi, double& step);

// values[j * xs.size() + i] at (xs[i], ys[j]); xs and ys increasing.
struct GridValues {
    const std::vector<double>& xs;
    const std::vector<double>& ys;
    const std::vector<double>& values;
    std::size_t nx() const { return xs.size(); }
    std::size_t ny() const { return ys.size(); }
    double at(std::size_t i, std::size_t j) const { return values[j * xs.size() + i]; }
};

using GridSegment = std::array<ContourPoint, 2>;

// The pieces of the line where the value equals level, one segment a
// triangle it crosses; a vertex exactly at the level counts as above it.
std::vector<GridSegment> gridIsoline(const GridValues& grid, double level);

// The same pieces joined into lines where they meet; a closed line repeats
// its first point at the end.
std::vector<ContourLine> gridContourLines(const GridValues& grid, double level);

// The region where lo <= value < hi (lo may be -infinity and hi +infinity),
// as polygons: whole cells inside the band merged along each row into
// rectangles, and the parts of the other cells' triangles clipped to it.
std::vector<std::vector<ContourPoint>> gridBand(const GridValues& grid, double lo, double hi);

}  // namespace korval::pictures
