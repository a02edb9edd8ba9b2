/*
 * Turns the kernel's mount list into the folders a user can be offered for storing files.
 * ReadMounts hands the text of /proc/self/mounts to ParseMounts, DriveMountPoints filters the
 * entries by type, place and options, and DriveOf finds which of the remaining points holds a
 * given path. Nothing is kept between calls, so a new mount shows up only after the list is read
 * again.
 */
#include "platform/MountPoints.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace sw {

namespace {

// "\040" and the like back to the byte they stand for.
std::string Unescape(const std::string& field) {
    std::string out;
    out.reserve(field.size());
    for (size_t i = 0; i < field.size(); ++i) {
        // An escape needs three octal digits after the backslash: "\040" gives 0*64 + 4*8 + 0 =
        // 32, a blank. Anything else is copied as it stands.
        if (field[i] == '\\' && i + 3 < field.size() &&
            std::all_of(field.begin() + long(i) + 1, field.begin() + long(i) + 4,
                        [](char c) { return c >= '0' && c <= '7'; })) {
            out.push_back(char((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                               (field[i + 3] - '0')));
            i += 3;
        } else {
            out.push_back(field[i]);
        }
    }
    return out;
}

// Kernel and pseudo file systems, and read-only images: nothing a user writes tracks into.
bool IsPseudoType(const std::string& type) {
    static const std::set<std::string> kPseudo = {
        "proc",      "sysfs",     "devtmpfs",   "devpts",  "cgroup",     "cgroup2",
        "securityfs", "pstore",   "debugfs",    "tracefs", "configfs",   "fusectl",
        "mqueue",    "hugetlbfs", "bpf",        "autofs",  "binfmt_misc", "rpc_pipefs",
        "nsfs",      "efivarfs",  "selinuxfs",  "squashfs", "ramfs",     "fuse.gvfsd-fuse",
        "fuse.portal"};
    return kPseudo.count(type) != 0;
}

bool IsSystemMountPoint(const std::string& path) {
    // Has to come before the loop, which would refuse /run/media/... as a part of /run.
    if (IsPathUnder(path, "/run/media")) return false;  // removable media on some systems
    for (const char* system : {"/proc", "/sys", "/dev", "/run"})
        if (path == system || IsPathUnder(path, system)) return true;
    return false;
}

bool IsReadOnly(const std::string& options) {
    std::istringstream in(options);
    std::string option;
    // Whole options are compared, so "errors=remount-ro" does not count as read-only.
    while (std::getline(in, option, ','))
        if (option == "ro") return true;
    return false;
}

}  // namespace

bool IsPathUnder(const std::string& path, const std::string& folder) {
    if (folder == "/") return path.size() > 1 && path[0] == '/';
    // The check for '/' keeps "/mnt/ab" from counting as below "/mnt/a".
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
           path[folder.size()] == '/';
}

std::vector<TMountEntry> ParseMounts(const std::string& mountsText) {
    std::vector<TMountEntry> mounts;
    std::istringstream lines(mountsText);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string device, mountPoint, type, options;
        // Fields are split before their escapes are undone, or a blank in a mount point would cut
        // it in two.
        if (!(fields >> device >> mountPoint >> type)) continue;
        fields >> options;
        mounts.push_back({Unescape(device), Unescape(mountPoint), Unescape(type), options});
    }
    return mounts;
}

std::vector<TMountEntry> ReadMounts() {
    std::ifstream in("/proc/self/mounts");
    std::ostringstream text;
    text << in.rdbuf();
    return ParseMounts(text.str());
}

std::vector<std::string> DriveMountPoints(const std::vector<TMountEntry>& mounts) {
    // A later mount on the same point hides the earlier one.
    std::map<std::string, bool> usable;
    for (const TMountEntry& m : mounts) {
        if (m.MountPoint.empty() || m.MountPoint[0] != '/') continue;
        // Refused entries are stored as false, not skipped, so that they can hide a usable file
        // system mounted earlier on the same point.
        usable[m.MountPoint] = !IsPseudoType(m.Type) && !IsSystemMountPoint(m.MountPoint) &&
                               !IsReadOnly(m.Options);
    }
    usable["/"] = true;
    std::vector<std::string> drives;
    for (const auto& [point, ok] : usable)
        if (ok) drives.push_back(point);
    return drives;
}

std::string DriveOf(const std::vector<std::string>& drives, const std::string& path) {
    std::string best = "/";
    for (const std::string& drive : drives)
        if ((path == drive || IsPathUnder(path, drive)) && drive.size() > best.size()) best = drive;
    return best;
}

}  // namespace sw
