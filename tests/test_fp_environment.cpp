// The floating-point environment guard: IEEE defaults inside, the host's
// settings (fast-math's flush-to-zero and denormals-are-zero, another
// rounding mode, unmasked exceptions, raised flags) back outside.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/fp_environment.h"
#include "stress/influence.h"

#if defined(__x86_64__)
#include <xmmintrin.h>

namespace {

using korval::FloatingPointEnvironment;

constexpr uint32_t FlushToZero = 0x8000;
constexpr uint32_t DenormalsAreZero = 0x0040;
constexpr uint32_t RoundUp = 0x4000;
constexpr uint32_t InexactFlag = 0x0020;
constexpr uint32_t UnmaskInvalid = 0x0080;  // cleared = unmasked

// A result below the smallest normal float: flushed to 0 under FTZ.
volatile float smallestNormal = 1.17549435e-38f;
volatile float tiny = 0x1p-30f;
[[gnu::noinline]] float halveSmallest() { return smallestNormal * 0.5f; }
// 1 + 2^-30 rounds to 1 to nearest, to the next float upward.
[[gnu::noinline]] float onePlusTiny() { return 1.0f + tiny; }

// Sets MXCSR for the duration of a test and puts the original back.
class HostSetting {
public:
    explicit HostSetting(uint32_t csr) : original_(_mm_getcsr()) { _mm_setcsr(csr); }
    ~HostSetting() { _mm_setcsr(original_); }

private:
    uint32_t original_;
};

TEST(FloatingPointEnvironment, SetsIeeeDefaultsAndRestoresTheHostsSettings) {
    // The factors under the process's IEEE defaults, before any host setting.
    ASSERT_EQ(_mm_getcsr() & ~0x3Fu, 0x1F80u);
    const float corner = korval::rectangleCornerFactor(0.7f, 1.3f);
    const float circle = korval::circleFactor(2.0f, 1.5f, 0.75f);
    const uint32_t hosts[] = {
        0x1F80 | FlushToZero | DenormalsAreZero,           // fast-math
        0x1F80 | RoundUp,                                  // rounding toward +inf
        (0x1F80 & ~UnmaskInvalid) | FlushToZero | InexactFlag,  // an unmasked exception and a raised flag
    };
    for (const uint32_t host : hosts) {
        HostSetting setting(host);
        ASSERT_EQ(_mm_getcsr(), host);
        {
            FloatingPointEnvironment guard;
            EXPECT_EQ(FloatingPointEnvironment::current(), 0x1F80u);
            // Subnormals survive; sums round to nearest.
            EXPECT_EQ(halveSmallest(), 5.87747175e-39f);
            EXPECT_EQ(onePlusTiny(), 1.0f);
            // A run's arithmetic gives its IEEE bits whatever the host set.
            EXPECT_EQ(korval::rectangleCornerFactor(0.7f, 1.3f), corner);
            EXPECT_EQ(korval::circleFactor(2.0f, 1.5f, 0.75f), circle);
            {
                FloatingPointEnvironment nested;
                EXPECT_EQ(FloatingPointEnvironment::current(), 0x1F80u);
            }
            EXPECT_EQ(FloatingPointEnvironment::current() & ~0x3Fu, 0x1F80u) << "a nested guard restores the defaults";
        }
        EXPECT_EQ(_mm_getcsr(), host) << "the host's setting, flags included, is back";
    }
}

TEST(FloatingPointEnvironment, HostSettingsWouldChangeResults) {
    // Why the guard matters: under the host's FTZ a subnormal result is lost,
    // and rounding upward changes a sum.
    {
        HostSetting setting(0x1F80 | FlushToZero | DenormalsAreZero);
        EXPECT_EQ(halveSmallest(), 0.0f);
    }
    {
        HostSetting setting(0x1F80 | RoundUp);
        EXPECT_EQ(onePlusTiny(), 0x1.000002p0f);
    }
}

}  // namespace
#endif
