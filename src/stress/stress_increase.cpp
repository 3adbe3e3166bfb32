// The stress increase of every loaded area at every settlement point and
// depth point.
//
// Given: the loaded areas of both groups, the settlement points and the depth
// points of the profile.
// Returns: stressIncrease[point][depth point], the sum over the areas, in
// stored order, of each area's increment. Writes nothing.
// Notes:
//  - Counts of zero or less skip their records; counts are also held to the
//    capacities of the tables, so bad input can never write outside them.
//  - Per-area and per-point quantities are formed once, outside the depth
//    loop, with exactly the operations the formulas give, so hoisting them
//    changes no rounding.
//  - A circle's factors depend only on (R, r, z). The depth grid is shared
//    by all points, so two points of one circle at the same distance r (bit
//    for bit) get the same column of factors: it is computed once and reused.
//  - The depth loops of rectangles, circles and 2:1 areas are the kernels of
//    stress/kernels.h: vector lanes over the depth points, for the widest
//    instruction set the CPU has, with the bits of the scalar formulas.
#include "stress/stress_increase.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <cmath>
#include <cstdint>
#include <thread>
#include <utility>
#include <vector>

#include "platform/fp_environment.h"
#include "stress/influence.h"
#include "stress/kernels.h"

namespace korval {

namespace {
// The bits of a float (std::bit_cast, which not every C++ library used here
// has yet).
inline uint32_t bitsOf(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// ------------------------------------------------------------ common pieces

struct Counts {
    int points = 0;
    int depthPoints = 0;
    int areas = 0;
};

Counts loopCounts(const ControlParameters& control) {
    return {std::min(loopCount(control.pointCount), MaxPoints),
            std::min(loopCount(control.depthPointCount), MaxDepthPoints),
            std::min(totalAreaCount(control), MaxAreas)};
}

// Distances of a rectangle kept to three decimals, cut toward zero.
inline float truncatedDistance(float v) { return std::trunc(1000.0f * v) / 1000.0f; }

inline float distance(float x1, float y1, float x2, float y2) {
    const float dx = x2 - x1;
    const float dy = y2 - y1;
    return std::sqrt(dx * dx + dy * dy);
}

// ---------------------------------------------------------------- rectangle

// The corners P1..P4 and the side lengths, once per area.
struct RectangleFrame {
    float slope = 0.0f;
    float x1 = 0.0f, y1 = 0.0f, x2 = 0.0f, y2 = 0.0f, x3 = 0.0f, y3 = 0.0f;
    float length = 0.0f;  // L = |P1P2|
    float width = 0.0f;   // W = |P1P4|
    // Only when turned: the normal slope and the intercepts of P1P2 and P2P3.
    float normal = 0.0f, c1 = 0.0f, c2 = 0.0f;
};

RectangleFrame rectangleFrame(const LoadedArea& area) {
    RectangleFrame fr;
    fr.slope = area.slope;
    const float root = std::sqrt(area.slope * area.slope + 1.0f);
    const float c = 1.0f / root;
    const float s = area.slope / root;
    const float a = 0.5f * area.lengthX;
    const float b = 0.5f * area.lengthY;
    const float cx = area.centerX;
    const float cy = area.centerY;
    fr.x1 = (cx - a * c) + b * s;
    fr.y1 = (cy - a * s) - b * c;
    fr.x2 = (cx + a * c) + b * s;
    fr.y2 = (cy + a * s) - b * c;
    fr.x3 = (cx + a * c) - b * s;
    fr.y3 = (cy + a * s) + b * c;
    const float x4 = (cx - a * c) - b * s;
    const float y4 = (cy - a * s) + b * c;
    if (area.slope == 0.0f) {
        fr.length = std::fabs(fr.x2 - fr.x1);
        fr.width = std::fabs(fr.y1 - y4);
    } else {
        fr.normal = -1.0f / area.slope;
        fr.c1 = fr.y1 - fr.x1 * area.slope;
        fr.c2 = fr.y2 - fr.x2 * fr.normal;
        fr.length = distance(fr.x1, fr.y1, fr.x2, fr.y2);
        fr.width = distance(fr.x1, fr.y1, x4, y4);
    }
    fr.length = truncatedDistance(fr.length);
    fr.width = truncatedDistance(fr.width);
    return fr;
}

kernels::RectangleColumn cornerSet(const RectangleFrame& fr, float x, float y) {
    float e1, e2, f1, f2;
    if (fr.slope == 0.0f) {
        e1 = std::fabs(x - fr.x1);
        e2 = std::fabs(fr.x2 - x);
        f1 = std::fabs(y - fr.y2);
        f2 = std::fabs(fr.y3 - y);
    } else {
        const float c3 = y - x * fr.normal;
        const float c4 = y - x * fr.slope;
        const float xF1 = (fr.c1 - c3) / (fr.normal - fr.slope);
        const float yF1 = fr.c1 + fr.slope * xF1;
        const float xF2 = (fr.c2 - c4) / -(fr.normal - fr.slope);
        const float yF2 = fr.c2 + fr.normal * xF2;
        e1 = distance(fr.x1, fr.y1, xF1, yF1);
        e2 = distance(fr.x2, fr.y2, xF1, yF1);
        f1 = distance(fr.x2, fr.y2, xF2, yF2);
        f2 = distance(fr.x3, fr.y3, xF2, yF2);
    }
    e1 = truncatedDistance(e1);
    e2 = truncatedDistance(e2);
    f1 = truncatedDistance(f1);
    f2 = truncatedDistance(f2);
    const float L = fr.length;
    const float W = fr.width;

    auto near = [](float v) { return std::fabs(v) <= 0.05f; };
    const bool withinX = near(e1 + (e2 - L));
    const bool withinY = near(f2 - (W - f1));
    const bool beyondP4P3 = near((W - f1) + f2);
    const bool beyondP1P2 = near((W + f1) - f2);
    const bool beyondP2P3 = near((L + e2) - e1);
    const bool beyondP1P4 = near(e1 - (e2 - L));

    int position;
    if (withinX && withinY)
        position = 9;
    else if (beyondP4P3)
        position = beyondP2P3 ? 3 : withinX ? 2 : 4;
    else if (beyondP1P2)
        position = beyondP2P3 ? 6 : beyondP1P4 ? 7 : 5;
    else
        position = beyondP1P4 ? 8 : 1;

    kernels::RectangleColumn set;
    auto put = [&set](float ea, float fa, float eb, float fb, float ec, float fc, float ed, float fd) {
        const float e[4] = {ea, eb, ec, ed}, f[4] = {fa, fb, fc, fd};
        for (int l = 0; l < 4; ++l) {
            set.e[l] = e[l];
            set.f[l] = f[l];
        }
    };
    switch (position) {
        case 9: put(e1, f1, e1, f2, e2, f1, e2, f2); set.inside = true; break;
        case 1: put(e1, f1, e1, f2, e2, f1, e2, f2); break;
        case 8: put(e2, f1, e2, f2, e1, f1, e1, f2); break;
        case 2: put(e1, f1, e2, f1, e1, f2, e2, f2); break;
        case 5: put(e1, f2, e2, f2, e1, f1, e2, f1); break;
        case 3:
        case 7: put(e1, f1, e2, f2, e1, f2, e2, f1); break;
        default:  // 4 and 6
            put(e1, f2, e2, f1, e1, f1, e2, f2); break;
    }
    return set;
}

void addRectangle(const LoadedArea& area, const RectangleFrame& fr, float x, float y, const float* depth,
                  int depthCount, float* stress, const kernels::KernelSet& kernel) {
    kernels::RectangleColumn column = cornerSet(fr, x, y);
    column.scaledLoad = 1.0E-5f * area.load;
    column.elevation = area.elevation;
    kernel.rectangle(column, depth, depthCount, stress);
}

// ------------------------------------------------------------------- circle

// The depth below a circle's loaded level of every depth point, a value
// within 1.0E-5 of the level taken as the level itself; once per area.
void circleDepths(const LoadedArea& area, const float* depth, int depthCount, float* z) {
    for (int k = 1; k <= depthCount; ++k) {
        float v = depth[k] - area.elevation;
        if (std::fabs(v) < 1.0E-5f) v = 0.0f;
        z[k] = v;
    }
}

// The distance of the point from the circle's centre, a value within 1.0E-5
// of the radius taken as the radius itself.
float circleDistance(const LoadedArea& area, float radius, float x, float y) {
    const float dx = area.centerX - x;
    const float dy = area.centerY - y;
    const float r = std::sqrt(dx * dx + dy * dy);
    return std::fabs(radius - r) < 1.0E-5f ? radius : r;
}

void addColumn(float load, const float* z, const float* units, int depthCount, float* stress) {
    const float scaledLoad = 1.0E-5f * load;
    for (int k = 1; k <= depthCount; ++k)
        if (!(z[k] < 0.0f)) stress[k] += scaledLoad * units[k];
}

// Working space of the circles: the depths below the level, and the columns
// of factors computed so far, by distance. A column depends only on the
// radius, the level and the distance, so the columns stay valid from one
// circle to the next while the radius and the level are the same bits (a row
// of equal tanks); when all slots are taken they start over.
class CircleColumns {
public:
    CircleColumns(int points, int depthPoints, const kernels::KernelSet& kernel)
        : kernel_(kernel),
          stride_(static_cast<size_t>(depthPoints) + 1),
          slots_(points + 1),
          z_(stride_),
          units_(stride_ * static_cast<size_t>(slots_)) {}

    void startArea(const LoadedArea& area, const float* depth, int depthCount) {
        const float radius = 0.5f * area.lengthX;
        if (computed_ > 0 && bitsOf(radius) == bitsOf(radius_) &&
            bitsOf(area.elevation) == bitsOf(elevation_))
            return;
        radius_ = radius;
        elevation_ = area.elevation;
        circleDepths(area, depth, depthCount, z_.data());
        computed_ = 0;
    }

    // The column of a point at distance r: taken over from an earlier point
    // at the very same distance, or computed.
    const float* column(float r, int depthCount) {
        const uint32_t bits = bitsOf(r);
        for (int c = 0; c < computed_; ++c)
            if (distanceBits_[static_cast<size_t>(c)] == bits) return units_.data() + static_cast<size_t>(c) * stride_;
        if (computed_ == slots_) computed_ = 0;
        float* units = units_.data() + static_cast<size_t>(computed_) * stride_;
        kernel_.circle(radius_, r, z_.data(), depthCount, units);
        distanceBits_[static_cast<size_t>(computed_++)] = bits;
        return units;
    }

    float radius() const { return radius_; }
    const float* depthsBelowLevel() const { return z_.data(); }

private:
    const kernels::KernelSet& kernel_;
    size_t stride_;
    int slots_;
    std::vector<float> z_;
    std::vector<float> units_;
    std::array<uint32_t, MaxPoints + 1> distanceBits_{};
    float radius_ = 0.0f;
    float elevation_ = 0.0f;
    int computed_ = 0;
};

// ------------------------------------------------------------- 2:1 spread

void addTwoToOne(const LoadedArea& area, float x, float y, const float* depth, int depthCount, float* stress,
                 const kernels::KernelSet& kernel) {
    kernels::SpreadColumn column;
    column.spreadLevel = area.spreadLevel;
    column.upperDepth = area.upperDepth;
    column.lowerDepth = area.lowerDepth;
    column.lengthX = area.lengthX;
    column.lengthY = area.lengthY;
    column.centerX = area.centerX;
    column.centerY = area.centerY;
    column.load = area.load;
    column.elevation = area.elevation;
    column.x = x;
    column.y = y;
    kernel.spread(column, depth, depthCount, stress);
}

}  // namespace

namespace {

// A contiguous range of points and the circles' working space for it.
struct PointRange {
    int first = 0;
    int last = 0;
    CircleColumns circles;
};

// Points first..last, every area in stored order: each point's sums are
// formed in the same order whichever range it falls in, so splitting the
// points between threads changes no bit. Allocates nothing.
void computePointRange(ProblemData& data, const kernels::KernelSet& kernel, const Counts& n, PointRange& range) {
    const float* depth = data.depthPoints.data();
    CircleColumns& circles = range.circles;
    for (int i = 1; i <= n.areas; ++i) {
        const LoadedArea& area = data.areas[static_cast<size_t>(i)];
        const AreaShape shape = shapeOf(area.shape);
        const RectangleFrame frame = shape == Rectangle ? rectangleFrame(area) : RectangleFrame{};
        if (shape == Circle) circles.startArea(area, depth, n.depthPoints);
        for (int j = range.first; j <= range.last; ++j) {
            const SettlementPoint& point = data.points[static_cast<size_t>(j)];
            float* stress = data.stressIncrease[static_cast<size_t>(j)].data();
            switch (shape) {
                case Circle: {
                    const float r = circleDistance(area, circles.radius(), point.x, point.y);
                    addColumn(area.load, circles.depthsBelowLevel(), circles.column(r, n.depthPoints),
                              n.depthPoints, stress);
                    break;
                }
                case TwoToOneArea:
                    addTwoToOne(area, point.x, point.y, depth, n.depthPoints, stress, kernel);
                    break;
                case Rectangle: addRectangle(area, frame, point.x, point.y, depth, n.depthPoints, stress, kernel); break;
            }
        }
    }
}

// Joins every started worker on the way out, whatever the way.
class WorkerPool {
public:
    explicit WorkerPool(size_t capacity) { threads_.reserve(capacity); }
    ~WorkerPool() {
        for (std::thread& t : threads_)
            if (t.joinable()) t.join();
    }
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Starts a worker; false when none could be started (no thread or no
    // memory for one), and then nothing was started.
    template <typename F>
    bool start(F&& work) noexcept {
        try {
            threads_.emplace_back(std::forward<F>(work));  // never reallocates: reserved
            return true;
        } catch (...) {
            return false;
        }
    }

private:
    std::vector<std::thread> threads_;
};

}  // namespace

void computeStressIncrease(ProblemData& data, int threads) {
    computeStressIncreaseWith(data, kernels::activeKernels(), threads);
}

void computeStressIncreaseWith(ProblemData& data, const kernels::KernelSet& kernel, int threads) {
    const Counts n = loopCounts(data.control);
    for (int j = 1; j <= n.points; ++j)
        std::fill_n(data.stressIncrease[static_cast<size_t>(j)].begin() + 1, n.depthPoints, 0.0f);
    if (n.points == 0 || n.areas == 0) return;

#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
    // A WebAssembly module without threads: the run is the calling thread's.
    threads = 1;
#endif
    // Every range's working space is made here, on this thread, before any
    // worker starts: running out of memory can only happen while no worker
    // runs, and the workers allocate nothing (nothing can throw in them).
    bool anyCircle = false;
    for (int i = 1; i <= n.areas; ++i) anyCircle = anyCircle || shapeOf(data.areas[static_cast<size_t>(i)].shape) == Circle;
    const int workers = std::clamp(threads, 1, n.points);
    std::vector<PointRange> ranges;
    ranges.reserve(static_cast<size_t>(workers));
    for (int w = 0; w < workers; ++w) {
        const int first = 1 + static_cast<int>(static_cast<int64_t>(n.points) * w / workers);
        const int last = static_cast<int>(static_cast<int64_t>(n.points) * (w + 1) / workers);
        const int points = last - first + 1;
        ranges.push_back(PointRange{first, last,
                                    CircleColumns(anyCircle ? points : 0, anyCircle ? n.depthPoints : 0, kernel)});
    }
    // This thread takes the last range, and every range whose worker
    // cannot be started.
    std::vector<char> onThisThread(ranges.size(), 1);
    WorkerPool pool(ranges.size() - 1);
    for (size_t w = 0; w + 1 < ranges.size(); ++w) {
        PointRange& range = ranges[w];
        if (pool.start([&data, &kernel, &n, &range] {
                const FloatingPointEnvironment ieee;
                computePointRange(data, kernel, n, range);
            }))
            onThisThread[w] = 0;
    }
    for (size_t w = 0; w < ranges.size(); ++w)
        if (onThisThread[w]) computePointRange(data, kernel, n, ranges[w]);
}

}  // namespace korval
