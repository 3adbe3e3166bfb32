// The channels of a run: sequential text records going to a file or to
// memory, and coming from a file or from a text in memory.
//
// Output records end with CR LF. An output file is opened without being
// emptied, and is replaced by what the run writes from its first record on,
// so a file the run never writes keeps its contents. A memory channel
// starts empty and holds exactly the bytes the file would hold. Input files
// are only read, never created.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace korval {

class OutputChannel {
public:
    OutputChannel() = default;
    OutputChannel(const OutputChannel&) = delete;
    OutputChannel& operator=(const OutputChannel&) = delete;
    ~OutputChannel();

    // Opens a file (creating it if missing) without emptying it, without
    // ever blocking. False and an error text when it cannot be opened for
    // writing or is neither a regular file nor a character device.
    bool open(const std::string& name);
    // Opens a channel that keeps its records in memory; name is for messages.
    void openMemory(const std::string& name);
    // Writes one record; the first record of the run empties a file first.
    void writeLine(std::string_view text);
    // Flushes and closes a file; false when any write or the close failed.
    // A memory channel keeps its text after closing.
    bool close();

    // Closes and forgets everything, memory text included.
    void reset();

    bool isOpen() const { return fd_ != -1 || memoryOpen_; }
    bool inMemory() const { return inMemory_; }
    bool failed() const { return failed_; }
    bool written() const { return written_; }
    const std::string& name() const { return name_; }
    const std::string& errorText() const { return error_; }
    // What a memory channel holds, CR LF line ends included.
    const std::string& text() const { return buffer_; }
    // Hands the memory text over, leaving the channel empty.
    std::string takeText() { return std::move(buffer_); }

private:
    void start(const std::string& name, bool inMemory);
    void flush();
    void fail(const char* what, const std::string& why);

    intptr_t fd_ = -1;  // a native file (see native_file.h), -1 when closed
    bool inMemory_ = false;
    bool memoryOpen_ = false;
    bool written_ = false;
    bool failed_ = false;
    std::string name_;
    std::string error_;
    std::string buffer_;
};

// The longest line an input channel reads; a longer one is a read error
// that names its line.
inline constexpr size_t MaxLineLength = 64 * 1024;

class InputChannel {
public:
    enum class ReadResult { Line, End, Error };

    InputChannel() = default;
    InputChannel(const InputChannel&) = delete;
    InputChannel& operator=(const InputChannel&) = delete;
    ~InputChannel();

    // Opens an existing regular file for reading, without ever blocking;
    // false and an error text when it is missing, not a regular file or
    // unreadable.
    bool open(const std::string& name);
    // Reads from a text in memory, which must outlive the channel; name is
    // for messages.
    void openMemory(const std::string& name, std::string_view text);
    // Reads the next line without its LF and one CR before it.
    ReadResult readLine(std::string& line);
    void close();

    bool isOpen() const { return fd_ != -1 || memoryOpen_; }
    int lineNumber() const { return lineNumber_; }
    const std::string& name() const { return name_; }
    const std::string& errorText() const { return error_; }

private:
    bool fill();
    void reset(const std::string& name);
    ReadResult tooLong();

    intptr_t fd_ = -1;  // a native file (see native_file.h), -1 when closed
    bool memoryOpen_ = false;
    int lineNumber_ = 0;
    bool atEnd_ = false;
    std::string name_;
    std::string error_;
    std::string buffer_;
    std::string_view memory_;
    size_t position_ = 0;
};

}  // namespace korval
