#include "platform/path.h"

#include <unistd.h>

#include <vector>

namespace korval {

std::string makeAbsolute(std::string_view name) {
    name = trimTrailingBlanks(name);
    if (name.empty()) return {};
    std::string joined;
    if (name.front() != '/') {
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd) == nullptr) return {};
        joined = cwd;
        joined += '/';
    }
    joined.append(name);

    std::vector<std::string_view> parts;
    std::string_view rest(joined);
    while (!rest.empty()) {
        size_t slash = rest.find('/');
        std::string_view part = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    // The root alone when no component is left.
    std::string result = parts.empty() ? std::string(1, '/') : std::string();
    for (std::string_view part : parts) {
        result += '/';
        result.append(part);
    }
    if (static_cast<int>(result.size()) > PathLengthLimit) return {};
    return result;
}

bool sameAbsoluteName(const std::string& a, const std::string& b) { return a == b; }

PathParts splitPath(std::string_view name) {
    PathParts parts;
    std::string absolute = makeAbsolute(name);
    if (absolute.empty()) return parts;
    size_t slash = absolute.rfind('/');
    std::string_view directory(absolute.data(), slash + 1);
    std::string_view file(absolute.data() + slash + 1, absolute.size() - slash - 1);
    size_t dot = file.rfind('.');
    std::string_view base = dot == std::string_view::npos ? file : file.substr(0, dot);
    std::string_view extension = dot == std::string_view::npos ? std::string_view{} : file.substr(dot);
    parts.directory.assign(directory);
    parts.baseName.assign(base);
    parts.extension.assign(extension);
    return parts;
}

}  // namespace korval
