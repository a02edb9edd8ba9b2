/*
 * Answers questions about the system from statvfs, uname and /proc, and turns a byte count into
 * display text. A failed disk query gives -1, which SpaceText shows as unknown, so its result can
 * be passed on without a check. Only the platform record is cached; the other queries ask afresh.
 */
#include "platform/SystemQueries.h"

#include <cerrno>
#include <fstream>
#include <limits>
#include <sstream>

#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

namespace sw {

int64_t FreeBytesOf(uint64_t availableBlocks, uint64_t blockBytes) {
    constexpr uint64_t kMax = uint64_t(std::numeric_limits<int64_t>::max());
    // Dividing the limit tests for overflow without causing one; the zero check guards that
    // division.
    if (blockBytes != 0 && availableBlocks > kMax / blockBytes) return int64_t(kMax);
    return int64_t(availableBlocks * blockBytes);
}

int64_t GetDiskFreeBytes(const std::string& path) {
    if (path.empty()) return -1;
    struct statvfs fs {};
    int result;
    do {
        result = ::statvfs(path.c_str(), &fs);
    } while (result != 0 && errno == EINTR);
    if (result != 0) return -1;
    // f_bavail counts in fragment-size units; a file system that leaves f_frsize zero counts
    // in f_bsize.
    const uint64_t unit = fs.f_frsize != 0 ? uint64_t(fs.f_frsize) : uint64_t(fs.f_bsize);
    return FreeBytesOf(uint64_t(fs.f_bavail), unit);
}

TSpaceText SpaceText(int64_t bytes) {
    if (bytes < 0) return {"unknown", ""};
    constexpr int64_t kMB = 1000 * 1000;
    constexpr int64_t kGB = 1000 * kMB;
    if (bytes < kMB) return {std::to_string(bytes / 1000), "kB"};
    const bool gigabytes = bytes >= kGB;
    const int64_t unit = gigabytes ? kGB : kMB;
    const int64_t whole = bytes / unit;
    const bool decimal = whole < (gigabytes ? 100 : 10);
    std::string figure = std::to_string(whole);
    // The remainder over a tenth of the unit gives one truncated digit: 1,550,000,000 bytes leave
    // 550,000,000, which over 100,000,000 is 5, so the figure is "1.5".
    if (decimal) figure += "." + std::to_string(bytes % unit / (unit / 10));
    return {figure, gigabytes ? "GB" : "MB"};
}

namespace {

TPlatform QueryPlatform() {
    TPlatform platform;
    struct utsname names {};
    if (::uname(&names) != 0) {
        platform.SystemName = "Unknown";
        return platform;
    }
    platform.SystemName = names.sysname;
    platform.Release = names.release;
    return platform;
}

}  // namespace

const TPlatform& GetPlatform() {
    static const TPlatform platform = QueryPlatform();
    return platform;
}

double SecondsSinceProcessStart() {
    std::ifstream stat("/proc/self/stat");
    std::string line;
    if (!std::getline(stat, line)) return -1;
    // The name may hold a closing parenthesis too, so the last one on the line is taken.
    const size_t close = line.rfind(')');  // the command name may hold spaces
    if (close == std::string::npos) return -1;
    std::istringstream fields(line.substr(close + 2));
    std::string field;
    // The text after the parenthesis and space starts at field 3, so 19 reads use up fields 3 to
    // 21.
    for (int i = 3; i < 22 && fields >> field; ++i) {  // field 22: the start in clock ticks
    }
    unsigned long long startTicks = 0;
    if (!(fields >> startTicks)) return -1;
    timespec now {};
    // The start ticks count from boot with suspended time included, as this clock does.
    if (::clock_gettime(CLOCK_BOOTTIME, &now) != 0) return -1;
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9 -
           double(startTicks) / double(::sysconf(_SC_CLK_TCK));
}

}  // namespace sw
