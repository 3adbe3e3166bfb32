#include "platform/native_file.h"

#include <windows.h>

#include "platform/path.h"
#include "platform/win32/wide_names.h"

namespace korval::native {

namespace {

HANDLE handleOf(File file) { return reinterpret_cast<HANDLE>(file); }

}  // namespace

File open(const std::string& name, Access access, std::string& error) {
    std::wstring wide;
    if (!win32::toWide(name, wide, error)) return NoFile;
    // A path beyond the system's limit is refused, never cut to fit.
    if (makeAbsolute(name).empty() && !trimTrailingBlanks(name).empty()) {
        error = "the path is longer than " + std::to_string(PathLengthLimit) + " characters";
        return NoFile;
    }
    // Others may read and write the file meanwhile, as on POSIX. A named
    // pipe without a server fails here at once; nothing waits.
    const HANDLE handle =
        CreateFileW(wide.c_str(), access == Access::Read ? GENERIC_READ : GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    access == Access::Read ? OPEN_EXISTING : OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        const DWORD attributes = GetFileAttributesW(wide.c_str());
        error = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0
                    ? "is a directory"
                    : win32::errorText(code);
        return NoFile;
    }
    // A disk file, or for writing a character device such as NUL; never a
    // pipe or a console to read from.
    const DWORD type = GetFileType(handle);
    if (!(type == FILE_TYPE_DISK || (access == Access::Write && type == FILE_TYPE_CHAR))) {
        error = "is not a regular file";
        CloseHandle(handle);
        return NoFile;
    }
    return reinterpret_cast<File>(handle);
}

bool truncate(File file, std::string& error) {
    const HANDLE handle = handleOf(file);
    if (GetFileType(handle) != FILE_TYPE_DISK) return true;
    LARGE_INTEGER start{};
    if (!SetFilePointerEx(handle, start, nullptr, FILE_BEGIN) || !SetEndOfFile(handle)) {
        error = win32::errorText(GetLastError());
        return false;
    }
    return true;
}

bool write(File file, const char* data, size_t size, std::string& error) {
    while (size > 0) {
        const DWORD chunk = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!WriteFile(handleOf(file), data, chunk, &written, nullptr)) {
            error = win32::errorText(GetLastError());
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

long read(File file, char* data, size_t size, std::string& error) {
    const DWORD chunk = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
    DWORD got = 0;
    if (!ReadFile(handleOf(file), data, chunk, &got, nullptr)) {
        const DWORD code = GetLastError();
        if (code == ERROR_HANDLE_EOF || code == ERROR_BROKEN_PIPE) return 0;
        error = win32::errorText(code);
        return -1;
    }
    return static_cast<long>(got);
}

bool close(File file, std::string& error) {
    if (!CloseHandle(handleOf(file))) {
        error = win32::errorText(GetLastError());
        return false;
    }
    return true;
}

bool calendarTime(time_t when, bool utc, struct tm& parts) {
    // The C library's own reentrant forms (msvcrt).
    const __time64_t instant = when;
    return (utc ? _gmtime64_s(&parts, &instant) : _localtime64_s(&parts, &instant)) == 0;
}

}  // namespace korval::native
