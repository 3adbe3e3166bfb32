// How much longer a piece of work takes at a large size than at a small one,
// for the tests that tell an n log n method from a quadratic one. The time
// is the processor time of this process (a busy machine steals wall-clock
// time, not this), each size timed in turn, and the fastest of the rounds
// kept for each: a burst of load falls on both sizes alike.
#pragma once

#include <algorithm>
#include <cstddef>
#include <ctime>
#include <functional>
#include <limits>

namespace korval::testing {

inline double timeGrowth(const std::function<void(std::size_t)>& work, std::size_t small, std::size_t large,
                         int rounds = 5, double* smallSeconds = nullptr, double* largeSeconds = nullptr) {
    auto seconds = [&](std::size_t n) {
        const std::clock_t t0 = std::clock();
        work(n);
        return double(std::clock() - t0) / CLOCKS_PER_SEC;
    };
    double bestSmall = std::numeric_limits<double>::infinity(), bestLarge = bestSmall;
    for (int r = 0; r < rounds; ++r) {
        bestSmall = std::min(bestSmall, seconds(small));
        bestLarge = std::min(bestLarge, seconds(large));
    }
    if (smallSeconds) *smallSeconds = bestSmall;
    if (largeSeconds) *largeSeconds = bestLarge;
    // A clock tick (1 microsecond here) keeps a tiny small time from dividing by zero.
    return bestLarge / std::max(bestSmall, 1e-6);
}

}  // namespace korval::testing
