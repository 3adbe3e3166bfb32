// The stress kernels for SSE2, the x86-64 baseline. See kernel_body.h.
#include <emmintrin.h>

namespace korval::kernels::sse2 {
namespace {
typedef __m128 NativeF;
typedef __m128d NativeD;
constexpr int NativeFloats = 4;
inline NativeF sqrtNative(NativeF x) { return _mm_sqrt_ps(x); }
inline NativeD sqrtNative(NativeD x) { return _mm_sqrt_pd(x); }
inline unsigned signBitsNative(NativeF x) { return static_cast<unsigned>(_mm_movemask_ps(x)); }
inline unsigned signBitsNative(NativeD x) { return static_cast<unsigned>(_mm_movemask_pd(x)); }
}  // namespace
}  // namespace korval::kernels::sse2

#define KORVAL_KERNEL_ISA sse2
#define KORVAL_KERNEL_NAME "sse2"
#include "stress/simd/kernel_body.h"
