// The four corner factors of a rectangle at one settlement point, as the
// depth loop takes them: a block of depths at a time, with the same bits as
// rectangleCornerFactor(e/z, f/z) for each corner.
#pragma once

#include <array>

#include "stress/influence.h"

namespace korval::detail {

// The four corner rectangles of one point, in the order of their signed sum:
// the first two add and the last two subtract, or all four add when inside.
struct CornerSet {
    std::array<float, 4> e{};
    std::array<float, 4> f{};
    bool inside = false;
};

class CornerFactors {
public:
    static constexpr int Block = 16;

    explicit CornerFactors(const CornerSet& set);

    // factor[b][l] = rectangleCornerFactor(e[l] / z[b], f[l] / z[b]) for each
    // b < count (at most Block) with wanted[b]; other rows are left alone.
    // The depths of a block go through each step together, so that the long
    // chain of quotients, root and arctangent of one depth overlaps the others.
    void at(const float* z, const bool* wanted, int count, float (*factor)[4]) const;

private:
    static bool sameBits(float a, float b);

    CornerSet set_;
    int source_[4] = {0, 1, 2, 3};
};

}  // namespace korval::detail
