#include "stress/average_stress.h"

#include <algorithm>

namespace korval {

void computeAverageStress(ProblemData& data) {
    const int points = std::min(loopCount(data.control.pointCount), MaxPoints);
    const int sublayers = std::min(loopCount(data.control.sublayerCount), MaxSublayers);
    if (points < 1 || sublayers < 1) return;
    for (int j = 1; j <= points; ++j) {
        const auto& s = data.stressIncrease[static_cast<size_t>(j)];
        auto& average = data.averageStressIncrease[static_cast<size_t>(j)];
        const int first = data.points[static_cast<size_t>(j)].firstSublayer;
        for (int i = 1; i <= sublayers; ++i) {
            const size_t top = static_cast<size_t>(2 * i - 1);
            average[static_cast<size_t>(i)] = i < first ? 0.0f : ((4.0f * s[top + 1] + s[top]) + s[top + 2]) / 6.0f;
        }
    }
}

}  // namespace korval
