// The arithmetic of the elementary functions, written once for a scalar
// double and for the vector types of the kernels (GCC vector extensions), so
// that every lane goes through exactly the operations of the scalar routine.
//
// Only +, -, *, / and comparisons with selects are used: IEEE operations give
// the same bits one at a time or in vector lanes. No fused multiply-add, no
// reciprocal approximations. Everything here has internal linkage, so that a
// copy compiled for one instruction set is never merged with another's.
#pragma once

#include <cstdint>

namespace korval::numeric::core {
namespace {

// c ? a : b for a scalar or a vector of lanes; the kernels add an overload
// for their bundles of vectors, found by argument-dependent lookup.
template <class M, class D>
inline D select(M c, D a, D b) {
    return c ? a : b;
}

// ------------------------------------------------------------ float atan

// atan(x) = atan(P/Q) + atan(t) with t = (aQ - P)/(Q + aP), a = |x|, for the
// nearest of nine angles; then |t| <= 0.1232. With a a float widened, aQ - P
// and Q + aP are exact, so t has one rounding.
constexpr double AtanReductionP[9] = {0.0, 1.0, 1.0, 3.0, 1.0, 4.0, 2.0, 4.0, 1.0};
constexpr double AtanReductionQ[9] = {1.0, 4.0, 2.0, 4.0, 1.0, 3.0, 1.0, 1.0, 0.0};
// atan(P/Q) as a sum of two doubles.
constexpr double AtanAngleHi[9] = {0.0,
                                   0x1.f5b75f92c80ddp-3,
                                   0x1.dac670561bb4fp-2,
                                   0x1.4978fa3269ee1p-1,
                                   0x1.921fb54442d18p-1,
                                   0x1.dac670561bb4fp-1,
                                   0x1.1b6e192ebbe44p+0,
                                   0x1.5368c951e9cfdp+0,
                                   0x1.921fb54442d18p+0};
constexpr double AtanAngleLo[9] = {0.0,
                                   0x1.8ab6e3cf7afbdp-57,
                                   0x1.a2b7f222f65e2p-56,
                                   0x1.2419a87f2a458p-56,
                                   0x1.1a62633145c07p-55,
                                   0x1.a2b7f222f65e2p-55,
                                   0x1.b1b466a88828ep-54,
                                   -0x1.96f47948a99f1p-54,
                                   0x1.1a62633145c07p-54};
// a above Threshold[i] takes entry i + 1: the tangents of the midpoints
// between consecutive angles (any nearby values would do).
constexpr double AtanThreshold[8] = {0.123106, 0.369924, 0.618034, 0.867295, 1.153010, 1.618034, 2.703257, 8.123106};
// Beyond this every float's arctangent rounds to pi/2; clamping keeps 0 * inf
// out of the reduction.
constexpr double AtanLarge = 0x1p60;
// Below this atan(x) rounds to x itself: x^3/3 is less than half an ulp.
constexpr double AtanTiny = 0x1p-12;

// Taylor coefficients of atan(t) = t + t^3 * sum c_k t^(2k); with |t| <=
// 0.1232 the first omitted term is below 2^-58 relative.
template <class D>
inline D atanSeries8(D w) {
    return -1.0 / 3.0 +
           w * (1.0 / 5.0 +
                w * (-1.0 / 7.0 +
                     w * (1.0 / 9.0 + w * (-1.0 / 11.0 + w * (1.0 / 13.0 + w * (-1.0 / 15.0 + w * (1.0 / 17.0)))))));
}

// The nearest of the nine angles to atan(a): its P, Q and atan(P/Q). The
// kernels add an overload for their bundles that looks the entry up by its
// number where the instruction set can; the values are the same.
template <class D>
inline void atanCentre(D a, D& p, D& q, D& hi, D& lo) {
    p = D{} + AtanReductionP[0], q = D{} + AtanReductionQ[0];
    hi = D{} + AtanAngleHi[0], lo = D{} + AtanAngleLo[0];
    for (int i = 0; i < 8; ++i) {
        const auto beyond = a > AtanThreshold[i];
        p = select(beyond, D{} + AtanReductionP[i + 1], p);
        q = select(beyond, D{} + AtanReductionQ[i + 1], q);
        hi = select(beyond, D{} + AtanAngleHi[i + 1], hi);
        lo = select(beyond, D{} + AtanAngleLo[i + 1], lo);
    }
}

// atan of a float x widened to double, as a double within a few units of its
// last place (relative error below 2^-51), with the sign of x. The caller
// rounds to float, after checking that the value is not too close to a
// midpoint between two floats (hardCase) and that |x| is not tiny.
template <class D>
[[gnu::always_inline]] inline D atanWide(D x) {
    D a = select(x < 0.0, -x, x);
    a = select(a > AtanLarge, D{} + AtanLarge, a);
    D p, q, hi, lo;
    atanCentre(a, p, q, hi, lo);
    const D t = (a * q - p) / (q + a * p);
    const D w = t * t;
    const D y = hi + (lo + (t + t * (w * atanSeries8(w))));
    return select(x < 0.0, -y, y);
}

// A double y is rounded to float at bit 29 of its significand. When its 29
// low bits lie within HardCaseTolerance units of the half-way pattern, the
// error of y could carry the exact value across the midpoint: such inputs
// are settled by a table. (The tolerance is well above the largest error of
// atanWide and log10Wide found over all floats.)
constexpr uint64_t LowBits = (uint64_t{1} << 29) - 1;
constexpr uint64_t HalfWay = uint64_t{1} << 28;
constexpr uint64_t HardCaseTolerance = 8;
constexpr uint64_t HardCaseStart = HalfWay - HardCaseTolerance;
constexpr uint64_t HardCaseWidth = 2 * HardCaseTolerance;

// ----------------------------------------------------------- float log10

constexpr double Sqrt2 = 0x1.6a09e667f3bcdp+0;
// log10(2) split so that e * Log10Of2Hi is exact for any exponent e.
constexpr double Log10Of2Hi = 0x1.34413509f8p-2;
constexpr double Log10Of2Lo = -0x1.80433b83b532ap-44;
constexpr double InverseLn10 = 0x1.bcb7b1526e50ep-2;

// ln(m) = 2 atanh(s) = 2(s + s^3/3 + ...), s = (m - 1)/(m + 1), |s| <= 0.1716:
// terms up to s^21, the first omitted one below 2^-58 relative.
inline double atanhSeries(double w) {
    return 1.0 / 3.0 +
           w * (1.0 / 5.0 +
                w * (1.0 / 7.0 +
                     w * (1.0 / 9.0 +
                          w * (1.0 / 11.0 +
                               w * (1.0 / 13.0 +
                                    w * (1.0 / 15.0 + w * (1.0 / 17.0 + w * (1.0 / 19.0 + w * (1.0 / 21.0)))))))));
}

// log10 of a positive finite float x, widened: x = m 2^e with m in
// [sqrt(1/2), sqrt(2)); m - 1 and m + 1 are exact, so s has one rounding.
// Relative error below 2^-50; the caller rounds and checks hardCase.
inline double log10Wide(float x) {
    const double wide = x;
    uint64_t bits;
    __builtin_memcpy(&bits, &wide, sizeof bits);
    int e = static_cast<int>(bits >> 52) - 1023;
    bits = (bits & ((uint64_t{1} << 52) - 1)) | (uint64_t{1023} << 52);
    double m;
    __builtin_memcpy(&m, &bits, sizeof m);
    if (m > Sqrt2) {
        m = 0.5 * m;
        e = e + 1;
    }
    const double s = (m - 1.0) / (m + 1.0);
    const double w = s * s;
    const double twice = 2.0 * s;
    const double ln = twice + twice * (w * atanhSeries(w));
    const double exponent = e;
    return exponent * Log10Of2Hi + (exponent * Log10Of2Lo + ln * InverseLn10);
}

inline bool hardCase(double y) {
    uint64_t bits;
    __builtin_memcpy(&bits, &y, sizeof bits);
    return (bits & LowBits) - HardCaseStart <= HardCaseWidth;
}

// ----------------------------------------------------------- double sine

constexpr double PiOver4 = 0x1.921fb54442d18p-1;
constexpr double PiOver2Hi = 0x1.921fb54442d18p+0;
constexpr double PiOver2Lo = 0x1.1a62633145c07p-54;

// Taylor series of sin and cos on |x| <= pi/4, truncated where the first
// omitted term is below 2^-62 relative.
template <class D>
inline D sineSeries(D z) {
    return -1.0 / 6.0 +
           z * (1.0 / 120.0 +
                z * (-1.0 / 5040.0 +
                     z * (1.0 / 362880.0 +
                          z * (-1.0 / 39916800.0 +
                               z * (1.0 / 6227020800.0 +
                                    z * (-1.0 / 1307674368000.0 + z * (1.0 / 355687428096000.0)))))));
}

template <class D>
inline D cosineSeries(D z) {
    return 1.0 / 24.0 +
           z * (-1.0 / 720.0 +
                z * (1.0 / 40320.0 +
                     z * (-1.0 / 3628800.0 +
                          z * (1.0 / 479001600.0 +
                               z * (-1.0 / 87178291200.0 +
                                    z * (1.0 / 20922789888000.0 + z * (-1.0 / 6402373705728000.0)))))));
}

// sin(a) for 0 <= a <= pi/4.
template <class D>
inline D sineNearZero(D a) {
    const D z = a * a;
    return a + a * (z * sineSeries(z));
}

// sin(a) for pi/4 < a <= 3pi/4: cos(pi/2 - a), where pi/2 - a is the exact
// difference r = PiOver2Hi - a plus PiOver2Lo; the rounding error of
// 1 - r^2/2 is carried along as in the classic kernels.
template <class D>
inline D sineNearHalfPi(D a) {
    const D r = PiOver2Hi - a;
    const D rr = r * r;
    const D half = 0.5 * rr;
    const D w = 1.0 - half;
    return w + (((1.0 - w) - half) + (rr * (rr * cosineSeries(rr)) - r * PiOver2Lo));
}

// sin(x) for |x| <= 3pi/4.
template <class D>
inline D sineWide(D x) {
    const D a = x < 0.0 ? -x : x;
    const D s = a > PiOver4 ? sineNearHalfPi(a) : sineNearZero(a);
    return x < 0.0 ? -s : s;
}

// ------------------------------------------------- double two-argument atan

// atan(y/x) = atan(P/Q) + atan(t), t = (Qy - Px)/(Qx + Py), for seven angles
// whose P and Q are powers of two, so that Qy and Px are exact; the
// numerator, the denominator and the quotient are carried as sums of two
// doubles, and so is the final sum.
constexpr double Atan2ReductionP[7] = {0.0, 1.0, 1.0, 1.0, 2.0, 4.0, 1.0};
constexpr double Atan2ReductionQ[7] = {1.0, 4.0, 2.0, 1.0, 1.0, 1.0, 0.0};
constexpr double Atan2AngleHi[7] = {0.0,
                                    0x1.f5b75f92c80ddp-3,
                                    0x1.dac670561bb4fp-2,
                                    0x1.921fb54442d18p-1,
                                    0x1.1b6e192ebbe44p+0,
                                    0x1.5368c951e9cfdp+0,
                                    0x1.921fb54442d18p+0};
constexpr double Atan2AngleLo[7] = {0.0,
                                    0x1.8ab6e3cf7afbdp-57,
                                    0x1.a2b7f222f65e2p-56,
                                    0x1.1a62633145c07p-55,
                                    0x1.b1b466a88828ep-54,
                                    -0x1.96f47948a99f1p-54,
                                    0x1.1a62633145c07p-54};
constexpr double Atan2Threshold[6] = {0.123106, 0.369924, 0.720759, 1.387426, 2.703257, 8.123106};

// |t| <= 0.1623: terms up to t^21, the first omitted one below 2^-62.
template <class D>
inline D atanSeries10(D w) {
    return -1.0 / 3.0 +
           w * (1.0 / 5.0 +
                w * (-1.0 / 7.0 +
                     w * (1.0 / 9.0 +
                          w * (-1.0 / 11.0 +
                               w * (1.0 / 13.0 +
                                    w * (-1.0 / 15.0 + w * (1.0 / 17.0 + w * (-1.0 / 19.0 + w * (1.0 / 21.0)))))))));
}

// a + b = s + e exactly.
template <class D>
inline void twoSum(D a, D b, D& s, D& e) {
    s = a + b;
    const D bb = s - a;
    e = (a - (s - bb)) + (b - bb);
}

// a * b = p + e exactly (Dekker's product, no fused multiply-add).
template <class D>
inline void twoProduct(D a, D b, D& p, D& e) {
    const D ca = 134217729.0 * a;
    const D ah = ca - (ca - a);
    const D al = a - ah;
    const D cb = 134217729.0 * b;
    const D bh = cb - (cb - b);
    const D bl = b - bh;
    p = a * b;
    e = ((ah * bh - p) + ah * bl + al * bh) + al * bl;
}

template <class D>
inline D atan2Wide(D y, D x) {
    D p = D{} + Atan2ReductionP[0], q = D{} + Atan2ReductionQ[0];
    D hi = D{} + Atan2AngleHi[0], lo = D{} + Atan2AngleLo[0];
    for (int i = 0; i < 6; ++i) {
        const auto beyond = y > Atan2Threshold[i] * x;
        p = beyond ? D{} + Atan2ReductionP[i + 1] : p;
        q = beyond ? D{} + Atan2ReductionQ[i + 1] : q;
        hi = beyond ? D{} + Atan2AngleHi[i + 1] : hi;
        lo = beyond ? D{} + Atan2AngleLo[i + 1] : lo;
    }
    D nh, nl, dh, dl;
    twoSum(q * y, -(p * x), nh, nl);
    twoSum(q * x, p * y, dh, dl);
    const D th = nh / dh;
    D ph, pl;
    twoProduct(th, dh, ph, pl);
    const D tl = ((((nh - ph) - pl) + nl) - th * dl) / dh;
    const D w = th * th;
    D s, e;
    twoSum(hi, th, s, e);
    const D angle = s + (e + (lo + (tl + th * (w * atanSeries10(w)))));
    return y == 0.0 ? D{} : angle;
}

}  // namespace
}  // namespace korval::numeric::core
