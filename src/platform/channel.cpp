#include "platform/channel.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korval {

namespace {

// Opens without ever blocking (a FIFO would wait for its other end), then
// keeps the descriptor only for a regular file or, where allowed, a
// character device such as /dev/null; blocking again for the reads and
// writes. -1 and an error text otherwise.
int openWithoutBlocking(const std::string& name, int flags, bool deviceAllowed, std::string& error) {
    const int fd = ::open(name.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = std::strerror(errno);
        return -1;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || (deviceAllowed && S_ISCHR(st.st_mode)))) {
        error = S_ISDIR(st.st_mode) ? "is a directory" : "is not a regular file";
        ::close(fd);
        return -1;
    }
    const int current = fcntl(fd, F_GETFL);
    if (current >= 0) fcntl(fd, F_SETFL, current & ~O_NONBLOCK);
    return fd;
}

constexpr size_t FlushThreshold = 64 * 1024;
constexpr size_t ReadChunk = 64 * 1024;
}  // namespace

OutputChannel::~OutputChannel() { close(); }

void OutputChannel::fail(const char* what, int err) {
    if (!failed_) error_ = std::string(what) + ": " + std::strerror(err);
    failed_ = true;
}

void OutputChannel::start(const std::string& name, bool inMemory) {
    close();
    name_ = name;
    inMemory_ = inMemory;
    memoryOpen_ = inMemory;
    written_ = false;
    failed_ = false;
    error_.clear();
    buffer_.clear();
}

bool OutputChannel::open(const std::string& name) {
    start(name, false);
    // A FIFO without a reader fails at once; anything but a regular file or
    // a character device (such as /dev/null) is refused.
    std::string why;
    fd_ = openWithoutBlocking(name, O_WRONLY | O_CREAT, true, why);
    if (fd_ < 0) {
        error_ = "cannot open: " + why;
        failed_ = true;
        return false;
    }
    return true;
}

void OutputChannel::openMemory(const std::string& name) { start(name, true); }

void OutputChannel::writeLine(std::string_view text) {
    if (memoryOpen_) {
        written_ = true;
        buffer_.append(text);
        buffer_.append("\r\n");
        return;
    }
    if (fd_ < 0) return;
    if (!written_) {
        written_ = true;
        // The run's first record replaces what the file held. Devices
        // cannot be truncated and need not be.
        struct stat st {};
        if (fstat(fd_, &st) == 0 && S_ISREG(st.st_mode) && ftruncate(fd_, 0) != 0)
            fail("cannot replace", errno);
    }
    buffer_.append(text);
    buffer_.append("\r\n");
    if (buffer_.size() >= FlushThreshold) flush();
}

void OutputChannel::flush() {
    size_t done = 0;
    while (done < buffer_.size() && !failed_) {
        ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail("cannot write", errno);
            break;
        }
        done += static_cast<size_t>(n);
    }
    buffer_.clear();
}

bool OutputChannel::close() {
    memoryOpen_ = false;
    if (fd_ < 0) return !failed_;
    flush();
    if (::close(fd_) != 0) fail("cannot close", errno);
    fd_ = -1;
    buffer_.clear();
    buffer_.shrink_to_fit();
    return !failed_;
}

void OutputChannel::reset() { start("", false); }

InputChannel::~InputChannel() { close(); }

void InputChannel::reset(const std::string& name) {
    close();
    name_ = name;
    error_.clear();
    lineNumber_ = 0;
    atEnd_ = false;
    buffer_.clear();
    memory_ = {};
    position_ = 0;
}

void InputChannel::openMemory(const std::string& name, std::string_view text) {
    reset(name);
    memory_ = text;
    memoryOpen_ = true;
    atEnd_ = true;
}

bool InputChannel::open(const std::string& name) {
    reset(name);
    // Only a regular file is read.
    fd_ = openWithoutBlocking(name, O_RDONLY, false, error_);
    return fd_ >= 0;
}

bool InputChannel::fill() {
    if (position_ > 0) {
        buffer_.erase(0, position_);
        position_ = 0;
    }
    size_t old = buffer_.size();
    buffer_.resize(old + ReadChunk);
    for (;;) {
        ssize_t n = ::read(fd_, buffer_.data() + old, ReadChunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            buffer_.resize(old);
            error_ = std::strerror(errno);
            return false;
        }
        buffer_.resize(old + static_cast<size_t>(n));
        if (n == 0) atEnd_ = true;
        return true;
    }
}

InputChannel::ReadResult InputChannel::readLine(std::string& line) {
    line.clear();
    if (memoryOpen_) {
        if (position_ >= memory_.size()) return ReadResult::End;
        size_t lf = memory_.find('\n', position_);
        if ((lf == std::string_view::npos ? memory_.size() : lf) - position_ > MaxLineLength) {
            return tooLong();
        }
        size_t next = lf == std::string_view::npos ? memory_.size() : lf + 1;
        size_t end = lf == std::string_view::npos ? memory_.size() : lf;
        if (end > position_ && memory_[end - 1] == '\r') --end;
        line.assign(memory_.substr(position_, end - position_));
        position_ = next;
        ++lineNumber_;
        return ReadResult::Line;
    }
    if (fd_ < 0) return ReadResult::Error;
    size_t searchFrom = position_;
    for (;;) {
        const size_t lf = buffer_.find('\n', searchFrom);
        // Where the line ends, as far as the buffer knows it: a line longer
        // than the bound is found without reading its rest into memory.
        const size_t known = lf != std::string::npos ? lf : buffer_.size();
        if (known - position_ > MaxLineLength) {
            return tooLong();
        }
        if (lf != std::string::npos) {
            size_t end = lf;
            if (end > position_ && buffer_[end - 1] == '\r') --end;
            line.assign(buffer_, position_, end - position_);
            position_ = lf + 1;
            ++lineNumber_;
            return ReadResult::Line;
        }
        if (atEnd_) {
            if (position_ >= buffer_.size()) return ReadResult::End;
            // A last line without its line end still counts.
            line.assign(buffer_, position_, std::string::npos);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            position_ = buffer_.size();
            ++lineNumber_;
            return ReadResult::Line;
        }
        size_t consumed = position_;
        searchFrom = buffer_.size() - consumed;
        if (!fill()) return ReadResult::Error;
        // fill() moved the unread part to the front of the buffer.
    }
}

InputChannel::ReadResult InputChannel::tooLong() {
    error_ = "line " + std::to_string(lineNumber_ + 1) + " is longer than " + std::to_string(MaxLineLength) +
             " characters";
    return ReadResult::Error;
}

void InputChannel::close() {
    memoryOpen_ = false;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    buffer_.clear();
    buffer_.shrink_to_fit();
    position_ = 0;
}

}  // namespace korval
