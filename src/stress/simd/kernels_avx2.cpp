// The stress kernels for AVX2 (without FMA). See kernel_body.h.
#include <immintrin.h>

namespace korval::kernels::avx2 {
namespace {
typedef __m256 NativeF;
typedef __m256d NativeD;
// Eight float lanes make the kernels' double vectors four wide, so the circle kernel cuts its
// factors to units in vectors rather than one lane at a time.
constexpr int NativeFloats = 8;
inline NativeF sqrtNative(NativeF x) { return _mm256_sqrt_ps(x); }
inline NativeD sqrtNative(NativeD x) { return _mm256_sqrt_pd(x); }
inline unsigned signBitsNative(NativeF x) { return static_cast<unsigned>(_mm256_movemask_ps(x)); }
inline unsigned signBitsNative(NativeD x) { return static_cast<unsigned>(_mm256_movemask_pd(x)); }
}  // namespace
}  // namespace korval::kernels::avx2

// Must name the namespace above, whose native definitions kernel_body.h uses unqualified.
#define KORVAL_KERNEL_ISA avx2
#define KORVAL_KERNEL_NAME "avx2"
#include "stress/simd/kernel_body.h"
