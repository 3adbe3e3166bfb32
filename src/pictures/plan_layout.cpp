/*
 * Builds the plan view's layout from a scene. `layoutPlan` picks the areas and points that can be
 * drawn and takes their data extent. It fits that extent into a square-scaled pixel frame with
 * round ticks. It then sets the settlement and load colour ranges and adds the map's bands,
 * isolines and statistics. Last, it sizes markers and point text from the closest spacing of
 * points. The order matters: `px` and `py` depend on `x0`, `y1`, `scale`, `left` and `top`, so
 * `layoutMap` runs only after those are set. `levelDecimals` is read from `levelStep` only after
 * `layoutMap` has run. The free helpers turn values into text for the picture.
 */
#include "plan_layout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <set>
#include <utility>

#include "svg_writer.h"

namespace korval::pictures {

// Every shape needs a known centre and `lengthX`. A circle needs nothing more, `TwoToOne` also
// needs `lengthY`, and any other shape needs `lengthY` and `slope` as well.
bool drawableArea(const SceneArea& a) {
    if (!known(a.centerX) || !known(a.centerY) || !known(a.lengthX)) return false;
    if (a.shape == SceneShape::Circle) return true;
    return known(a.lengthY) && (a.shape == SceneShape::TwoToOne || known(a.slope));
}

// Rotates the half lengths by `atan(slope)`, while `TwoToOne` stays unrotated, and returns the
// corners in order around the rectangle. For example, centre (0,0), lengths 4 and 2 and slope 0
// give (-2,-1), (2,-1), (2,1), (-2,1).
std::vector<ContourPoint> rectangleCorners(const SceneArea& a) {
    double theta = a.shape == SceneShape::TwoToOne ? 0.0 : std::atan(a.slope);
    double c = std::cos(theta), s = std::sin(theta);
    double hx = std::fabs(a.lengthX) / 2, hy = std::fabs(a.lengthY) / 2;
    auto corner = [&](double p, double q) {
        return ContourPoint{a.centerX + p * hx * c - q * hy * s, a.centerY + p * hx * s + q * hy * c};
    };
    return {corner(-1, -1), corner(1, -1), corner(1, 1), corner(-1, 1)};
}

// `py` flips y, so the corners are folded into a box with min and max rather than taken in order.
// A circle's box is its centre plus or minus the scaled radius.
PixelBox areaPixelBox(const SceneArea& a, const PlanLayout& l) {
    if (a.shape == SceneShape::Circle) {
        double r = std::fabs(a.lengthX) / 2 * l.scale, cx = l.px(a.centerX), cy = l.py(a.centerY);
        return {cx - r, cy - r, cx + r, cy + r};
    }
    PixelBox b{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
               -std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    for (const ContourPoint& c : rectangleCorners(a)) {
        b.x0 = std::min(b.x0, l.px(c.x)), b.x1 = std::max(b.x1, l.px(c.x));
        b.y0 = std::min(b.y0, l.py(c.y)), b.y1 = std::max(b.y1, l.py(c.y));
    }
    return b;
}

// Trims spaces from both ends; an id of spaces only falls back to a 1-based "area N".
std::string areaName(const SceneArea& a, std::size_t index) {
    std::size_t b = a.id.find_first_not_of(' ');
    if (b == std::string::npos) return "area " + std::to_string(index + 1);
    std::size_t e = a.id.find_last_not_of(' ');
    return a.id.substr(b, e - b + 1);
}

// Non-finite values print as "?", and the number of decimals is clamped to 0..12.
std::string fixedText(double v, int decimals) {
    if (!std::isfinite(v)) return "?";
    char buf[64];
    if (std::fabs(v) >= 1e9) {
        std::snprintf(buf, sizeof buf, "%.4g", v);
        return buf;
    }
    std::snprintf(buf, sizeof buf, "%.*f", std::clamp(decimals, 0, 12), v);
    std::string s = buf;
    // Rounding can print -0.001 with 2 decimals as "-0.00"; a string of only '-', '0' and '.'
    // loses its sign.
    if (s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
    return s;
}

// Only plain decimal text is trimmed, never exponent form or "?": "2.50" becomes "2.5" and "3.00"
// becomes "3".
std::string compactText(double v, int maxDecimals) {
    std::string s = fixedText(v, maxDecimals);
    if (s.find('.') != std::string::npos && s.find('e') == std::string::npos) {
        while (s.back() == '0') s.pop_back();
        if (s.back() == '.') s.pop_back();
    }
    return s;
}

// Picks the smallest d for which step times 10^d lies within a relative 1e-6 of an integer, so
// 0.25 gives 2. A step of zero or below never matches and gets 8.
int decimalsFor(double step) {
    for (int d = 0; d < 8; ++d) {
        double scaled = step * std::pow(10.0, d);
        if (std::fabs(scaled - std::round(scaled)) < 1e-6 * scaled) return d;
    }
    return 8;
}

// Tries 1, 2, 2.5, 5 and 10 times the power of ten below rough; the 1e-9 slack keeps a rough value
// equal to a nice one. For example, 3.2 gives 5 and 0.07 gives 0.1.
double niceStep(double rough) {
    if (!(rough > 0.0) || !std::isfinite(rough)) return 1.0;
    double p = std::pow(10.0, std::floor(std::log10(rough)));
    for (double m : {1.0, 2.0, 2.5, 5.0, 10.0})
        if (m * p >= rough * (1.0 - 1e-9)) return m * p;
    return 10.0 * p;
}

// Multiples are counted by index; the 1e-9 slack keeps a bound that is itself a multiple. Ranges
// needing more than 201 ticks, or indices beyond 1e15, give no ticks at all.
std::vector<double> ticksWithin(double lo, double hi, double step) {
    std::vector<double> ticks;
    if (!(step > 0.0) || !std::isfinite(lo) || !std::isfinite(hi)) return ticks;
    double first = std::ceil(lo / step - 1e-9);
    double last = std::floor(hi / step + 1e-9);
    // Counted in integers: near 2^53 adding 1.0 to a double changes nothing.
    if (!(last >= first) || last - first > 200.0 || std::fabs(first) > 1e15 || std::fabs(last) > 1e15) return ticks;
    long long count = static_cast<long long>(last - first) + 1;
    for (long long k = 0; k < count; ++k) {
        double v = (first + static_cast<double>(k)) * step;
        // For lo -3 and step 5, ceil(-0.6) is -0.0, so the first tick would be -0; here it becomes
        // exactly 0.
        if (std::fabs(v) < step * 1e-9) v = 0.0;
        ticks.push_back(v);
    }
    return ticks;
}

// A value of zero or less, or one that is not finite, gives "0". A distortion above 1 prints as a
// decimal, for example "1.5".
std::string distortionText(double distortion) {
    if (!(distortion > 0.0) || !std::isfinite(distortion)) return "0";
    double n = 1.0 / distortion;
    if (n < 1.0) return compactText(distortion, 2);
    // Two significant digits, as an engineer quotes a limit (1/500, 1/1200).
    double p = std::pow(10.0, std::floor(std::log10(n)) - 1.0);
    // For a distortion of 0.0008134, n is about 1229.4 and p is 100, so r is 1200 and the text is
    // "1/1200".
    double r = std::round(n / p) * p;
    return "1/" + (r >= 1e9 ? fixedText(r, 0) : compactText(std::max(r, 1.0), 0));
}

// Only points with a known total and position count; a tie for the largest keeps the lower index,
// since the test is strict.
PlanStatistics planStatistics(const PlanScene& scene) {
    PlanStatistics st;
    const std::vector<ScenePoint>& pts = scene.points;
    for (std::size_t k = 0; k < pts.size(); ++k) {
        if (!known(pts[k].total) || !known(pts[k].x) || !known(pts[k].y)) continue;
        if (!st.anyTotal || pts[k].total > st.maxTotal) st.maxTotal = pts[k].total, st.maxPoint = k;
        st.minTotal = st.anyTotal ? std::min(st.minTotal, pts[k].total) : pts[k].total;
        st.anyTotal = true;
    }
    return st;
}

// Non-finite positions are dropped and repeats merged, so points sharing a spot never give a
// distance of zero.
double nearestDistance(std::vector<ContourPoint> p) {
    // Each position once: a repeat is no distance.
    p.erase(std::remove_if(p.begin(), p.end(), [](const ContourPoint& q) { return !std::isfinite(q.x) || !std::isfinite(q.y); }),
            p.end());
    std::sort(p.begin(), p.end(), [](const ContourPoint& a, const ContourPoint& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    p.erase(std::unique(p.begin(), p.end(), [](const ContourPoint& a, const ContourPoint& b) { return a.x == b.x && a.y == b.y; }),
            p.end());
    double best = std::numeric_limits<double>::infinity();
    // The points whose x lies within best of the current one, by (y, x).
    std::set<std::pair<double, double>> window;
    std::size_t tail = 0;
    for (const ContourPoint& q : p) {
        while (tail < p.size() && q.x - p[tail].x > best) window.erase({p[tail].y, p[tail].x}), ++tail;
        // The lower bound with x at -inf keeps the points whose y is exactly `q.y - best`.
        for (auto it = window.lower_bound({q.y - best, -std::numeric_limits<double>::infinity()});
             it != window.end() && it->first <= q.y + best; ++it)
            best = std::min(best, distanceOf(q.x - it->second, q.y - it->first));
        window.insert({q.y, q.x});
    }
    // The distance stays infinite when fewer than two distinct positions remain.
    return std::isfinite(best) ? best : Unknown;
}

// Values are stored row by row, at `j * nx + i`. A tie for the largest value keeps the first node
// in that scan.
MapStatistics mapStatistics(const SceneMap& map, SceneUnits units) {
    MapStatistics st;
    if (!map.present()) return st;
    const std::size_t nx = map.xs.size(), ny = map.ys.size();
    for (std::size_t j = 0; j < ny; ++j)
        for (std::size_t i = 0; i < nx; ++i) {
            const double v = map.values[j * nx + i];
            if (!std::isfinite(v)) continue;
            if (!st.any || v > st.maxValue) st.maxValue = v, st.maxX = map.xs[i], st.maxY = map.ys[j];
            st.minValue = st.any ? std::min(st.minValue, v) : v;
            st.any = true;
        }
    for (unsigned char f : map.outOfRange) st.outOfRange += f != 0;
    const double perLength = sceneUnitLabels(units).settlementPerLength;
    auto consider = [&](std::size_t i0, std::size_t j0, std::size_t i1, std::size_t j1) {
        const double a = map.values[j0 * nx + i0], b = map.values[j1 * nx + i1];
        const double distance = distanceOf(map.xs[i1] - map.xs[i0], map.ys[j1] - map.ys[j0]);
        const double difference = std::fabs(a - b);
        if (!std::isfinite(difference) || !(distance > 0.0)) return;
        // Difference over distance, with the distance scaled by `perLength`; for example, 12 over
        // 5 with `perLength` 1000 gives 0.0024.
        const double distortion = difference / (distance * perLength);
        // A strict comparison, so the first pair found keeps a tie. Pairs with a non-finite
        // difference or zero distance were already skipped.
        if (!std::isfinite(distortion) || (st.anySlope && !(distortion > st.distortion))) return;
        st.anySlope = true;
        st.distortion = distortion;
        st.difference = difference;
        st.distance = distance;
        st.fromX = map.xs[i0], st.fromY = map.ys[j0], st.toX = map.xs[i1], st.toY = map.ys[j1];
    };
    for (std::size_t j = 0; j < ny; ++j)
        for (std::size_t i = 0; i < nx; ++i) {
            // Each node is compared with its neighbour in the next column and in the next row, so
            // every adjacent pair is seen once.
            if (i + 1 < nx) consider(i, j, i + 1, j);
            if (j + 1 < ny) consider(i, j, i, j + 1);
        }
    return st;
}

namespace {

// Bands between round levels over the map's range, isolines at the levels.
void layoutMap(const PlanScene& scene, PlanLayout& l) {
    const SceneMap& map = scene.map;
    // Set even when no value is finite; such a map gets no bands or contours.
    l.mapped = true;
    l.mapStats = mapStatistics(map, scene.units);
    if (!l.mapStats.any) return;
    const GridValues grid{map.xs, map.ys, map.values};
    const std::vector<double> levels = contourLevels(l.mapStats.minValue, l.mapStats.maxValue, l.levelStep);
    const double inf = std::numeric_limits<double>::infinity();
    // Open ends around the levels make n levels give n+1 bands, so values below the first level
    // and above the last are still filled.
    std::vector<double> edges;
    edges.push_back(-inf);
    edges.insert(edges.end(), levels.begin(), levels.end());
    edges.push_back(inf);
    auto toPixels = [&](ContourPoint p) { return ContourPoint{l.px(p.x), l.py(p.y)}; };
    for (std::size_t k = 0; k + 1 < edges.size(); ++k) {
        // Open bands take their colour from the map's own range. With levels {10, 20} and values
        // from 4 to 27, the colours come from 7, 15 and 23.5.
        const double lo = std::isfinite(edges[k]) ? edges[k] : l.mapStats.minValue;
        const double hi = std::isfinite(edges[k + 1]) ? edges[k + 1] : l.mapStats.maxValue;
        MapBand band{edges[k], edges[k + 1], (lo + hi) / 2, {}};
        for (std::vector<ContourPoint>& polygon : gridBand(grid, edges[k], edges[k + 1])) {
            for (ContourPoint& p : polygon) p = toPixels(p);
            band.polygons.push_back(std::move(polygon));
        }
        l.bands.push_back(std::move(band));
    }
    for (double level : levels) {
        PlanContour c{level, {}};
        for (ContourLine& line : gridContourLines(grid, level)) {
            for (ContourPoint& p : line) p = toPixels(p);
            // Pieces with fewer than two points are dropped, and levels with no line left are
            // skipped, so there can be fewer contours than levels.
            if (line.size() >= 2) c.lines.push_back(std::move(line));
        }
        if (!c.lines.empty()) l.contours.push_back(std::move(c));
    }
}

}  // namespace

PlanLayout layoutPlan(const PlanScene& scene) {
    PlanLayout l;
    l.units = sceneUnitLabels(scene.units);
    for (std::size_t k = 0; k < scene.areas.size(); ++k)
        if (drawableArea(scene.areas[k])) l.areas.push_back(k);
    for (std::size_t k = 0; k < scene.points.size(); ++k)
        if (known(scene.points[k].x) && known(scene.points[k].y)) l.points.push_back(k);

    // ------------------------------------------------ extent in data units
    const double inf = std::numeric_limits<double>::infinity();
    double x0 = inf, y0 = inf, x1 = -inf, y1 = -inf;
    auto extend = [&](double x, double y) {
        if (!std::isfinite(x) || !std::isfinite(y)) return;
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    };
    for (std::size_t k : l.areas) {
        const SceneArea& a = scene.areas[k];
        if (a.shape == SceneShape::Circle) {
            double r = std::fabs(a.lengthX) / 2;
            extend(a.centerX - r, a.centerY - r);
            extend(a.centerX + r, a.centerY + r);
        } else {
            for (const ContourPoint& c : rectangleCorners(a)) extend(c.x, c.y);
        }
    }
    for (std::size_t k : l.points) extend(scene.points[k].x, scene.points[k].y);
    if (scene.map.present()) {
        // Only the first and last entries of `xs` and `ys` enter the extent.
        extend(scene.map.xs.front(), scene.map.ys.front());
        extend(scene.map.xs.back(), scene.map.ys.back());
    }
    // With nothing placed, the frame defaults to 0..10 on both axes.
    if (!(x1 >= x0)) x0 = y0 = 0.0, x1 = y1 = 10.0;
    // Halves, so that the extent of values near the largest double stays finite.
    double cx = x0 / 2 + x1 / 2, cy = y0 / 2 + y1 / 2;
    double spanX = x1 / 2 - x0 / 2, spanY = y1 / 2 - y0 / 2;  // half spans
    double span = std::max(spanX, spanY);
    // A span lost in the coordinates' last digits is no span: keep a frame
    // the ticks can still divide.
    double magnitude = std::max({std::fabs(cx), std::fabs(cy), 1e-300});
    // For example, points that all sit at x = 1e6 have a span of 0, which becomes max(5, 1e5).
    if (!(span > 1e-9 * magnitude)) span = std::max(5.0, 0.1 * magnitude);
    // Keep the frame from becoming a sliver when everything lies on a line.
    spanX = std::max(spanX, 0.45 * span);
    spanY = std::max(spanY, 0.45 * span);
    // A margin of 0.16 of the larger half span goes on each side, but none when a map is present,
    // so the map fills the frame.
    double pad = (scene.map.present() ? 0.0 : 0.08) * span * 2;
    double fx0 = cx - spanX - pad, fx1 = cx + spanX + pad;
    double fy0 = cy - spanY - pad, fy1 = cy + spanY + pad;
    if (!std::isfinite(fx0) || !std::isfinite(fx1) || !std::isfinite(fy0) || !std::isfinite(fy1)) {
        // Beyond doubles once padded: draw to the extent itself.
        fx0 = x0, fx1 = x1, fy0 = y0, fy1 = y1;
    }
    double wX = fx1 / 2 - fx0 / 2, wY = fy1 / 2 - fy0 / 2;  // half widths
    l.x0 = fx0;
    l.y1 = fy1;

    // Aims at about eight intervals across the wider side: a width of 130 gives a rough step of
    // 16.25, rounded up to 20.
    l.tickStep = niceStep(std::max(wX, wY) * 2 / 8.0);
    l.tickDecimals = decimalsFor(l.tickStep);
    l.xTicks = ticksWithin(fx0, fx1, l.tickStep);
    l.yTicks = ticksWithin(fy0, fy1, l.tickStep);

    const double frameMax = 640.0;
    // The wider side gets 640 px and both axes share the scale. Half widths of 65 and 40 give a
    // scale of about 4.92, a frame width of 640 and a frame height of about 394.
    l.scale = frameMax / 2 / std::max(wX, wY);
    l.frameW = wX * 2 * l.scale;
    l.frameH = wY * 2 * l.scale;
    // The left margin fits the widest y tick label at size 12, with 30 on each side.
    for (double t : l.yTicks) l.yTickWidth = std::max(l.yTickWidth, textWidth(fixedText(t, l.tickDecimals), 12));
    l.left = 30.0 + l.yTickWidth + 30.0;
    l.top = 100.0;
    l.legendX = l.left + l.frameW + 44.0;

    // ------------------------------------------------ settlements
    double sMaxAbs = 0.0;
    bool anyTotal = false;
    l.sLo = inf, l.sHi = -inf;
    for (std::size_t k : l.points) {
        double t = scene.points[k].total;
        if (!known(t)) {
            l.anyUnknownTotal = true;
            continue;
        }
        anyTotal = true;
        l.sLo = std::min(l.sLo, t), l.sHi = std::max(l.sHi, t);
        sMaxAbs = std::max(sMaxAbs, std::fabs(t));
    }
    // Finite map values widen the same range, so points and map share one colour scale.
    if (scene.map.present()) {
        for (double t : scene.map.values) {
            if (!std::isfinite(t)) continue;
            anyTotal = true;
            l.sLo = std::min(l.sLo, t), l.sHi = std::max(l.sHi, t);
            sMaxAbs = std::max(sMaxAbs, std::fabs(t));
        }
    }
    if (!anyTotal) l.sLo = l.sHi = 0.0;
    l.cLo = l.sLo, l.cHi = l.sHi;
    // A range that is negligible against the largest magnitude, or not finite, is widened by
    // max(10% of |cLo|, 0.001); for example, all totals at 25 give 22.5..27.5. If widening
    // overflows, -1..1 is used.
    if (!(l.cHi - l.cLo > 1e-9 * sMaxAbs) || !std::isfinite(l.cHi - l.cLo)) {
        double half = std::max(std::fabs(l.cLo) * 0.1, 1e-3);
        l.cLo = l.sLo - half;
        l.cHi = l.sHi + half;
        if (!std::isfinite(l.cHi - l.cLo)) l.cLo = -1.0, l.cHi = 1.0;
    }
    // Uses 2 minus the exponent of the largest magnitude, clamped to 0..4. So 25 gives 1 decimal,
    // 0.034 gives 4 and 1500 gives 0.
    l.valueDecimals = sMaxAbs > 0 ? std::clamp(2 - static_cast<int>(std::floor(std::log10(sMaxAbs))), 0, 4) : 2;

    // ------------------------------------------------ loads (pressures)
    l.lLo = inf, l.lHi = -inf;
    std::vector<double> distinct;
    for (std::size_t k : l.areas) {
        const SceneArea& a = scene.areas[k];
        // `TwoToOne` areas and unknown loads take no part; with none left, `lLo` and `lHi` stay at
        // +inf and -inf.
        if (a.shape == SceneShape::TwoToOne || !known(a.load)) continue;
        l.lLo = std::min(l.lLo, a.load), l.lHi = std::max(l.lHi, a.load);
        distinct.push_back(a.load);
    }
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    // Up to six distinct loads are shown as they are. Beyond that, six evenly spaced values are
    // used; for example, 100..200 gives 100, 120, ..., 200.
    if (distinct.size() <= 6) {
        l.loadSwatches = distinct;
    } else {
        for (int k = 0; k < 6; ++k) l.loadSwatches.push_back(l.lLo + (l.lHi - l.lLo) * k / 5.0);
    }
    std::reverse(l.loadSwatches.begin(), l.loadSwatches.end());

    // ------------------------------------------------ the map's bands and contours
    l.stats = planStatistics(scene);
    if (scene.map.present()) layoutMap(scene, l);
    l.levelDecimals = l.levelStep > 0 ? decimalsFor(l.levelStep) : 0;

    // Smaller markers and type where points crowd together.
    std::vector<ContourPoint> positions;
    positions.reserve(l.points.size());
    for (std::size_t k : l.points) positions.push_back({scene.points[k].x, scene.points[k].y});
    // Measured in pixels, so the sizes follow the drawn spacing.
    const double nearest = nearestDistance(std::move(positions)) * l.scale;
    if (std::isfinite(nearest)) {
        // The marker radius is 0.3 of the spacing and the font is the spacing over 4.2, each
        // clamped. A 12 px spacing gives a radius of 3.6 and a font of 8. Without two distinct
        // positions, the defaults stay.
        l.markerR = std::clamp(nearest * 0.3, 2.5, 5.5);
        l.pointFont = std::clamp(nearest / 4.2, 8.0, 11.5);
    }
    return l;
}

}  // namespace korval::pictures
