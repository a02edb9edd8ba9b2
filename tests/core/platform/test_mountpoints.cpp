// The mounted file systems and the drive list made from them: parsing /proc/self/mounts,
// which mounts can take the user's files, and which drive holds a path.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/MountPoints.h"

using namespace sw;

namespace {

using Points = std::vector<std::string>;

// A row of text goes through ParseMounts and comes back as entries compared field by field.
// Escapes are a backslash and three octal digits: \040 is 32, a space, \011 is 9, a tab, and \134
// is 92, a backslash. In \09b the 9 is no octal digit, and \04 ends one digit short. Three fields
// are enough for an entry, with empty options; two are not. The last line counts even without a
// newline.
TEST(ParseMounts, FieldsWithTheirEscapesUndone) {
    struct Case {
        const char* name;
        const char* text;
        std::vector<TMountEntry> entries;
    };
    const Case cases[] = {
        {"Plain", "/dev/sda2 / ext4 rw,relatime 0 0\n", {{"/dev/sda2", "/", "ext4", "rw,relatime"}}},
        {"BlankTabBackslash", "/dev/sdb1 /media/a\\040b\\011c\\134d vfat rw 0 0\n",
         {{"/dev/sdb1", "/media/a b\tc\\d", "vfat", "rw"}}},
        {"EscapedDevice", "//srv/my\\040share /mnt/s cifs rw 0 0\n",
         {{"//srv/my share", "/mnt/s", "cifs", "rw"}}},
        // Not three octal digits: left as it stands.
        {"NoEscape", "/dev/x /a\\09b ext4 rw 0 0\n/dev/y /c\\04 ext4 rw 0 0\n",
         {{"/dev/x", "/a\\09b", "ext4", "rw"}, {"/dev/y", "/c\\04", "ext4", "rw"}}},
        {"NoOptions", "none /x tmpfs\n", {{"none", "/x", "tmpfs", ""}}},
        {"ShortAndEmptyLinesSkipped", "broken line\n\n/dev/z /z ext4 rw 0 0",
         {{"/dev/z", "/z", "ext4", "rw"}}},
        {"Nothing", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<TMountEntry> got = ParseMounts(c.text);
        // Stops the test on a wrong count, since the loop below uses got's index on c.entries and
        // could run past its end.
        ASSERT_EQ(got.size(), c.entries.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].Device, c.entries[i].Device);
            EXPECT_EQ(got[i].MountPoint, c.entries[i].MountPoint);
            EXPECT_EQ(got[i].Type, c.entries[i].Type);
            EXPECT_EQ(got[i].Options, c.entries[i].Options);
        }
    }
}

// The type alone does not decide: tmpfs on /tmp is kept, while tmpfs on /run and /dev/shm is not,
// although /run/media/me/DISK below /run is. Read-only is looked for among all the options, so
// "noatime,ro" drops /media/old.
TEST(DriveMountPoints, OnlyMountsThatCanTakeFilesEachOnceSorted) {
    const std::string mounts =
        "proc /proc proc rw,relatime 0 0\n"
        "sysfs /sys sysfs rw 0 0\n"
        "/dev/sda2 / ext4 rw,relatime 0 0\n"
        "/dev/sda3 /home ext4 rw 0 0\n"
        "tmpfs /run tmpfs rw 0 0\n"
        "tmpfs /dev/shm tmpfs rw 0 0\n"
        "/dev/sdb1 /media/me/USB\\040STICK vfat rw 0 0\n"
        "/dev/sdc1 /run/media/me/DISK ext4 rw 0 0\n"
        "/dev/loop0 /snap/core/1 squashfs ro 0 0\n"
        "/dev/sr0 /media/cdrom iso9660 ro,nosuid 0 0\n"
        "/dev/sde1 /media/old ext4 noatime,ro 0 0\n"
        "server:/x /mnt/nfs nfs4 rw 0 0\n"
        "tmpfs /tmp tmpfs rw 0 0\n"
        "cgroup2 /mnt/cg cgroup2 rw 0 0\n"
        "/dev/sdd1 /mnt/later ext4 rw 0 0\n"
        "tmpfs /mnt/later tmpfs ro 0 0\n"  // mounted over, read-only now
        "tmpfs /mnt/back tmpfs ro 0 0\n"
        "/dev/sdf1 /mnt/back ext4 rw 0 0\n"  // mounted over, writable now
        "/dev/sda3 /home ext4 rw 0 0\n"      // the same mount twice
        "relative here ext4 rw 0 0\n";
    // For a mount point listed twice the later entry wins: /mnt/later ends read-only and is
    // absent, /mnt/back ends writable and is present. "here" is no absolute path, so it is left
    // out.
    EXPECT_EQ(DriveMountPoints(ParseMounts(mounts)),
              (Points{"/", "/home", "/media/me/USB STICK", "/mnt/back", "/mnt/nfs",
                      "/run/media/me/DISK", "/tmp"}));
}

TEST(DriveMountPoints, TheRootIsAlwaysADrive) {
    // A container whose only mount is a read-only overlay, and no mounts at all.
    for (const char* mounts : {"overlay / overlay ro 0 0\n", ""})
        EXPECT_EQ(DriveMountPoints(ParseMounts(mounts)), Points{"/"}) << mounts;
}

// A mount point holds a path only at a whole path component: /home/me/nasty starts with the text
// /home/me/nas yet belongs to /home, and /homework falls back to the root.
TEST(DriveOf, TheLongestMountPointHoldingThePath) {
    const Points drives = {"/", "/home", "/home/me/nas", "/media/me/USB STICK"};
    struct Case {
        const char* path;
        const char* drive;
    };
    const Case cases[] = {
        {"/", "/"},
        {"/home", "/home"},
        {"/home/me/music", "/home"},
        {"/home/me/nas/flac", "/home/me/nas"},
        {"/home/me/nasty", "/home"},
        {"/homework", "/"},
        {"/media/me/USB STICK/a", "/media/me/USB STICK"},
        {"/proc/1", "/"},
    };
    for (const Case& c : cases) EXPECT_EQ(DriveOf(drives, c.path), c.drive) << c.path;
    EXPECT_EQ(DriveOf({}, "/home/me"), "/") << "no drives";
}

// Reads the live mount table of the test process, so only the root, and nothing specific to the
// machine, can be expected.
TEST(ReadMounts, TheProcessHasARootMount) {
    bool root = false;
    for (const TMountEntry& m : ReadMounts()) root = root || m.MountPoint == "/";
    EXPECT_TRUE(root);
}

}  // namespace
