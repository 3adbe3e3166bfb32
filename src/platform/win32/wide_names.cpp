#include "platform/win32/wide_names.h"

#include <windows.h>

namespace korval::win32 {

bool toWide(std::string_view name, std::wstring& wide, std::string& error) {
    wide.clear();
    if (name.empty()) return true;
    const unsigned codePage = nameCodePage();
    // UTF-8 is checked strictly; the ANSI code pages have no invalid bytes.
    const DWORD flags = codePage == CP_UTF8 ? MB_ERR_INVALID_CHARS : 0;
    const int size = static_cast<int>(name.size());
    const int length = MultiByteToWideChar(codePage, flags, name.data(), size, nullptr, 0);
    if (length <= 0) {
        error = codePage == CP_UTF8 ? "the name is not UTF-8 text" : "the name is not text of the ANSI code page";
        return false;
    }
    wide.resize(static_cast<size_t>(length));
    MultiByteToWideChar(codePage, flags, name.data(), size, wide.data(), length);
    // A NUL inside the name would cut it short at the system.
    if (wide.find(L'\0') != std::wstring::npos) {
        error = "the name holds a NUL character";
        return false;
    }
    return true;
}

std::string fromWide(std::wstring_view wide) {
    if (wide.empty()) return {};
    const unsigned codePage = nameCodePage();
    const int size = static_cast<int>(wide.size());
    const int length = WideCharToMultiByte(codePage, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    if (length <= 0) return std::string(wide.size(), '?');
    std::string text(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(codePage, 0, wide.data(), size, text.data(), length, nullptr, nullptr);
    return text;
}

std::string errorText(unsigned long code) {
    switch (code) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME: return "No such file or directory";
        case ERROR_ACCESS_DENIED:
        case ERROR_WRITE_PROTECT: return "Permission denied";
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION: return "Device or resource busy";
        case ERROR_INVALID_NAME:
        case ERROR_DIRECTORY: return "Invalid argument";
        case ERROR_FILENAME_EXCED_RANGE: return "File name too long";
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return "No space left on device";
        case ERROR_TOO_MANY_OPEN_FILES: return "Too many open files";
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY: return "Cannot allocate memory";
        case ERROR_PIPE_BUSY:
        case ERROR_PIPE_NOT_CONNECTED:
        case ERROR_NO_DATA: return "is not a regular file";
        default: return "Windows error " + std::to_string(code);
    }
}

}  // namespace korval::win32
