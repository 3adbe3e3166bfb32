/*
 * Turns a user-given output name into a Destination (what opening it would reach, where a
 * replacement file would go, or why it is refused), compares Destinations by identity, and writes
 * bytes through OutputWriter. A writer is opened on a Destination or a C stream, takes bytes
 * through the puts into a 64 KiB buffer, and drains that buffer to the stream, a device handle or
 * a temporary file created beside the target. finish() then flushes, closes and, for a file,
 * renames the temporary file over the target. The first failure is kept and every later write is
 * skipped; abandon() removes any temporary file left unfinished.
 */
#include "output_file.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <vector>

#include "korval/api.h"

namespace korval::cli {

namespace {

// A chain of links longer than this is a loop, as the system counts it.
constexpr int MostLinks = 40;

}  // namespace

Destination planDestination(const std::string& name) {
    Destination d;
    d.name = name;
    // Empty when the current directory cannot be read, so a relative name has nothing to resolve
    // against.
    const std::string absolute = os::absoluteName(name);
    if (absolute.empty()) {
        d.refusal = "cannot be found: the current directory no longer exists";
        return d;
    }
    // What opening the name would reach, as the system follows it (through
    // the links a name like /dev/stdout is made of) ...
    const os::Node reached = os::nodeFollowed(absolute);
    // ... and the file name at the end of the chain of links, where a new
    // file is put beside the old.
    std::string current = absolute;
    // nodeOfName does not follow the last link, so the loop walks the chain one link at a time.
    os::Node node = os::nodeOfName(current);
    for (int links = 0; node.kind == os::NodeKind::Link; ++links) {
        std::string to;
        // After MostLinks (40) links the chain counts as a loop; an unreadable link ends the walk
        // at once.
        if (links == MostLinks || !os::readLink(current, to)) {
            d.refusal = links == MostLinks ? "is a loop of symbolic links" : "is a symbolic link that cannot be read";
            d.target = current;
            return d;
        }
        d.throughLink = true;
        // A relative link target is resolved against the link's own folder: /w/out linking to
        // maps/a.png gives /w/maps/a.png.
        current = os::isAbsolute(to) ? to : os::joined(os::folderOf(current), to);
        node = os::nodeOfName(current);
    }
    d.target = current;
    d.folder = os::folderOf(current);
    d.leaf = os::leafOf(current);
    // A folder that is not a directory (often one that does not exist) has no identity, so it is
    // compared later by its normalized name.
    const os::Node folder = os::nodeFollowed(d.folder);
    if (folder.kind == os::NodeKind::Directory) {
        d.folderDevice = folder.device;
        d.folderInode = folder.inode;
    } else {
        d.folder = os::normalName(d.folder);
    }
    d.exists = reached.kind != os::NodeKind::Missing;
    d.device = reached.device;
    d.inode = reached.inode;
    d.mode = reached.mode;
    // True when the chain's last name is the very object the system reaches; otherwise creating or
    // replacing that name would not write what opening the name reaches.
    const bool sameFile = node.kind == reached.kind && node.device == reached.device && node.inode == reached.inode;
    switch (reached.kind) {
        case os::NodeKind::Missing:
            // Nothing at the end of the chain either: the new file is created at that last name.
            if (node.kind == os::NodeKind::Missing) d.kind = Destination::Kind::NewFile;
            else d.refusal = "is a symbolic link that leads to no file name it could be written as";
            break;
        case os::NodeKind::Regular:
            // A regular file that standard output is redirected to is refused, so the output
            // cannot overwrite what is being printed.
            if (!sameFile) d.refusal = "is a symbolic link that leads to no file name it could be written as";
            else if (os::isStandardOutput(reached)) d.refusal = "is the file standard output goes to";
            else d.kind = Destination::Kind::RegularFile;
            break;
        case os::NodeKind::CharDevice:
            // Opened by the name given: the system follows it as it does
            // for any program (/dev/stdout to the terminal).
            d.kind = Destination::Kind::Device;
            // The device is opened by the name as given, not by the chain's end.
            d.target = absolute;
            break;
        case os::NodeKind::Directory: d.refusal = "is a directory"; break;
        case os::NodeKind::Fifo: d.refusal = "is a FIFO (a named pipe), not a regular file"; break;
        case os::NodeKind::Socket: d.refusal = "is a socket, not a regular file"; break;
        case os::NodeKind::BlockDevice: d.refusal = "is a block device, not a regular file"; break;
        case os::NodeKind::Unknown: d.refusal = "cannot be looked at: " + os::errorText(reached.error); break;
        default: d.refusal = "is not a regular file"; break;
    }
    // A refused name keeps the last name the walk reached as its target.
    if (d.kind == Destination::Kind::Refused) d.target = current;
    return d;
}

bool sameDestination(const Destination& a, const Destination& b) {
    // Devices never clash, so two outputs may both go to the same device.
    if (a.kind == Destination::Kind::Device || b.kind == Destination::Kind::Device) return false;
    // Two existing files with the same device and inode are one file, whatever their names (hard
    // links included).
    if (a.exists && b.exists && a.device == b.device && a.inode == b.inode) return true;
    if (!os::sameName(a.leaf, b.leaf)) return false;
    // Folder identity is recorded only when the folder was a directory, so nonzero fields mark it
    // as known.
    const bool aKnown = a.folderDevice != 0 || a.folderInode != 0;
    const bool bKnown = b.folderDevice != 0 || b.folderInode != 0;
    if (aKnown && bKnown) return a.folderDevice == b.folderDevice && a.folderInode == b.folderInode;
    // With one folder known and the other not, the two destinations are taken to differ.
    return !aKnown && !bKnown && os::sameName(a.folder, b.folder);
}

std::string refusalText(const Destination& d) {
    // Prefix tests: messages that already speak of the link do not get the leads by symbolic links
    // wording.
    const bool aboutTheLink = d.refusal.rfind("is a symbolic link", 0) == 0 || d.refusal.rfind("is a loop", 0) == 0;
    // A link to a FIFO gives cannot write out.csv: it leads by symbolic links to what is a FIFO (a
    // named pipe), not a regular file.
    return "cannot write " + d.name + ": it " + (d.throughLink && !aboutTheLink ? "leads by symbolic links to what " : "") +
           d.refusal;
}

OutputWriter::~OutputWriter() { abandon(); }

bool OutputWriter::open(const Destination& destination) {
    // Releases any earlier handle and temporary file and clears the error, so one writer can be
    // opened again.
    abandon();
    name_ = destination.name;
    target_ = destination.target;
    errorNumber_ = 0;
    error_.clear();
    used_ = 0;
    int error = 0;
    switch (destination.kind) {
        case Destination::Kind::Refused:
            error_ = refusalText(destination);
            return false;
        case Destination::Kind::Device:
            handle_ = os::openDevice(target_, error);
            to_ = To::Device;
            break;
        case Destination::Kind::NewFile:
        case Destination::Kind::RegularFile: {
            // A file that is replaced keeps its permissions.
            const unsigned mode = destination.exists ? destination.mode & 0777u : os::newFileMode();
            // The temporary file sits in the target's own folder, so the final rename stays within
            // one file system.
            handle_ = os::createBeside(os::folderOf(target_), os::leafOf(target_), mode, temporary_, error);
            to_ = To::TemporaryFile;
            break;
        }
    }
    if (handle_ == os::NoHandle) {
        to_ = To::Nothing;
        fail(error);
        return false;
    }
    return true;
}

bool OutputWriter::openStream(std::FILE* stream, const std::string& name) {
    abandon();
    name_ = name;
    stream_ = stream;
    errorNumber_ = 0;
    error_.clear();
    used_ = 0;
    to_ = To::Stream;
    return true;
}

void OutputWriter::putLarge(std::string_view text) {
    drain();
    if (text.size() <= sizeof buffer_) {
        // A chunk that fits the empty buffer is buffered; only a larger one is written directly.
        std::memcpy(buffer_, text.data(), text.size());
        used_ = text.size();
        return;
    }
    if (failed() || to_ == To::Nothing) return;
    int error = 0;
    if (to_ == To::Stream) {
        if (std::fwrite(text.data(), 1, text.size(), stream_) != text.size()) fail(errno != 0 ? errno : EIO);
    } else if (!os::writeAll(handle_, text.data(), text.size(), error)) {
        fail(error);
    }
}

void OutputWriter::putReal(float value, std::string_view fallback) {
    if (!std::isfinite(value)) {
        put(fallback);
        return;
    }
    // Drains first when fewer than KORVAL_REAL_TEXT_SIZE bytes are free, so the text never runs
    // past the buffer.
    if (sizeof buffer_ - used_ < KORVAL_REAL_TEXT_SIZE) drain();
    used_ += static_cast<std::size_t>(korval_real_text(value, buffer_ + used_, KORVAL_REAL_TEXT_SIZE));
}

void OutputWriter::putInteger(long long value) {
    // 24 bytes hold any long long: the longest, -9223372036854775808, has 20 characters.
    if (sizeof buffer_ - used_ < 24) drain();
    used_ = static_cast<std::size_t>(std::to_chars(buffer_ + used_, buffer_ + sizeof buffer_, value).ptr - buffer_);
}

void OutputWriter::drain() {
    const std::size_t size = used_;
    // Emptied before writing, so after a failure the buffer still empties and later puts keep
    // room.
    used_ = 0;
    if (size == 0 || failed() || to_ == To::Nothing) return;
    int error = 0;
    if (to_ == To::Stream) {
        if (std::fwrite(buffer_, 1, size, stream_) != size) fail(errno != 0 ? errno : EIO);
    } else if (!os::writeAll(handle_, buffer_, size, error)) {
        fail(error);
    }
}

void OutputWriter::fail(int error) {
    if (failed()) return;
    // A zero code becomes EIO so that failed() turns true.
    errorNumber_ = error != 0 ? error : EIO;
    error_ = "cannot write " + name_ + ": " + os::errorText(errorNumber_);
}

void OutputWriter::abandon() {
    if (handle_ != os::NoHandle) {
        int ignored = 0;
        // A close error is ignored here: the file is being given up anyway.
        os::closeHandle(handle_, ignored);
        handle_ = os::NoHandle;
    }
    if (!temporary_.empty()) os::removeName(temporary_);
    temporary_.clear();
    to_ = To::Nothing;
}

bool OutputWriter::finish() {
    drain();
    int error = 0;
    switch (to_) {
        case To::Nothing:
            if (!failed()) error_ = "cannot write " + name_ + ": nothing was opened";
            return false;
        case To::Stream:
            // A flush failure or an earlier error on the stream means some printed bytes were
            // lost; the stream stays open.
            if (!failed() && (std::fflush(stream_) != 0 || std::ferror(stream_))) fail(errno != 0 ? errno : EIO);
            to_ = To::Nothing;
            return !failed();
        case To::Device: {
            const bool closed = os::closeHandle(handle_, error);
            handle_ = os::NoHandle;
            to_ = To::Nothing;
            if (!closed) fail(error);
            return !failed();
        }
        case To::TemporaryFile: break;
    }
    // The bytes reach the disk before the rename, so the replaced file is never seen half written.
    if (!failed() && !os::flushToDisk(handle_, error)) fail(error);
    const bool closed = os::closeHandle(handle_, error);
    handle_ = os::NoHandle;
    if (!closed) fail(error);
    if (!failed()) {
        // Looked at again just before: what came to the name meanwhile
        // (a link, a FIFO, a folder) is never replaced.
        const os::Node now = os::nodeOfName(target_);
        // Checked with nodeOfName: a link now at the target would itself be replaced by the
        // rename, so it is refused.
        if (now.kind != os::NodeKind::Missing && now.kind != os::NodeKind::Regular) {
            error_ = "cannot write " + name_ + ": " + target_ + " was changed into something other than a regular file";
            errorNumber_ = EEXIST;
        } else if (!os::replaceWith(temporary_, target_, error)) {
            fail(error);
        } else {
            // Cleared only on success, so the abandon() below removes the temporary file after any
            // failure and keeps the renamed one.
            temporary_.clear();
        }
    }
    abandon();
    return !failed();
}

bool writeWholeFile(const Destination& destination, std::string_view text, std::string& error) {
    OutputWriter writer;
    if (writer.open(destination)) {
        writer.put(text);
        if (writer.finish()) return true;
    }
    error = writer.error();
    return false;
}

void removeEarlierOutput(const Destination& destination) {
    // Only a regular file reached without links, whose identity still matches what was seen when
    // the Destination was planned; a file put there since stays.
    if (destination.throughLink || destination.kind != Destination::Kind::RegularFile) return;
    const os::Node now = os::nodeOfName(destination.target);
    if (now.kind == os::NodeKind::Regular && now.device == destination.device && now.inode == destination.inode)
        os::removeName(destination.target);
}

bool standardOutputWritten() { return std::fflush(stdout) == 0 && !std::ferror(stdout); }

}  // namespace korval::cli
