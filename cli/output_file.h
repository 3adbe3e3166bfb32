// The one writer of every file the host writes (pictures, JSON, CSV):
// - bytes go to a new file in the destination's folder, which is renamed
//   into place only when every byte is written and flushed to the disk, so a
//   reader never sees a cut file and a failed write leaves the earlier file
//   as it was;
// - a symbolic link at the destination is followed: its target is replaced
//   (atomically, in the target's folder) and the link stays as it was;
// - a character device (/dev/null, a terminal) is written directly;
//   anything else that is not a regular file (a FIFO, a socket, a folder) is
//   refused at once, never waited on;
// - destinations are compared by identity (their folders' device and inode
//   and their names, and the files' own identity when they exist) before
//   anything is written, so that no output replaces the input or another
//   output under another name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "output_file_os.h"

namespace korval::cli {

// A file to be written (or the input, for comparison), looked at before
// anything is written.
struct Destination {
    enum class Kind { NewFile, RegularFile, Device, Refused };
    std::string name;    // as the user gave it, for messages
    std::string target;  // absolute, links followed: the file created or replaced
    Kind kind = Kind::Refused;
    std::string refusal;  // for Refused: what the name is, e.g. "is a FIFO (a named pipe)"
    bool throughLink = false;
    // Identity: the folder's device and inode (or its absolute name when it
    // does not exist yet) and the last component; the file's own when it exists.
    std::uint64_t folderDevice = 0;
    std::uint64_t folderInode = 0;
    std::string folder;
    std::string leaf;
    bool exists = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    unsigned mode = 0;
};

Destination planDestination(const std::string& name);
// True when writing one would write the other (devices excepted: writing
// /dev/null twice loses nothing).
bool sameDestination(const Destination& a, const Destination& b);
// "cannot write NAME: it is a FIFO ..." for a refused destination.
std::string refusalText(const Destination& d);

// Writes one destination, or standard output. Buffered; the first failure
// is kept and every later call does nothing.
class OutputWriter {
public:
    OutputWriter() = default;
    OutputWriter(const OutputWriter&) = delete;
    OutputWriter& operator=(const OutputWriter&) = delete;
    // An unfinished file is removed; the destination stays as it was.
    ~OutputWriter();

    bool open(const Destination& destination);
    // Writes through a C stream (standard output: after what was printed
    // before); finish() flushes it and leaves it open.
    bool openStream(std::FILE* stream, const std::string& name);

    void put(std::string_view text) {
        if (text.size() <= sizeof buffer_ - used_) {
            std::memcpy(buffer_ + used_, text.data(), text.size());
            used_ += text.size();
        } else {
            putLarge(text);
        }
    }
    void put(char c) {
        if (used_ == sizeof buffer_) drain();
        buffer_[used_++] = c;
    }
    // A real as plainReal writes it; fallback for a value that is not a
    // finite number ("null" in JSON, nothing in CSV).
    void putReal(float value, std::string_view fallback);
    void putInteger(long long value);

    // Writes what is left, flushes and puts the file in place. False (and
    // error() says why) when any byte could not be written.
    bool finish();
    const std::string& error() const { return error_; }
    bool failed() const { return errorNumber_ != 0 || !error_.empty(); }

private:
    void putLarge(std::string_view text);
    void drain();
    void fail(int error);
    void abandon();

    enum class To { Nothing, TemporaryFile, Device, Stream } to_ = To::Nothing;
    std::FILE* stream_ = nullptr;
    os::Handle handle_ = os::NoHandle;
    std::string name_;
    std::string temporary_;
    std::string target_;
    int errorNumber_ = 0;
    std::string error_;
    std::size_t used_ = 0;
    char buffer_[1 << 16];
};

// The whole text to one destination; false and a message in error when it
// was not written completely.
bool writeWholeFile(const Destination& destination, std::string_view text, std::string& error);

// Removes an earlier run's output: only a regular file under the name
// itself, never a link (nor what it leads to), a device or anything else.
void removeEarlierOutput(const Destination& destination);

// Flushes standard output; false when anything written to it was lost.
bool standardOutputWritten();

}  // namespace korval::cli
