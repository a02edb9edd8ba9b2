#pragma once
// The mounted file systems (/proc/self/mounts) and which of them can take the files a user
// writes: the drives the output folder is chosen from. Qt-free; any thread.
#include <string>
#include <vector>

namespace sw {

// One line of /proc/self/mounts, its octal escapes (\040 for a blank ...) undone.
struct TMountEntry {
    std::string Device;
    std::string MountPoint;
    std::string Type;
    std::string Options;  // e.g. "rw,relatime"
};

std::vector<TMountEntry> ParseMounts(const std::string& mountsText);

// The process's mounts now; none when /proc cannot be read.
std::vector<TMountEntry> ReadMounts();

// The drive list: the mount points of the file systems that can hold files a user writes
// (no kernel or pseudo file systems, nothing under /proc, /sys, /dev or /run; "/" always),
// each once, sorted.
std::vector<std::string> DriveMountPoints(const std::vector<TMountEntry>& mounts);

// The drive of path: the longest mount point in drives that holds it ("/" when none does).
std::string DriveOf(const std::vector<std::string>& drives, const std::string& path);

// Whether path lies below folder (not folder itself); both absolute, without a trailing '/'
// except for "/".
bool IsPathUnder(const std::string& path, const std::string& folder);

}  // namespace sw
