// The stress kernels for AVX-512 (F, DQ, VL, BW). See kernel_body.h.
#include <immintrin.h>

namespace korval::kernels::avx512 {
namespace {
typedef __m512 NativeF;
typedef __m512d NativeD;
constexpr int NativeFloats = 16;
inline NativeF sqrtNative(NativeF x) { return _mm512_sqrt_ps(x); }
inline NativeD sqrtNative(NativeD x) { return _mm512_sqrt_pd(x); }
}  // namespace
}  // namespace korval::kernels::avx512

#define KORVAL_KERNEL_ISA avx512
#define KORVAL_KERNEL_NAME "avx512"
#include "stress/simd/kernel_body.h"
