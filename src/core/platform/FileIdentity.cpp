/*
 * Compares files by asking the system and handles folder names purely as text, so those paths need
 * not exist.
 */
#include "platform/FileIdentity.h"

#include <sys/stat.h>

namespace sw {

bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa {}, sb {};
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return a == b;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return "";
    // For "/a.wav" the slash is at 0; an empty result would read as a bare name.
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string ResolveAgainst(const std::string& folder, const std::string& name) {
    if (folder.empty() || name.starts_with('/')) return name;
    return folder.ends_with('/') ? folder + name : folder + "/" + name;
}

}  // namespace sw
