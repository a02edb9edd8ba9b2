#pragma once
// Which file a path names, as the system sees it: two spellings of one path (relative,
// through a link, with "./" in it) name the same file when device and inode agree.
#include <string>

namespace sw {

// True when both paths name one existing file (same device and inode). When either cannot
// be looked up, the two texts are compared as they stand.
bool SameFile(const std::string& a, const std::string& b);

// The folder part of path: everything before its last "/", "/" for a file in the root, ""
// for a bare name.
std::string FolderOf(const std::string& path);

// name as seen from folder: an absolute name, or any name when folder is "", stays as it
// is; otherwise folder + "/" + name.
std::string ResolveAgainst(const std::string& folder, const std::string& name);

}  // namespace sw
