#include "platform/file_identity.h"

#include <windows.h>

#include "platform/win32/wide_names.h"

namespace korval {

// Identity on Windows is the volume's serial number and the file's index on
// it (stat's inode is always 0 there). The file is opened for no access at
// all, which neither waits for nor disturbs another process that holds it,
// and follows links, so every name of one file (case, short names, ".\",
// hard and symbolic links) gives one identity.
FileIdentity identifyFile(const std::string& name) {
    FileIdentity id;
    std::wstring wide;
    std::string ignored;
    if (name.empty() || !win32::toWide(name, wide, ignored) || wide.empty()) return id;
    const HANDLE handle = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return id;
    id.exists = true;
    const DWORD type = GetFileType(handle);
    BY_HANDLE_FILE_INFORMATION info{};
    if (type == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &info)) {
        id.device = info.dwVolumeSerialNumber;
        id.inode = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
        id.regular = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    } else {
        // A device such as NUL or CON, or a pipe: no index to compare.
        id.characterDevice = type == FILE_TYPE_CHAR;
        id.device = type;
        id.inode = reinterpret_cast<uintptr_t>(handle);
    }
    CloseHandle(handle);
    return id;
}

}  // namespace korval
