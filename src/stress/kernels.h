// The depth loops of the rectangle, the circle and the 2:1 area, once per
// instruction set (scalar, SSE2, AVX2, AVX-512), all giving the same bits;
// one set is chosen once, from the CPU's features, when first used.
#pragma once

#include <cstdint>

namespace korval::kernels {

// One rectangle at one point: the four corner rectangles in the order of
// their signed sum (the first two add and the last two subtract, or all
// four add when the point is inside).
struct RectangleColumn {
    float e[4] = {};
    float f[4] = {};
    bool inside = false;
    float scaledLoad = 0.0f;  // 1.0E-5 times the load
    float elevation = 0.0f;
};

// stress[k] += scaledLoad * (the factor at depth[k] - elevation, cut to five
// decimals), for k = 1..depthCount at or below the level; 1-based arrays.
using RectangleKernel = void (*)(const RectangleColumn& column, const float* depth, int depthCount, float* stress);

// units[k] = 100000 * circleFactor(radius, r, z[k]) cut toward zero, for
// k = 1..depthCount with z[k] not negative; other entries are left
// unspecified. 1-based arrays.
using CircleKernel = void (*)(float radius, float r, const float* z, int depthCount, float* units);

// One 2:1 area at one point: the area's fields and the point's coordinates.
struct SpreadColumn {
    int32_t spreadLevel = 0;
    float upperDepth = 0.0f;
    float lowerDepth = 0.0f;
    float lengthX = 0.0f;
    float lengthY = 0.0f;
    float centerX = 0.0f;
    float centerY = 0.0f;
    float load = 0.0f;
    float elevation = 0.0f;
    float x = 0.0f;
    float y = 0.0f;
};

// stress[k] += load * spreadRatio(..., depth[k], ...) for k = 1..depthCount
// whose depth[k] - elevation is not below 1.0E-5, except that the first of
// them with a positive ratio adds 0 instead; 1-based arrays.
using SpreadKernel = void (*)(const SpreadColumn& column, const float* depth, int depthCount, float* stress);

struct KernelSet {
    const char* name;
    RectangleKernel rectangle;
    CircleKernel circle;
    SpreadKernel spread;
};

// The set the stress phase uses: the widest one the CPU (and its operating
// system) supports, or the one KORVAL_KERNELS names (scalar, sse2, avx2,
// avx512) when the CPU supports it. Chosen once.
const KernelSet& activeKernels();

// The set of that name when this build has it and the CPU supports it,
// else nullptr.
const KernelSet* kernelsNamed(const char* name);

// The names of all sets, narrowest first, ending with nullptr.
extern const char* const KernelNames[];

// An influence factor times 100000 rounded to float and cut toward zero,
// keeping the sign of a zero, without a library call. (Internal linkage:
// no copy built for another instruction set can stand in for it.)
static inline float truncatedFactor(float factor) {
    const float scaled = 100000.0f * factor;
    if (!(scaled < 8388608.0f && scaled > -8388608.0f)) return scaled;  // whole already, or not a number
    const float whole = static_cast<float>(static_cast<int32_t>(scaled));
    return scaled < 0.0f || (scaled == 0.0f && __builtin_signbit(scaled)) ? -__builtin_fabsf(whole) : whole;
}

}  // namespace korval::kernels
