// The depth loops of the rectangle, the circle and the 2:1 area, written once
// and compiled
// by kernels_sse2.cpp, kernels_avx2.cpp and kernels_avx512.cpp, each into its
// own namespace (KORVAL_KERNEL_ISA) with its own instruction set. Included
// only by those files, after they define:
//   NativeF, NativeD   the instruction set's float and double vector types
//   sqrtNative(x)      IEEE square roots of a native vector
//   signBitsNative(x)  the sign bits of a native vector's lanes, lane 0 lowest
//   NativeFloats       float lanes of a native vector
//
// Every lane goes through exactly the operations of the scalar routines
// (rectangleCornerFactor, circleFactor, spreadRatio,
// numeric/elementary_core.h) in their order, so each path gives the scalar
// bits. The vector types are the
// native width: wider generic vectors are split lane by lane by the compiler.
//
// Everything but the two entry points has internal linkage, so that no copy
// compiled for one instruction set can be merged with another's by the
// linker; nothing here calls a C library function.

#include <cstdint>

#include "numeric/elementary.h"
#include "numeric/elementary_core.h"
#include "stress/influence.h"
#include "stress/kernels.h"

namespace korval::kernels::KORVAL_KERNEL_ISA {
namespace {

namespace core = numeric::core;

constexpr int FloatLanes = NativeFloats;
constexpr int DoubleLanes = NativeFloats / 2;

typedef float VF __attribute__((vector_size(FloatLanes * 4)));
typedef int32_t VI __attribute__((vector_size(FloatLanes * 4)));
typedef float VFHalf __attribute__((vector_size(DoubleLanes * 4)));
typedef double VD __attribute__((vector_size(DoubleLanes * 8)));
typedef int64_t VL __attribute__((vector_size(DoubleLanes * 8)));
typedef uint64_t VUL __attribute__((vector_size(DoubleLanes * 8)));

constexpr int NativePerVF = sizeof(VF) / sizeof(NativeF);
constexpr int NativePerVD = sizeof(VD) / sizeof(NativeD);

inline VF sqrtOf(VF x) {
    NativeF part[NativePerVF];
    __builtin_memcpy(part, &x, sizeof x);
    for (int i = 0; i < NativePerVF; ++i) part[i] = sqrtNative(part[i]);
    __builtin_memcpy(&x, part, sizeof x);
    return x;
}

inline VD sqrtOf(VD x) {
    NativeD part[NativePerVD];
    __builtin_memcpy(part, &x, sizeof x);
    for (int i = 0; i < NativePerVD; ++i) part[i] = sqrtNative(part[i]);
    __builtin_memcpy(&x, part, sizeof x);
    return x;
}

inline void widen(VF x, VD& lo, VD& hi) {
    VFHalf half[2];
    __builtin_memcpy(half, &x, sizeof x);
    lo = __builtin_convertvector(half[0], VD);
    hi = __builtin_convertvector(half[1], VD);
}

inline VF narrow(VD lo, VD hi) {
    VFHalf half[2] = {__builtin_convertvector(lo, VFHalf), __builtin_convertvector(hi, VFHalf)};
    VF x;
    __builtin_memcpy(&x, half, sizeof x);
    return x;
}

// A comparison's lanes (all bits set or none) as bits, lane 0 lowest; the
// masks of the kernels are exactly one native vector wide.
template <class V>
inline unsigned laneBits(V mask) {
    static_assert(sizeof(V) == sizeof(NativeF));
    if constexpr (sizeof(mask[0]) == 4) {
        NativeF x;
        __builtin_memcpy(&x, &mask, sizeof x);
        return signBitsNative(x);
    } else {
        NativeD x;
        __builtin_memcpy(&x, &mask, sizeof x);
        return signBitsNative(x);
    }
}

template <class V>
inline bool allLanes(V mask) {
    constexpr unsigned lanes = sizeof(V) / sizeof(mask[0]);
    return laneBits(mask) == (1u << lanes) - 1u;
}

template <class V>
inline bool anyLane(V mask) {
    return laneBits(mask) != 0;
}

// count floats from memory into the first lanes, fill in the others; a whole
// vector in one load (lane-by-lane stores read back as a vector would stall).
inline VF loadFloats(const float* from, int count, float fill) {
    VF x;
    if (count == FloatLanes) {
        __builtin_memcpy(&x, from, sizeof x);
        return x;
    }
    x = VF{} + fill;
    for (int b = 0; b < count; ++b) x[b] = from[b];
    return x;
}

inline void storeFloats(float* to, int count, VF x) {
    if (count == FloatLanes) {
        __builtin_memcpy(to, &x, sizeof x);
        return;
    }
    for (int b = 0; b < count; ++b) to[b] = x[b];
}

// ---------------------------------------------------------------- bundles

// K vectors that go through the same operations together: each operation is
// issued for all K before the next one starts, so that K independent chains
// of a polynomial or a division run side by side. The elementary functions
// take a bundle wherever they take a vector.
template <class V, int K>
struct Bundle {
    V part[K];
};

template <class V>
using MaskOf = decltype(V{} < V{});

#define KORVAL_BUNDLE_BINARY(op)                                                   \
    template <class V, int K>                                                      \
    inline Bundle<V, K> operator op(const Bundle<V, K>& a, const Bundle<V, K>& b) { \
        Bundle<V, K> r;                                                            \
        for (int i = 0; i < K; ++i) r.part[i] = a.part[i] op b.part[i];            \
        return r;                                                                  \
    }                                                                              \
    template <class V, int K>                                                      \
    inline Bundle<V, K> operator op(const Bundle<V, K>& a, double b) {             \
        Bundle<V, K> r;                                                            \
        for (int i = 0; i < K; ++i) r.part[i] = a.part[i] op b;                    \
        return r;                                                                  \
    }                                                                              \
    template <class V, int K>                                                      \
    inline Bundle<V, K> operator op(double a, const Bundle<V, K>& b) {             \
        Bundle<V, K> r;                                                            \
        for (int i = 0; i < K; ++i) r.part[i] = a op b.part[i];                    \
        return r;                                                                  \
    }
KORVAL_BUNDLE_BINARY(+)
KORVAL_BUNDLE_BINARY(-)
KORVAL_BUNDLE_BINARY(*)
KORVAL_BUNDLE_BINARY(/)
#undef KORVAL_BUNDLE_BINARY

#define KORVAL_BUNDLE_COMPARE(op)                                                          \
    template <class V, int K>                                                              \
    inline Bundle<MaskOf<V>, K> operator op(const Bundle<V, K>& a, double b) {             \
        Bundle<MaskOf<V>, K> r;                                                            \
        for (int i = 0; i < K; ++i) r.part[i] = a.part[i] op b;                            \
        return r;                                                                          \
    }
KORVAL_BUNDLE_COMPARE(<)
KORVAL_BUNDLE_COMPARE(>)
#undef KORVAL_BUNDLE_COMPARE

template <class V, int K>
inline Bundle<V, K> operator-(const Bundle<V, K>& a) {
    Bundle<V, K> r;
    for (int i = 0; i < K; ++i) r.part[i] = -a.part[i];
    return r;
}

template <class M, class V, int K>
inline Bundle<V, K> select(const Bundle<M, K>& c, const Bundle<V, K>& a, const Bundle<V, K>& b) {
    Bundle<V, K> r;
    for (int i = 0; i < K; ++i) r.part[i] = c.part[i] ? a.part[i] : b.part[i];
    return r;
}

#ifdef KORVAL_KERNEL_LOOKUP
// The arctangent's nearest angle by its number: the count of thresholds the
// argument lies beyond, and one look-up per table instead of a select for
// every threshold.
template <class T>
struct SixteenOf {
    double value[16];
    constexpr explicit SixteenOf(const T& nine) : value{} {
        for (int i = 0; i < 9; ++i) value[i] = nine[i];
    }
};
constexpr SixteenOf<decltype(core::AtanReductionP)> CentreP{core::AtanReductionP};
constexpr SixteenOf<decltype(core::AtanReductionQ)> CentreQ{core::AtanReductionQ};
constexpr SixteenOf<decltype(core::AtanAngleHi)> CentreHi{core::AtanAngleHi};
constexpr SixteenOf<decltype(core::AtanAngleLo)> CentreLo{core::AtanAngleLo};

template <int K>
inline void atanCentre(const Bundle<VD, K>& a, Bundle<VD, K>& p, Bundle<VD, K>& q, Bundle<VD, K>& hi,
                       Bundle<VD, K>& lo) {
    for (int i = 0; i < K; ++i) {
        VL number = VL{};
        for (int t = 0; t < 8; ++t) number = number - (a.part[i] > core::AtanThreshold[t]);
        __m512i index;
        __builtin_memcpy(&index, &number, sizeof index);
        p.part[i] = (VD)lookupNative(index, CentreP.value);
        q.part[i] = (VD)lookupNative(index, CentreQ.value);
        hi.part[i] = (VD)lookupNative(index, CentreHi.value);
        lo.part[i] = (VD)lookupNative(index, CentreLo.value);
    }
}
#endif

// ------------------------------------------------------------- rectangle

// atanFloat of C vectors lane by lane: the double-precision values (all C
// at once) and their rounding, the tiny arguments as themselves, and the
// rare lanes whose value lies too near a midpoint through the scalar routine
// itself.
template <int C>
inline void atanLanes(const VF (&x)[C], VF (&y)[C]) {
    static_assert(C <= 4, "a rectangle has four corners");
    Bundle<VD, 2 * C> wide;
    for (int c = 0; c < C; ++c) widen(x[c], wide.part[2 * c], wide.part[2 * c + 1]);
    const Bundle<VD, 2 * C> value = core::atanWide(wide);
    for (int c = 0; c < C; ++c) {
        const VD yLo = value.part[2 * c], yHi = value.part[2 * c + 1];
        VF result = narrow(yLo, yHi);
        const VI tiny = (x[c] < 0x1p-12f) & (x[c] > -0x1p-12f);
        const VUL bitsLo = (VUL)yLo;
        const VUL bitsHi = (VUL)yHi;
        const VL hardLo = ((bitsLo & core::LowBits) - core::HardCaseStart) <= core::HardCaseWidth;
        const VL hardHi = ((bitsHi & core::LowBits) - core::HardCaseStart) <= core::HardCaseWidth;
        result = tiny ? x[c] : result;
        if (anyLane(hardLo | hardHi)) {
            float in[FloatLanes], out[FloatLanes];
            int64_t flagged[FloatLanes];
            __builtin_memcpy(in, &x[c], sizeof x[c]);
            __builtin_memcpy(out, &result, sizeof result);
            __builtin_memcpy(flagged, &hardLo, sizeof hardLo);
            __builtin_memcpy(flagged + DoubleLanes, &hardHi, sizeof hardHi);
            for (int l = 0; l < FloatLanes; ++l)
                if (flagged[l] != 0) out[l] = numeric::atanFloat(in[l]);
            __builtin_memcpy(&result, out, sizeof result);
        }
        y[c] = result;
    }
}

// rectangleCornerFactor(m[c], n[c]) lane by lane for C corners at once.
template <int C>
inline void cornerFactors(const VF (&m)[C], const VF (&n)[C], VF (&factor)[C]) {
    VF twoMN[C], v[C], p[C], a[C], argument[C], t[C];
    for (int c = 0; c < C; ++c) {
        twoMN[c] = (m[c] + m[c]) * n[c];
        const VF mm = m[c] * m[c];
        const VF nn = n[c] * n[c];
        v[c] = (1.0f + mm) + nn;
        p[c] = mm * nn;
        a[c] = twoMN[c] * sqrtOf(v[c]);
        argument[c] = a[c] / (v[c] - p[c]);
    }
    atanLanes<C>(argument, t);
    for (int c = 0; c < C; ++c) {
        const VF angle = t[c] < 0.0f ? t[c] + 3.141593f : t[c];
        const VF value = ((a[c] * (v[c] + 1.0f)) / ((p[c] + v[c]) * v[c]) + angle) / 12.56637f;
        factor[c] = twoMN[c] < 1.0E-7f ? VF{} : value;
    }
}

// The factors of the distinct corners (C of them, whose sides are
// sideOf[corner[c]] and sideOf[4 + corner[c]]), each corner taking its
// distinct corner's factor.
template <int C>
inline void distinctCorners(const VF* quotient, const int* sideOf, const int* corner, const int* distinctOf,
                            VF (&t)[4]) {
    VF m[C], n[C], factor[C];
    for (int c = 0; c < C; ++c) {
        m[c] = quotient[sideOf[corner[c]]];
        n[c] = quotient[sideOf[4 + corner[c]]];
    }
    cornerFactors<C>(m, n, factor);
    for (int l = 0; l < 4; ++l) t[l] = factor[distinctOf[l]];
}

// truncatedFactor lane by lane: below 2^23 in magnitude through a whole
// number and back, the sign put back so that -0.3 gives -0.0.
template <class F>
inline F truncatedUnits(F factor) {
    using I = MaskOf<F>;
    const F scaled = 100000.0f * factor;
    const I small = (scaled < 8388608.0f) & (scaled > -8388608.0f);
    const I whole = __builtin_convertvector(small ? scaled : F{}, I);
    const F back = __builtin_convertvector(whole, F);
    const I sign = (I)scaled & static_cast<int32_t>(0x80000000u);
    const I withSign = (I)back | sign;
    return small ? (F)withSign : scaled;
}

void rectangle(const RectangleColumn& column, const float* depth, int depthCount, float* stress) {
    // The distinct sides (by their bits) and which one each corner uses:
    // the quotient side/z of a side is taken once per depth.
    float side[8];
    int sides = 0;
    int sideOf[8];
    for (int i = 0; i < 8; ++i) {
        const float value = i < 4 ? column.e[i] : column.f[i - 4];
        uint32_t bits;
        __builtin_memcpy(&bits, &value, sizeof bits);
        sideOf[i] = -1;
        for (int s = 0; s < sides; ++s) {
            uint32_t other;
            __builtin_memcpy(&other, &side[s], sizeof other);
            if (other == bits) sideOf[i] = s;
        }
        if (sideOf[i] < 0) {
            side[sides] = value;
            sideOf[i] = sides++;
        }
    }
    // The distinct corners (by their sides) and which one each corner is:
    // a point on an axis of symmetry needs fewer factors.
    int corner[4];
    int distinctOf[4];
    int distinct = 0;
    float atLevel[4];
    for (int l = 0; l < 4; ++l) {
        distinctOf[l] = -1;
        for (int c = 0; c < distinct; ++c)
            if (sideOf[corner[c]] == sideOf[l] && sideOf[4 + corner[c]] == sideOf[4 + l]) distinctOf[l] = c;
        if (distinctOf[l] < 0) {
            corner[distinct] = l;
            distinctOf[l] = distinct++;
        }
        atLevel[l] = column.e[l] > 0.05f && column.f[l] > 0.05f ? 0.25f : 0.0f;
    }

    for (int k0 = 1; k0 <= depthCount; k0 += FloatLanes) {
        const int count = depthCount - k0 + 1 < FloatLanes ? depthCount - k0 + 1 : FloatLanes;
        VF z = loadFloats(depth + k0, count, -1.0f) - column.elevation;
        if (count < FloatLanes)
            for (int b = count; b < FloatLanes; ++b) z[b] = -1.0f;  // past the last depth point: not wanted
        const VI wanted = (z < 0.0f) == 0;
        if (!anyLane(wanted)) continue;
        const VI atTheLevel = z == 0.0f;

        VF quotient[8];
        for (int s = 0; s < sides; ++s) quotient[s] = side[s] / z;
        VF t[4];
        switch (distinct) {
            case 1: distinctCorners<1>(quotient, sideOf, corner, distinctOf, t); break;
            case 2: distinctCorners<2>(quotient, sideOf, corner, distinctOf, t); break;
            case 3: distinctCorners<3>(quotient, sideOf, corner, distinctOf, t); break;
            default: distinctCorners<4>(quotient, sideOf, corner, distinctOf, t); break;
        }
        for (int l = 0; l < 4; ++l) t[l] = atTheLevel ? VF{} + atLevel[l] : t[l];
        const VF factor = column.inside ? ((t[0] + t[1]) + t[2]) + t[3] : ((t[0] + t[1]) - t[2]) - t[3];
        const VF units = truncatedUnits(factor);

        VF sum = loadFloats(stress + k0, count, 0.0f);
        sum = wanted ? sum + column.scaledLoad * units : sum;
        storeFloats(stress + k0, count, sum);
    }
}

// ---------------------------------------------------------------- circle

constexpr double Pi = 3.141592653589793;
constexpr double Weight[13] = {1.0, 5.0, 1.0, 6.0, 1.0, 5.0, 2.0, 5.0, 1.0, 6.0, 1.0, 5.0, 1.0};
constexpr double WeddleFactor = static_cast<double>(0.3f);

// The Weddle sums, node by node, so that the square roots and divisions of
// one sum can be issued between the polynomials of the other nodes' sines.
// Node 0, whose sine is 0, starts them: there g = sqrt(1 - m*0) is 1 for
// every finite m (and not a number otherwise, as 1 - m*0 is), and so is its
// reciprocal.
struct WeddleSum {
    VD e, f;
    explicit WeddleSum(VD m) : e(1.0 - m * 0.0), f(e) {}

    void add(int j, VD m, VD sinSquared) {
        const VD g = sqrtOf(1.0 - m * sinSquared);
        const VD reciprocal = g == 0.0 ? VD{} + 1.0E+35 : 1.0 / g;
        e = e + Weight[j] * g;
        f = f + Weight[j] * reciprocal;
    }

    void finish(VD h) {
        const VD scale = WeddleFactor * h;
        e = scale * e;
        f = scale * f;
    }
};

// sin(t)^2 as core::sineWide gives it, for t in [0, 3pi/4] (a lane with a
// negative t is one whose result is not wanted): one polynomial when every
// lane lies on the same side of pi/4.
inline VD sineSquared(VD t) {
    const VD a = t < 0.0 ? -t : t;
    const VL beyond = a > core::PiOver4;
    VD sine;
    if (!anyLane(beyond))
        sine = core::sineNearZero(a);
    else if (allLanes(beyond))
        sine = core::sineNearHalfPi(a);
    else
        sine = beyond ? core::sineNearHalfPi(a) : core::sineNearZero(a);
    return sine * sine;
}


void circle(float radius, float distance, const float* z, int depthCount, float* units) {
    const double bigR = radius;
    const double r = distance;
    if (r < 1.0E-6) {
        // On the axis: the closed form, rare enough for the scalar routine.
        for (int k = 1; k <= depthCount; ++k)
            if (!(z[k] < 0.0f)) units[k] = truncatedFactor(circleFactor(radius, distance, z[k]));
        return;
    }
    const detail::CompleteNodes& nodes = detail::completeNodes();
    VD completeSinSquared[13];
    for (int j = 0; j < 13; ++j) completeSinSquared[j] = VD{} + nodes.sinSquared[j];
    const VD completeH = VD{} + nodes.h;

    const double d = bigR - r;
    const double dd = d * d;
    const double sum = bigR + r;
    const double sumSquared = sum * sum;
    const double bigRSquared = bigR * bigR;
    const double rSquared = r * r;
    const double base0 = d < 0.0 ? 0.0 : d > 0.0 ? 1.0 : 0.5;

    // A chunk of the column at a time, in two passes: first the short chains
    // of every vector (the distances, the modulus and the amplitude), whose
    // latencies then overlap, then the Weddle sums, which keep the divider
    // busy while the sines' polynomials run beside them.
    constexpr int Chunk = 8;
    struct Start {
        int k0, count;
        VD zd, zz, r1, r2, m, mc, hb;
        VL rightAngle;
        bool allRight;
    };
    for (int c0 = 1; c0 <= depthCount; c0 += Chunk * DoubleLanes) {
        Start start[Chunk];
        int vectors = 0;
        for (int k0 = c0; k0 <= depthCount && k0 < c0 + Chunk * DoubleLanes; k0 += DoubleLanes) {
            const int count = depthCount - k0 + 1 < DoubleLanes ? depthCount - k0 + 1 : DoubleLanes;
            VFHalf part;
            bool any = false;
            if (count == DoubleLanes) {
                __builtin_memcpy(&part, z + k0, sizeof part);
            } else {
                part = VFHalf{} + 1.0f;
                for (int b = 0; b < count; ++b) {
                    part[b] = z[k0 + b];
                    any = any || !(part[b] < 0.0f);
                }
            }
            const VD zd = __builtin_convertvector(part, VD);
            if (count == DoubleLanes) any = anyLane((zd < 0.0) == 0);
            if (!any) continue;

            Start& at = start[vectors++];
            at.k0 = k0;
            at.count = count;
            at.zd = zd;
            at.zz = zd * zd;
            at.r1 = d == 0.0 ? zd : sqrtOf(dd + at.zz);
            at.r2 = sqrtOf(sumSquared + at.zz);
            const VD ratio = at.r1 / at.r2;
            at.mc = ratio * ratio;
            at.m = 1.0 - at.mc;
            // The amplitude whose sine is z/r1; where z equals r1 it is pi/2
            // and the complete nodes serve.
            at.rightAngle = zd == at.r1;
            at.allRight = allLanes(at.rightAngle);
            if (at.allRight) {
                // On the rim (d = 0, r1 = z) and far below: no arctangent.
                at.hb = completeH;
            } else {
                const VD sine = zd / at.r1;
                const VD beta = core::atan2Wide(sine, sqrtOf(1.0 - sine * sine));
                at.hb = beta / 12.0;
            }
        }

        // Each vector's complete sum and sines go node by node beside the
        // incomplete sum of the vector before it, so that the divider and
        // the multipliers both have work all the time.
        VD sinSquared[2][13];
        VD complete[2][2];  // e and f
        auto finishVector = [&](const Start& at, VD completeE, VD completeF, WeddleSum& incomplete) {
            incomplete.finish(at.rightAngle ? completeH : at.hb);
            const VD zd = at.zd, zz = at.zz, r1 = at.r1, r2 = at.r2;
            const VD lambda = completeF * incomplete.e - (completeF - completeE) * incomplete.f;
            VD base;
            if (d < 0.0)
                base = lambda / Pi;
            else if (d > 0.0)
                base = 1.0 - lambda / Pi;
            else
                base = VD{} + base0;
            VD factor = base - zd * (((zz - bigRSquared) + rSquared) / (r2 * r1)) * completeE / (r1 * Pi);
            // Right under the rim at the loaded level.
            factor = r1 < 1.0E-6 ? VD{} + 0.5 : factor;
            // Rounded to float, then cut to units as truncatedFactor does; in
            // lanes where there are four or more (two floats make too short a
            // vector to gain).
            if constexpr (DoubleLanes >= 4) {
                const VFHalf cut = truncatedUnits(__builtin_convertvector(factor, VFHalf));
                if (at.count == DoubleLanes)
                    __builtin_memcpy(units + at.k0, &cut, sizeof cut);
                else
                    for (int b = 0; b < at.count; ++b) units[at.k0 + b] = cut[b];
            } else {
                for (int b = 0; b < at.count; ++b) units[at.k0 + b] = truncatedFactor(static_cast<float>(factor[b]));
            }
        };
        for (int v = 0; v <= vectors; ++v) {
            const int now = v & 1, before = now ^ 1;
            const bool current = v < vectors, previous = v > 0;
            const Start& at = start[current ? v : 0];
            const Start& last = start[previous ? v - 1 : 0];
            WeddleSum sum(at.m);
            WeddleSum incomplete(last.mc);
            VD t[13];
            const bool sines = current && !at.allRight;
            if (sines) {
                const VD hb = at.hb;
                const VD step = 2.0 * hb;
                t[0] = VD{};
                t[1] = hb;
                for (int j = 2; j <= 11; j += 2) {
                    t[j] = t[j - 2] + step;
                    t[j + 1] = t[j - 1] + step;
                }
                t[12] = t[10] + step;
            }
            for (int j = 1; j < 13; ++j) {
                if (current) {
                    sum.add(j, at.m, completeSinSquared[j]);
                    sinSquared[now][j] = sines ? (at.rightAngle ? completeSinSquared[j] : sineSquared(t[j]))
                                               : completeSinSquared[j];
                }
                if (previous) incomplete.add(j, last.mc, sinSquared[before][j]);
            }
            if (current) {
                sum.finish(completeH);
                complete[now][0] = sum.e;
                complete[now][1] = sum.f;
            }
            if (previous) finishVector(last, complete[before][0], complete[before][1], incomplete);
        }
    }
}


// ------------------------------------------------------------- 2:1 spread

// spreadRatio lane by lane: the reference depth and the threshold of d are
// the area's, taken once; the bounds of the widened rectangle, the products
// and the quotient are formed in each lane as the scalar routine forms them.
// Every wanted lane adds its value, a zero one too (a zero added to -0 gives
// +0, as in the scalar loop), and the first lane whose ratio is positive
// adds +0 instead.
// value in every lane, its sign too (0 + -0 would be +0).
inline VF splat(float value) {
    VF v;
    for (int b = 0; b < FloatLanes; ++b) v[b] = value;
    return v;
}

// The column's values, one in every lane, taken once.
struct SpreadLanes {
    bool known;  // a spread level of 1, 2 or 3
    VF elevation, reference, threshold, lengthX, lengthY, negativeX, negativeY, centerX, centerY, x, y, load;
    VI lane;  // 0, 1, 2, ...
};

// One vector of depth points at `at` whose sums are `sum`; the lanes not
// `valid` lie past the last depth point.
inline VF spreadStep(const SpreadLanes& s, VF at, VI valid, VF sum, bool& reached) {
    const VI wanted = ((at - s.elevation < 1.0E-5f) == 0) & valid;
    if (!anyLane(wanted)) return sum;
    VF ratio = VF{};
    if (s.known) {
        const VF d = at - s.reference;
        const VI inside = (d >= s.threshold) & (s.x <= s.centerX + 0.5f * (s.lengthX + d)) &
                          (s.x >= s.centerX + 0.5f * (s.negativeX - d)) & (s.y <= s.centerY + 0.5f * (s.lengthY + d)) &
                          (s.y >= s.centerY + 0.5f * (s.negativeY - d));
        if (anyLane(inside & wanted)) ratio = inside ? 1.0f / ((d + s.lengthY) * (d + s.lengthX)) : VF{};
    }
    VF value = s.load * ratio;
    if (!reached) {
        const unsigned positive = laneBits(wanted & (ratio > 0.0f));
        if (positive != 0) {
            reached = true;
            value = s.lane == static_cast<int32_t>(__builtin_ctz(positive)) ? VF{} : value;
        }
    }
    return wanted ? sum + value : sum;
}

void spread(const SpreadColumn& column, const float* depth, int depthCount, float* stress) {
    SpreadLanes s;
    s.known = column.spreadLevel >= 1 && column.spreadLevel <= 3;
    s.elevation = splat(column.elevation);
    s.reference = splat(s.known ? spreadReferenceDepth(column.spreadLevel, column.upperDepth, column.lowerDepth) : 0.0f);
    // Levels 1 and 3 start a little below their depth, level 2 at it.
    s.threshold = splat(column.spreadLevel == 2 ? -1.0E-9f : 1.0E-5f);
    s.lengthX = splat(column.lengthX);
    s.lengthY = splat(column.lengthY);
    s.negativeX = splat(-column.lengthX);
    s.negativeY = splat(-column.lengthY);
    s.centerX = splat(column.centerX);
    s.centerY = splat(column.centerY);
    s.x = splat(column.x);
    s.y = splat(column.y);
    s.load = splat(column.load);
    for (int b = 0; b < FloatLanes; ++b) s.lane[b] = b;
    const VI all = VI{} - 1;

    bool reached = false;
    int k0 = 1;
    for (; k0 + FloatLanes - 1 <= depthCount; k0 += FloatLanes) {
        VF at, sum;
        __builtin_memcpy(&at, depth + k0, sizeof at);
        __builtin_memcpy(&sum, stress + k0, sizeof sum);
        sum = spreadStep(s, at, all, sum, reached);
        __builtin_memcpy(stress + k0, &sum, sizeof sum);
    }
    if (k0 <= depthCount) {
        const int count = depthCount - k0 + 1;
        const VF sum = spreadStep(s, loadFloats(depth + k0, count, 0.0f), s.lane < count,
                                  loadFloats(stress + k0, count, 0.0f), reached);
        storeFloats(stress + k0, count, sum);
    }
}

}  // namespace

extern const KernelSet Kernels;
const KernelSet Kernels = {KORVAL_KERNEL_NAME, rectangle, circle, spread};

}  // namespace korval::kernels::KORVAL_KERNEL_ISA
