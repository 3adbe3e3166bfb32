/*
 * Places the plan view's labels in pixel space so that none overlaps another label or a point
 * marker: settlement values beside their markers, area labels inside or next to their areas, and
 * level labels along contour lines. LabelRoom keeps the taken space in three ways: the frame's
 * bounds, the markers in a MarkerIndex built once, and each placed label in a grid of buckets.
 * placePlanLabels fills the room in a fixed order (markers, then points, then areas, then contours
 * in two passes), so earlier labels get the first choice of space. Each label tries its candidate
 * boxes in order, takes the first free one, and is counted when none is free.
 */
#include "plan_labels.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "svg_writer.h"

namespace korval::pictures {
namespace {

bool overlaps(const PixelBox& a, const PixelBox& b) {
    return std::min(a.x1, b.x1) > std::max(a.x0, b.x0) && std::min(a.y1, b.y1) > std::max(a.y0, b.y0);
}

// The widest line plus a 2 px margin.
double blockWidth(const std::vector<LabelLine>& lines) {
    double w = 0.0;
    for (const LabelLine& l : lines) w = std::max(w, textWidth(l.text, l.size, l.bold));
    return w + 2.0;
}

// Each line takes 1.15 times its font size.
double blockHeight(const std::vector<LabelLine>& lines) {
    double h = 0.0;
    for (const LabelLine& l : lines) h += l.size * 1.15;
    return h;
}

PixelBox centredAt(double cx, double cy, double w, double h) { return {cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2}; }

double lineLength(const std::vector<ContourPoint>& line) {
    double len = 0.0;
    for (std::size_t k = 1; k < line.size(); ++k) len += distanceOf(line[k].x - line[k - 1].x, line[k].y - line[k - 1].y);
    return len;
}

// Point and direction at a fraction of the way along a polyline; the
// direction over a stretch of the line, so one short segment does not tilt
// the label, and never upside down.
void alongLine(const std::vector<ContourPoint>& line, double fraction, ContourPoint& at, double& angle) {
    // Walks the segments, adding up their lengths in run, until the target distance falls within
    // one. The last segment also catches a target just past the end from rounding.
    double target = lineLength(line) * fraction, run = 0.0;
    for (std::size_t k = 1; k < line.size(); ++k) {
        double seg = distanceOf(line[k].x - line[k - 1].x, line[k].y - line[k - 1].y);
        if (run + seg >= target || k + 1 == line.size()) {
            // A segment of zero length places the point at its start.
            double f = seg > 0 ? std::clamp((target - run) / seg, 0.0, 1.0) : 0.0;
            at = {line[k - 1].x + f * (line[k].x - line[k - 1].x), line[k - 1].y + f * (line[k].y - line[k - 1].y)};
            // The direction runs from up to three points back to two points ahead of the segment's
            // end. Example: k = 5 on a line of 10 points uses points 2 and 7.
            std::size_t a = k >= 3 ? k - 3 : 0, b = std::min(line.size() - 1, k + 2);
            angle = std::atan2(line[b].y - line[a].y, line[b].x - line[a].x) * 180.0 / 3.14159265358979323846;
            // Folds the angle into -90..90 so that text never reads upside down; for example, 135
            // becomes -45.
            if (angle > 90.0) angle -= 180.0;
            if (angle < -90.0) angle += 180.0;
            return;
        }
        run += seg;
    }
    // Reached only when the line has fewer than two points.
    at = line.empty() ? ContourPoint{0, 0} : line.front();
    angle = 0.0;
}

}  // namespace

// Builds levels where level 0 is every box sorted by x, and level k holds consecutive runs of 2^k
// boxes, in that x order, each sorted by y. It fails, leaving no levels, unless x1 rises with x0
// and, within each run, y1 rises with y0, because overlapsAny searches on x1 and y1.
bool MarkerIndex::build(std::vector<PixelBox> boxes) {
    levels_.clear();
    auto byX = [](const PixelBox& a, const PixelBox& b) { return a.x0 < b.x0 || (a.x0 == b.x0 && a.x1 < b.x1); };
    auto byY = [](const PixelBox& a, const PixelBox& b) { return a.y0 < b.y0 || (a.y0 == b.y0 && a.y1 < b.y1); };
    std::sort(boxes.begin(), boxes.end(), byX);
    for (std::size_t k = 1; k < boxes.size(); ++k)
        if (boxes[k].x1 < boxes[k - 1].x1) return false;
    levels_.push_back(std::move(boxes));
    const std::size_t n = levels_[0].size();
    // Stops when a single run would cover all n boxes. Example: n = 5 gives runs of 1, 2, 4 and 8.
    for (std::size_t run = 2; run / 2 < n; run *= 2) {
        std::vector<PixelBox> level(levels_.back());
        for (std::size_t from = 0; from < n; from += run) {
            // Each run merges the two y-sorted halves from the previous level; the last run may be
            // short.
            const std::size_t mid = std::min(n, from + run / 2), to = std::min(n, from + run);
            std::inplace_merge(level.begin() + static_cast<std::ptrdiff_t>(from), level.begin() + static_cast<std::ptrdiff_t>(mid),
                               level.begin() + static_cast<std::ptrdiff_t>(to), byY);
        }
        levels_.push_back(std::move(level));
    }
    // Runs of one box are sorted by y too; along every run y1 must rise with y0.
    for (std::vector<PixelBox>& level : levels_) {
        // A level's run length is 2 raised to its index.
        const std::size_t run = std::size_t(1) << (&level - levels_.data());
        if (run == 1) continue;
        for (std::size_t k = 1; k < n; ++k)
            if (k % run != 0 && level[k].y1 < level[k - 1].y1) {
                // A failed build clears the levels, so overlapsAny then reports nothing and
                // takeMarkers falls back.
                levels_.clear();
                return false;
            }
    }
    return true;
}

bool MarkerIndex::overlapsAny(const PixelBox& query) const {
    // As overlaps() takes them: a NaN side of the query stands for no
    // bound on that side (std::min and std::max keep the other value).
    constexpr double inf = std::numeric_limits<double>::infinity();
    const PixelBox b{std::isnan(query.x0) ? -inf : query.x0, std::isnan(query.y0) ? -inf : query.y0,
                     std::isnan(query.x1) ? inf : query.x1, std::isnan(query.y1) ? inf : query.y1};
    // Nothing is indexed, or the query has no area.
    if (levels_.empty() || !(b.x1 > b.x0) || !(b.y1 > b.y0)) return false;
    const std::vector<PixelBox>& xs = levels_[0];
    // The boxes that overlap b along x are one stretch of the x order.
    std::size_t i = static_cast<std::size_t>(
        std::partition_point(xs.begin(), xs.end(), [&](const PixelBox& a) { return !(a.x1 > b.x0); }) - xs.begin());
    const std::size_t j = static_cast<std::size_t>(
        std::partition_point(xs.begin(), xs.end(), [&](const PixelBox& a) { return a.x0 < b.x1; }) - xs.begin());
    while (i < j) {
        std::size_t k = 0;
        while (k + 1 < levels_.size() && i % (std::size_t(2) << k) == 0 && i + (std::size_t(2) << k) <= j) ++k;
        const std::size_t run = std::size_t(1) << k;
        // In the run, sorted by y: the first box that reaches below b's top
        // is the highest of those; it overlaps when it starts above b's bottom.
        const auto first = levels_[k].begin() + static_cast<std::ptrdiff_t>(i);
        const auto last = first + static_cast<std::ptrdiff_t>(run);
        // With y0 and y1 both rising in the run, the first box whose y1 passes b.y0 has the least
        // y0 of all such boxes, so that one box decides the run.
        const auto reach = std::partition_point(first, last, [&](const PixelBox& a) { return !(a.y1 > b.y0); });
        // A box with no width or height never counts as an overlap.
        if (reach != last && reach->y0 < b.y1 && reach->x1 > reach->x0 && reach->y1 > reach->y0) return true;
        i += run;
    }
    return false;
}

LabelRoom::LabelRoom(PixelBox frame, double cell) : frame_(frame), cell_(cell) {
    // At least one cell each way. Example: a frame 500 px wide with 40 px cells gives 13 columns.
    nx_ = std::max(1L, static_cast<long>(std::ceil((frame.x1 - frame.x0) / cell)));
    ny_ = std::max(1L, static_cast<long>(std::ceil((frame.y1 - frame.y0) / cell)));
    buckets_.resize(static_cast<std::size_t>(nx_ * ny_));
}

template <typename F>
bool LabelRoom::forCells(const PixelBox& b, F f) const {
    auto cellOf = [&](double v, double origin, long n) {
        double c = std::floor((v - origin) / cell_);
        // Clamps into the grid, so a box reaching past the frame lands in the edge cells; a
        // non-finite coordinate falls into cell 0.
        return static_cast<long>(std::clamp(std::isfinite(c) ? c : 0.0, 0.0, static_cast<double>(n - 1)));
    };
    long i0 = cellOf(b.x0, frame_.x0, nx_), i1 = cellOf(b.x1, frame_.x0, nx_);
    long j0 = cellOf(b.y0, frame_.y0, ny_), j1 = cellOf(b.y1, frame_.y0, ny_);
    for (long j = j0; j <= j1; ++j)
        for (long i = i0; i <= i1; ++i)
            if (!f(static_cast<std::size_t>(j * nx_ + i))) return false;
    return true;
}

bool LabelRoom::isFree(const PixelBox& b) const {
    // A label must lie wholly inside the frame.
    if (b.x0 < frame_.x0 || b.y0 < frame_.y0 || b.x1 > frame_.x1 || b.y1 > frame_.y1) return false;
    if (markers_.overlapsAny(b)) return false;
    return forCells(b, [&](std::size_t cell) {
        // A box stored in several cells may be tested more than once, which does not change the
        // answer.
        for (std::size_t k : buckets_[cell])
            if (overlaps(b, boxes_[k])) return false;
        return true;
    });
}

void LabelRoom::take(const PixelBox& b) {
    // Stored once, with its index put in every cell the box covers.
    std::size_t id = boxes_.size();
    boxes_.push_back(b);
    forCells(b, [&](std::size_t cell) {
        buckets_[cell].push_back(id);
        return true;
    });
}

void LabelRoom::takeMarkers(std::vector<PixelBox> boxes) {
    // build takes its vector by value, so boxes stays intact here for the fallback when the index
    // refuses them.
    if (markers_.build(boxes)) return;
    for (const PixelBox& b : boxes) take(b);
}

PlanLabels placePlanLabels(const PlanScene& scene, const PlanLayout& l) {
    PlanLabels out;
    LabelRoom room(l.frame());
    const double r = l.markerR;
    std::vector<PixelBox> markers;
    markers.reserve(l.points.size());
    for (std::size_t k : l.points) {
        const ScenePoint& p = scene.points[k];
        double mx = l.px(p.x), my = l.py(p.y);
        // The marker's box reaches one pixel past its radius.
        markers.push_back({mx - r - 1, my - r - 1, mx + r + 1, my + r + 1});
    }
    room.takeMarkers(std::move(markers));

    // Settlement values first: number and value where they fit, the value
    // alone where only it fits.
    for (std::size_t k : l.points) {
        const ScenePoint& p = scene.points[k];
        double mx = l.px(p.x), my = l.py(p.y);
        // An unknown total is shown as "?".
        std::string value = known(p.total) ? fixedText(p.total, l.valueDecimals) : "?";
        std::vector<LabelLine> full = {{std::string("#") + std::to_string(p.number), l.pointFont * 0.9, false, "#444444"},
                                       {value, l.pointFont, true, "#111111"}};
        std::vector<LabelLine> bare = {{value, l.pointFont, true, "#111111"}};
        bool placed = false;
        for (const std::vector<LabelLine>* lines : {&full, &bare}) {
            double w = blockWidth(*lines), h = blockHeight(*lines), gap = r + 2;
            // The eight places to try, in order: right, left, above and below the marker, then
            // right and left again shifted by half the label's height in each direction.
            const PixelBox candidates[] = {
                centredAt(mx + gap + w / 2, my, w, h),         centredAt(mx - gap - w / 2, my, w, h),
                centredAt(mx, my - gap - h / 2, w, h),         centredAt(mx, my + gap + h / 2, w, h),
                centredAt(mx + gap + w / 2, my - h / 2, w, h), centredAt(mx - gap - w / 2, my - h / 2, w, h),
                centredAt(mx + gap + w / 2, my + h / 2, w, h), centredAt(mx - gap - w / 2, my + h / 2, w, h),
            };
            for (const PixelBox& c : candidates) {
                if (!room.isFree(c)) continue;
                room.take(c);
                out.points.push_back({*lines, c, k});
                placed = true;
                break;
            }
            if (placed) {
                // Counts the values placed without their number.
                if (lines == &bare) ++out.pointsWithoutNumber;
                break;
            }
        }
        if (!placed) ++out.pointsOmitted;
    }

    // Area labels where they hide nothing: inside the area, or just outside it.
    for (std::size_t k : l.areas) {
        const SceneArea& a = scene.areas[k];
        const std::string len = l.units.length;
        std::vector<LabelLine> lines = {{areaName(a, k), 12.0, true, "#3d2410"}};
        if (a.shape == SceneShape::TwoToOne) {
            lines.push_back({known(a.load) ? std::string("2:1, ") + compactText(a.load, 1) + " " + l.units.force : "2:1, force unknown",
                             10.5, false, "#3d2410"});
            std::string spread = known(a.spreadDepth) ? std::string("from ") + compactText(a.spreadDepth, 2) + " " + len : "spreading";
            // The level is added only when it is above 0.
            if (a.spreadLevel > 0) spread += std::string(", level ") + std::to_string(a.spreadLevel);
            lines.push_back({spread, 10.5, false, "#3d2410"});
        } else {
            std::string second = known(a.load) ? compactText(a.load, 3) + " " + l.units.pressure : "load unknown";
            // The depth is shown only when it is known and not 0.
            if (known(a.level) && a.level != 0.0) second += std::string(", depth ") + compactText(a.level, 2) + " " + len;
            lines.push_back({second, 10.5, false, "#3d2410"});
        }
        PixelBox b = areaPixelBox(a, l);
        double acx = (b.x0 + b.x1) / 2, acy = (b.y0 + b.y1) / 2;
        // Room inside: the box itself for a rectangle square to the axes,
        // less for a circle or a turned rectangle, whose box it does not fill.
        bool square = a.shape != SceneShape::Circle && (a.shape == SceneShape::TwoToOne || a.slope == 0.0);
        // Half the inner width. Example: a 100 px box gives 46 px for a square rectangle and 27.5
        // px for a circle.
        double innerX = (b.x1 - b.x0) / 2 * (square ? 0.92 : 0.55);
        double innerY = (b.y1 - b.y0) / 2 * (square ? 0.92 : 0.55);
        const PixelBox f = l.frame();
        auto tryPlace = [&](const std::vector<LabelLine>& lines) {
            double w = blockWidth(lines), h = blockHeight(lines);
            std::vector<PixelBox> candidates;
            // Places inside the area are tried only when the whole label fits within the inner
            // half-extents; fx and fy of ±1 bring the label's edge to that inner limit.
            if (w / 2 <= innerX && h / 2 <= innerY) {
                // The centre first, then further out, on a grid over the
                // inside, so that a large area keeps its label among its points.
                for (double fy : {0.0, -0.5, 0.5, -1.0, 1.0})
                    for (double fx : {0.0, -0.5, 0.5, -1.0, 1.0})
                        candidates.push_back(centredAt(acx + fx * (innerX - w / 2), acy + fy * (innerY - h / 2), w, h));
            }
            // Then just above, below, right and left of the area's box.
            candidates.push_back(centredAt(acx, b.y0 - h / 2 - 3, w, h));
            candidates.push_back(centredAt(acx, b.y1 + h / 2 + 3, w, h));
            candidates.push_back(centredAt(b.x1 + w / 2 + 4, acy, w, h));
            candidates.push_back(centredAt(b.x0 - w / 2 - 4, acy, w, h));
            for (PixelBox& c : candidates) {
                // Near the frame's edge a label outside the area slides
                // along it to stay on the frame.
                double dx = c.x0 < f.x0 ? f.x0 - c.x0 : c.x1 > f.x1 ? f.x1 - c.x1 : 0.0;
                double dy = c.y0 < f.y0 ? f.y0 - c.y0 : c.y1 > f.y1 ? f.y1 - c.y1 : 0.0;
                c = {c.x0 + dx, c.y0 + dy, c.x1 + dx, c.y1 + dy};
                if (!room.isFree(c)) continue;
                room.take(c);
                out.areas.push_back({lines, c, k});
                return true;
            }
            return false;
        };
        // The whole label, or else the name alone (the values stay in the
        // area's tooltip), or else nothing.
        bool placed = tryPlace(lines);
        // The name alone, in a smaller font, as the fallback.
        if (!placed && tryPlace({{areaName(a, k), 9.5, true, "#3d2410"}})) {
            placed = true;
            ++out.areasNameOnly;
        }
        if (!placed) out.areasOmitted.push_back(areaName(a, k));
    }

    // Contour labels on their lines, turned along them: one per level first,
    // then a second on another line of the level where room is left.
    std::vector<std::vector<bool>> labelled(l.contours.size());
    // labelled persists between passes, so in the second pass a line labelled in the first counts
    // toward upTo and is skipped.
    auto labelContours = [&](int upTo) {
        for (std::size_t ci = 0; ci < l.contours.size(); ++ci) {
            const PlanContour& c = l.contours[ci];
            std::vector<bool>& done = labelled[ci];
            done.resize(c.lines.size(), false);
            int placed = static_cast<int>(std::count(done.begin(), done.end(), true));
            std::string text = fixedText(c.level, l.levelDecimals);
            const double fs = 10.0;
            double w = textWidth(text, fs) + 4, h = fs * 1.2;
            std::vector<std::size_t> order(c.lines.size());
            std::vector<double> length(c.lines.size());
            for (std::size_t k = 0; k < order.size(); ++k) order[k] = k, length[k] = lineLength(c.lines[k]);
            // Longest lines first, keeping the lines' order where lengths are equal.
            std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return length[a] > length[b]; });
            for (std::size_t li : order) {
                if (placed >= upTo) break;
                if (done[li]) continue;
                // Every line after this one is shorter still. Example: text 30 px wide gives w =
                // 34, so lines under 85 px get no label.
                if (length[li] < 2.5 * w) break;
                // Tries the middle of the line first, then points further toward its ends.
                for (double f : {0.5, 0.35, 0.65, 0.2, 0.8}) {
                    ContourPoint at;
                    double angle;
                    alongLine(c.lines[li], f, at, angle);
                    double rad = angle * 3.14159265358979323846 / 180.0;
                    // Half-extents of the box that holds the rotated label. Example: at 90
                    // degrees, hx = h/2 and hy = w/2.
                    double hx = std::fabs(std::cos(rad)) * w / 2 + std::fabs(std::sin(rad)) * h / 2;
                    double hy = std::fabs(std::sin(rad)) * w / 2 + std::fabs(std::cos(rad)) * h / 2;
                    PixelBox box{at.x - hx, at.y - hy, at.x + hx, at.y + hy};
                    if (!room.isFree(box)) continue;
                    room.take(box);
                    out.contours.push_back({text, at.x, at.y, angle, fs});
                    done[li] = true;
                    ++placed;
                    break;
                }
            }
        }
    };
    // Every level gets its first label before any level gets a second.
    labelContours(1);
    labelContours(2);
    return out;
}

}  // namespace korval::pictures
