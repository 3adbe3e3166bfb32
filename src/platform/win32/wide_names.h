// File names on Windows: the engine keeps names as the bytes it was given
// and turns them into UTF-16 only to call the system. The code page of
// those bytes is the library's: the legacy entry point reads names from a
// job file in the ANSI code page, as legacy hosts write it; the reentrant
// API and the command-line host take UTF-8 (code_page/).
#pragma once

#include <string>
#include <string_view>

namespace korval::win32 {

// The code page of the names this library is given (CP_ACP or CP_UTF8).
unsigned nameCodePage();

// False and the reason when the bytes are not text of the code page.
bool toWide(std::string_view name, std::wstring& wide, std::string& error);
// The name in the library's code page; characters it cannot hold become '?'.
std::string fromWide(std::wstring_view wide);
// The reason for a system error, in the words the POSIX build uses for the
// same failure, so that both builds print the same messages.
std::string errorText(unsigned long code);

}  // namespace korval::win32
