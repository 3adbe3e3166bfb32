// The floating-point environment guard. See fp_environment.h.
//
// On x86-64 the state that matters is MXCSR (SSE: every float and double
// operation of the engine); the x87 unit is not used. Elsewhere the guard
// sets the C rounding mode to nearest and restores the host's.
#include "platform/fp_environment.h"

#if defined(__x86_64__) || defined(_M_X64) || defined(__i386__)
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

#elif defined(__i386__)

// 32-bit x86 (built with SSE2 arithmetic): MXCSR as on x86-64, and the x87
// control word as well, which still carries every float and double a
// function returns. Defaults there: every exception masked, round to
// nearest, 53-bit precision (0x027F, what Windows gives a new thread), so
// that a return through the x87 unit never rounds a double.
namespace {
constexpr uint32_t Defaults = 0x1F80;
constexpr uint16_t X87Defaults = 0x027F;

uint16_t x87ControlWord() noexcept {
    uint16_t word = 0;
    __asm__ __volatile__("fnstcw %0" : "=m"(word));
    return word;
}

void setX87ControlWord(uint16_t word) noexcept {
    // Pending x87 exception flags would fire at the next x87 instruction
    // once unmasked: clear them before loading the host's word back.
    __asm__ __volatile__("fnclex\n\tfldcw %0" : : "m"(word));
}
}  // namespace

FloatingPointEnvironment::FloatingPointEnvironment() noexcept : host_(_mm_getcsr()), hostX87_(x87ControlWord()) {
    _mm_setcsr(Defaults);
    setX87ControlWord(X87Defaults);
}

FloatingPointEnvironment::~FloatingPointEnvironment() {
    _mm_setcsr(host_);
    setX87ControlWord(hostX87_);
}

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
