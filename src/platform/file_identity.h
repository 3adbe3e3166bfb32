// Which file a name leads to: its device and inode, following links, so
// that two spellings, a hard link or a symbolic link of one file compare
// equal.
#pragma once

#include <cstdint>
#include <string>

namespace korval {

struct FileIdentity {
    bool exists = false;
    uint64_t device = 0;
    uint64_t inode = 0;
    bool regular = false;
    bool characterDevice = false;

    bool sameFileAs(const FileIdentity& other) const {
        return exists && other.exists && device == other.device && inode == other.inode;
    }
};

FileIdentity identifyFile(const std::string& name);

}  // namespace korval
