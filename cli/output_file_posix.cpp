// The host's calls on a POSIX system.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "output_file_os.h"

namespace korval::cli::os {

namespace {

Node nodeOf(const struct stat& st) {
    Node node;
    node.device = static_cast<std::uint64_t>(st.st_dev);
    node.inode = static_cast<std::uint64_t>(st.st_ino);
    // 07777 keeps the permission bits and the setuid, setgid and sticky bits, not the file type.
    node.mode = static_cast<unsigned>(st.st_mode & 07777);
    if (S_ISREG(st.st_mode)) node.kind = NodeKind::Regular;
    else if (S_ISDIR(st.st_mode)) node.kind = NodeKind::Directory;
    else if (S_ISCHR(st.st_mode)) node.kind = NodeKind::CharDevice;
    else if (S_ISFIFO(st.st_mode)) node.kind = NodeKind::Fifo;
    else if (S_ISSOCK(st.st_mode)) node.kind = NodeKind::Socket;
    else if (S_ISBLK(st.st_mode)) node.kind = NodeKind::BlockDevice;
    else if (S_ISLNK(st.st_mode)) node.kind = NodeKind::Link;
    else node.kind = NodeKind::Other;
    return node;
}

Node looked(int result, const struct stat& st) {
    if (result == 0) return nodeOf(st);
    Node node;
    // A missing name, or one whose path passes through something that is not a directory, counts
    // as Missing; any other errno is kept as Unknown.
    if (errno == ENOENT || errno == ENOTDIR) return node;
    node.kind = NodeKind::Unknown;
    node.error = errno;
    return node;
}

}  // namespace

Node nodeOfName(const std::string& path) {
    struct stat st {};
    // lstat reports the last component itself, so a link shows up as Link.
    const int result = ::lstat(path.c_str(), &st);
    return looked(result, st);
}

Node nodeFollowed(const std::string& path) {
    struct stat st {};
    const int result = ::stat(path.c_str(), &st);
    return looked(result, st);
}

bool readLink(const std::string& path, std::string& target) {
    std::vector<char> buffer(256);
    for (;;) {
        // readlink neither ends the text with a zero byte nor reports a cut, so a result that
        // fills the buffer is read again with a larger one: 256, 512, and so on up to 65536, where
        // it gives up.
        const ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
        if (n < 0) return false;
        if (static_cast<std::size_t>(n) < buffer.size()) {
            target.assign(buffer.data(), static_cast<std::size_t>(n));
            return true;
        }
        if (buffer.size() >= 65536) return false;
        buffer.resize(buffer.size() * 2);
    }
}

bool isAbsolute(const std::string& path) { return !path.empty() && path[0] == '/'; }

std::string currentDirectory() {
    std::vector<char> buffer(4096);
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        // Only ERANGE grows the buffer, doubling from 4096 to just above 1 MiB; other errors, such
        // as a removed current directory, give the empty name.
        if (errno != ERANGE || buffer.size() > (1u << 20)) return "";
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

std::string absoluteName(const std::string& name) {
    if (isAbsolute(name)) return name;
    const std::string here = currentDirectory();
    return here.empty() ? "" : joined(here, name);
}

// Lexical only: /a/./b/../c gives /a/c, and .. at the root stays at the root, so /.. gives /.
std::string normalName(const std::string& path) {
    // Lexical only: a folder that does not exist has no links to follow.
    std::string out;
    std::size_t i = 0;
    // Where each kept component begins in out, so .. can cut the last one off.
    std::vector<std::size_t> starts;
    while (i < path.size()) {
        while (i < path.size() && path[i] == '/') ++i;
        const std::size_t end = path.find('/', i);
        const std::string part = path.substr(i, end == std::string::npos ? std::string::npos : end - i);
        i = end == std::string::npos ? path.size() : end;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (!starts.empty()) {
                out.resize(starts.back());
                starts.pop_back();
            }
            continue;
        }
        starts.push_back(out.size());
        out += "/" + part;
    }
    return out.empty() ? "/" : out;
}

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    std::size_t end = slash;
    while (end > 0 && path[end - 1] == '/') --end;
    return end == 0 ? "/" : path.substr(0, end);
}

std::string leafOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    // A name ending in a slash has an empty leaf.
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string joined(const std::string& folder, const std::string& leaf) {
    return folder.empty() || folder.back() == '/' ? folder + leaf : folder + "/" + leaf;
}

bool sameName(const std::string& a, const std::string& b) { return a == b; }

bool isStandardOutput(const Node& node) {
    struct stat st {};
    // Compares with what standard output's descriptor is open on now, by device and inode.
    return ::fstat(STDOUT_FILENO, &st) == 0 && static_cast<std::uint64_t>(st.st_dev) == node.device &&
           static_cast<std::uint64_t>(st.st_ino) == node.inode;
}

Handle createBeside(const std::string& folder, const std::string& leaf, unsigned mode, std::string& made, int& error) {
    // A hidden name that says whose it is; mkstemp makes it unique and
    // opens it exclusively, so nothing already there is ever opened.
    std::string pattern = joined(folder, "." + leaf.substr(0, 64) + ".korval-XXXXXX");
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return NoHandle;
    }
    made.assign(name.data());
    // mkostemp creates the file with owner-only access; fchmod sets the requested bits exactly,
    // since umask does not apply to it.
    if (::fchmod(fd, static_cast<mode_t>(mode)) != 0) {
        error = errno;
        ::close(fd);
        ::unlink(made.c_str());
        // Cleared after the unlink so the writer does not try to remove the name again.
        made.clear();
        return NoHandle;
    }
    return static_cast<Handle>(fd);
}

Handle openDevice(const std::string& path, int& error) {
    // Without O_CREAT nothing is made, and O_NONBLOCK keeps a FIFO put in the
    // device's place from holding the run until a reader comes.
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return NoHandle;
    }
    struct stat st {};
    // Checked on the opened descriptor, since the name may have changed after it was planned.
    if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) {
        error = ::fstat(fd, &st) != 0 ? errno : EINVAL;
        ::close(fd);
        return NoHandle;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    // Blocking again once opened, so a write to a busy terminal waits rather than failing with
    // EAGAIN.
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return static_cast<Handle>(fd);
}

bool writeAll(Handle handle, const char* data, std::size_t size, int& error) {
    while (size > 0) {
        const ssize_t n = ::write(static_cast<int>(handle), data, size);
        // A write cut short by a signal is retried; a partial write moves on and writes the rest.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write of zero bytes is reported as EIO, so the loop cannot spin forever.
            error = n < 0 ? errno : EIO;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool flushToDisk(Handle handle, int& error) {
    if (::fsync(static_cast<int>(handle)) == 0) return true;
    error = errno;
    return false;
}

bool closeHandle(Handle handle, int& error) {
    if (::close(static_cast<int>(handle)) == 0) return true;
    error = errno;
    return false;
}

bool replaceWith(const std::string& from, const std::string& to, int& error) {
    // rename replaces an existing target in one step; both names lie in one folder.
    if (::rename(from.c_str(), to.c_str()) == 0) return true;
    error = errno;
    return false;
}

// Errors are ignored: the name may already be gone.
void removeName(const std::string& path) { ::unlink(path.c_str()); }

unsigned newFileMode() {
    // The mask can only be read by setting it; nothing else runs meanwhile.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return 0666u & ~static_cast<unsigned>(mask);
}

std::string errorText(int error) {
    switch (error) {
        case EFBIG: return "the file grew beyond the size allowed (File too large)";
        case ENOSPC: return "no space left on the device";
        default: return std::strerror(error);
    }
}

Handle openToRead(const std::string& path, std::uint64_t& size, bool& notRegular, int& error) {
    notRegular = false;
    // Non-blocking, so that a FIFO with no writer or a device does not hold
    // the call; only a regular file is read, and reading one never blocks.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        error = errno;
        return NoHandle;
    }
    struct stat st {};
    // A non-regular file is closed at once with notRegular set and error left as it was, so
    // callers tell it apart from a name that cannot be opened.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        notRegular = true;
        return NoHandle;
    }
    size = static_cast<std::uint64_t>(st.st_size);
    return static_cast<Handle>(fd);
}

long readSome(Handle handle, char* data, std::size_t size, int& error) {
    for (;;) {
        const ssize_t got = ::read(static_cast<int>(handle), data, size);
        // 0 is the end of the file; an interrupted read is retried.
        if (got >= 0) return static_cast<long>(got);
        if (errno != EINTR) {
            error = errno;
            return -1;
        }
    }
}

bool modificationTime(const std::string& path, std::time_t& when) {
    struct stat st {};
    // stat follows links, so the time is that of the file a link leads to.
    if (::stat(path.c_str(), &st) != 0) return false;
    when = st.st_mtime;
    return true;
}

bool inDirectory(const std::string& dir, const std::function<void()>& work, int& error, bool& returned) {
    // The way back is the directory itself, not its name, which may change meanwhile.
    const int home = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    returned = true;
    if (::chdir(dir.c_str()) != 0) {
        error = errno;
        if (home >= 0) ::close(home);
        return false;
    }
    work();
    // fchdir goes back to the same directory even if it was renamed while work ran.
    returned = home >= 0 && ::fchdir(home) == 0;
    if (home >= 0) ::close(home);
    return true;
}

bool calendarTime(std::time_t when, bool utc, std::tm& parts) {
    return (utc ? ::gmtime_r(&when, &parts) : ::localtime_r(&when, &parts)) != nullptr;
}

bool isTerminal(std::FILE* stream) { return ::isatty(::fileno(stream)) == 1; }

std::filesystem::path pathOf(const std::string& name) { return std::filesystem::path(name); }

std::string textOf(const std::filesystem::path& path) { return path.string(); }

// The arguments are taken byte for byte, with no conversion.
std::vector<std::string> startProgram(int argc, char** argv) { return std::vector<std::string>(argv, argv + argc); }

}  // namespace korval::cli::os
