#include "grid_contour.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <utility>

namespace korval::pictures {

std::vector<double> contourLevels(double lo, double hi, double& step) {
    step = 0.0;
    std::vector<double> best;
    if (!std::isfinite(lo) || !std::isfinite(hi) || !(hi > lo)) return best;
    const double span = hi - lo;
    if (!std::isfinite(span) || span < 1e-6 * std::max(std::fabs(lo), std::fabs(hi)) || span < DBL_MIN * 1e6)
        return best;
    // Candidate steps from coarse to fine around span / 6.
    const int e0 = static_cast<int>(std::floor(std::log10(span / 6.0)));
    static const double mantissas[] = {5.0, 2.5, 2.0, 1.0};
    int bestScore = std::numeric_limits<int>::min();
    for (int e = e0 + 1; e >= e0 - 1; --e) {
        for (double m : mantissas) {
            const double s = m * std::pow(10.0, e);
            if (!std::isfinite(s) || !(s >= DBL_MIN)) continue;
            // lo / s and hi / s lie within about 10^8 here: exact integers.
            const double first = std::floor(lo / s) + 1.0;
            const double last = std::ceil(hi / s) - 1.0;
            if (!(last >= first) || last - first > 11.0) continue;
            const double q = std::pow(10.0, std::max(0, 3 - e));
            std::vector<double> levels;
            for (double k = first; k <= last; k += 1.0) {  // at most 12 exact integers
                // Round away the binary noise of k * s; keep only levels
                // strictly inside the range.
                const double v = k * s;
                const double r = std::round(v * q) / q;
                const double level = std::isfinite(r) ? r : v;
                if (level > lo && level < hi) levels.push_back(level);
            }
            const int count = static_cast<int>(levels.size());
            if (count == 0) continue;
            // Prefer 5 to 8 levels, then the count nearest 6.
            const int score = (count >= 5 && count <= 8 ? 100 : 0) - std::abs(count - 6);
            if (score > bestScore) {
                bestScore = score;
                step = s;
                best = std::move(levels);
            }
        }
    }
    return best;
}

namespace {

struct Vertex {
    double x, y, v;
};

// The four triangles of cell (i, j), each (corner, next corner, centre),
// counter-clockwise with Y up; false when a corner has no finite value.
bool cellTriangles(const GridValues& g, std::size_t i, std::size_t j, std::array<std::array<Vertex, 3>, 4>& out) {
    const Vertex c00{g.xs[i], g.ys[j], g.at(i, j)};
    const Vertex c10{g.xs[i + 1], g.ys[j], g.at(i + 1, j)};
    const Vertex c11{g.xs[i + 1], g.ys[j + 1], g.at(i + 1, j + 1)};
    const Vertex c01{g.xs[i], g.ys[j + 1], g.at(i, j + 1)};
    if (!std::isfinite(c00.v) || !std::isfinite(c10.v) || !std::isfinite(c11.v) || !std::isfinite(c01.v)) return false;
    const Vertex centre{(c00.x + c10.x) / 2, (c00.y + c01.y) / 2, ((c00.v + c10.v) + (c11.v + c01.v)) / 4};
    out = {{{c00, c10, centre}, {c10, c11, centre}, {c11, c01, centre}, {c01, c00, centre}}};
    return true;
}

// The same point whichever triangle of an edge asks: the vertices are
// taken in one order, so that the lines of adjacent triangles meet exactly.
Vertex between(const Vertex& p, const Vertex& q, double level) {
    const bool swap = p.x > q.x || (p.x == q.x && p.y > q.y);
    const Vertex& a = swap ? q : p;
    const Vertex& b = swap ? p : q;
    const double t = (level - a.v) / (b.v - a.v);
    return {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), level};
}

// The part of a polygon where keep(v) holds, the boundary where v crosses
// level (Sutherland-Hodgman against one level).
template <typename Keep>
std::vector<Vertex> clip(const std::vector<Vertex>& polygon, double level, Keep keep) {
    std::vector<Vertex> out;
    const std::size_t n = polygon.size();
    for (std::size_t k = 0; k < n; ++k) {
        const Vertex& a = polygon[k];
        const Vertex& b = polygon[(k + 1) % n];
        const bool inA = keep(a.v), inB = keep(b.v);
        if (inA) out.push_back(a);
        if (inA != inB) out.push_back(between(a, b, level));
    }
    return out;
}

}  // namespace

std::vector<GridSegment> gridIsoline(const GridValues& g, double level) {
    std::vector<GridSegment> segments;
    if (g.nx() < 2 || g.ny() < 2 || !std::isfinite(level)) return segments;
    std::array<std::array<Vertex, 3>, 4> triangles;
    for (std::size_t j = 0; j + 1 < g.ny(); ++j)
        for (std::size_t i = 0; i + 1 < g.nx(); ++i) {
            if (!cellTriangles(g, i, j, triangles)) continue;
            for (const auto& t : triangles) {
                ContourPoint found[3];
                int count = 0;
                for (int e = 0; e < 3; ++e) {
                    const Vertex& a = t[static_cast<std::size_t>(e)];
                    const Vertex& b = t[static_cast<std::size_t>((e + 1) % 3)];
                    if ((a.v >= level) != (b.v >= level)) {
                        const Vertex p = between(a, b, level);
                        found[count++] = {p.x, p.y};
                    }
                }
                // A triangle that only touches the level at a vertex gives a
                // piece of no length: it would join three pieces at a point.
                if (count == 2 && (found[0].x != found[1].x || found[0].y != found[1].y))
                    segments.push_back({found[0], found[1]});
            }
        }
    return segments;
}

std::vector<std::vector<ContourPoint>> gridBand(const GridValues& g, double lo, double hi) {
    std::vector<std::vector<ContourPoint>> polygons;
    if (g.nx() < 2 || g.ny() < 2 || !(lo < hi)) return polygons;
    auto inside = [&](double v) { return v >= lo && v < hi; };
    std::array<std::array<Vertex, 3>, 4> triangles;
    for (std::size_t j = 0; j + 1 < g.ny(); ++j) {
        std::size_t runStart = 0;
        bool inRun = false;
        auto closeRun = [&](std::size_t end) {
            if (!inRun) return;
            polygons.push_back({{g.xs[runStart], g.ys[j]}, {g.xs[end], g.ys[j]}, {g.xs[end], g.ys[j + 1]},
                                {g.xs[runStart], g.ys[j + 1]}});
            inRun = false;
        };
        for (std::size_t i = 0; i + 1 < g.nx(); ++i) {
            if (!cellTriangles(g, i, j, triangles)) {
                closeRun(i);
                continue;
            }
            const bool whole = inside(g.at(i, j)) && inside(g.at(i + 1, j)) && inside(g.at(i + 1, j + 1)) &&
                               inside(g.at(i, j + 1)) && inside(triangles[0][2].v);
            if (whole) {
                if (!inRun) runStart = i, inRun = true;
                continue;
            }
            closeRun(i);
            for (const auto& t : triangles) {
                std::vector<Vertex> piece(t.begin(), t.end());
                if (std::isfinite(lo)) piece = clip(piece, lo, [&](double v) { return v >= lo; });
                if (piece.size() >= 3 && std::isfinite(hi)) piece = clip(piece, hi, [&](double v) { return v < hi; });
                if (piece.size() < 3) continue;
                // A piece that only touches the band (a vertex or an edge at
                // its level) covers nothing.
                double twice = 0.0;
                for (std::size_t k = 0; k < piece.size(); ++k) {
                    const Vertex& a = piece[k];
                    const Vertex& b = piece[(k + 1) % piece.size()];
                    twice += (a.x - piece[0].x) * (b.y - piece[0].y) - (b.x - piece[0].x) * (a.y - piece[0].y);
                }
                if (!(twice > 0.0)) continue;
                std::vector<ContourPoint> polygon;
                polygon.reserve(piece.size());
                for (const Vertex& v : piece) polygon.push_back({v.x, v.y});
                polygons.push_back(std::move(polygon));
            }
        }
        closeRun(g.nx() - 1);
    }
    return polygons;
}

}  // namespace korval::pictures

namespace korval::pictures {

std::vector<ContourLine> gridContourLines(const GridValues& grid, double level) {
    const std::vector<GridSegment> segments = gridIsoline(grid, level);
    using Key = std::pair<double, double>;
    std::multimap<Key, std::size_t> ends;
    for (std::size_t k = 0; k < segments.size(); ++k)
        for (const ContourPoint& p : segments[k]) ends.emplace(Key{p.x, p.y}, k);
    std::vector<bool> used(segments.size(), false);
    // The segment at p other than the one just taken, not used yet.
    auto nextAt = [&](const ContourPoint& p) -> long long {
        auto [first, last] = ends.equal_range(Key{p.x, p.y});
        for (auto it = first; it != last; ++it)
            if (!used[it->second]) return static_cast<long long>(it->second);
        return -1;
    };
    auto other = [&](std::size_t k, const ContourPoint& p) {
        const GridSegment& s = segments[k];
        return s[0].x == p.x && s[0].y == p.y ? s[1] : s[0];
    };
    std::vector<ContourLine> lines;
    for (std::size_t start = 0; start < segments.size(); ++start) {
        if (used[start]) continue;
        used[start] = true;
        std::vector<ContourPoint> forward{segments[start][1]}, backward{segments[start][0]};
        for (std::vector<ContourPoint>* side : {&forward, &backward}) {
            for (;;) {
                const long long k = nextAt(side->back());
                if (k < 0) break;
                used[static_cast<std::size_t>(k)] = true;
                side->push_back(other(static_cast<std::size_t>(k), side->back()));
            }
        }
        ContourLine line(backward.rbegin(), backward.rend());
        line.insert(line.end(), forward.begin(), forward.end());
        lines.push_back(std::move(line));
    }
    return lines;
}

}  // namespace korval::pictures
