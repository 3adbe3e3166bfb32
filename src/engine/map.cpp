// Maps of a whole site.
//
// Given: a problem whose profile is prepared (the store of a run that ended
// normally) and a grid of nodes with one start layer.
// Returns: every node's total settlement and whether a final pressure under
// it lay outside a tabulated curve's range.
// Notes:
//  - The nodes go through the run's own phases (stress increase, sublayer
//    averages, settlements) as the points of a problem, MaxPoints at a
//    time. Each point's sums are formed alone, in the same order whatever
//    the other points of its batch, so a node gets the bits a run with that
//    node as its only point gives.
//  - Each thread works on a store of its own, a copy of the problem, and
//    takes the next batch when it is done with one; the calling thread is
//    one of them and is the only one that reports progress.
//  - Nothing is kept of a map that was stopped: the values are swapped in
//    only when every batch is done.
#include "engine/map.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "data/input_reader.h"
#include "platform/fp_environment.h"
#include "settlement/settlement.h"
#include "stress/average_stress.h"
#include "stress/stress_increase.h"

namespace korval {

namespace {

std::string number(double v) {
    char text[40];
    std::snprintf(text, sizeof text, "%.9g", v);
    return text;
}

// Positions start + k * step, each rounded once to float.
std::vector<float> positions(double start, double step, int64_t count) {
    std::vector<float> v(static_cast<size_t>(count));
    for (int64_t k = 0; k < count; ++k) v[static_cast<size_t>(k)] = static_cast<float>(start + static_cast<double>(k) * step);
    return v;
}

// How many nodes of the spacing fit on a side of the given length; a side
// that is a whole number of spacings up to rounding keeps its last node.
int64_t nodesAlong(double length, double spacing) {
    const double steps = length / spacing;
    if (!(steps < static_cast<double>(MaxMapNodes))) return MaxMapNodes + 1;
    return static_cast<int64_t>(std::floor(steps * (1.0 + 1.0e-12))) + 1;
}

}  // namespace

int32_t commonStartLayer(const ProblemData& problem) {
    const int points = std::min(loopCount(problem.control.pointCount), MaxPoints);
    const int layers = std::min(loopCount(problem.control.layerCount), MaxLayers);
    std::map<int32_t, int> uses;
    for (int p = 1; p <= points; ++p) {
        const int32_t k = problem.points[static_cast<size_t>(p)].startLayer;
        if (k >= 1 && k <= layers) ++uses[k];
    }
    int32_t best = 1;
    int most = 0;
    for (const auto& [layer, n] : uses)
        if (n > most) {
            best = layer;
            most = n;
        }
    return best;
}

bool mapNodes(const ProblemData& problem, const MapRequest& r, MapNodes& nodes, std::string& error) {
    if (!std::isfinite(r.x0) || !std::isfinite(r.y0) || !std::isfinite(r.x1) || !std::isfinite(r.y1)) {
        error = "extent: the corners must be finite numbers";
        return false;
    }
    if (!(r.x0 < r.x1) || !(r.y0 < r.y1)) {
        error = "extent: x0 < x1 and y0 < y1 are needed; got (" + number(r.x0) + ", " + number(r.y0) + ") to (" +
                number(r.x1) + ", " + number(r.y1) + ")";
        return false;
    }
    // Corners beyond what a float holds would give nodes at infinity.
    const double limit = 3.0e38;
    if (std::fabs(r.x0) > limit || std::fabs(r.x1) > limit || std::fabs(r.y0) > limit || std::fabs(r.y1) > limit ||
        !std::isfinite(r.x1 - r.x0) || !std::isfinite(r.y1 - r.y0)) {
        error = "extent: the corners are beyond single precision";
        return false;
    }
    int64_t nx, ny;
    double dx, dy;
    if (r.spacing != 0.0 || r.nx == 0 || r.ny == 0) {
        if (!std::isfinite(r.spacing) || !(r.spacing > 0.0)) {
            error = "spacing: a finite number greater than 0 is needed; got " + number(r.spacing);
            return false;
        }
        nx = nodesAlong(r.x1 - r.x0, r.spacing);
        ny = nodesAlong(r.y1 - r.y0, r.spacing);
        if (nx < 2 || ny < 2) {
            error = "spacing: " + number(r.spacing) + " leaves fewer than 2 nodes along a side of the extent";
            return false;
        }
        dx = dy = r.spacing;
    } else {
        if (r.nx < 2 || r.ny < 2) {
            error = "nodes: at least 2 along each side are needed; got " + std::to_string(r.nx) + " x " +
                    std::to_string(r.ny);
            return false;
        }
        nx = r.nx;
        ny = r.ny;
        dx = (r.x1 - r.x0) / static_cast<double>(nx - 1);
        dy = (r.y1 - r.y0) / static_cast<double>(ny - 1);
    }
    if (nx > MaxMapNodes || ny > MaxMapNodes || nx * ny > MaxMapNodes) {
        error = "nodes: at most " + std::to_string(MaxMapNodes) + " nodes in all; the grid would have " +
                (nx > MaxMapNodes || ny > MaxMapNodes ? std::string("more")
                                                      : std::to_string(nx) + " x " + std::to_string(ny) + " = " +
                                                            std::to_string(nx * ny));
        return false;
    }
    const int32_t layers = problem.control.layerCount;
    int32_t startLayer = r.startLayer;
    if (startLayer == 0) startLayer = commonStartLayer(problem);
    if (startLayer < 1 || startLayer > std::min(layers, MaxLayers)) {
        error = "start layer: " + std::to_string(r.startLayer) + " is outside the profile (layers 1 to " +
                std::to_string(std::max(0, std::min(layers, MaxLayers))) + ")";
        return false;
    }
    nodes.xs = positions(r.x0, dx, nx);
    nodes.ys = positions(r.y0, dy, ny);
    nodes.startLayer = startLayer;
    return true;
}

namespace {

constexpr int64_t BatchSize = MaxPoints;

// One thread's store and its batches.
class MapWorker {
public:
    MapWorker(const ProblemData& problem, const MapNodes& nodes, MapValues& values)
        : data_(std::make_unique<ProblemData>(problem)), nodes_(nodes), values_(values) {
        firstSublayer_ = firstSublayerOf(*data_, nodes.startLayer);
    }

    void run(int64_t batch) {
        ProblemData& data = *data_;
        const int64_t nx = static_cast<int64_t>(nodes_.xs.size());
        const int64_t first = batch * BatchSize;
        const int64_t count = std::min(BatchSize, nodes_.count() - first);
        for (int64_t k = 0; k < count; ++k) {
            SettlementPoint& point = data.points[static_cast<size_t>(k + 1)];
            const int64_t node = first + k;
            point.pointNumber = static_cast<int32_t>(k + 1);
            point.x = nodes_.xs[static_cast<size_t>(node % nx)];
            point.y = nodes_.ys[static_cast<size_t>(node / nx)];
            point.startLayer = nodes_.startLayer;
            point.firstSublayer = firstSublayer_;
        }
        data.control.pointCount = static_cast<int32_t>(count);
        computeStressIncrease(data, 1);
        computeAverageStress(data);
        computeSettlements(data, warnings_);
        for (int64_t k = 0; k < count; ++k) {
            values_.settlement[static_cast<size_t>(first + k)] = data.totalSettlement[static_cast<size_t>(k + 1)];
            values_.outOfRange[static_cast<size_t>(first + k)] = 0;
        }
        for (const PressureRangeWarning& w : warnings_) values_.outOfRange[static_cast<size_t>(first + w.point - 1)] = 1;
    }

private:
    std::unique_ptr<ProblemData> data_;
    const MapNodes& nodes_;
    MapValues& values_;
    int32_t firstSublayer_ = 0;
    std::vector<PressureRangeWarning> warnings_;
};

}  // namespace

bool computeMap(const ProblemData& problem, const MapNodes& nodes, int threads, const MapProgress& progress,
                MapValues& values) {
    values = MapValues{};
    const int64_t total = nodes.count();
    MapValues fresh;
    fresh.settlement.assign(static_cast<size_t>(total), 0.0f);
    fresh.outOfRange.assign(static_cast<size_t>(total), 0);
    const int64_t batches = (total + BatchSize - 1) / BatchSize;
    const int workers = static_cast<int>(std::clamp<int64_t>(threads, 1, std::max<int64_t>(batches, 1)));

    // Every store is made before any thread starts, so that running out of
    // memory stops the map before it begins.
    std::vector<std::unique_ptr<MapWorker>> stores;
    for (int w = 0; w < workers; ++w) stores.push_back(std::make_unique<MapWorker>(problem, nodes, fresh));

    std::atomic<int64_t> next{0};
    std::atomic<int64_t> done{0};
    std::atomic<bool> stop{false};
    std::mutex failureLock;
    std::exception_ptr failure;
    auto work = [&](MapWorker& worker, bool reports) {
        try {
            for (;;) {
                if (stop.load(std::memory_order_relaxed)) return;
                const int64_t batch = next.fetch_add(1);
                if (batch >= batches) return;
                worker.run(batch);
                const int64_t n = std::min(BatchSize, total - batch * BatchSize);
                const int64_t sofar = done.fetch_add(n) + n;
                if (reports && progress && sofar < total && !progress(sofar, total)) stop = true;
            }
        } catch (...) {
            const std::lock_guard<std::mutex> lock(failureLock);
            if (!failure) failure = std::current_exception();
            stop = true;
        }
    };

    std::vector<std::thread> pool;
    {
        // The workers are joined on every way out, a failure included.
        struct Joiner {
            std::vector<std::thread>& threads;
            ~Joiner() {
                for (std::thread& t : threads)
                    if (t.joinable()) t.join();
            }
        } joiner{pool};
        for (int w = 1; w < workers; ++w) {
            try {
                MapWorker* store = stores[static_cast<size_t>(w)].get();
                pool.emplace_back([&work, store] {
                    const FloatingPointEnvironment ieee;
                    work(*store, false);
                });
            } catch (const std::system_error&) {
                break;  // the threads started so far and this one share the batches
            }
        }
        work(*stores[0], true);
    }
    if (failure) std::rethrow_exception(failure);
    if (stop) return false;
    if (progress && !progress(total, total)) return false;
    values = std::move(fresh);
    return true;
}

}  // namespace korval
