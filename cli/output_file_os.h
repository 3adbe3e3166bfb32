// The operating system's side of the host: the few calls that look at a
// name, create a file beside another, write, flush, rename and remove (the
// file writer), read an input file without waiting, enter a directory for a
// classic run, and what the process starts with (its arguments as UTF-8, its
// standard streams). Everything else of the host is portable; a port
// supplies this file's functions (output_file_posix.cpp,
// output_file_win32.cpp), chosen by the build.
//
// Names are UTF-8 everywhere in the host; on Windows they go to the system
// as UTF-16.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace korval::cli::os {

enum class NodeKind { Missing, Regular, Directory, CharDevice, Fifo, Socket, BlockDevice, Link, Other, Unknown };

struct Node {
    NodeKind kind = NodeKind::Missing;
    // The file's identity: device and inode; on Windows the volume's serial
    // number and the file's index on it.
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    unsigned mode = 0;  // permission bits
    int error = 0;      // for Unknown: why the name could not be looked at
};

// What the name itself is (a link is a Link), and what it leads to.
Node nodeOfName(const std::string& path);
Node nodeFollowed(const std::string& path);
// Where a link leads (relative to its folder when not absolute).
bool readLink(const std::string& path, std::string& target);

bool isAbsolute(const std::string& path);
std::string currentDirectory();
// The name made absolute against the current directory (empty when that
// cannot be done); on Windows "." and ".." go too, as the system drops them.
std::string absoluteName(const std::string& name);
// An absolute name with "." and ".." dropped, for comparing the names of
// folders that do not exist yet.
std::string normalName(const std::string& absolute);
// The folder and the last component of an absolute name.
std::string folderOf(const std::string& path);
std::string leafOf(const std::string& path);
std::string joined(const std::string& folder, const std::string& leaf);
// True when the two spellings name one entry of a folder: byte for byte on
// POSIX, regardless of case on Windows.
bool sameName(const std::string& a, const std::string& b);

// True when the file is the one standard output writes to.
bool isStandardOutput(const Node& node);

// A file descriptor on POSIX, a HANDLE on Windows.
using Handle = std::intptr_t;
inline constexpr Handle NoHandle = -1;

// Errors are errno values, or the system's own codes (Windows: negative),
// for errorText.
//
// A new, empty file in folder with a name no other file has, its mode
// mode (permission bits); NoHandle and error set when it cannot be made.
Handle createBeside(const std::string& folder, const std::string& leaf, unsigned mode, std::string& made, int& error);
// A character device opened for writing, never waiting for a reader;
// NoHandle and error set when it is not a character device or cannot be opened.
Handle openDevice(const std::string& path, int& error);
bool writeAll(Handle handle, const char* data, std::size_t size, int& error);
bool flushToDisk(Handle handle, int& error);
bool closeHandle(Handle handle, int& error);
// Puts from in place of to, in one step (to may exist).
bool replaceWith(const std::string& from, const std::string& to, int& error);
void removeName(const std::string& path);
// The permission bits of a new file: as the user's mask allows.
unsigned newFileMode();
std::string errorText(int error);

// A regular file opened for reading, and its size. Nothing waits: a FIFO,
// a pipe, a device or a directory is not opened for long (notRegular set);
// NoHandle and error set when the name cannot be opened at all.
Handle openToRead(const std::string& path, std::uint64_t& size, bool& notRegular, int& error);
// At most size bytes; 0 at the end, -1 and error set on failure.
long readSome(Handle handle, char* data, std::size_t size, int& error);
// The time the file was last written, in seconds since 1970.
bool modificationTime(const std::string& path, std::time_t& when);

// Calls work with dir as the process's current directory, and returns to
// the directory it was in. False and error set when dir cannot be entered
// (work is not called); returned is false when the way back failed.
bool inDirectory(const std::string& dir, const std::function<void()>& work, int& error, bool& returned);

// The calendar fields of an instant, in UTC or in the local time zone.
bool calendarTime(std::time_t when, bool utc, std::tm& parts);
// True when the stream is a terminal (a console on Windows).
bool isTerminal(std::FILE* stream);

// A name as the standard library's path, and back, keeping UTF-8.
std::filesystem::path pathOf(const std::string& name);
std::string textOf(const std::filesystem::path& path);

// The program's arguments as UTF-8 (on Windows from the wide command line,
// whatever the ANSI code page). Standard output and error are made binary
// (a line ends with LF, as everywhere) and a console shows UTF-8 until the
// program ends.
std::vector<std::string> startProgram(int argc, char** argv);

}  // namespace korval::cli::os
