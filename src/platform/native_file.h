// The operating system's side of the channels and of the file-set checks:
// opening a file by name without ever blocking, reading, writing, emptying
// and closing it. One implementation per platform (posix/, win32/), chosen
// by the build.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

namespace korval::native {

// A file descriptor on POSIX, a HANDLE on Windows; NoFile when closed.
using File = intptr_t;
inline constexpr File NoFile = -1;

enum class Access { Read, Write };

// Opens an existing file for reading, or a file for writing (creating it
// when missing, never emptying it). Only a disk file is kept, and for
// writing also a character device such as the null device; anything else
// is refused at once, and nothing waits for another process. NoFile and
// the reason otherwise.
File open(const std::string& name, Access access, std::string& error);
// Empties a disk file opened for writing (a device is left alone).
bool truncate(File file, std::string& error);
// Writes everything; false and the reason when a write failed.
bool write(File file, const char* data, size_t size, std::string& error);
// Reads at most size bytes; 0 at the end, -1 and the reason on failure.
long read(File file, char* data, size_t size, std::string& error);
bool close(File file, std::string& error);

// The calendar fields of an instant: in UTC, or in the local time zone.
bool calendarTime(time_t when, bool utc, struct tm& parts);

}  // namespace korval::native
