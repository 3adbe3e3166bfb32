/*
 * Builds settlement contours from scattered points. `triangulate` drops non-finite and repeated
 * points, scales the rest into the unit box and hands them to `Sweep`, a sweep-hull Delaunay
 * builder. Points that all lie on one line get a chain instead of triangles. `neighbours` then
 * drops triangles with unusually long edges, `contourLevels` picks round levels for a value range,
 * and `contourLines` cuts each triangle at a level and joins the pieces into open or closed lines.
 * The functions share no state; each result feeds the next call.
 */
#include "plot_contour.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <unordered_map>

namespace korval::pictures {
namespace {

// Marks "no index": a half-edge with no twin (a hull edge), an empty hull-hash bucket, or a seed
// vertex not yet found.
constexpr std::size_t None = std::numeric_limits<std::size_t>::max();

// Twice the signed area of a, b, c: positive when they turn counter-clockwise.
double cross(const ContourPoint& a, const ContourPoint& b, const ContourPoint& c) {
    // Worked example: a (0,0), b (1,0), c (0,1) give 1·1 − 0·0 = 1, which is positive, so the
    // three points turn counter-clockwise.
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

// True when p lies inside the circle through a, b, c (a clockwise triangle).
bool inCircle(const ContourPoint& a, const ContourPoint& b, const ContourPoint& c, const ContourPoint& p) {
    double dx = a.x - p.x, dy = a.y - p.y;
    double ex = b.x - p.x, ey = b.y - p.y;
    double fx = c.x - p.x, fy = c.y - p.y;
    double ap = dx * dx + dy * dy, bp = ex * ex + ey * ey, cp = fx * fx + fy * fy;
    // This is the in-circle determinant with p moved to the origin. For a clockwise a, b, c it is
    // negative only when p is strictly inside, so a point exactly on the circle causes no flip.
    return dx * (ey * cp - bp * fy) - dy * (ex * cp - bp * fx) + ap * (ex * fy - ey * fx) < 0.0;
}

// Squared circumradius, with the circumcentre taken relative to a. Collinear or overflowing
// triples give infinity, so they never win the seed search. Example: (0,0), (1,0), (0,1) give
// centre offset (0.5, 0.5) and r² = 0.5.
double circumradius2(const ContourPoint& a, const ContourPoint& b, const ContourPoint& c) {
    double dx = b.x - a.x, dy = b.y - a.y, ex = c.x - a.x, ey = c.y - a.y;
    double bl = dx * dx + dy * dy, cl = ex * ex + ey * ey;
    double det = dx * ey - dy * ex;
    if (det == 0.0) return std::numeric_limits<double>::infinity();
    double d = 0.5 / det;
    double x = (ey * bl - dy * cl) * d, y = (dx * cl - ex * bl) * d;
    double r = x * x + y * y;
    return std::isfinite(r) ? r : std::numeric_limits<double>::infinity();
}

// Same formula as circumradius2, offset by a. It is only called after a seed with a finite
// circumradius was found, so the determinant is non-zero.
ContourPoint circumcentre(const ContourPoint& a, const ContourPoint& b, const ContourPoint& c) {
    double dx = b.x - a.x, dy = b.y - a.y, ex = c.x - a.x, ey = c.y - a.y;
    double bl = dx * dx + dy * dy, cl = ex * ex + ey * ey;
    double d = 0.5 / (dx * ey - dy * ex);
    return {a.x + (ey * bl - dy * cl) * d, a.y + (dx * cl - ex * bl) * d};
}

double dist2(const ContourPoint& a, const ContourPoint& b) {
    double dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

// Monotone in the angle of (dx, dy), cheaper than atan2: 0 to 1.
double pseudoAngle(double dx, double dy) {
    double s = std::fabs(dx) + std::fabs(dy);
    double p = s > 0.0 ? dx / s : 0.0;
    // Values: (−1,0) gives 0, (0,−1) gives 0.25, (1,0) gives 0.5 and (0,1) gives 0.75, rising
    // towards 1 as the angle nears 180° from above.
    return (dy > 0.0 ? 3.0 - p : 1.0 + p) / 4.0;
}

// Sweep-hull Delaunay builder. Half-edge h belongs to triangle h/3 and starts at vertex tri_[h].
// half_[h] is the opposite half-edge in the neighbouring triangle, or None on the hull. The convex
// hull is a ring through hullNext_/hullPrev_, and a vertex whose hullNext_ points to itself has
// left the hull.
class Sweep {
public:
    explicit Sweep(std::vector<ContourPoint> pts) : p_(std::move(pts)) {}

    // Triangles of the points p_ (indices into p_).
    std::vector<std::size_t> run() {
        const std::size_t n = p_.size();
        if (n < 3) return {};
        // Points lie in [0,1]², so the seed is the point nearest the middle of the box.
        ContourPoint centre{0.5, 0.5};
        std::size_t i0 = None, i1 = None, i2 = None;
        double best = std::numeric_limits<double>::infinity();
        for (std::size_t i = 0; i < n; ++i)
            if (double d = dist2(centre, p_[i]); d < best) best = d, i0 = i;
        best = std::numeric_limits<double>::infinity();
        for (std::size_t i = 0; i < n; ++i)
            if (double d = dist2(p_[i0], p_[i]); i != i0 && d > 0.0 && d < best) best = d, i1 = i;
        if (i1 == None) return {};
        best = std::numeric_limits<double>::infinity();
        for (std::size_t i = 0; i < n; ++i) {
            if (i == i0 || i == i1) continue;
            // The third seed makes the smallest circumcircle with the first two, so the seed
            // triangle encloses as few other points as possible.
            if (double r = circumradius2(p_[i0], p_[i1], p_[i]); r < best) best = r, i2 = i;
        }
        if (i2 == None) return {};  // all on one line
        if (cross(p_[i0], p_[i1], p_[i2]) > 0.0) std::swap(i1, i2);  // the seed goes clockwise
        centre_ = circumcentre(p_[i0], p_[i1], p_[i2]);

        std::vector<double> d(n);
        for (std::size_t i = 0; i < n; ++i) d[i] = dist2(centre_, p_[i]);
        std::vector<std::size_t> order(n);
        std::iota(order.begin(), order.end(), std::size_t{0});
        // Points are added in order of distance from the seed's circumcentre, so each new point
        // lies outside the hull built so far. Ties are broken by index to keep the order
        // deterministic.
        std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return d[a] < d[b] || (d[a] == d[b] && a < b); });

        // The angular hash has ceil(√n) buckets; for example, n = 10 gives 4.
        hashSize_ = static_cast<std::size_t>(std::ceil(std::sqrt(static_cast<double>(n))));
        hullHash_.assign(hashSize_, None);
        hullPrev_.assign(n, 0);
        hullNext_.assign(n, 0);
        hullTri_.assign(n, 0);
        tri_.reserve(6 * n);
        half_.reserve(6 * n);
        // For example, n = 100 allows 6400 + 10000 = 16400 flips across the whole run.
        flipBudget_ = 64 * n + 10000;

        hullStart_ = i0;
        hullNext_[i0] = hullPrev_[i2] = i1;
        hullNext_[i1] = hullPrev_[i0] = i2;
        hullNext_[i2] = hullPrev_[i1] = i0;
        // Triangle 0's half-edges 0, 1 and 2 run i0→i1, i1→i2 and i2→i0. Each hull vertex records
        // the half-edge on the hull edge that starts at it.
        hullTri_[i0] = 0;
        hullTri_[i1] = 1;
        hullTri_[i2] = 2;
        hullHash_[hashKey(p_[i0])] = i0;
        hullHash_[hashKey(p_[i1])] = i1;
        hullHash_[hashKey(p_[i2])] = i2;
        addTriangle(i0, i1, i2, None, None, None);

        for (std::size_t i : order) {
            if (i == i0 || i == i1 || i == i2) continue;
            const ContourPoint& pt = p_[i];
            // A hull vertex near the point's angle, then a hull edge it sees.
            std::size_t start = 0;
            std::size_t key = hashKey(pt);
            // Linear probing from the point's angular bucket until a vertex still on the hull is
            // found.
            for (std::size_t j = 0; j < hashSize_; ++j) {
                start = hullHash_[(key + j) % hashSize_];
                if (start != None && start != hullNext_[start]) break;
            }
            if (start == None) continue;
            // Stepping back one vertex lets the walk below start just before the edge the point
            // faces.
            start = hullPrev_[start];
            std::size_t e = start, q;
            bool found = true;
            // Walks forward to the first hull edge the point sees from outside (positive cross). A
            // full lap without one means the point is not outside the hull.
            while (q = hullNext_[e], !(cross(pt, p_[e], p_[q]) > 0.0)) {
                e = q;
                if (e == start) {
                    found = false;
                    break;
                }
            }
            if (!found) continue;  // inside the hull within rounding: a near repeat

            // Half-edges t, t+1 and t+2 run e→i, i→next and next→e. The last one is joined to the
            // old hull triangle on edge e→next and then legalised.
            std::size_t t = addTriangle(e, i, hullNext_[e], None, None, hullTri_[e]);
            hullTri_[i] = legalize(t + 2);
            hullTri_[e] = t;
            std::size_t nx = hullNext_[e];
            // Further visible edges after the first are filled with triangles fanning from i.
            // Their inner vertices leave the hull.
            while (q = hullNext_[nx], cross(pt, p_[nx], p_[q]) > 0.0) {
                t = addTriangle(nx, i, q, hullTri_[i], None, hullTri_[nx]);
                hullTri_[i] = legalize(t + 2);
                hullNext_[nx] = nx;  // no longer on the hull
                nx = q;
            }
            // Visible edges can also lie before e only when the walk found the starting edge at
            // once.
            if (e == start) {
                while (q = hullPrev_[e], cross(pt, p_[q], p_[e]) > 0.0) {
                    t = addTriangle(q, i, e, None, hullTri_[e], hullTri_[q]);
                    legalize(t + 2);
                    hullTri_[q] = t;
                    hullNext_[e] = e;
                    e = q;
                }
            }
            // Splices i into the hull between e and nx and re-hashes both, so later lookups land
            // near the new hull.
            hullStart_ = hullPrev_[i] = e;
            hullNext_[e] = hullPrev_[nx] = i;
            hullNext_[i] = nx;
            hullHash_[hashKey(pt)] = i;
            hullHash_[hashKey(p_[e])] = e;
        }
        return std::move(tri_);
    }

private:
    std::size_t hashKey(const ContourPoint& q) const {
        // For example, with 4 buckets a pseudo-angle of 0.5 gives bucket 2. Any non-finite or
        // non-positive value falls into bucket 0, and the modulo folds 1.0 back to 0.
        double a = pseudoAngle(q.x - centre_.x, q.y - centre_.y) * static_cast<double>(hashSize_);
        std::size_t k = std::isfinite(a) && a > 0.0 ? static_cast<std::size_t>(a) : 0;
        return k % hashSize_;
    }

    void link(std::size_t a, std::size_t b) {
        half_[a] = b;
        // Twins are always set both ways. None leaves the half-edge open on the hull.
        if (b != None) half_[b] = a;
    }

    std::size_t addTriangle(std::size_t a, std::size_t b, std::size_t c, std::size_t ha, std::size_t hb, std::size_t hc) {
        std::size_t t = tri_.size();
        // Vertex order a, b, c, with half-edge t+k running from the k-th vertex to the next.
        tri_.insert(tri_.end(), {a, b, c});
        half_.insert(half_.end(), {None, None, None});
        link(t, ha);
        link(t + 1, hb);
        link(t + 2, hc);
        return t;
    }

    // Flips edges from half-edge a outwards until the triangles around are
    // Delaunay. A budget on the flips keeps rounding from cycling for ever;
    // when it runs out the triangulation stays valid, only less regular.
    std::size_t legalize(std::size_t a) {
        std::size_t ar = 0;
        stack_.clear();
        while (true) {
            std::size_t b = half_[a];
            // a0 is the first half-edge of a's triangle; ar is the half-edge before a in it.
            std::size_t a0 = a - a % 3;
            ar = a0 + (a + 2) % 3;
            if (b == None || flipBudget_ == 0) {
                if (stack_.empty()) break;
                a = stack_.back();
                stack_.pop_back();
                continue;
            }
            std::size_t b0 = b - b % 3;
            std::size_t al = a0 + (a + 1) % 3;
            std::size_t bl = b0 + (b + 2) % 3;
            std::size_t p0 = tri_[ar], pr = tri_[a], pl = tri_[al], p1 = tri_[bl];
            // The shared edge pr–pl separates p0 and p1. If p1 lies inside the circle of p0, pr,
            // pl, the diagonal is swapped to p0–p1.
            if (inCircle(p_[p0], p_[pr], p_[pl], p_[p1])) {
                --flipBudget_;
                tri_[a] = p1;
                tri_[b] = p0;
                std::size_t hbl = half_[bl];
                if (hbl == None) {  // the flipped edge was on the hull: keep the hull's triangle right
                    std::size_t e = hullStart_;
                    do {
                        if (hullTri_[e] == bl) {
                            hullTri_[e] = a;
                            break;
                        }
                        e = hullPrev_[e];
                    } while (e != hullStart_);
                }
                // After the swap the outer neighbours are rewired to the triangles' new edges, and
                // ar and bl become the twin pair of the new diagonal.
                link(a, hbl);
                link(b, half_[ar]);
                link(ar, bl);
                // The other outer edge of b's triangle may now be illegal, so it is checked after
                // this one.
                stack_.push_back(b0 + (b + 1) % 3);
            } else {
                if (stack_.empty()) break;
                a = stack_.back();
                stack_.pop_back();
            }
        }
        // The caller stores this as the hull half-edge for the new point.
        return ar;
    }

    std::vector<ContourPoint> p_;
    ContourPoint centre_{0, 0};
    std::size_t hashSize_ = 1, hullStart_ = 0, flipBudget_ = 0;
    std::vector<std::size_t> hullHash_, hullPrev_, hullNext_, hullTri_, tri_, half_, stack_;
};

}  // namespace

std::vector<std::pair<std::size_t, std::size_t>> Triangulation::edges() const {
    // Each pair packed into one integer, smaller index high, so that one
    // sort of plain integers orders and joins them.
    std::vector<std::uint64_t> keys;
    keys.reserve(triangles.size() + chain.size());
    auto add = [&](std::size_t a, std::size_t b) {
        // For example, edge (5, 2) becomes (2 << 32) | 5. A shared edge seen from both of its
        // triangles gets the same key and is kept once.
        keys.push_back((static_cast<std::uint64_t>(std::min(a, b)) << 32) | static_cast<std::uint64_t>(std::max(a, b)));
    };
    for (std::size_t t = 0; t + 2 < triangles.size(); t += 3)
        for (int k = 0; k < 3; ++k) add(triangles[t + k], triangles[t + (k + 1) % 3]);
    for (const auto& [a, b] : chain) add(a, b);
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    std::vector<std::pair<std::size_t, std::size_t>> out;
    out.reserve(keys.size());
    for (std::uint64_t k : keys) out.emplace_back(static_cast<std::size_t>(k >> 32), static_cast<std::size_t>(k & 0xffffffffu));
    return out;
}

Triangulation triangulate(const std::vector<ContourPoint>& points) {
    Triangulation mesh;
    // The finite points, each position once (the first of its repeats).
    std::vector<std::size_t> kept;
    for (std::size_t i = 0; i < points.size(); ++i)
        if (std::isfinite(points[i].x) && std::isfinite(points[i].y)) kept.push_back(i);
    // The stable sort keeps the original index order among equal positions, so unique keeps the
    // lowest index of each repeated point.
    std::stable_sort(kept.begin(), kept.end(), [&](std::size_t a, std::size_t b) {
        return points[a].x < points[b].x || (points[a].x == points[b].x && points[a].y < points[b].y);
    });
    kept.erase(std::unique(kept.begin(), kept.end(),
                           [&](std::size_t a, std::size_t b) { return points[a].x == points[b].x && points[a].y == points[b].y; }),
               kept.end());
    // Sorted by x, then y: points on one line are in their order along it.
    auto chainAll = [&] {
        for (std::size_t k = 1; k < kept.size(); ++k) mesh.chain.emplace_back(kept[k - 1], kept[k]);
    };
    // With fewer than three distinct points only a chain is possible: one edge for two points,
    // none for one or zero.
    if (kept.size() < 3) {
        chainAll();
        return mesh;
    }

    double x0 = std::numeric_limits<double>::infinity(), y0 = x0, x1 = -x0, y1 = -x0;
    for (std::size_t i : kept) {
        x0 = std::min(x0, points[i].x), x1 = std::max(x1, points[i].x);
        y0 = std::min(y0, points[i].y), y1 = std::max(y1, points[i].y);
    }
    // Halves first, so that a span near the largest double does not overflow.
    double span = std::max(x1 / 2 - x0 / 2, y1 / 2 - y0 / 2);
    // A zero span happens only when all points coincide; a non-finite one comes from extreme
    // coordinates.
    if (!(span > 0.0) || !std::isfinite(span)) {
        chainAll();
        return mesh;
    }
    std::vector<ContourPoint> unit;
    unit.reserve(kept.size());
    // Example: x from 10 to 30 and y from 0 to 5 give span = max(10, 2.5) = 10. x = 20 maps to (10
    // − 5) / 10 = 0.5, so every coordinate lands in [0,1].
    for (std::size_t i : kept) unit.push_back({(points[i].x / 2 - x0 / 2) / span, (points[i].y / 2 - y0 / 2) / span});
    Sweep sweep(std::move(unit));
    std::vector<std::size_t> local = sweep.run();
    mesh.triangles.reserve(local.size());
    // Sweep indexes into kept, so each vertex is mapped back to the caller's point index.
    for (std::size_t v : local) mesh.triangles.push_back(kept[v]);
    // An empty result means every point was collinear, so they are chained in x-then-y order
    // instead.
    if (mesh.triangles.empty()) chainAll();
    return mesh;
}

Triangulation neighbours(const std::vector<ContourPoint>& points, const Triangulation& mesh, double factor) {
    auto length = [&](std::size_t a, std::size_t b) { return std::hypot(points[a].x - points[b].x, points[a].y - points[b].y); };
    std::vector<double> lengths;
    for (const auto& [a, b] : mesh.edges()) lengths.push_back(length(a, b));
    Triangulation kept;
    if (lengths.empty()) return kept;
    // The lower median: with two edges, the shorter one.
    std::nth_element(lengths.begin(), lengths.begin() + (lengths.size() - 1) / 2, lengths.end());
    // Example: edge lengths 1, 1, 2 and 10 give a lower median of 1, so with factor 3 the bound is
    // 3 and anything touching the 10-long edge is dropped.
    const double bound = factor * lengths[(lengths.size() - 1) / 2];
    for (std::size_t t = 0; t + 2 < mesh.triangles.size(); t += 3) {
        std::size_t a = mesh.triangles[t], b = mesh.triangles[t + 1], c = mesh.triangles[t + 2];
        // A triangle survives only if all three of its edges are within the bound. Its vertex
        // order is kept.
        if (length(a, b) <= bound && length(b, c) <= bound && length(c, a) <= bound)
            kept.triangles.insert(kept.triangles.end(), {a, b, c});
    }
    for (const auto& [a, b] : mesh.chain)
        if (length(a, b) <= bound) kept.chain.emplace_back(a, b);
    return kept;
}

std::vector<double> contourLevels(double lo, double hi, double& step) {
    step = 0.0;
    std::vector<double> best;
    if (!std::isfinite(lo) || !std::isfinite(hi) || !(hi > lo)) return best;
    const double span = hi - lo;
    // Rejects a range smaller than a millionth of the values' magnitude, or so small it is near
    // the smallest normal double.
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
            // Levels run from the first multiple above lo to the last below hi. More than 12
            // candidates rejects the step outright.
            if (!(last >= first) || last - first > 11.0) continue;
            // Rounding precision depends on the step's exponent: e = −1 rounds to 10⁻⁴, e = 0 to
            // 10⁻³, and e ≥ 3 to whole numbers.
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
            // The strict comparison keeps the coarser step when two steps score the same.
            if (score > bestScore) {
                bestScore = score;
                step = s;
                best = std::move(levels);
            }
        }
    }
    return best;
}

std::vector<ContourLine> contourLines(const std::vector<ContourPoint>& points, const std::vector<double>& values,
                                      const Triangulation& mesh, double level) {
    std::vector<ContourLine> lines;
    if (!std::isfinite(level) || values.size() != points.size()) return lines;
    const std::uint64_t n = points.size();
    auto edgeKey = [n](std::size_t a, std::size_t b) {
        // Unique per unordered pair because max(a, b) < n. Both triangles sharing an edge
        // therefore compute the same key.
        return static_cast<std::uint64_t>(std::min(a, b)) * n + std::max(a, b);
    };
    // Crossing points live on triangle edges; the two triangles that share an
    // edge name the same point, so that segments join exactly.
    std::unordered_map<std::uint64_t, ContourPoint> crossing;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> segments;
    const std::vector<std::size_t>& t = mesh.triangles;
    for (std::size_t k = 0; k + 2 < t.size(); k += 3) {
        std::size_t v[3] = {t[k], t[k + 1], t[k + 2]};
        bool above[3];
        bool ok = true;
        for (int j = 0; j < 3; ++j) {
            // Once a vertex is out of range or non-finite, ok stays false for the rest of the
            // triangle.
            ok = ok && v[j] < n && std::isfinite(values[v[j]]);
            if (ok) above[j] = values[v[j]] >= level;
        }
        if (!ok || (above[0] == above[1] && above[1] == above[2])) continue;
        std::uint64_t ends[2];
        int count = 0;
        for (int j = 0; j < 3; ++j) {
            std::size_t a = v[j], b = v[(j + 1) % 3];
            if (above[j] == above[(j + 1) % 3]) continue;
            std::uint64_t key = edgeKey(a, b);
            if (!crossing.count(key)) {
                double za = values[a], zb = values[b];
                // One end is at or above the level and the other below, so za ≠ zb and f lies in
                // [0, 1]. Example: za 2, zb 6 and level 3 give f = 0.25.
                double f = (level - za) / (zb - za);
                crossing[key] = {points[a].x + f * (points[b].x - points[a].x), points[a].y + f * (points[b].y - points[a].y)};
            }
            // A triangle with mixed sides has exactly two crossed edges, which form one segment.
            if (count < 2) ends[count++] = key;
        }
        if (count == 2) segments.emplace_back(ends[0], ends[1]);
    }

    // Join segments into lines: open lines from their free ends first, then
    // the closed loops that remain.
    std::unordered_map<std::uint64_t, std::pair<std::size_t, std::size_t>> touching;
    // Each crossing key maps to the one or two segments that touch it. A second entry of None
    // marks a free end, where the line stops at the mesh boundary or at a skipped triangle.
    touching.reserve(2 * segments.size());
    for (std::size_t s = 0; s < segments.size(); ++s)
        for (std::uint64_t key : {segments[s].first, segments[s].second}) {
            auto [it, fresh] = touching.try_emplace(key, s, None);
            if (!fresh) it->second.second = s;
        }
    std::vector<bool> used(segments.size(), false);
    auto follow = [&](std::uint64_t startKey, std::size_t s) {
        ContourLine line{crossing[startKey]};
        std::uint64_t key = startKey;
        while (s != None && !used[s]) {
            used[s] = true;
            key = segments[s].first == key ? segments[s].second : segments[s].first;
            line.push_back(crossing[key]);
            const auto& pair = touching[key];
            // Moves to the other segment at this crossing. It stops at a free end (None) or on
            // returning to a used segment, which closes a loop and repeats its first point.
            s = pair.first != s ? pair.first : pair.second;
        }
        lines.push_back(std::move(line));
    };
    // Starting from free ends first means each open line is traced whole from one end, not split
    // in two.
    for (std::size_t s = 0; s < segments.size(); ++s) {
        for (std::uint64_t key : {segments[s].first, segments[s].second}) {
            const auto& pair = touching[key];
            if (!used[s] && pair.second == None) follow(key, s);
        }
    }
    // Every segment left over belongs to a closed loop.
    for (std::size_t s = 0; s < segments.size(); ++s)
        if (!used[s]) follow(segments[s].first, s);
    return lines;
}

}  // namespace korval::pictures
