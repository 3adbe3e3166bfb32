#include "check/load_checks.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "data/unit_names.h"

namespace korval {

namespace {

// Mean pressures under a loaded area. Below Light a load is unusual for an
// area worth a 2:1 spreading (about a metre of fill); above Heavy it is
// unusual for a footing on soil whose settlement is wanted. Between the
// two, the ordinary range of foundation pressures.
struct PressureRange {
    float light, heavy;
    float footing;   // a footprint up to a large footing's (5 x 5 m): its total force is no pressure-sized number
    float smallest;  // a mean under it is the older 2:1 check's (a pressure read as a force over a large area)
    float largest;   // above it the older bearing-pressure check speaks
};
constexpr PressureRange US{1.0f, 10.0f, 250.0f, 0.02f, 100.0f};     // ksf, ft2
constexpr PressureRange SI{50.0f, 500.0f, 25.0f, 1.0f, 5000.0f};    // kPa, m2

// A point this many times the largest area's size away from every area is
// not near a load the problem means: its stress increase is nil (under a
// millionth of the load), and coordinates in another unit than the areas'
// (millimetres in a file of metres) put it there.
constexpr float FarFactor = 100.0f;

constexpr float Pi = 3.14159265f;

class LoadChecker {
public:
    LoadChecker(const ProblemData& d, const InputOrigin& o, std::vector<Finding>& out)
        : d_(d), o_(o), out_(out), r_(d.control.unitSystem == UnitSystemSI ? SI : US),
          u_(unitNames(d.control.unitSystem)) {}

    void run() {
        firstGroup();
        secondGroup();
        farPoints();
    }

private:
    void warn(int32_t line, const char* code, std::string text) {
        out_.push_back(Finding{line, Severity::Warning, code, std::move(text)});
    }
    std::string n(float v) const { return checkNumber(v); }
    int firstCount() const { return std::min(loopCount(d_.control.areaCount), MaxAreas); }
    int secondCount() const { return std::min(loopCount(d_.control.twoToOneAreaCount), MaxAreas - firstCount()); }
    // Whether area position i (1-based over both groups) was read whole.
    bool read(int i) const { return o_.areas[static_cast<size_t>(i)].of[8] != 0; }

    void firstGroup();
    void secondGroup();
    void farPoints();

    const ProblemData& d_;
    const InputOrigin& o_;
    std::vector<Finding>& out_;
    const PressureRange& r_;
    const UnitNames& u_;
};

void LoadChecker::firstGroup() {
    for (int i = 1; i <= firstCount() && read(i); ++i) {
        const ValueLines& at = o_.areas[static_cast<size_t>(i)];
        const LoadedArea& a = d_.areas[static_cast<size_t>(i)];
        const bool circle = shapeOf(a.shape) == Circle;
        std::string id(a.areaId.view());
        id.erase(id.find_last_not_of(' ') + 1);
        const std::string name = "area " + std::to_string(i) + " ('" + id + "')";
        // Negative sizes: the corners of a rectangle only swap, so the run
        // gives the positive size's answer; a circle's radius enters
        // squared only on its axis.
        if (a.lengthX < 0.0f) {
            if (circle)
                warn(at.of[4], "negative-size",
                     name + ": diameter " + n(a.lengthX) + " is negative: only a point on the centre gets the stress of a circle " +
                         n(-a.lengthX) + " across, every other point a wrong one: write " + n(-a.lengthX));
            else
                warn(at.of[4], "negative-size",
                     name + ": length in x " + n(a.lengthX) + " is negative: the run takes it as " + n(-a.lengthX) +
                         " (the rectangle's corners only swap): write " + n(-a.lengthX));
        }
        if (!circle && a.lengthY < 0.0f)
            warn(at.of[5], "negative-size",
                 name + ": length in y " + n(a.lengthY) + " is negative: the run takes it as " + n(-a.lengthY) +
                     " (the rectangle's corners only swap): write " + n(-a.lengthY));

        // A force typed for a pressure: a load heavy for a pressure that,
        // taken as the area's total force, gives an ordinary one.
        const float x = std::fabs(a.lengthX), y = std::fabs(a.lengthY);
        const float footprint = circle ? 0.25f * Pi * x * x : x * y;
        if (a.load > r_.heavy && a.load <= r_.largest && footprint > 0.0f) {
            const float mean = a.load / footprint;
            if (mean >= r_.smallest && mean <= r_.heavy) {
                const std::string size = circle ? "a circle " + n(x) + " " + u_.length + " across (" + n(footprint) + " " + u_.area + ")"
                                                : n(x) + " x " + n(y) + " " + u_.length;
                warn(at.of[7], "load-as-force",
                     name + ": load " + n(a.load) + " " + u_.pressure + " is implausibly heavy as a pressure on " + size +
                         ", and reads like its total force: the load of a rectangle or circle is its pressure in " +
                         u_.pressure + "; if " + n(a.load) + " is the total force in " + u_.force + ", write " + n(mean));
            }
        }
    }
}

void LoadChecker::secondGroup() {
    const int first = firstCount();
    for (int i = 1; i <= secondCount() && read(first + i); ++i) {
        const size_t k = static_cast<size_t>(first + i);
        const ValueLines& at = o_.areas[k];
        const LoadedArea& a = d_.areas[k];
        const float footprint = a.lengthX * a.lengthY;
        if (a.lengthX <= 0.0f || a.lengthY <= 0.0f || a.load <= 0.0f) continue;
        // A pressure typed for a force: on a footing-sized area, a load
        // that is an ordinary pressure but, as the total force it must be,
        // a light mean pressure. (Over a large area a light mean is a
        // light load: a fill, a slab.)
        const float mean = a.load / footprint;
        if (footprint <= r_.footing && mean >= r_.smallest && mean <= r_.light && a.load >= r_.light &&
            a.load <= r_.heavy)
            warn(at.of[8], "force-as-pressure",
                 "2:1 area " + std::to_string(i) + ": total load " + n(a.load) + " over " + n(a.lengthX) + " x " +
                     n(a.lengthY) + " " + u_.length + " is a mean pressure of only " + n(mean) + " " + u_.pressure +
                     ", and " + n(a.load) + " reads like a pressure: a 2:1 area's load is its total force in " + u_.force +
                     "; if " + n(a.load) + " " + u_.pressure + " is the pressure, write " + n(a.load * footprint));
    }
}

void LoadChecker::farPoints() {
    const int areas = firstCount() + secondCount();
    float size = 0.0f;
    int known = 0;
    for (int i = 1; i <= areas && read(i); ++i, ++known) {
        const LoadedArea& a = d_.areas[static_cast<size_t>(i)];
        size = std::max({size, std::fabs(a.lengthX), i > firstCount() || shapeOf(a.shape) != Circle ? std::fabs(a.lengthY) : 0.0f});
    }
    if (known == 0 || !(size > 0.0f) || !std::isfinite(size)) return;
    const int points = std::min(loopCount(d_.control.pointCount), MaxPoints);
    for (int j = 1; j <= points; ++j) {
        const ValueLines& at = o_.points[static_cast<size_t>(j)];
        if (at.of[3] == 0) break;
        const SettlementPoint& p = d_.points[static_cast<size_t>(j)];
        double nearest = INFINITY;
        for (int i = 1; i <= known; ++i) {
            const LoadedArea& a = d_.areas[static_cast<size_t>(i)];
            // A square root, rounded alike on every platform (hypot is not).
            const double dx = static_cast<double>(p.x) - a.centerX, dy = static_cast<double>(p.y) - a.centerY;
            nearest = std::min(nearest, std::sqrt(dx * dx + dy * dy));
        }
        if (nearest > static_cast<double>(FarFactor) * size)
            warn(at.of[1], "point-far",
                 "point " + std::to_string(j) + ": (" + n(p.x) + ", " + n(p.y) + ") is " + n(static_cast<float>(nearest)) +
                     " " + u_.length + " from the nearest loaded area's centre, over " + n(FarFactor) +
                     " times the largest area's size (" + n(size) + " " + u_.length +
                     "): its settlement is nil. Coordinates in another unit than the areas' (millimetres for metres)? "
                     "Write them in " + u_.length);
    }
}

}  // namespace

void checkLoads(const ProblemData& data, const InputOrigin& origin, std::vector<Finding>& out) {
    LoadChecker(data, origin, out).run();
}

}  // namespace korval
