#include "platform/console.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace korval {

namespace {

void writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        data += n;
        size -= static_cast<size_t>(n);
    }
}

}  // namespace

void Console::line(std::string_view text) const {
    switch (kind_) {
        case Kind::None: return;
        case Kind::StandardOutput:
            // Through stdio, so that the lines keep their place among the
            // host's own buffered output.
            std::fwrite(text.data(), 1, text.size(), stdout);
            std::fputc('\n', stdout);
            std::fflush(stdout);
            return;
        case Kind::Descriptor: {
            std::string withEnd(text);
            withEnd.push_back('\n');
            writeAll(fd_, withEnd.data(), withEnd.size());
            return;
        }
        case Kind::Callback:
            // An exception must not unwind through the engine's frames (a
            // worker pool, open files); the host broke the callback's
            // contract, so the callback is dropped rather than the run.
            if (callbackFailed_) return;
            try {
                callback_(text.data(), text.size(), user_);
            } catch (...) {
                callbackFailed_ = true;
            }
            return;
    }
}

}  // namespace korval
