// The engine's single-precision atan and log10 against MPFR, for every one
// of the 2^32 float arguments, and the double-precision sine and two-argument
// arctangent on random arguments. Built with -DKORVAL_EXHAUSTIVE=ON; run by
// hand, not by the ordinary tests (check takes about an hour on two shared
// cores; 2.3e9 MPFR calls):
//
//   korval_exhaustive_check check [THREADS]   every float; exit 0 when all agree
//   korval_exhaustive_check hard-cases DIR    writes DIR/hard_cases_{atan,log10}.inc
//   korval_exhaustive_check accuracy [COUNT]  sine and atan2Quadrant in ulps
//
// How each float is checked:
//  - atan, x >= 0 (and +inf, NaN): MPFR's atan rounded to 24 bits.
//  - atan, x < 0: the result must be the negated result of -x, bit for bit;
//    atan is odd and rounding to nearest is symmetric.
//  - log10, 1/16 <= x < 16: MPFR's log10 rounded to 24 bits.
//  - log10, other positive x: log10 is increasing, so the floats with one
//    correctly rounded value f form a run between two break points: the
//    inputs where log10 crosses the midpoints of f and its neighbours, that
//    is 10^midpoint, computed by MPFR to 120 bits. The check walks the
//    floats upward and calls MPFR for each new break point; an input within
//    2^-100 of a break point is settled by MPFR's log10 directly.
//  - log10, x <= 0 and NaN: -inf for zeros, NaN otherwise.
#include <mpfr.h>

#include <atomic>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "numeric/elementary.h"
#include "numeric/elementary_core.h"

namespace {

using korval::numeric::atanFloat;
using korval::numeric::log10Float;

float fromBits(uint32_t u) {
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
}

uint32_t bitsOf(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

bool sameResult(float a, float b) {
    if (std::isnan(a) && std::isnan(b)) return true;
    return bitsOf(a) == bitsOf(b);
}

// MPFR with the exponent range of float, so that subnormal results round as
// floats do. Each thread sets its own range (MPFR keeps it per thread).
void useFloatExponents() {
    mpfr_set_emin(-148);
    mpfr_set_emax(128);
}

enum class Function { Atan, Log10 };

float mpfrRounded(Function fn, float x) {
    mpfr_t a, r;
    mpfr_init2(a, 24);
    mpfr_init2(r, 24);
    mpfr_set_flt(a, x, MPFR_RNDN);
    const int t = fn == Function::Atan ? mpfr_atan(r, a, MPFR_RNDN) : mpfr_log10(r, a, MPFR_RNDN);
    mpfr_subnormalize(r, t, MPFR_RNDN);
    const float f = mpfr_get_flt(r, MPFR_RNDN);
    mpfr_clear(a);
    mpfr_clear(r);
    return f;
}

struct Tally {
    uint64_t checked = 0;
    uint64_t mismatches = 0;
    uint64_t mpfrCalls = 0;
};

std::mutex printLock;

void mismatch(Tally& tally, const char* name, uint32_t u, float ours, float expected) {
    ++tally.mismatches;
    std::lock_guard<std::mutex> lock(printLock);
    if (tally.mismatches <= 20)
        std::printf("MISMATCH %s(%a) [0x%08" PRIx32 "]: engine %a, correctly rounded %a\n", name, fromBits(u), u,
                    ours, expected);
}

// ----------------------------------------------------------------- log10 walk

// The break point above f: 10^((f + next f)/2), to 120 bits.
class Log10Walk {
public:
    Log10Walk() {
        mpfr_init2(mid_, 64);
        mpfr_init2(brk_, 120);
        mpfr_init2(x_, 24);
        mpfr_init2(diff_, 120);
    }
    ~Log10Walk() {
        mpfr_clear(mid_);
        mpfr_clear(brk_);
        mpfr_clear(x_);
        mpfr_clear(diff_);
    }

    void reset() { have_ = false; }

    float expected(float x, Tally& tally) {
        if (have_) {
            const int below = belowBreak(x);
            if (below == 1) return current_;
            if (below == 0) {
                const float previousBreakOwner = current_;
                setCurrent(std::nextafter(previousBreakOwner, INFINITY), tally);
                if (belowBreak(x) == 1) return current_;
            }
        }
        ++tally.mpfrCalls;
        setCurrent(mpfrRounded(Function::Log10, x), tally);
        return current_;
    }

private:
    // The break point above f is computed once per value f.
    void setCurrent(float f, Tally& tally) {
        ++tally.mpfrCalls;
        current_ = f;
        have_ = true;
        const float next = std::nextafter(f, INFINITY);
        mpfr_set_flt(mid_, f, MPFR_RNDN);
        mpfr_add_d(mid_, mid_, static_cast<double>(next), MPFR_RNDN);  // exact in 64 bits
        mpfr_div_2ui(mid_, mid_, 1, MPFR_RNDN);
        mpfr_exp10(brk_, mid_, MPFR_RNDN);
    }

    // 1 when x lies below the break point above the current value, 0 when
    // above, -1 when too close to tell (then MPFR's log10 decides).
    int belowBreak(float x) {
        mpfr_set_flt(x_, x, MPFR_RNDN);
        mpfr_sub(diff_, brk_, x_, MPFR_RNDN);
        if (mpfr_zero_p(diff_)) return -1;
        if (mpfr_get_exp(diff_) < mpfr_get_exp(x_) - 100) return -1;
        return mpfr_sgn(diff_) > 0 ? 1 : 0;
    }

    mpfr_t mid_, brk_, x_, diff_;
    float current_ = 0.0f;
    bool have_ = false;
};

// ------------------------------------------------------------------- chunks

constexpr uint64_t ChunkSize = uint64_t{1} << 22;
constexpr uint64_t ChunkCount = (uint64_t{1} << 32) / ChunkSize;

void checkChunk(uint64_t chunk, Tally& atanTally, Tally& logTally, Log10Walk& walk) {
    const uint64_t first = chunk * ChunkSize;
    const uint64_t last = first + ChunkSize;
    walk.reset();
    for (uint64_t v = first; v < last; ++v) {
        const uint32_t u = static_cast<uint32_t>(v);
        const float x = fromBits(u);
        const bool negative = (u >> 31) != 0;

        // atan
        const float ours = atanFloat(x);
        float expected;
        if (!negative) {
            ++atanTally.mpfrCalls;
            expected = mpfrRounded(Function::Atan, x);
        } else {
            expected = -atanFloat(-x);
            if (std::isnan(x)) expected = x;
        }
        ++atanTally.checked;
        if (!sameResult(ours, expected)) mismatch(atanTally, "atan", u, ours, expected);

        // log10
        const float ourLog = log10Float(x);
        float expectedLog;
        if (std::isnan(x))
            expectedLog = NAN;
        else if (x == 0.0f)
            expectedLog = -INFINITY;
        else if (x < 0.0f)
            expectedLog = NAN;
        else if (std::isinf(x))
            expectedLog = INFINITY;
        else if (x >= 0.0625f && x < 16.0f) {
            ++logTally.mpfrCalls;
            expectedLog = mpfrRounded(Function::Log10, x);
        } else {
            expectedLog = walk.expected(x, logTally);
        }
        ++logTally.checked;
        if (!sameResult(ourLog, expectedLog)) mismatch(logTally, "log10", u, ourLog, expectedLog);
    }
}

int checkAll(int threads) {
    std::atomic<uint64_t> nextChunk{0};
    std::vector<Tally> atanTallies(static_cast<size_t>(threads)), logTallies(static_cast<size_t>(threads));
    std::atomic<uint64_t> done{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < threads; ++w)
        workers.emplace_back([&, w] {
            useFloatExponents();
            Log10Walk walk;
            for (;;) {
                const uint64_t chunk = nextChunk++;
                if (chunk >= ChunkCount) break;
                checkChunk(chunk, atanTallies[static_cast<size_t>(w)], logTallies[static_cast<size_t>(w)], walk);
                const uint64_t n = ++done;
                if (n % 64 == 0) {
                    std::lock_guard<std::mutex> lock(printLock);
                    std::printf("%" PRIu64 "/%" PRIu64 " chunks\n", n, ChunkCount);
                    std::fflush(stdout);
                }
            }
        });
    for (auto& t : workers) t.join();
    Tally a, l;
    for (int w = 0; w < threads; ++w) {
        a.checked += atanTallies[static_cast<size_t>(w)].checked;
        a.mismatches += atanTallies[static_cast<size_t>(w)].mismatches;
        a.mpfrCalls += atanTallies[static_cast<size_t>(w)].mpfrCalls;
        l.checked += logTallies[static_cast<size_t>(w)].checked;
        l.mismatches += logTallies[static_cast<size_t>(w)].mismatches;
        l.mpfrCalls += logTallies[static_cast<size_t>(w)].mpfrCalls;
    }
    std::printf("atan:  %" PRIu64 " floats checked, %" PRIu64 " MPFR calls, %" PRIu64 " not correctly rounded\n",
                a.checked, a.mpfrCalls, a.mismatches);
    std::printf("log10: %" PRIu64 " floats checked, %" PRIu64 " MPFR calls, %" PRIu64 " not correctly rounded\n",
                l.checked, l.mpfrCalls, l.mismatches);
    return a.mismatches == 0 && l.mismatches == 0 ? 0 : 1;
}

// --------------------------------------------------------------- hard cases

// Every positive float whose double-precision value falls within the
// tolerance of a midpoint, with its correctly rounded value; and the largest
// error of the double-precision values, in units of their last place.
int hardCases(const std::string& dir) {
    useFloatExponents();
    namespace core = korval::numeric::core;
    std::vector<std::pair<uint32_t, float>> atanCases, logCases;
    for (uint32_t u = 0; u < 0x7F800000u; ++u) {
        const float x = fromBits(u);
        const double wide = x;
        if (!(wide < core::AtanTiny) && core::hardCase(core::atanWide(wide)))
            atanCases.emplace_back(u, mpfrRounded(Function::Atan, x));
        if (x > 0.0f && core::hardCase(core::log10Wide(x))) logCases.emplace_back(u, mpfrRounded(Function::Log10, x));
    }
    auto write = [&](const char* name, const std::vector<std::pair<uint32_t, float>>& cases) {
        const std::string path = dir + "/" + name;
        FILE* out = std::fopen(path.c_str(), "w");
        if (out == nullptr) return false;
        std::fprintf(out, "// Generated by korval_exhaustive_check hard-cases; do not edit.\n");
        for (const auto& [u, f] : cases) std::fprintf(out, "{0x%08" PRIx32 "u, %af},  // %a\n", u, f, fromBits(u));
        std::fclose(out);
        std::printf("%s: %zu hard cases\n", path.c_str(), cases.size());
        return true;
    };
    return write("hard_cases_atan.inc", atanCases) && write("hard_cases_log10.inc", logCases) ? 0 : 1;
}

// ------------------------------------------------------------------ accuracy

// The error of a double result in units of the last place of the exact value.
double ulpError(double ours, const mpfr_t exact) {
    mpfr_t d;
    mpfr_init2(d, 200);
    mpfr_sub_d(d, exact, ours, MPFR_RNDN);
    const long e = mpfr_get_exp(exact);  // exact in [2^(e-1), 2^e)
    mpfr_mul_2si(d, d, 53 - e, MPFR_RNDN);
    const double err = std::fabs(mpfr_get_d(d, MPFR_RNDN));
    mpfr_clear(d);
    return err;
}

int accuracy(long count) {
    mpfr_t x, y, r;
    mpfr_init2(x, 53);
    mpfr_init2(y, 53);
    mpfr_init2(r, 200);
    std::mt19937_64 random(20240611);
    std::uniform_real_distribution<double> angle(0.0, 1.5707963267948966 * 1.0000001);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    double worstSine = 0.0, worstAtan2 = 0.0, worstAtanWide = 0.0, worstLogWide = 0.0;
    double worstSineAt = 0.0, worstAtan2Y = 0.0, worstAtan2X = 0.0;
    for (long i = 0; i < count; ++i) {
        const double t = i % 4 == 0 ? angle(random) * 1e-3 * unit(random) : angle(random);
        mpfr_set_d(x, t, MPFR_RNDN);
        mpfr_sin(r, x, MPFR_RNDN);
        const double es = t == 0.0 ? 0.0 : ulpError(korval::numeric::sine(t), r);
        if (es > worstSine) worstSine = es, worstSineAt = t;

        // The kernel's arguments: s in (0, 1] and sqrt(1 - s^2).
        double s = unit(random);
        if (i % 3 == 0) s = 1.0 - s * 1e-6;
        if (i % 5 == 0) s = s * 1e-4;
        const double c = std::sqrt(1.0 - s * s);
        if (s > 0.0) {
            mpfr_set_d(y, s, MPFR_RNDN);
            mpfr_set_d(x, c, MPFR_RNDN);
            mpfr_atan2(r, y, x, MPFR_RNDN);
            const double ea = ulpError(korval::numeric::atan2Quadrant(s, c), r);
            if (ea > worstAtan2) worstAtan2 = ea, worstAtan2Y = s, worstAtan2X = c;
        }

        // The double values behind the float functions.
        const float f = static_cast<float>(std::ldexp(unit(random) + 0.5, static_cast<int>(random() % 60) - 30));
        mpfr_set_flt(x, f, MPFR_RNDN);
        mpfr_atan(r, x, MPFR_RNDN);
        if (!(static_cast<double>(f) < korval::numeric::core::AtanTiny))
            worstAtanWide = std::max(worstAtanWide, ulpError(korval::numeric::core::atanWide(static_cast<double>(f)), r));
        mpfr_log10(r, x, MPFR_RNDN);
        if (f != 1.0f) worstLogWide = std::max(worstLogWide, ulpError(korval::numeric::core::log10Wide(f), r));
    }
    std::printf("sine:          largest error %.3f ulp (at %a) over %ld arguments in [0, pi/2]\n", worstSine,
                worstSineAt, count);
    std::printf("atan2Quadrant: largest error %.3f ulp (at %a, %a)\n", worstAtan2, worstAtan2Y, worstAtan2X);
    std::printf("atanWide:      largest error %.3f ulp of double; log10Wide: %.3f ulp of double\n", worstAtanWide,
                worstLogWide);
    mpfr_clear(x);
    mpfr_clear(y);
    mpfr_clear(r);
    return worstSine < 1.0 && worstAtan2 < 1.0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "check") return checkAll(argc > 2 ? std::atoi(argv[2]) : 2);
    if (mode == "hard-cases" && argc > 2) return hardCases(argv[2]);
    if (mode == "accuracy") return accuracy(argc > 2 ? std::atol(argv[2]) : 10000000);
    std::fprintf(stderr, "usage: %s check [THREADS] | hard-cases DIR | accuracy [COUNT]\n", argv[0]);
    return 2;
}
