#include "platform/file_identity.h"

#include <sys/stat.h>

namespace korval {

FileIdentity identifyFile(const std::string& name) {
    FileIdentity id;
    struct stat st {};
    if (name.empty() || ::stat(name.c_str(), &st) != 0) return id;
    id.exists = true;
    id.device = static_cast<uint64_t>(st.st_dev);
    id.inode = static_cast<uint64_t>(st.st_ino);
    id.regular = S_ISREG(st.st_mode);
    id.characterDevice = S_ISCHR(st.st_mode);
    return id;
}

}  // namespace korval
