// The host's calls on Windows. Names are UTF-8 in the host and UTF-16 at
// the system (the engine's own conversion, platform/win32/wide_names). A
// file is told apart by its volume's serial number and its index there, so
// every name of one file (case, a short 8.3 name, ".\", a link) is one
// file. Files are opened sharing reading, writing and deletion, as on
// POSIX, where nothing locks a file; only a disk file is read or replaced.
#include <windows.h>
#include <shellapi.h>
#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "output_file_os.h"
#include "platform/win32/wide_names.h"

namespace korval::cli::os {

namespace {

constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The system's error codes are kept negative, apart from errno values.
int systemError(DWORD code) { return -static_cast<int>(code == 0 ? ERROR_GEN_FAILURE : code); }
int lastError() { return systemError(GetLastError()); }

HANDLE handleOf(Handle handle) { return reinterpret_cast<HANDLE>(handle); }
Handle handleFrom(HANDLE handle) { return reinterpret_cast<Handle>(handle); }

bool wide(const std::string& name, std::wstring& out) {
    std::string ignored;
    return win32::toWide(name, out, ignored) && !out.empty();
}

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// A named pipe's name: opening it would connect to its server (or wait for
// one), so it is known by its name alone and never opened.
bool isPipeName(const std::wstring& name) {
    if (name.size() < 9 || !(name[0] == L'\\' || name[0] == L'/') || !(name[1] == L'\\' || name[1] == L'/') ||
        !(name[2] == L'.' || name[2] == L'?') || !(name[3] == L'\\' || name[3] == L'/'))
        return false;
    return _wcsnicmp(name.c_str() + 4, L"pipe", 4) == 0 && (name[8] == L'\\' || name[8] == L'/');
}

// The end of the root of an absolute name: "C:\" (3), "\\server\share\"
// (up to the separator after the share), "\\?\C:\" and "\\.\" forms alike.
std::size_t rootLength(const std::string& path) {
    if (path.size() >= 3 && path[1] == ':' && isSeparator(path[2])) return 3;
    if (path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1])) {
        std::size_t at = 2;
        if (path.size() >= 4 && (path[2] == '?' || path[2] == '.') && isSeparator(path[3])) {
            if (path.size() >= 6 && path[5] == ':') return path.size() >= 7 ? 7 : path.size();
            return 4;
        }
        for (int parts = 0; parts < 2; ++parts) {
            while (at < path.size() && !isSeparator(path[at])) ++at;
            if (at < path.size()) ++at;
        }
        return at;
    }
    return isSeparator(path[0]) ? 1 : 0;
}

std::string fullName(const std::wstring& name) {
    DWORD size = GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
    if (size == 0) return "";
    std::wstring full(size, L'\0');
    size = GetFullPathNameW(name.c_str(), size, full.data(), nullptr);
    if (size == 0 || size >= full.size()) return "";
    full.resize(size);
    return win32::fromWide(full);
}

Node look(const std::string& path, bool follow) {
    Node node;
    std::wstring name;
    if (!wide(path, name)) {
        node.kind = NodeKind::Unknown;
        node.error = systemError(ERROR_INVALID_NAME);
        return node;
    }
    if (isPipeName(name)) {
        node.kind = NodeKind::Fifo;
        return node;
    }
    // No access at all: neither waits for nor disturbs a process that holds
    // the file; FILE_FLAG_BACKUP_SEMANTICS opens a folder too.
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    const HANDLE handle = CreateFileW(name.c_str(), 0, ShareAll, nullptr, OPEN_EXISTING, flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return node;
        node.kind = NodeKind::Unknown;
        node.error = systemError(code);
        return node;
    }
    const DWORD type = GetFileType(handle);
    BY_HANDLE_FILE_INFORMATION info{};
    if (type == FILE_TYPE_CHAR) {
        node.kind = NodeKind::CharDevice;
    } else if (type == FILE_TYPE_PIPE) {
        node.kind = NodeKind::Fifo;
    } else if (type != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &info)) {
        node.kind = NodeKind::Other;
    } else {
        node.device = info.dwVolumeSerialNumber;
        node.inode = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
        node.mode = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444u : 0666u;
        node.kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? NodeKind::Directory : NodeKind::Regular;
        // Only the reparse points that lead elsewhere are links; others
        // (deduplicated or cloud files) are the files they look like.
        FILE_ATTRIBUTE_TAG_INFO tag{};
        if (!follow && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
            (!GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag) ||
             tag.ReparseTag == IO_REPARSE_TAG_SYMLINK || tag.ReparseTag == IO_REPARSE_TAG_MOUNT_POINT))
            node.kind = NodeKind::Link;
    }
    CloseHandle(handle);
    return node;
}

}  // namespace

Node nodeOfName(const std::string& path) { return look(path, false); }

Node nodeFollowed(const std::string& path) { return look(path, true); }

bool readLink(const std::string& path, std::string& target) {
    // Where the system's own following ends, as an absolute name; a link
    // that leads nowhere cannot be read, and is refused.
    std::wstring name;
    if (!wide(path, name)) return false;
    const HANDLE handle =
        CreateFileW(name.c_str(), 0, ShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    std::wstring final(MAX_PATH, L'\0');
    DWORD size = GetFinalPathNameByHandleW(handle, final.data(), static_cast<DWORD>(final.size()), VOLUME_NAME_DOS);
    if (size >= final.size()) {
        final.resize(size + 1);
        size = GetFinalPathNameByHandleW(handle, final.data(), static_cast<DWORD>(final.size()), VOLUME_NAME_DOS);
    }
    CloseHandle(handle);
    if (size == 0 || size >= final.size()) return false;
    final.resize(size);
    // "\\?\C:\..." and "\\?\UNC\server\..." as a program writes them.
    if (final.rfind(L"\\\\?\\UNC\\", 0) == 0) final = L"\\\\" + final.substr(8);
    else if (final.rfind(L"\\\\?\\", 0) == 0) final = final.substr(4);
    target = win32::fromWide(final);
    return !target.empty();
}

bool isAbsolute(const std::string& path) {
    return (path.size() >= 3 && path[1] == ':' && isSeparator(path[2])) ||
           (path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1]));
}

std::string currentDirectory() {
    const DWORD size = GetCurrentDirectoryW(0, nullptr);
    if (size == 0) return "";
    std::wstring here(size, L'\0');
    const DWORD got = GetCurrentDirectoryW(size, here.data());
    if (got == 0 || got >= size) return "";
    here.resize(got);
    return win32::fromWide(here);
}

std::string absoluteName(const std::string& name) {
    // The system's own reading: the current directory (or the drive's, for
    // "C:name"), "." and ".." dropped, "/" as "\".
    std::wstring wideName;
    return wide(name, wideName) ? fullName(wideName) : "";
}

std::string normalName(const std::string& absolute) {
    const std::string full = absoluteName(absolute);
    return full.empty() ? absolute : full;
}

std::string folderOf(const std::string& path) {
    const std::size_t root = rootLength(path);
    std::size_t slash = path.find_last_of("\\/");
    if (slash == std::string::npos || slash + 1 <= root) return root > 0 ? path.substr(0, root) : ".";
    while (slash > root && isSeparator(path[slash - 1])) --slash;
    return path.substr(0, slash);
}

std::string leafOf(const std::string& path) {
    const std::size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string joined(const std::string& folder, const std::string& leaf) {
    return folder.empty() || isSeparator(folder.back()) ? folder + leaf : folder + "\\" + leaf;
}

bool sameName(const std::string& a, const std::string& b) {
    if (a == b) return true;
    std::wstring wa, wb;
    if (!wide(a, wa) || !wide(b, wb)) return false;
    // The file system's own comparison of names: by code unit, upper case.
    return CompareStringOrdinal(wa.c_str(), static_cast<int>(wa.size()), wb.c_str(), static_cast<int>(wb.size()),
                                TRUE) == CSTR_EQUAL;
}

bool isStandardOutput(const Node& node) {
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    BY_HANDLE_FILE_INFORMATION info{};
    return out != nullptr && out != INVALID_HANDLE_VALUE && GetFileType(out) == FILE_TYPE_DISK &&
           GetFileInformationByHandle(out, &info) && info.dwVolumeSerialNumber == node.device &&
           ((static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow) == node.inode;
}

Handle createBeside(const std::string& folder, const std::string& leaf, unsigned, std::string& made, int& error) {
    // A name that says whose it is, made unique by trying: CREATE_NEW never
    // opens what is already there. The leaf is cut at a character's start.
    std::size_t cut = leaf.size() < 64 ? leaf.size() : 64;
    while (cut > 0 && cut < leaf.size() && (static_cast<unsigned char>(leaf[cut]) & 0xC0) == 0x80) --cut;
    const std::string stem = joined(folder, "." + leaf.substr(0, cut) + ".korval-");
    LARGE_INTEGER counter{};
    QueryPerformanceCounter(&counter);
    unsigned long long seed = static_cast<unsigned long long>(counter.QuadPart) ^ (GetCurrentProcessId() * 0x9E3779B97F4A7C15ull);
    for (int attempt = 0; attempt < 100; ++attempt) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        char suffix[8];
        static const char Digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
        for (int k = 0; k < 6; ++k) suffix[k] = Digits[(seed >> (10 + 6 * k)) % 36];
        suffix[6] = '\0';
        std::wstring name;
        if (!wide(stem + suffix, name)) {
            error = systemError(ERROR_INVALID_NAME);
            return NoHandle;
        }
        const HANDLE handle =
            CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            made = stem + suffix;
            return handleFrom(handle);
        }
        const DWORD code = GetLastError();
        if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) {
            error = systemError(code);
            return NoHandle;
        }
    }
    error = systemError(ERROR_FILE_EXISTS);
    return NoHandle;
}

Handle openDevice(const std::string& path, int& error) {
    std::wstring name;
    if (!wide(path, name) || isPipeName(name)) {
        error = EINVAL;
        return NoHandle;
    }
    // OPEN_EXISTING: nothing is made.
    const HANDLE handle = CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error = lastError();
        return NoHandle;
    }
    if (GetFileType(handle) != FILE_TYPE_CHAR) {
        CloseHandle(handle);
        error = EINVAL;
        return NoHandle;
    }
    return handleFrom(handle);
}

bool writeAll(Handle handle, const char* data, std::size_t size, int& error) {
    while (size > 0) {
        const DWORD chunk = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!WriteFile(handleOf(handle), data, chunk, &written, nullptr)) {
            error = lastError();
            return false;
        }
        if (written == 0) {
            error = EIO;
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

bool flushToDisk(Handle handle, int& error) {
    if (FlushFileBuffers(handleOf(handle))) return true;
    error = lastError();
    return false;
}

bool closeHandle(Handle handle, int& error) {
    if (CloseHandle(handleOf(handle))) return true;
    error = lastError();
    return false;
}

bool replaceWith(const std::string& from, const std::string& to, int& error) {
    // A rename within the folder: the name to is replaced, whatever it is
    // (a link is replaced, not followed). A read-only file is not replaced.
    std::wstring wideFrom, wideTo;
    if (!wide(from, wideFrom) || !wide(to, wideTo)) {
        error = systemError(ERROR_INVALID_NAME);
        return false;
    }
    if (MoveFileExW(wideFrom.c_str(), wideTo.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
    error = lastError();
    return false;
}

void removeName(const std::string& path) {
    std::wstring name;
    if (wide(path, name)) DeleteFileW(name.c_str());
}

unsigned newFileMode() { return 0666u; }

std::string errorText(int error) {
    if (error >= 0) {
        switch (error) {
            case EFBIG: return "the file grew beyond the size allowed (File too large)";
            case ENOSPC: return "no space left on the device";
            default: return std::strerror(error);
        }
    }
    // In the words the POSIX build uses for the same failure.
    switch (static_cast<DWORD>(-error)) {
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return "no space left on the device";
        case ERROR_FILE_TOO_LARGE: return "the file grew beyond the size allowed (File too large)";
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS: return "File exists";
        default: return win32::errorText(static_cast<DWORD>(-error));
    }
}

Handle openToRead(const std::string& path, std::uint64_t& size, bool& notRegular, int& error) {
    notRegular = false;
    std::wstring name;
    if (!wide(path, name)) {
        error = systemError(path.empty() ? ERROR_FILE_NOT_FOUND : ERROR_INVALID_NAME);
        return NoHandle;
    }
    if (isPipeName(name)) {
        notRegular = true;
        return NoHandle;
    }
    const HANDLE handle =
        CreateFileW(name.c_str(), GENERIC_READ, ShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        const DWORD attributes = GetFileAttributesW(name.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) notRegular = true;
        else error = systemError(code);
        return NoHandle;
    }
    LARGE_INTEGER length{};
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || !GetFileSizeEx(handle, &length)) {
        CloseHandle(handle);
        notRegular = true;
        return NoHandle;
    }
    size = static_cast<std::uint64_t>(length.QuadPart);
    return handleFrom(handle);
}

long readSome(Handle handle, char* data, std::size_t size, int& error) {
    const DWORD chunk = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
    DWORD got = 0;
    if (!ReadFile(handleOf(handle), data, chunk, &got, nullptr)) {
        const DWORD code = GetLastError();
        if (code == ERROR_HANDLE_EOF) return 0;
        error = systemError(code);
        return -1;
    }
    return static_cast<long>(got);
}

bool modificationTime(const std::string& path, std::time_t& when) {
    std::wstring name;
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!wide(path, name) || !GetFileAttributesExW(name.c_str(), GetFileExInfoStandard, &data)) return false;
    // 100-nanosecond steps since 1601.
    const unsigned long long ticks =
        (static_cast<unsigned long long>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
    when = static_cast<std::time_t>(ticks / 10000000ull) - static_cast<std::time_t>(11644473600ll);
    return true;
}

bool inDirectory(const std::string& dir, const std::function<void()>& work, int& error, bool& returned) {
    returned = true;
    const DWORD size = GetCurrentDirectoryW(0, nullptr);
    std::wstring home(size, L'\0');
    const DWORD got = size == 0 ? 0 : GetCurrentDirectoryW(size, home.data());
    home.resize(got < size ? got : 0);
    std::wstring name;
    if (!wide(dir, name)) {
        error = systemError(ERROR_INVALID_NAME);
        return false;
    }
    if (!SetCurrentDirectoryW(name.c_str())) {
        error = lastError();
        return false;
    }
    work();
    returned = !home.empty() && SetCurrentDirectoryW(home.c_str());
    return true;
}

bool calendarTime(std::time_t when, bool utc, std::tm& parts) {
    // The C library's own reentrant forms (msvcrt).
    const __time64_t instant = when;
    return (utc ? _gmtime64_s(&parts, &instant) : _localtime64_s(&parts, &instant)) == 0;
}

bool isTerminal(std::FILE* stream) {
    // A console, not any character device: NUL is one too.
    DWORD mode = 0;
    const intptr_t handle = _get_osfhandle(_fileno(stream));
    return handle != -1 && GetConsoleMode(reinterpret_cast<HANDLE>(handle), &mode) != 0;
}

std::filesystem::path pathOf(const std::string& name) {
    return std::filesystem::path(std::u8string(name.begin(), name.end()));
}

std::string textOf(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

namespace {

UINT consoleCodePage = 0;

void restoreConsole() {
    if (consoleCodePage != 0) SetConsoleOutputCP(consoleCodePage);
}

}  // namespace

std::vector<std::string> startProgram(int argc, char** argv) {
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    if (isTerminal(stdout) || isTerminal(stderr)) {
        consoleCodePage = GetConsoleOutputCP();
        if (consoleCodePage != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) std::atexit(restoreConsole);
        else consoleCodePage = 0;
    }
    // The arguments as the user typed them: argv holds them in the ANSI
    // code page, which loses what it cannot show.
    std::vector<std::string> arguments;
    int count = 0;
    LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &count);
    if (words == nullptr || count != argc) {
        if (words != nullptr) LocalFree(words);
        return std::vector<std::string>(argv, argv + argc);
    }
    for (int i = 0; i < count; ++i) arguments.push_back(win32::fromWide(words[i]));
    LocalFree(words);
    return arguments;
}

}  // namespace korval::cli::os
