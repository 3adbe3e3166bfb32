// The stress kernels for AVX-512 (F, DQ, VL, BW). See kernel_body.h.
#include <immintrin.h>

namespace korval::kernels::avx512 {
namespace {
typedef __m512 NativeF;
typedef __m512d NativeD;
constexpr int NativeFloats = 16;
inline NativeF sqrtNative(NativeF x) { return _mm512_sqrt_ps(x); }
inline NativeD sqrtNative(NativeD x) { return _mm512_sqrt_pd(x); }
// Entries 0 to 15 of a table of sixteen, by a number in each lane.
#define KORVAL_KERNEL_LOOKUP 1
inline NativeD lookupNative(__m512i index, const double (&table)[16]) {
    return _mm512_permutex2var_pd(_mm512_loadu_pd(table), index, _mm512_loadu_pd(table + 8));
}
inline unsigned signBitsNative(NativeF x) { return _mm512_movepi32_mask(_mm512_castps_si512(x)); }
inline unsigned signBitsNative(NativeD x) { return _mm512_movepi64_mask(_mm512_castpd_si512(x)); }
}  // namespace
}  // namespace korval::kernels::avx512

#define KORVAL_KERNEL_ISA avx512
#define KORVAL_KERNEL_NAME "avx512"
#include "stress/simd/kernel_body.h"
