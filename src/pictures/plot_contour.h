// Settlement contours over any set of points: a Delaunay triangulation of
// the points, linear interpolation inside each triangle.
#pragma once

#include <cstddef>
#include <vector>

namespace korval::pictures {

struct ContourPoint {
    double x, y;
};
using ContourLine = std::vector<ContourPoint>;

// The Delaunay triangulation of a set of points, built by a sweep from the
// centre outwards (points sorted by distance from a seed circle, each added
// to the convex hull found through an angular hash, then edges flipped until
// every triangle's circumcircle is empty): O(n log n) for the sort, close to
// linear for the rest. Points that are not finite, and repeats of a point
// already taken, are left out.
// Coordinates are moved and scaled to the unit box before any arithmetic, so
// that no product overflows whatever their magnitude.
struct Triangulation {
    // Vertex indices into the caller's points, three per triangle,
    // counter-clockwise with Y up.
    std::vector<std::size_t> triangles;
    // Points all on one line have no triangles; each is then joined to the
    // next along the line.
    std::vector<std::pair<std::size_t, std::size_t>> chain;
    // Each undirected edge once, as a pair of vertex indices (smaller first),
    // in order: the triangles' edges, or the chain. Indices below 2^32.
    std::vector<std::pair<std::size_t, std::size_t>> edges() const;
};

Triangulation triangulate(const std::vector<ContourPoint>& points);

// The part of a triangulation that joins neighbours: the triangles and chain
// edges none of whose edges is longer than factor times the median edge
// length. Along the convex hull a triangulation closes gaps with long thin
// triangles between points far apart; those are not neighbours, and
// interpolating across them draws contours where nothing was computed.
Triangulation neighbours(const std::vector<ContourPoint>& points, const Triangulation& mesh, double factor = 3.0);

// Round contour levels strictly between lo and hi: multiples of a step of 1,
// 2, 2.5 or 5 times a power of ten, chosen to give 5 to 8 levels when the
// range allows (fewer only when no such step exists). step receives the step.
// No levels (and step 0) when lo or hi is not finite, or when the range is
// too narrow against the values' magnitude for levels to mean anything (less
// than a millionth of it: totals that differ in their last bits).
std::vector<double> contourLevels(double lo, double hi, double& step);

// The lines where the settlement interpolated linearly over each triangle
// equals level. A vertex exactly at the level counts as above it, so a line
// never runs through a vertex twice. Segments are joined across triangles
// into lines; a closed line repeats its first point at the end. values[i]
// belongs to points[i]; triangles over a value that is not finite are
// skipped.
std::vector<ContourLine> contourLines(const std::vector<ContourPoint>& points, const std::vector<double>& values,
                                      const Triangulation& mesh, double level);

}  // namespace korval::pictures
