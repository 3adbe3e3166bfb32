#include "plot_contour.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace korval::cli {
namespace {

// Sorted distinct values, merging neighbours closer than tolerance.
std::vector<double> distinctValues(std::vector<double> v, double tolerance) {
    std::sort(v.begin(), v.end());
    std::vector<double> out;
    for (double x : v)
        if (out.empty() || x - out.back() > tolerance) out.push_back(x);
    return out;
}

// Index of x among distinct values, or -1.
long indexOf(const std::vector<double>& distinct, double x, double tolerance) {
    auto it = std::lower_bound(distinct.begin(), distinct.end(), x - tolerance);
    if (it == distinct.end() || std::fabs(*it - x) > tolerance) return -1;
    return static_cast<long>(it - distinct.begin());
}

}  // namespace

bool detectGrid(const std::vector<PlotPoint>& points, SettlementGrid& grid) {
    grid = SettlementGrid{};
    std::vector<const PlotPoint*> located;
    for (const PlotPoint& p : points)
        if (p.locationKnown) located.push_back(&p);
    if (located.size() < 9) return false;
    std::vector<double> xs, ys;
    for (const PlotPoint* p : located) {
        xs.push_back(p->x);
        ys.push_back(p->y);
    }
    auto [xmin, xmax] = std::minmax_element(xs.begin(), xs.end());
    auto [ymin, ymax] = std::minmax_element(ys.begin(), ys.end());
    double extent = std::max({*xmax - *xmin, *ymax - *ymin, 1e-30});
    double tolerance = extent * 1e-6;
    SettlementGrid g;
    g.xs = distinctValues(xs, tolerance);
    g.ys = distinctValues(ys, tolerance);
    if (g.xs.size() < 3 || g.ys.size() < 3 || g.xs.size() * g.ys.size() != located.size()) return false;
    g.values.assign(located.size(), 0.0);
    std::vector<bool> seen(located.size(), false);
    for (const PlotPoint* p : located) {
        if (!p->totalKnown) return false;
        long i = indexOf(g.xs, p->x, tolerance);
        long j = indexOf(g.ys, p->y, tolerance);
        if (i < 0 || j < 0) return false;
        std::size_t k = static_cast<std::size_t>(j) * g.xs.size() + static_cast<std::size_t>(i);
        if (seen[k]) return false;
        seen[k] = true;
        g.values[k] = p->total;
    }
    grid = std::move(g);
    return true;
}

std::vector<double> contourLevels(double lo, double hi, double& step) {
    step = 0.0;
    std::vector<double> best;
    if (!(hi > lo) || !std::isfinite(lo) || !std::isfinite(hi)) return best;
    double span = hi - lo;
    // Candidate steps from coarse to fine around span / 6.
    int e0 = static_cast<int>(std::floor(std::log10(span / 6.0)));
    static const double mantissas[] = {5.0, 2.5, 2.0, 1.0};
    int bestScore = std::numeric_limits<int>::min();
    for (int e = e0 + 1; e >= e0 - 1; --e) {
        for (double m : mantissas) {
            double s = m * std::pow(10.0, e);
            double first = std::floor(lo / s) + 1.0;
            double last = std::ceil(hi / s) - 1.0;
            int count = last >= first ? static_cast<int>(last - first) + 1 : 0;
            if (count == 0 || count > 12) continue;
            // Prefer 5 to 8 levels, then the count nearest 6.
            int score = (count >= 5 && count <= 8 ? 100 : 0) - std::abs(count - 6);
            if (score > bestScore) {
                bestScore = score;
                step = s;
                best.clear();
                for (double k = first; k <= last; k += 1.0) {
                    // Round away the binary noise of k * s.
                    double v = k * s;
                    double q = std::pow(10.0, std::max(0, 3 - e));
                    best.push_back(std::round(v * q) / q);
                }
            }
        }
    }
    return best;
}

std::vector<ContourLine> contourLines(const SettlementGrid& grid, double level) {
    const std::size_t nx = grid.xs.size(), ny = grid.ys.size();
    std::vector<ContourLine> lines;
    if (nx < 2 || ny < 2) return lines;

    // Crossing points live on cell edges; an edge is keyed so that the two
    // cells sharing it name the same point and segments join exactly.
    auto hKey = [nx](std::size_t i, std::size_t j) { return 2 * (j * nx + i); };      // (i,j)-(i+1,j)
    auto vKey = [nx](std::size_t i, std::size_t j) { return 2 * (j * nx + i) + 1; };  // (i,j)-(i,j+1)
    std::map<std::size_t, ContourPoint> crossing;
    auto edgePoint = [&](std::size_t key, std::size_t i, std::size_t j, bool horizontal) {
        if (crossing.count(key)) return;
        double xa = grid.xs[i], ya = grid.ys[j];
        double za = grid.value(i, j);
        double xb = horizontal ? grid.xs[i + 1] : xa, yb = horizontal ? ya : grid.ys[j + 1];
        double zb = horizontal ? grid.value(i + 1, j) : grid.value(i, j + 1);
        double t = (level - za) / (zb - za);
        crossing[key] = {xa + t * (xb - xa), ya + t * (yb - ya)};
    };

    std::vector<std::pair<std::size_t, std::size_t>> segments;
    for (std::size_t j = 0; j + 1 < ny; ++j) {
        for (std::size_t i = 0; i + 1 < nx; ++i) {
            double z0 = grid.value(i, j), z1 = grid.value(i + 1, j);
            double z2 = grid.value(i + 1, j + 1), z3 = grid.value(i, j + 1);
            int c = (z0 > level ? 1 : 0) | (z1 > level ? 2 : 0) | (z2 > level ? 4 : 0) | (z3 > level ? 8 : 0);
            if (c == 0 || c == 15) continue;
            // Edges: bottom (0-1), right (1-2), top (3-2), left (0-3).
            std::size_t bottom = hKey(i, j), right = vKey(i + 1, j), top = hKey(i, j + 1), left = vKey(i, j);
            bool crossesBottom = ((c & 1) != 0) != ((c & 2) != 0);
            bool crossesRight = ((c & 2) != 0) != ((c & 4) != 0);
            bool crossesTop = ((c & 8) != 0) != ((c & 4) != 0);
            bool crossesLeft = ((c & 1) != 0) != ((c & 8) != 0);
            if (crossesBottom) edgePoint(bottom, i, j, true);
            if (crossesRight) edgePoint(right, i + 1, j, false);
            if (crossesTop) edgePoint(top, i, j + 1, true);
            if (crossesLeft) edgePoint(left, i, j, false);
            if (c == 5 || c == 10) {
                // Saddle: the centre decides which corners the lines cut off.
                bool centreAbove = (z0 + z1 + z2 + z3) / 4.0 > level;
                bool cutCorners0And2 = (c == 5) != centreAbove;  // else corners 1 and 3 are cut off
                if (cutCorners0And2) {
                    segments.emplace_back(left, bottom);
                    segments.emplace_back(right, top);
                } else {
                    segments.emplace_back(bottom, right);
                    segments.emplace_back(top, left);
                }
                continue;
            }
            std::vector<std::size_t> ends;
            if (crossesBottom) ends.push_back(bottom);
            if (crossesRight) ends.push_back(right);
            if (crossesTop) ends.push_back(top);
            if (crossesLeft) ends.push_back(left);
            if (ends.size() == 2) segments.emplace_back(ends[0], ends[1]);
        }
    }

    // Join segments into lines: open lines from their free ends first, then
    // the closed loops that remain.
    std::map<std::size_t, std::vector<std::size_t>> touching;
    for (std::size_t s = 0; s < segments.size(); ++s) {
        touching[segments[s].first].push_back(s);
        touching[segments[s].second].push_back(s);
    }
    std::vector<bool> used(segments.size(), false);
    auto follow = [&](std::size_t startKey, std::size_t firstSegment) {
        ContourLine line{crossing[startKey]};
        std::size_t key = startKey, s = firstSegment;
        while (true) {
            used[s] = true;
            key = segments[s].first == key ? segments[s].second : segments[s].first;
            line.push_back(crossing[key]);
            std::size_t nextSegment = segments.size();
            for (std::size_t t : touching[key])
                if (!used[t]) nextSegment = t;
            if (nextSegment == segments.size()) break;
            s = nextSegment;
        }
        lines.push_back(std::move(line));
    };
    for (const auto& [key, list] : touching)
        if (list.size() == 1 && !used[list[0]]) follow(key, list[0]);
    for (std::size_t s = 0; s < segments.size(); ++s)
        if (!used[s]) follow(segments[s].first, s);
    return lines;
}

}  // namespace korval::cli
