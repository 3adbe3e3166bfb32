/*
 * Buffers text records to a native file or to memory, and reads lines from a native file or a
 * memory text. OutputChannel keeps the first error text and a failed flag, drops buffered records
 * at flush once failed, and reports the failure from close(). It truncates the file only when the
 * first record arrives and batches records in a buffer. InputChannel reads chunks into a buffer,
 * tracks the unread part by position_, and enforces MaxLineLength before a whole line is in
 * memory.
 */
#include "platform/channel.h"

#include <string>

#include "platform/native_file.h"

namespace korval {

namespace {

// Records collect until the buffer holds at least this many bytes, so one native write covers many
// lines.
constexpr size_t FlushThreshold = 64 * 1024;
constexpr size_t ReadChunk = 64 * 1024;
}  // namespace

OutputChannel::~OutputChannel() { close(); }

// Only the first failure's text is kept, so errorText names the cause and not its consequences.
void OutputChannel::fail(const char* what, const std::string& why) {
    if (!failed_) error_ = std::string(what) + ": " + why;
    failed_ = true;
}

// Closes any previous file first (flushing it) and clears the buffer, which also drops a previous
// memory text.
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
    fd_ = native::open(name, native::Access::Write, why);
    if (fd_ == native::NoFile) {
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
    // After a failed open, records are dropped without a further error.
    if (fd_ == native::NoFile) return;
    if (!written_) {
        written_ = true;
        // The run's first record replaces what the file held. Devices
        // cannot be truncated and need not be.
        std::string why;
        // If truncation fails, the channel is marked failed, so flush() will not write this record
        // or any later one.
        if (!native::truncate(fd_, why)) fail("cannot replace", why);
    }
    buffer_.append(text);
    buffer_.append("\r\n");
    if (buffer_.size() >= FlushThreshold) flush();
}

// The buffer is cleared even after a failure, so memory stays bounded while a failed channel keeps
// receiving records.
void OutputChannel::flush() {
    std::string why;
    if (!failed_ && !native::write(fd_, buffer_.data(), buffer_.size(), why)) fail("cannot write", why);
    buffer_.clear();
}

bool OutputChannel::close() {
    // A memory channel returns below with buffer_ intact, which is why text() still works after
    // close.
    memoryOpen_ = false;
    if (fd_ == native::NoFile) return !failed_;
    flush();
    std::string why;
    if (!native::close(fd_, why)) fail("cannot close", why);
    fd_ = native::NoFile;
    buffer_.clear();
    // Releases the batch buffer's storage once the file is closed.
    buffer_.shrink_to_fit();
    return !failed_;
}

void OutputChannel::reset() { start("", false); }

InputChannel::~InputChannel() { close(); }

// Closes the previous source (which also clears memoryOpen_) and restarts line counting from zero.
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
    // There is nothing to fill, so readLine's memory branch indexes memory_ by position_ instead
    // of using buffer_.
    atEnd_ = true;
}

bool InputChannel::open(const std::string& name) {
    reset(name);
    // Only a regular file is read.
    fd_ = native::open(name, native::Access::Read, error_);
    return fd_ != native::NoFile;
}

// Drops the consumed bytes first, so the buffer holds only unread data, then appends up to
// ReadChunk bytes. A read of 0 marks the end, and a failed read leaves the unread bytes in place.
bool InputChannel::fill() {
    if (position_ > 0) {
        buffer_.erase(0, position_);
        position_ = 0;
    }
    size_t old = buffer_.size();
    buffer_.resize(old + ReadChunk);
    const long n = native::read(fd_, buffer_.data() + old, ReadChunk, error_);
    if (n < 0) {
        buffer_.resize(old);
        return false;
    }
    buffer_.resize(old + static_cast<size_t>(n));
    if (n == 0) atEnd_ = true;
    return true;
}

InputChannel::ReadResult InputChannel::readLine(std::string& line) {
    line.clear();
    if (memoryOpen_) {
        if (position_ >= memory_.size()) return ReadResult::End;
        size_t lf = memory_.find('\n', position_);
        // The bound is checked before copying and counts a CR before the LF.
        if ((lf == std::string_view::npos ? memory_.size() : lf) - position_ > MaxLineLength) {
            return tooLong();
        }
        size_t next = lf == std::string_view::npos ? memory_.size() : lf + 1;
        size_t end = lf == std::string_view::npos ? memory_.size() : lf;
        // end > position_ keeps an empty line from looking back before its own start.
        if (end > position_ && memory_[end - 1] == '\r') --end;
        line.assign(memory_.substr(position_, end - position_));
        position_ = next;
        ++lineNumber_;
        return ReadResult::Line;
    }
    if (fd_ == native::NoFile) return ReadResult::Error;
    // searchFrom skips bytes already searched for LF, so a long line is not rescanned after each
    // fill.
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
        // fill() drops the consumed bytes, so the old end of the buffer moves back by position_;
        // e.g. with 100 bytes and 30 consumed, the search resumes at 70.
        searchFrom = buffer_.size() - consumed;
        if (!fill()) return ReadResult::Error;
        // fill() moved the unread part to the front of the buffer.
    }
}

InputChannel::ReadResult InputChannel::tooLong() {
    // lineNumber_ counts the lines already returned, so the line that is too long is the next one.
    error_ = "line " + std::to_string(lineNumber_ + 1) + " is longer than " + std::to_string(MaxLineLength) +
             " characters";
    return ReadResult::Error;
}

// Close errors on input are ignored; a memory text stays referenced until the next reset.
void InputChannel::close() {
    memoryOpen_ = false;
    std::string ignored;
    if (fd_ != native::NoFile) native::close(fd_, ignored);
    fd_ = native::NoFile;
    buffer_.clear();
    buffer_.shrink_to_fit();
    position_ = 0;
}

}  // namespace korval
