// The floating-point environment of a run: IEEE defaults for as long as the
// guard lives, the host's own settings again when it ends.
//
// A host built with fast-math (or one that set the rounding mode) changes
// the SSE control register for the whole process: flush-to-zero and
// denormals-are-zero would change the engine's results. The run holds one
// of these from its first computation to its return, on every path.
#pragma once

#include <cstdint>

namespace korval {

class FloatingPointEnvironment {
public:
    // Round to nearest, flush-to-zero and denormals-are-zero off, every
    // exception masked, no flags raised: the IEEE defaults.
    FloatingPointEnvironment() noexcept;
    // Puts back exactly what the host had, flags included.
    ~FloatingPointEnvironment();

    FloatingPointEnvironment(const FloatingPointEnvironment&) = delete;
    FloatingPointEnvironment& operator=(const FloatingPointEnvironment&) = delete;

    // The control and status value the guard sets (x86-64: MXCSR 0x1F80).
    static uint32_t defaults() noexcept;
    // The current control and status value of this thread.
    static uint32_t current() noexcept;

private:
    uint32_t host_;
    uint16_t hostX87_ = 0;  // 32-bit x86 only: the host's x87 control word
};

}  // namespace korval
