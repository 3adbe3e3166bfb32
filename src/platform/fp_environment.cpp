// The floating-point environment guard. See fp_environment.h.
//
// On x86-64 the state that matters is MXCSR (SSE: every float and double
// operation of the engine); the x87 unit is not used. Elsewhere the guard
// sets the C rounding mode to nearest and restores the host's.
#include "platform/fp_environment.h"

#if defined(__x86_64__) || defined(_M_X64)
#include <xmmintrin.h>
#else
#include <cfenv>
#endif

namespace korval {

#if defined(__x86_64__) || defined(_M_X64)

namespace {
// Exception masks (bits 7-12) set; rounding (13-14) to nearest; FTZ (15)
// and DAZ (6) off; flags (0-5) clear.
constexpr uint32_t Defaults = 0x1F80;
}  // namespace

FloatingPointEnvironment::FloatingPointEnvironment() noexcept : host_(_mm_getcsr()) { _mm_setcsr(Defaults); }

FloatingPointEnvironment::~FloatingPointEnvironment() { _mm_setcsr(host_); }

uint32_t FloatingPointEnvironment::defaults() noexcept { return Defaults; }

uint32_t FloatingPointEnvironment::current() noexcept { return _mm_getcsr(); }

#else

FloatingPointEnvironment::FloatingPointEnvironment() noexcept : host_(static_cast<uint32_t>(std::fegetround())) {
    std::fesetround(FE_TONEAREST);
}

FloatingPointEnvironment::~FloatingPointEnvironment() { std::fesetround(static_cast<int>(host_)); }

uint32_t FloatingPointEnvironment::defaults() noexcept { return static_cast<uint32_t>(FE_TONEAREST); }

uint32_t FloatingPointEnvironment::current() noexcept { return static_cast<uint32_t>(std::fegetround()); }

#endif

}  // namespace korval
