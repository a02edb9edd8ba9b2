#pragma once
// Disk space and platform queries for the dialogs. Qt-free; any thread.
#include <cstdint>
#include <string>

namespace sw {

// Bytes available to the calling user on the file system holding path (statvfs: available
// blocks times fragment size), or -1 when the query fails (no such path, no access). Asks the
// system afresh on every call.
int64_t GetDiskFreeBytes(const std::string& path);

// availableBlocks × blockBytes in 64 bits, saturating at the largest int64_t.
int64_t FreeBytesOf(uint64_t availableBlocks, uint64_t blockBytes);

// A byte count as people read disk space: a figure and its decimal unit, as file managers and
// df -H show it ("14" "kB", "850" "MB", "1.5" "GB", "12" "GB"; one decimal below 10 MB and
// below 100 GB). Rounded down, so a figure never promises space that is not there. A negative count
// (a failed query) gives "unknown" and no unit.
struct TSpaceText {
    std::string Figure;
    std::string Unit;
};
TSpaceText SpaceText(int64_t bytes);

// The operating system the program runs on, from uname.
struct TPlatform {
    std::string SystemName;  // e.g. "Linux"
    std::string Release;     // kernel release, e.g. "6.1.0-18-amd64"
};

// Worked out on the first call and kept for the life of the process; uname failing gives
// "Unknown" and an empty release.
const TPlatform& GetPlatform();

// Seconds since this process started (its start time after boot, /proc/self/stat, against
// the boot-time clock), for start-up measurements; -1 when unknown.
double SecondsSinceProcessStart();

}  // namespace sw
