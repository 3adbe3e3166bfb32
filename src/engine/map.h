// Maps: a grid of nodes over the plan, each a settlement point of its own,
// computed in batches of up to MaxPoints through the run's own stress and
// settlement phases.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "data/problem_data.h"

namespace korval {

// The nodes: xs[i] and ys[j] for node (i, j), every one starting at startLayer.
struct MapNodes {
    std::vector<float> xs;
    std::vector<float> ys;
    int32_t startLayer = 1;
    int64_t count() const { return static_cast<int64_t>(xs.size()) * static_cast<int64_t>(ys.size()); }
};

// What a map asks for, as the API takes it.
struct MapRequest {
    double x0 = 0.0, y0 = 0.0, x1 = 0.0, y1 = 0.0;
    double spacing = 0.0;
    int32_t nx = 0, ny = 0;
    int32_t startLayer = 0;
};

inline constexpr int64_t MaxMapNodes = 4000000;

// The nodes of a request over a problem, or the reason it cannot be
// mapped: a message naming the parameter ("spacing: ..."). Nothing is
// computed.
bool mapNodes(const ProblemData& problem, const MapRequest& request, MapNodes& nodes, std::string& error);

// The start layer most of the problem's points use (the smallest of equally
// common ones); 1 when no point starts within the profile.
int32_t commonStartLayer(const ProblemData& problem);

// Totals and flags of every node, row by row (node (i, j) at j * nx + i).
struct MapValues {
    std::vector<float> settlement;
    std::vector<uint8_t> outOfRange;
};

// Called on the calling thread with (nodes done, nodes in all); false stops
// the map.
using MapProgress = std::function<bool(int64_t, int64_t)>;

// Computes every node of a problem whose profile is prepared (a run that
// ended normally). The batches are shared among `threads` threads, the
// calling one among them; a node's value does not depend on its batch or
// its thread. Returns false when progress asked to stop; values is then
// left empty. Throws std::bad_alloc when memory runs out.
bool computeMap(const ProblemData& problem, const MapNodes& nodes, int threads, const MapProgress& progress,
                MapValues& values);

}  // namespace korval
