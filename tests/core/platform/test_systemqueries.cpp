#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <string>
#include <type_traits>

#include <fcntl.h>
#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <unistd.h>

#include "platform/SystemQueries.h"

namespace {

std::string ScratchFolder() {
    const char* tmp = std::getenv("SW_TEST_TMP");
    return tmp && tmp[0] ? tmp : "/tmp";
}

static_assert(std::is_same_v<decltype(sw::GetDiskFreeBytes(std::string())), int64_t>);

// The same figure as df's "Avail" column (in bytes), computed here from statvfs directly.
int64_t AvailableBytesLikeDf(const std::string& path) {
    struct statvfs fs {};
    if (::statvfs(path.c_str(), &fs) != 0) return -1;
    return int64_t(uint64_t(fs.f_bavail) * uint64_t(fs.f_frsize));
}

TEST(DiskFreeBytesTest, RealFoldersAgreeWithStatvfs) {
    for (const std::string& path : {ScratchFolder(), std::string("/"), std::string("/tmp"),
                                    std::string(".")}) {
        const int64_t before = AvailableBytesLikeDf(path);
        const int64_t got = sw::GetDiskFreeBytes(path);
        const int64_t after = AvailableBytesLikeDf(path);
        EXPECT_GE(got, 0) << path;
        // Other programs may write in between; the answer lies between the two readings, give
        // or take a little churn.
        const int64_t slack = 64 << 20;
        EXPECT_GE(got, std::min(before, after) - slack) << path;
        EXPECT_LE(got, std::max(before, after) + slack) << path;
    }
}

TEST(DiskFreeBytesTest, AFileGivesItsFileSystem) {
    const std::string file = ScratchFolder() + "/diskfree-probe.txt";
    std::ofstream(file) << "x";
    EXPECT_GE(sw::GetDiskFreeBytes(file), 0);
    std::remove(file.c_str());
}

// Takes bytes of the file system holding file for as long as it lives: reserved with
// fallocate where the file system has it, written and synced where not.
class TSpaceTaker {
public:
    TSpaceTaker(const std::string& file, int64_t bytes) : fFile(file) {
        const int fd = ::open(file.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0600);
        if (fd < 0) return;
        fTaken = ::posix_fallocate(fd, 0, bytes) == 0 || WriteAndSync(fd, bytes);
        ::close(fd);
    }
    ~TSpaceTaker() { ::unlink(fFile.c_str()); }
    TSpaceTaker(const TSpaceTaker&) = delete;
    TSpaceTaker& operator=(const TSpaceTaker&) = delete;
    bool Taken() const { return fTaken; }

private:
    static bool WriteAndSync(int fd, int64_t bytes) {
        const std::string block(1 << 20, '\x5a');
        for (int64_t done = 0; done < bytes; done += int64_t(block.size()))
            if (::write(fd, block.data(), block.size()) != ssize_t(block.size())) return false;
        return ::fsync(fd) == 0;
    }

    std::string fFile;
    bool fTaken = false;
};

TEST(DiskFreeBytesTest, EachCallAsksAfresh) {
    // Space this test takes and gives back must show in the very next answers. Others write
    // on the same file system too, so one attempt may be blurred by them; three in a row
    // are not, while an answer kept from an earlier call never shows the change.
    const std::string folder = ScratchFolder();
    constexpr int64_t kTaken = int64_t(256) << 20;
    constexpr int64_t kMustShow = kTaken / 2;
    const int64_t free = sw::GetDiskFreeBytes(folder);
    ASSERT_GE(free, 0);
    if (free < 4 * kTaken) GTEST_SKIP() << "too little free space to take " << kTaken << " bytes";
    bool shown = false;
    std::string seen;
    for (int attempt = 0; attempt < 3 && !shown; ++attempt) {
        const int64_t before = sw::GetDiskFreeBytes(folder);
        int64_t during;
        {
            const TSpaceTaker taker(folder + "/diskfree-fill.bin", kTaken);
            ASSERT_TRUE(taker.Taken());
            during = sw::GetDiskFreeBytes(folder);
        }
        const int64_t after = sw::GetDiskFreeBytes(folder);
        shown = before - during >= kMustShow && after - during >= kMustShow;
        seen += " " + std::to_string(before) + "/" + std::to_string(during) + "/" +
                std::to_string(after);
    }
    EXPECT_TRUE(shown) << "before/during/after:" << seen;
}

struct FailureCase {
    const char* name;
    const char* path;
};

TEST(DiskFreeBytesTest, FailuresGiveMinusOne) {
    const FailureCase cases[] = {
        {"Empty", ""},
        {"NoSuchFolder", "/no/such/folder/at/all"},
        {"NoSuchDrive", "Z:\\"},
        {"UnderAFile", "/etc/hostname/below"},
    };
    for (const FailureCase& c : cases) EXPECT_EQ(sw::GetDiskFreeBytes(c.path), -1) << c.name;
}

struct ArithmeticCase {
    const char* name;
    uint64_t blocks;
    uint64_t blockBytes;
    int64_t bytes;
};

TEST(FreeBytesOfTest, SixtyFourBitProducts) {
    const ArithmeticCase cases[] = {
        {"Zero", 0, 4096, 0},
        {"ZeroUnit", 123, 0, 0},
        {"Small", 10, 4096, 40960},
        {"Exactly2To31", 524288, 4096, int64_t(1) << 31},
        {"Above2To32", 1048577, 4096, (int64_t(1) << 32) + 4096},
        {"TwoTerabytes", 536870912, 4096, int64_t(1) << 41},
        {"BlocksAbove32Bits", uint64_t(1) << 33, 512, int64_t(1) << 42},
        {"Saturates", uint64_t(1) << 62, 4096, std::numeric_limits<int64_t>::max()},
        {"SaturatesAtMaxBlocks", std::numeric_limits<uint64_t>::max(), 1,
         std::numeric_limits<int64_t>::max()},
    };
    for (const ArithmeticCase& c : cases)
        EXPECT_EQ(sw::FreeBytesOf(c.blocks, c.blockBytes), c.bytes) << c.name;
}

TEST(SpaceTextTest, ByteCountsReadAsDiskSpace) {
    struct Case {
        int64_t bytes;
        const char* figure;
        const char* unit;
    };
    const Case cases[] = {
        {0, "0", "kB"},
        {999, "0", "kB"},
        {14'220, "14", "kB"},
        {999'999, "999", "kB"},
        {1'000'000, "1.0", "MB"},
        {9'999'999, "9.9", "MB"},  // rounded down, never up
        {10'000'000, "10", "MB"},
        {999'999'999, "999", "MB"},
        {1'000'000'000, "1.0", "GB"},
        {2'147'483'648LL, "2.1", "GB"},  // beyond 32 bits
        {99'990'000'000LL, "99.9", "GB"},
        {100'000'000'000LL, "100", "GB"},
        {int64_t(4) << 40, "4398", "GB"},
        {std::numeric_limits<int64_t>::max(), "9223372036", "GB"},
        {-1, "unknown", ""},  // a failed query
    };
    for (const Case& c : cases) {
        const sw::TSpaceText text = sw::SpaceText(c.bytes);
        EXPECT_EQ(text.Figure, c.figure) << c.bytes;
        EXPECT_EQ(text.Unit, c.unit) << c.bytes;
    }
}

TEST(DiskFreeBytesTest, BigFileSystemsAreNotTruncated) {
    // Any real file system here with more than 2^31 bytes free must come back in full.
    bool seen = false;
    for (const char* path : {"/", "/tmp", "/work", "/home", "/var"}) {
        const int64_t expected = AvailableBytesLikeDf(path);
        if (expected <= std::numeric_limits<int32_t>::max()) continue;
        seen = true;
        EXPECT_GT(sw::GetDiskFreeBytes(path), int64_t(std::numeric_limits<int32_t>::max())) << path;
    }
    if (!seen) GTEST_SKIP() << "no file system here has more than 2 GiB free";
}

TEST(PlatformTest, ComesFromUname) {
    struct utsname names {};
    ASSERT_EQ(::uname(&names), 0);
    const sw::TPlatform& platform = sw::GetPlatform();
    EXPECT_EQ(platform.SystemName, names.sysname);
    EXPECT_EQ(platform.Release, names.release);
    EXPECT_FALSE(platform.SystemName.empty());
    EXPECT_EQ(&sw::GetPlatform(), &platform) << "worked out once";
}

}  // namespace
