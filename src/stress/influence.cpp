// Influence values of the load shapes.
//
// ellipticIntegrals  given phi and m (double); returns E(phi, m) and F(phi, m)
//                    by two six-interval Weddle panels on 13 nodes.
// rectangleCornerFactor  given m = a/z and n = b/z (float); Newmark's factor
//                    below a corner of a loaded rectangle.
// circleFactor       given R, r, z (float); the factor below a loaded circle,
//                    worked in double and rounded back.
// spreadRatio        given the 2:1 area and the point; the share of the area's
//                    total force per unit area at the point.
//
// Notes:
//  - The sine, the arctangent and the two-argument arctangent are the
//    engine's own (numeric/elementary.h): the single-precision arctangent is
//    correctly rounded, so the factors do not depend on the C library.
//  - None of them reports an error: square roots of negative values and
//    divisions by zero are guarded only where the formulas guard them.
//  - circleFactor is most of the stress phase's time, so it avoids repeated
//    work without changing a bit: the nodes of the complete integrals are
//    the same at every call and their sines are taken once; sin(0) is 0; the
//    complete and the incomplete sums run side by side in two SIMD lanes,
//    each lane doing exactly the scalar operations in the scalar order.
#include "stress/influence.h"

#include <cmath>
#include <limits>

#include "numeric/elementary.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif


namespace korval {

namespace {

// The Weddle weights of nodes 0 to 12: two panels sharing node 6.
constexpr double Weight[13] = {1.0, 5.0, 1.0, 6.0, 1.0, 5.0, 2.0, 5.0, 1.0, 6.0, 1.0, 5.0, 1.0};

// 0.3 as the single-precision constant it has always been, widened.
constexpr double WeddleFactor = static_cast<double>(0.3f);

constexpr double HalfPi = 1.5707963267948966;
constexpr double Pi = 3.141592653589793;

// The 13 nodes of the rule for one amplitude: 0 and h, then pairs stepped by
// 2h, and the last node stepped once more from node 10.
void weddleNodes(double phi, double& h, double (&t)[13]) {
    h = phi / 12.0;
    const double step = 2.0 * h;
    t[0] = 0.0;
    t[1] = h;
    for (int j = 2; j <= 11; j += 2) {
        t[j] = t[j - 2] + step;
        t[j + 1] = t[j - 1] + step;
    }
    t[12] = t[10] + step;
}

// Sums the weighted node values g_j = sqrt(1 - m sin^2 t_j) and their
// reciprocals, node 0 first. sinSquared holds sin(t_j) * sin(t_j).
EllipticIntegrals weddleSums(double h, double m, const double (&sinSquared)[13]) {
    double sumE = 0.0;
    double sumF = 0.0;
    for (int j = 0; j < 13; ++j) {
        const double g = std::sqrt(1.0 - m * sinSquared[j]);
        // A node where the integrand of F is infinite counts as a huge value.
        const double reciprocal = g == 0.0 ? 1.0E+35 : 1.0 / g;
        sumE = sumE + Weight[j] * g;
        sumF = sumF + Weight[j] * reciprocal;
    }
    const double scale = WeddleFactor * h;
    return {scale * sumE, scale * sumF};
}

// The nodes of the complete integrals are the same for every call: their
// sines are taken once, by the very steps a call with phi = pi/2 takes.
detail::CompleteNodes makeCompleteNodes() {
    detail::CompleteNodes nodes;
    double t[13];
    weddleNodes(HalfPi, nodes.h, t);
    for (int j = 0; j < 13; ++j) {
        const double s = numeric::sine(t[j]);
        nodes.sinSquared[j] = s * s;
    }
    return nodes;
}

struct IntegralPair {
    EllipticIntegrals first;
    EllipticIntegrals second;
};

// Two independent weddleSums at once, each pair of lanes going through the
// same operations in the same order as weddleSums; IEEE square roots and
// quotients are the same whether taken one or two at a time.
IntegralPair weddleSumPair(double h1, double m1, const double (&sinSquared1)[13], double h2, double m2,
                           const double (&sinSquared2)[13]) {
#if defined(__SSE2__)
    const __m128d one = _mm_set1_pd(1.0);
    const __m128d zero = _mm_setzero_pd();
    const __m128d huge = _mm_set1_pd(1.0E+35);
    const __m128d m = _mm_set_pd(m2, m1);
    __m128d sumE = _mm_setzero_pd();
    __m128d sumF = _mm_setzero_pd();
    for (int j = 0; j < 13; ++j) {
        const __m128d sinSquared = _mm_set_pd(sinSquared2[j], sinSquared1[j]);
        const __m128d g = _mm_sqrt_pd(_mm_sub_pd(one, _mm_mul_pd(m, sinSquared)));
        const __m128d atZero = _mm_cmpeq_pd(g, zero);
        const __m128d reciprocal = _mm_or_pd(_mm_and_pd(atZero, huge), _mm_andnot_pd(atZero, _mm_div_pd(one, g)));
        const __m128d weight = _mm_set1_pd(Weight[j]);
        sumE = _mm_add_pd(sumE, _mm_mul_pd(weight, g));
        sumF = _mm_add_pd(sumF, _mm_mul_pd(weight, reciprocal));
    }
    const __m128d scale = _mm_set_pd(WeddleFactor * h2, WeddleFactor * h1);
    alignas(16) double e[2];
    alignas(16) double f[2];
    _mm_store_pd(e, _mm_mul_pd(scale, sumE));
    _mm_store_pd(f, _mm_mul_pd(scale, sumF));
    return {{e[0], f[0]}, {e[1], f[1]}};
#else
    return {weddleSums(h1, m1, sinSquared1), weddleSums(h2, m2, sinSquared2)};
#endif
}

// circleFactor past its early exits, in double precision before the rounding
// to float: d = R - r, r1 and r2 the distances to the near and the far rim.
double offAxisFactor(double bigR, double r, double z, double d, double r1, double r2) {
    const double ratio = r1 / r2;
    const double mc = ratio * ratio;
    const double m = 1.0 - mc;

    // Heuman's Lambda needs the complete integrals at m and the incomplete
    // ones at mc for the amplitude whose sine is z/r1; at pi/2 the latter
    // are complete ones too.
    const detail::CompleteNodes& nodes = detail::completeNodes();
    IntegralPair integrals;
    if (z == r1) {
        integrals = weddleSumPair(nodes.h, m, nodes.sinSquared, nodes.h, mc, nodes.sinSquared);
    } else {
        const double s = z / r1;
        const double beta = numeric::atan2Quadrant(s, std::sqrt(1.0 - s * s));
        double h;
        double t[13];
        weddleNodes(beta, h, t);
        double sinSquared[13];
        sinSquared[0] = 0.0;  // sin(0) is exactly 0
        for (int j = 1; j < 13; ++j) {
            const double sine = numeric::sine(t[j]);
            sinSquared[j] = sine * sine;
        }
        integrals = weddleSumPair(nodes.h, m, nodes.sinSquared, h, mc, sinSquared);
    }
    const EllipticIntegrals& complete = integrals.first;
    const EllipticIntegrals& incomplete = integrals.second;
    const double lambda = complete.f * incomplete.e - (complete.f - complete.e) * incomplete.f;

    double base;
    if (d < 0.0)
        base = lambda / Pi;
    else if (d > 0.0)
        base = 1.0 - lambda / Pi;
    else
        base = 0.5;
    return base - z * (((z * z - bigR * bigR) + r * r) / (r2 * r1)) * complete.e / (r1 * Pi);
}


}  // namespace

namespace detail {

const CompleteNodes& completeNodes() {
    static const CompleteNodes nodes = makeCompleteNodes();
    return nodes;
}

}  // namespace detail

EllipticIntegrals ellipticIntegrals(double phi, double m) {
    double h;
    double t[13];
    weddleNodes(phi, h, t);
    double sinSquared[13];
    for (int j = 0; j < 13; ++j) {
        const double s = numeric::sine(t[j]);
        sinSquared[j] = s * s;
    }
    return weddleSums(h, m, sinSquared);
}

float rectangleCornerFactor(float m, float n) {
    const float twoMN = (m + m) * n;
    if (twoMN < 1.0E-7f) return 0.0f;
    const float v = (1.0f + m * m) + n * n;
    const float p = (m * m) * (n * n);
    const float a = twoMN * std::sqrt(v);
    // The arctangent is wanted in 0 to pi; V - P = 0 gives +inf and pi/2.
    float t = numeric::atanFloat(a / (v - p));
    if (t < 0.0f) t = t + 3.141593f;
    return ((a * (v + 1.0f)) / ((p + v) * v) + t) / 12.56637f;
}

float circleFactor(float radius, float distance, float depth) {
    const double bigR = radius;
    const double r = distance;
    const double z = depth;

    if (r < 1.0E-6) {
        const double q = (z * z) / (bigR * bigR + z * z);
        return static_cast<float>(1.0 - q * std::sqrt(q));
    }

    const double d = bigR - r;
    const double r1 = d == 0.0 ? z : std::sqrt(d * d + z * z);
    const double sum = bigR + r;
    const double r2 = std::sqrt(sum * sum + z * z);
    // Right under the rim at the loaded level every term below is 0/0.
    if (r1 < 1.0E-6) return 0.5f;
    return static_cast<float>(offAxisFactor(bigR, r, z, d, r1, r2));
}

float spreadReferenceDepth(int32_t spreadLevel, float upperDepth, float lowerDepth) {
    switch (spreadLevel) {
        case 1: return upperDepth;
        case 2: {
            // Two thirds down the zone, cut down to a whole half unit.
            const float c = upperDepth + (2.0f * (lowerDepth - upperDepth)) / 3.0f;
            const float whole = std::trunc(c);
            return c - whole >= 0.5f ? whole + 0.5f : whole;
        }
        case 3: return lowerDepth;
        default: return std::numeric_limits<float>::quiet_NaN();
    }
}

float spreadRatio(int32_t spreadLevel, float upperDepth, float lowerDepth, float lengthY, float lengthX, float depth,
                  float centerX, float centerY, float x, float y) {
    if (spreadLevel < 1 || spreadLevel > 3) return 0.0f;
    const float d = depth - spreadReferenceDepth(spreadLevel, upperDepth, lowerDepth);
    // Levels 1 and 3 start a little below their depth, level 2 at it.
    if (!(spreadLevel == 2 ? d >= -1.0E-9f : d >= 1.0E-5f)) return 0.0f;
    const bool insideX = x <= centerX + 0.5f * (lengthX + d) && x >= centerX + 0.5f * (-lengthX - d);
    const bool insideY = y <= centerY + 0.5f * (lengthY + d) && y >= centerY + 0.5f * (-lengthY - d);
    if (!(insideX && insideY)) return 0.0f;
    return 1.0f / ((d + lengthY) * (d + lengthX));
}

}  // namespace korval
