// The corner factors of a rectangle at one point, a block of depths at a
// time. See rectangle_corners.h.
#include "stress/rectangle_corners.h"

#include <bit>
#include <cmath>
#include <cstdint>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

namespace korval::detail {

CornerFactors::CornerFactors(const CornerSet& set) : set_(set) {
    // A corner rectangle equal to an earlier one of the same point takes its
    // factor instead of a second arctangent.
    for (int l = 0; l < 4; ++l) {
        source_[l] = l;
        for (int earlier = 0; earlier < l; ++earlier)
            if (sameBits(set.e[l], set.e[earlier]) && sameBits(set.f[l], set.f[earlier])) {
                source_[l] = earlier;
                break;
            }
    }
}

bool CornerFactors::sameBits(float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); }

void CornerFactors::at(const float* z, const bool* wanted, int count, float (*factor)[4]) const {
#if defined(__SSE2__)
    // rectangleCornerFactor lane by lane, in its order of operations; IEEE
    // quotients and square roots are the same four at a time as one by one.
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 e = _mm_loadu_ps(set_.e.data());
    const __m128 f = _mm_loadu_ps(set_.f.data());
    __m128 first[Block];
    __m128 cut[Block];
    alignas(16) float quotient[Block][4];
    alignas(16) float angle[Block][4];
    for (int b = 0; b < count; ++b) {
        if (!wanted[b]) continue;
        const __m128 zz = _mm_set1_ps(z[b]);
        const __m128 m = _mm_div_ps(e, zz);
        const __m128 n = _mm_div_ps(f, zz);
        const __m128 twoMN = _mm_mul_ps(_mm_add_ps(m, m), n);
        cut[b] = _mm_cmplt_ps(twoMN, _mm_set1_ps(1.0E-7f));
        const __m128 mm = _mm_mul_ps(m, m);
        const __m128 nn = _mm_mul_ps(n, n);
        const __m128 v = _mm_add_ps(_mm_add_ps(one, mm), nn);
        const __m128 p = _mm_mul_ps(mm, nn);
        const __m128 a = _mm_mul_ps(twoMN, _mm_sqrt_ps(v));
        _mm_store_ps(quotient[b], _mm_div_ps(a, _mm_sub_ps(v, p)));
        first[b] = _mm_div_ps(_mm_mul_ps(a, _mm_add_ps(v, one)), _mm_mul_ps(_mm_add_ps(p, v), v));
    }
    for (int b = 0; b < count; ++b) {
        if (!wanted[b]) continue;
        for (int l = 0; l < 4; ++l) {
            if (source_[l] != l) {
                angle[b][l] = angle[b][source_[l]];
                continue;
            }
            // The arctangent in 0 to pi.
            const float t = std::atan(quotient[b][l]);
            angle[b][l] = t < 0.0f ? t + 3.141593f : t;
        }
    }
    const __m128 fourPi = _mm_set1_ps(12.56637f);
    for (int b = 0; b < count; ++b) {
        if (!wanted[b]) continue;
        const __m128 value = _mm_div_ps(_mm_add_ps(first[b], _mm_load_ps(angle[b])), fourPi);
        _mm_storeu_ps(factor[b], _mm_andnot_ps(cut[b], value));
    }
#else
    for (int b = 0; b < count; ++b) {
        if (!wanted[b]) continue;
        for (int l = 0; l < 4; ++l)
            factor[b][l] = source_[l] != l ? factor[b][source_[l]]
                                            : rectangleCornerFactor(set_.e[l] / z[b], set_.f[l] / z[b]);
    }
#endif
}

}  // namespace korval::detail
