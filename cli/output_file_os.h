// The operating system's side of the host's file writer: the few calls that
// look at a name, create a file beside another, write, flush, rename and
// remove. Everything else of the writer is portable and lives in
// output_file.cpp; a port supplies this file's functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace korval::cli::os {

enum class NodeKind { Missing, Regular, Directory, CharDevice, Fifo, Socket, BlockDevice, Link, Other, Unknown };

struct Node {
    NodeKind kind = NodeKind::Missing;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    unsigned mode = 0;  // permission bits
    int error = 0;      // for Unknown: why the name could not be looked at
};

// What the name itself is (a link is a Link), and what it leads to.
Node nodeOfName(const std::string& path);
Node nodeFollowed(const std::string& path);
bool readLink(const std::string& path, std::string& target);

bool isAbsolute(const std::string& path);
std::string currentDirectory();
// The folder and the last component of an absolute name.
std::string folderOf(const std::string& path);
std::string leafOf(const std::string& path);
std::string joined(const std::string& folder, const std::string& leaf);

// True when the file is the one standard output writes to.
bool isStandardOutput(const Node& node);

using Handle = int;
inline constexpr Handle NoHandle = -1;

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

}  // namespace korval::cli::os
