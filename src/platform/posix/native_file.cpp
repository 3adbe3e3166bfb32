#include "platform/native_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korval::native {

File open(const std::string& name, Access access, std::string& error) {
    // O_NONBLOCK: a FIFO would otherwise wait for its other end. Blocking
    // again once the file is known to be one that never waits.
    const int flags = access == Access::Read ? O_RDONLY : O_WRONLY | O_CREAT;
    const int fd = ::open(name.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = std::strerror(errno);
        return NoFile;
    }
    struct stat st {};
    const bool deviceAllowed = access == Access::Write;
    if (fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || (deviceAllowed && S_ISCHR(st.st_mode)))) {
        error = S_ISDIR(st.st_mode) ? "is a directory" : "is not a regular file";
        ::close(fd);
        return NoFile;
    }
    const int current = fcntl(fd, F_GETFL);
    if (current >= 0) fcntl(fd, F_SETFL, current & ~O_NONBLOCK);
    return fd;
}

bool truncate(File file, std::string& error) {
    struct stat st {};
    const int fd = static_cast<int>(file);
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ftruncate(fd, 0) != 0) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

bool write(File file, const char* data, size_t size, std::string& error) {
    while (size > 0) {
        const ssize_t n = ::write(static_cast<int>(file), data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = std::strerror(errno);
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

long read(File file, char* data, size_t size, std::string& error) {
    for (;;) {
        const ssize_t n = ::read(static_cast<int>(file), data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) error = std::strerror(errno);
        return static_cast<long>(n);
    }
}

bool close(File file, std::string& error) {
    if (::close(static_cast<int>(file)) != 0) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

bool calendarTime(time_t when, bool utc, struct tm& parts) {
    return utc ? gmtime_r(&when, &parts) != nullptr : localtime_r(&when, &parts) != nullptr;
}

}  // namespace korval::native
