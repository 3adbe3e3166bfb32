#include "platform/path.h"

#include <windows.h>

#include "platform/win32/wide_names.h"

namespace korval {

namespace {

bool isSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// The name made absolute by the system's own rule (lexical: "." and ".."
// components go, nothing on disk is looked at), in UTF-16. Empty when the
// name is blank or not text, or the result is beyond the path length limit.
std::wstring absoluteWide(std::string_view name) {
    name = trimTrailingBlanks(name);
    std::wstring wide;
    std::string ignored;
    if (name.empty() || !win32::toWide(name, wide, ignored)) return {};
    wchar_t buffer[PathLengthLimit + 2];
    const DWORD length = GetFullPathNameW(wide.c_str(), PathLengthLimit + 2, buffer, nullptr);
    if (length == 0 || length > PathLengthLimit) return {};
    return std::wstring(buffer, length);
}

}  // namespace

std::string makeAbsolute(std::string_view name) { return win32::fromWide(absoluteWide(name)); }

bool sameAbsoluteName(const std::string& a, const std::string& b) {
    std::wstring wa, wb;
    std::string ignored;
    if (!win32::toWide(a, wa, ignored) || !win32::toWide(b, wb, ignored)) return a == b;
    return CompareStringOrdinal(wa.c_str(), static_cast<int>(wa.size()), wb.c_str(), static_cast<int>(wb.size()),
                                TRUE) == CSTR_EQUAL;
}

// As the report shows a name: the drive letter and its colon ("C:"), the
// directory with its leading and trailing backslash ("\PROJECTS\FOOTING\"),
// the base name and the extension from its last dot. A UNC name has no
// drive letter: its server and share lead the directory
// ("\\SERVER\SHARE\FOOTING\").
PathParts splitPath(std::string_view name) {
    PathParts parts;
    const std::wstring absolute = absoluteWide(name);
    if (absolute.empty()) return parts;
    size_t start = 0;
    if (absolute.size() >= 2 && absolute[1] == L':' && !isSeparator(absolute[0])) {
        parts.drive.assign(win32::fromWide(absolute.substr(0, 2)));
        start = 2;
    }
    size_t slash = absolute.size();
    while (slash > start && !isSeparator(absolute[slash - 1])) --slash;
    const std::wstring_view all(absolute);
    const std::wstring_view directory = all.substr(start, slash - start);
    const std::wstring_view file = all.substr(slash);
    const size_t dot = file.rfind(L'.');
    parts.directory.assign(win32::fromWide(directory));
    parts.baseName.assign(win32::fromWide(dot == std::wstring_view::npos ? file : file.substr(0, dot)));
    parts.extension.assign(win32::fromWide(dot == std::wstring_view::npos ? std::wstring_view{} : file.substr(dot)));
    return parts;
}

}  // namespace korval
