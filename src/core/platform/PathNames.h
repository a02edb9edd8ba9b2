#pragma once
// Path arithmetic on '/'-separated paths, as bytes.
#include <string>

namespace sw {

// The path's file name: the part after its last '/'.
inline std::string BaseNameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace sw

namespace sw {

// An XDG base folder: $variable when it is absolute (the XDG rules say a relative one is to
// be ignored), else $HOME/homeRelative; without a trailing '/'.
std::string XdgBaseFolder(const char* variable, const char* homeRelative);

}  // namespace sw
