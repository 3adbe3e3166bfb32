// The scalar stress kernels and the choice of a kernel set. See kernels.h.
//
// The scalar kernels are the definition: rectangleCornerFactor,
// circleFactor and spreadRatio at each depth point. The vector kernels (simd/) must give
// their bits; tests/test_kernels.cpp checks every set the CPU supports.
#include "stress/kernels.h"

#include <cstdlib>
#include <cstring>

#include "stress/influence.h"

namespace korval::kernels {

#if !defined(KORVAL_SCALAR_ONLY)
namespace sse2 {
extern const KernelSet Kernels;
}
#endif
#if !defined(KORVAL_SCALAR_ONLY) && !defined(__wasm__)
namespace avx2 {
extern const KernelSet Kernels;
}
namespace avx512 {
extern const KernelSet Kernels;
}
#endif

namespace {

// The corner factor at z = 0: a quarter of the load under a corner whose
// sides both exceed 0.05, nothing otherwise.
inline float cornerFactorAtLevel(float e, float f) { return e > 0.05f && f > 0.05f ? 0.25f : 0.0f; }

void scalarRectangle(const RectangleColumn& column, const float* depth, int depthCount, float* stress) {
    for (int k = 1; k <= depthCount; ++k) {
        const float z = depth[k] - column.elevation;
        if (z < 0.0f) continue;
        float t[4];
        for (int l = 0; l < 4; ++l)
            t[l] = z == 0.0f ? cornerFactorAtLevel(column.e[l], column.f[l])
                             : rectangleCornerFactor(column.e[l] / z, column.f[l] / z);
        const float factor = column.inside ? ((t[0] + t[1]) + t[2]) + t[3] : ((t[0] + t[1]) - t[2]) - t[3];
        stress[k] += column.scaledLoad * truncatedFactor(factor);
    }
}

void scalarCircle(float radius, float r, const float* z, int depthCount, float* units) {
    for (int k = 1; k <= depthCount; ++k)
        if (!(z[k] < 0.0f)) units[k] = truncatedFactor(circleFactor(radius, r, z[k]));
}

void scalarSpread(const SpreadColumn& column, const float* depth, int depthCount, float* stress) {
    // The first depth point that the spread reaches gets nothing.
    bool reached = false;
    for (int k = 1; k <= depthCount; ++k) {
        if (depth[k] - column.elevation < 1.0E-5f) continue;
        const float ratio = spreadRatio(column.spreadLevel, column.upperDepth, column.lowerDepth, column.lengthY,
                                        column.lengthX, depth[k], column.centerX, column.centerY, column.x, column.y);
        float value = column.load * ratio;
        if (!reached && ratio > 0.0f) {
            reached = true;
            value = 0.0f;
        }
        stress[k] += value;
    }
}

const KernelSet Scalar = {"scalar", scalarRectangle, scalarCircle, scalarSpread};

bool supported(const char* name) {
    if (std::strcmp(name, "scalar") == 0) return true;
#if defined(__wasm__) && !defined(KORVAL_SCALAR_ONLY)
    // WebAssembly: the SSE2 body compiled to 128-bit SIMD. A machine without
    // SIMD cannot load such a module at all, so a loaded one has it; the
    // wider sets are not built.
    return std::strcmp(name, "sse2") == 0;
#elif !defined(KORVAL_SCALAR_ONLY)
    __builtin_cpu_init();
    if (std::strcmp(name, "sse2") == 0) return __builtin_cpu_supports("sse2");
    if (std::strcmp(name, "avx2") == 0) return __builtin_cpu_supports("avx2");
    if (std::strcmp(name, "avx512") == 0)
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
               __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512bw");
#endif
    return false;
}

const KernelSet* byName(const char* name) {
    if (std::strcmp(name, "scalar") == 0) return &Scalar;
#if !defined(KORVAL_SCALAR_ONLY)
    if (std::strcmp(name, "sse2") == 0) return &sse2::Kernels;
#if !defined(__wasm__)
    if (std::strcmp(name, "avx2") == 0) return &avx2::Kernels;
    if (std::strcmp(name, "avx512") == 0) return &avx512::Kernels;
#endif
#endif
    return nullptr;
}

const KernelSet& choose() {
    // A path named in the environment, when the CPU has it; a name the CPU
    // cannot run is passed over, never obeyed.
    const char* wanted = std::getenv("KORVAL_KERNELS");
    if (wanted != nullptr) {
        const KernelSet* set = kernelsNamed(wanted);
        if (set != nullptr) return *set;
    }
    for (int i = 3; i >= 0; --i) {
        const KernelSet* set = kernelsNamed(KernelNames[i]);
        if (set != nullptr) return *set;
    }
    return Scalar;
}

}  // namespace

const char* const KernelNames[] = {"scalar", "sse2", "avx2", "avx512", nullptr};

const KernelSet* kernelsNamed(const char* name) {
    if (name == nullptr || !supported(name)) return nullptr;
    return byName(name);
}

const KernelSet& activeKernels() {
    static const KernelSet& chosen = choose();
    return chosen;
}

namespace {
// Chosen when the library is loaded, not in the middle of a first run.
[[maybe_unused]] const KernelSet& ChosenAtLoad = activeKernels();
}  // namespace

}  // namespace korval::kernels
