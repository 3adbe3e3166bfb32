// Where a run's console lines go: the process's standard output (the
// legacy entry point), a file descriptor, a callback, or nowhere.
#pragma once

#include <cstddef>
#include <string_view>

namespace korval {

class Console {
public:
    // Receives one line without its line end; text is not NUL-terminated.
    using Callback = void (*)(const char* text, size_t length, void* user);

    static Console none() { return Console(Kind::None); }
    static Console standardOutput() { return Console(Kind::StandardOutput); }
    static Console descriptor(int fd) {
        Console c(fd >= 0 ? Kind::Descriptor : Kind::None);
        c.fd_ = fd;
        return c;
    }
    static Console callback(Callback fn, void* user) {
        Console c(fn != nullptr ? Kind::Callback : Kind::None);
        c.callback_ = fn;
        c.user_ = user;
        return c;
    }

    // Writes one line; a failure to write is ignored, as nothing else in a
    // run depends on the console. A callback that throws is caught here,
    // where it is called, and gets no more lines from this console: the
    // run goes on as if the console were silent.
    void line(std::string_view text) const;

private:
    enum class Kind { None, StandardOutput, Descriptor, Callback };
    explicit Console(Kind kind) : kind_(kind) {}

    Kind kind_;
    int fd_ = -1;
    Callback callback_ = nullptr;
    void* user_ = nullptr;
    mutable bool callbackFailed_ = false;
};

}  // namespace korval
