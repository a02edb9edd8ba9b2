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
