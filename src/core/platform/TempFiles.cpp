/*
 * Builds hidden temporary names in the folder of a final path and deletes the ones whose process
 * has ended. Each name carries the process id and a random part, so a later run can read the id
 * back and ask the kernel whether that process still exists. The writer and the parser of the
 * names must therefore agree on one form, ".NAME.PID-HEX.tmp". Nothing here creates the files.
 */
#include "platform/TempFiles.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sw {

namespace {

constexpr const char* kSuffix = ".tmp";
// Two digits for each of the 8 random bytes; the zero-padded width in the format string below must
// match.
constexpr size_t kRandomDigits = 16;

std::string RandomHex() {
    uint64_t value = 0;
    // getrandom of 8 bytes does not block once the system's pool is ready, and is not cut short.
    if (::getrandom(&value, sizeof value, 0) != ssize_t(sizeof value)) {
        // A weaker part still differs between processes and calls.
        static uint64_t counter = 0;
        value = (uint64_t(::getpid()) << 32) ^ uint64_t(::time(nullptr)) ^ (++counter * 0x9E3779B97F4A7C15ull);
    }
    char text[kRandomDigits + 1];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

}  // namespace

// pathconf gives -1 both on failure and where there is no limit; either way 255 is used.
size_t LongestFileName(const std::string& folder) {
    const long longest = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    return longest > 0 ? size_t(longest) : 255;
}

std::string TempPathBeside(const std::string& finalPath) {
    const size_t slash = finalPath.rfind('/');
    const size_t base = slash == std::string::npos ? 0 : slash + 1;
    const std::string folder = finalPath.substr(0, base);
    const std::string tail = "." + std::to_string(::getpid()) + "-" + RandomHex() + kSuffix;
    const std::string name = "." + finalPath.substr(base) + tail;
    // With process id 4242 the tail takes 26 bytes, so under a limit of 255 a 230-byte name would
    // need 257 and the short ".sw" form is used instead.
    if (name.size() <= LongestFileName(folder)) return folder + name;
    return folder + ".sw" + tail;
}

std::string FileNameTooLong(const std::string& path) {
    const size_t slash = path.rfind('/');
    const size_t base = slash == std::string::npos ? 0 : slash + 1;
    const size_t bytes = path.size() - base;
    const size_t longest = LongestFileName(path.substr(0, base));
    // Counts bytes, not characters; a name exactly at the limit passes and gives an empty string.
    if (bytes <= longest) return {};
    return "The file name \"" + path.substr(base) + "\" is " + std::to_string(bytes) +
           " bytes long; the file system takes at most " + std::to_string(longest);
}

bool IsTemporaryName(const std::string& name, long* pid) {
    const size_t suffix = std::char_traits<char>::length(kSuffix);
    if (name.size() < 1 + suffix || name[0] != '.' || name.compare(name.size() - suffix, suffix, kSuffix) != 0)
        return false;
    const std::string stem = name.substr(0, name.size() - suffix);
    // Neither the id nor the hex part holds a dot, so the last one splits correctly even for
    // ".a.wav.4242-0f.tmp".
    const size_t dot = stem.rfind('.');
    if (dot == 0 || dot == std::string::npos) return false;
    // "PID-PART": the part is hex (the attempt number of older names is too).
    const std::string tail = stem.substr(dot + 1);
    const size_t dash = tail.find('-');
    // At most nine digits, so the sum below cannot overflow and the id fits a pid_t.
    if (dash == 0 || dash == std::string::npos || dash > 9 || dash + 1 == tail.size()) return false;
    long value = 0;
    for (size_t i = 0; i < dash; ++i) {
        if (tail[i] < '0' || tail[i] > '9') return false;
        value = value * 10 + (tail[i] - '0');
    }
    for (size_t i = dash + 1; i < tail.size(); ++i) {
        const char c = tail[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    if (value <= 0) return false;
    *pid = value;
    return true;
}

// Keeps a file while its id belongs to any running process, this one included; only ESRCH proves
// the owner gone.
int RemoveDeadTemporaries(const std::string& folder) {
    const int folderFd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) return 0;
    DIR* dir = ::fdopendir(folderFd);
    if (!dir) {
        ::close(folderFd);
        return 0;
    }
    int removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        long pid = 0;
        if (!IsTemporaryName(entry->d_name, &pid)) continue;
        struct stat st {};
        if (::fstatat(folderFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != ::geteuid())
            continue;
        // A process of another user answers EPERM: it runs.
        if (pid == ::getpid() || ::kill(pid_t(pid), 0) == 0 || errno != ESRCH) continue;
        if (::unlinkat(folderFd, entry->d_name, 0) == 0) ++removed;
    }
    ::closedir(dir);
    // closedir has also closed folderFd, which the stream took over.
    return removed;
}

}  // namespace sw
