// The RIFF file layer: chunk search over hand-built bytes (odd sizes, sizes near 2^32,
// truncated headers, parent bounds), the write round trip with size fix-up and pad bytes,
// the deny-write share mode in this process and across processes, and the error returns.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/Mmio.h"
#include "platform/MmioTesting.h"
#include "support/WavBytes.h"

namespace {

using namespace sw;
using swtest::Bytes;
using swtest::Chunk;
using swtest::FmtBody;
using swtest::ReadAll;
using swtest::Riff;
using swtest::TempFile;

// ---- Child mode for the cross-process tests ----------------------------------------------
// Started with SW_MMIO_CHILD_PATH and SW_MMIO_CHILD_FLAGS in its environment, this program
// does nothing but Open the path with the flags and exit: 0 opened, 13 refused with EACCES,
// 1 any other failure. It is exec'ed afresh, so its share table is empty and only the
// advisory lock can refuse it.
constexpr int kChildOpened = 0;
// Kept apart from 1 and from the 127 of a failed exec, so a test that expects a refusal cannot
// pass because the child broke in some other way.
constexpr int kChildRefused = 13;

// Returns at once in a normal test run, where at least one variable is unset. In a child it does
// not return: both outcomes leave through _exit, which skips the destructors of static objects and
// the atexit handlers, so no test of the child runs.
int RunChildOpenIfAsked() {
    const char* path = std::getenv("SW_MMIO_CHILD_PATH");
    const char* flags = std::getenv("SW_MMIO_CHILD_FLAGS");
    if (!path || !flags) return 0;
    TMmioFile file;
    // Base 0 lets strtoul read the decimal text that OpenInChildProcess writes, and hexadecimal
    // with a 0x prefix as well.
    if (file.Open(path, uint32_t(std::strtoul(flags, nullptr, 0)))) _exit(kChildOpened);
    _exit(file.LastError() == EACCES ? kChildRefused : 1);
}
// The initialiser runs the child mode before main, hence before any test starts. Objects in one
// source file are initialised in the order of their definitions, so RunChildOpenIfAsked must not
// use kFmt, kData4 or the case tables below: they do not exist yet when it runs.
[[maybe_unused]] const int kChildMode = RunChildOpenIfAsked();

// Forks and execs this program in child mode; the child's exit status.
int OpenInChildProcess(const std::string& path, uint32_t flags) {
    // Both strings are named locals because envp only points into them: they have to live until
    // execve has copied them. The child gets these two variables and nothing else of this
    // process's environment.
    std::string pathVar = "SW_MMIO_CHILD_PATH=" + path;
    std::string flagsVar = "SW_MMIO_CHILD_FLAGS=" + std::to_string(flags);
    char* envp[] = {pathVar.data(), flagsVar.data(), nullptr};
    char arg0[] = "test_mmio";
    char* argv[] = {arg0, nullptr};
    const pid_t pid = fork();
    if (pid == 0) {
        // The link /proc/self/exe leads to the running test binary whatever its path or the
        // current folder. execve returns only on failure, and _exit then ends the forked copy
        // before it can go on running this process's tests.
        execve("/proc/self/exe", argv, envp);
        _exit(127);
    }
    if (pid < 0) return -1;
    int status = 0;
    // A signal may interrupt the wait before the child has ended. Without the retry on EINTR the
    // test would report -1 for a child that was still doing its work.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    // A child ended by a signal has no exit status. It gives -1, which matches none of the
    // statuses expected by the tests.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// ---- Fixture bytes ------------------------------------------------------------------------

FOURCC Id(const char* text) { return mmioStringToFOURCC(text); }

// Puts the parts end to end and adds nothing between them. Pad bytes have to come from the parts
// themselves: Chunk adds one after an odd body, so Chunk("ISFT", {7}) brings 8 + 1 + 1 = 10 bytes.
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Copies the characters without the terminating zero, so Text("INFO") is four bytes, the size of a
// form type.
Bytes Text(const char* text) { return Bytes(text, text + std::strlen(text)); }

// Both chunks stand above the case tables on purpose: the tables copy them during static
// initialisation, which follows the order of definition, and would find empty vectors if they came
// first.
const Bytes kFmt = Chunk("fmt ", FmtBody(2, 44100, 16));  // 24 bytes, data 16
const Bytes kData4 = Chunk("data", {1, 2, 3, 4});          // 12 bytes, data 4

// Sets only the id and, if given, the form type. The other fields keep what MMCKINFO starts with,
// so a test that depends on cksize, dwFlags or dwDataOffset sets that field itself.
MMCKINFO Ck(const char* id, const char* form = nullptr) {
    MMCKINFO ck;
    ck.ckid = Id(id);
    if (form) ck.fccType = Id(form);
    return ck;
}

// Uses EXPECT because ASSERT macros return without a value and do not compile in a function that
// returns one. If stat fails, the caller gets a zeroed struct and the test is already marked as
// failed.
struct stat StatOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return st;
}

// A scratch folder, removed with everything in it.
class TempFolder {
public:
    // mkdtemp replaces the six X characters in place, so it needs a writable buffer with a
    // terminating zero. On failure fPath stays empty, which is what the tests look at before they
    // build paths on it.
    TempFolder() {
        std::string pattern = swtest::TempDir() + "/swmmioXXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (mkdtemp(name.data())) fPath = name.data();
    }
    // The error_code overload keeps a failed removal from throwing out of a destructor. An empty
    // path means that no folder was made, so there is nothing to remove.
    ~TempFolder() {
        std::error_code ignored;
        if (!fPath.empty()) std::filesystem::remove_all(fPath, ignored);
    }
    // A copy would hold the same path, and the first of the two to be destroyed would delete the
    // folder under the other.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& path() const { return fPath; }

private:
    std::string fPath;
};

// Replaces whatever the file held. The stream is a temporary that is destroyed at the end of the
// statement, so the bytes are flushed and the file closed before the caller opens it again.
void WriteFile(const std::string& path, const Bytes& content) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(content.data()), std::streamsize(content.size()));
}

// ---- mmioStringToFOURCC -------------------------------------------------------------------

struct FourccCase {
    const char* name;
    const char* text;
    FOURCC expected;
};

// Two rows give the value as a plain number to pin the byte order, which the mmioFOURCC rows alone
// would not show. The first character goes into the lowest byte: 'f' 0x66, 'm' 0x6D, 't' 0x74 and
// the blank 0x20 give 0x20746D66.
const FourccCase kFourccCases[] = {
    {"Fmt", "fmt ", mmioFOURCC('f', 'm', 't', ' ')},
    {"FmtIsLittleEndian", "fmt ", 0x20746D66u},
    {"Riff", "RIFF", 0x46464952u},
    {"ShortIsBlankPadded", "ab", mmioFOURCC('a', 'b', ' ', ' ')},
    {"EmptyIsBlanks", "", 0x20202020u},
    {"LongIsCut", "datalong", mmioFOURCC('d', 'a', 't', 'a')},
    {"CaseKept", "Data", mmioFOURCC('D', 'a', 't', 'a')},
};

class FourccTest : public testing::TestWithParam<FourccCase> {};

TEST_P(FourccTest, Packs) {
    EXPECT_EQ(mmioStringToFOURCC(GetParam().text), GetParam().expected);
}

// The row's name becomes part of the test's name. GoogleTest accepts only letters, digits and
// underscores there and wants each name once per suite, which holds for the name field of every
// table used this way.
INSTANTIATE_TEST_SUITE_P(Cases, FourccTest, testing::ValuesIn(kFourccCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Descend: the RIFF chunk at the start of the file -------------------------------------

struct RiffCase {
    // The offset is that of the form type, right behind the eight header bytes, and the size
    // counts the form type too: the canonical file gives 8 and 4 + 24 + 12 = 40. Rows that find
    // nothing leave both at 0, where they are not looked at.
    const char* name;
    Bytes file;
    bool found;
    uint32_t dataOffset;  // when found
    uint32_t size;
};

// An AVI file of 12 + 10 = 22 bytes in front puts the next RIFF header at 22 and its data at 30.
// In the row with the huge chunk, 8 + 0xFFFFFFF8 is exactly 2^32: added in 32 bits it would wrap
// to 0 and lead the search back to the same chunk again and again.
const RiffCase kRiffCases[] = {
    {"Canonical", Riff({kFmt, kData4}), true, 8, 4 + 24 + 12},
    {"StreamingSizeAllOnes", Riff({kFmt, kData4}, 0xFFFFFFFF), true, 8, 0xFFFFFFFF},
    {"EmptyFile", {}, false, 0, 0},
    {"SevenBytes", Bytes{'R', 'I', 'F', 'F', 4, 0, 0}, false, 0, 0},
    {"FormTypeCut", Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A'}, false, 0, 0},
    {"SizeTooSmallForFormType", Riff({}, 2), false, 0, 0},
    {"OtherFormType", Riff({kFmt}, -1, "AVI "), false, 0, 0},
    {"ListIsNoRiff", Riff({kFmt}, -1, "WAVE", "LIST"), false, 0, 0},
    {"BigEndianRifx", Riff({kFmt}, -1, "WAVE", "RIFX"), false, 0, 0},
    {"AfterAnAviRiff", Cat({Riff({Chunk("junk", {1})}, -1, "AVI "), Riff({kFmt})}), true,
     22 + 8, 4 + 24},
    {"AfterALeadingChunk", Cat({Chunk("junk", {}), Riff({kFmt})}), true, 16, 4 + 24},
    {"AfterAHugeChunk", Cat({Chunk("junk", {}, 0xFFFFFFF8), Riff({kFmt})}), false, 0, 0},
};

class FindRiffTest : public testing::TestWithParam<RiffCase> {};

TEST_P(FindRiffTest, FromStartOfFile) {
    const RiffCase& c = GetParam();
    TempFile file(c.file);
    TMmioFile f;
    ASSERT_TRUE(f.Open(file.path(), MMIO_READ));
    // The wrong id is deliberate. MMIO_FINDRIFF looks for RIFF whatever ckid says, takes only the
    // form type from the caller and writes the id it found back, which is checked further down.
    MMCKINFO riff = Ck("xxxx", "WAVE");
    const int result = f.Descend(riff, nullptr, MMIO_FINDRIFF);
    if (!c.found) {
        EXPECT_EQ(result, MMIOERR_CHUNKNOTFOUND);
        // A failed search puts the position back where it began, so a caller can try something
        // else from there without a Seek.
        EXPECT_EQ(f.Position(), 0);
        return;
    }
    ASSERT_EQ(result, 0);
    EXPECT_EQ(riff.ckid, Id("RIFF"));
    EXPECT_EQ(riff.fccType, Id("WAVE"));
    EXPECT_EQ(riff.dwDataOffset, c.dataOffset);
    EXPECT_EQ(riff.cksize, c.size);
    EXPECT_EQ(f.Position(), int64_t(c.dataOffset) + 4);  // past the form type
}

INSTANTIATE_TEST_SUITE_P(Cases, FindRiffTest, testing::ValuesIn(kRiffCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Descend: a chunk inside the RIFF chunk ----------------------------------------------
// Offsets: RIFF header 0..7, "WAVE" 8..11, the first inner chunk at 12, its data at 20.

struct FindCase {
    // An offset here counts from the start of the file, not from the parent. The size is the one
    // claimed in the header, even if the file or the parent ends earlier: a data chunk with 4
    // bytes that claims 1000 is reported with 1000.
    const char* name;
    Bytes file;
    const char* id;
    bool found;
    uint32_t dataOffset;  // when found
    uint32_t size;
};

// The first inner data starts at 20, so a skipped size of 0xFFFFFFFE leads to 0x100000012 and
// 0xFFFFFFF0 to 0x100000004. Cut to 32 bits these would be 18 and 4, back inside the file; an
// all-ones size plus its pad would come out at 20. The rows for the parent's end turn on 8 + size:
// with 4 + 24 + 4 it ends at 40, in the middle of the data header at 36 to 43, while 4 + 12 ends
// it at 24, behind the complete fmt header.
const FindCase kFindCases[] = {
    {"FmtFirst", Riff({kFmt, kData4}), "fmt ", true, 20, 16},
    {"DataAfterFmt", Riff({kFmt, kData4}), "data", true, 44, 4},
    {"FmtAfterData", Riff({kData4, kFmt}), "fmt ", true, 32, 16},
    {"AfterOddChunkAndPad", Riff({Chunk("junk", {1, 2, 3}), kFmt}), "fmt ", true, 32, 16},
    {"AfterTwoOddChunks", Riff({Chunk("junk", {1}), Chunk("bext", {1, 2, 3, 4, 5}), kData4}),
     "data", true, 12 + 10 + 14 + 8, 4},
    {"AfterEmptyChunks", Riff({Chunk("a   ", {}), Chunk("b   ", {}), kFmt}), "fmt ", true, 36,
     16},
    {"ListSkippedWhole",
     Riff({Chunk("LIST", Cat({Text("INFO"), Chunk("data", {9, 9})})), kData4}), "data", true,
     12 + 22 + 8, 4},
    {"FindsList", Riff({kFmt, Chunk("LIST", Cat({Text("INFO"), Chunk("ISFT", {7})}))}), "LIST",
     true, 44, 4 + 10},
    {"ListWithoutFormTypeSkipped", Riff({Chunk("LIST", {1, 2}), Chunk("LIST", Text("INFO"))}),
     "LIST", true, 12 + 10 + 8, 4},
    {"Missing", Riff({kFmt}), "data", false, 0, 0},
    {"EmptyRiff", Riff({}), "fmt ", false, 0, 0},
    {"IdIsCaseSensitive", Riff({Chunk("FMT ", FmtBody(2, 44100, 16))}), "fmt ", false, 0, 0},
    {"DataClaimsMoreThanFile", Riff({kFmt, Chunk("data", {1, 2, 3, 4}, 1000)}), "data", true, 44,
     1000},
    {"DataSizeAllOnes", Riff({kFmt, Chunk("data", {1, 2, 3, 4}, 0xFFFFFFFF)}, 0xFFFFFFFF),
     "data", true, 44, 0xFFFFFFFF},
    {"AfterSizeAllOnes", Riff({Chunk("junk", {1, 2}, 0xFFFFFFFF), kFmt}), "fmt ", false, 0, 0},
    {"AfterSizeAllOnesInHugeRiff", Riff({Chunk("junk", {1, 2}, 0xFFFFFFFF), kFmt}, 0xFFFFFFFF),
     "fmt ", false, 0, 0},
    {"AfterSize2To32Minus2", Riff({Chunk("junk", {1, 2}, 0xFFFFFFFE), kFmt}, 0xFFFFFFFF), "fmt ",
     false, 0, 0},
    {"AfterSize2To32Minus16", Riff({Chunk("junk", {1, 2}, 0xFFFFFFF0), kFmt}, 0xFFFFFFFF),
     "fmt ", false, 0, 0},
    {"HeaderCutByEndOfFile", Riff({kFmt, Bytes{'d', 'a', 't', 'a', 4, 0}}), "data", false, 0, 0},
    {"HeaderCutByEndOfFileInHugeRiff", Riff({kFmt, Bytes{'d', 'a', 't', 'a', 4, 0}}, 0xFFFFFFFF),
     "data", false, 0, 0},
    {"OnlyFourBytesAfterForm", Riff({Text("data")}), "data", false, 0, 0},
    {"HeaderStraddlesParentEnd", Riff({kFmt, kData4}, 4 + 24 + 4), "data", false, 0, 0},
    {"ChunkAfterParentEnd", Riff({kFmt, kData4}, 4 + 24), "data", false, 0, 0},
    {"ParentEndsInsideFmtData", Riff({kFmt, kData4}, 4 + 12), "fmt ", true, 20, 16},
    {"ParentTooSmallForHeader", Riff({kFmt}, 4 + 4), "fmt ", false, 0, 0},
};

// Each row opens a file of its own, enters the RIFF chunk and searches inside it. The search does
// not go into a LIST that it passes: one of 22 bytes holding a nested data chunk is skipped whole,
// and the outer data chunk behind it is found.
class FindChunkTest : public testing::TestWithParam<FindCase> {};

TEST_P(FindChunkTest, InsideRiff) {
    const FindCase& c = GetParam();
    TempFile file(c.file);
    TMmioFile f;
    ASSERT_TRUE(f.Open(file.path(), MMIO_READ | MMIO_DENYWRITE));
    MMCKINFO riff = Ck("RIFF", "WAVE");
    ASSERT_EQ(f.Descend(riff, nullptr, MMIO_FINDRIFF), 0);
    // The RIFF search leaves the position behind "WAVE", which is where the first inner header
    // starts. The search below relies on that and needs no Seek.
    ASSERT_EQ(f.Position(), 12);
    MMCKINFO ck = Ck(c.id);
    const int result = f.Descend(ck, &riff, MMIO_FINDCHUNK);
    if (!c.found) {
        EXPECT_EQ(result, MMIOERR_CHUNKNOTFOUND);
        EXPECT_EQ(f.Position(), 12);  // unchanged
        return;
    }
    ASSERT_EQ(result, 0);
    EXPECT_EQ(ck.ckid, Id(c.id));
    EXPECT_EQ(ck.dwDataOffset, c.dataOffset);
    EXPECT_EQ(ck.cksize, c.size);
    // For a LIST the form type is read together with the header, so the position ends four bytes
    // further on than for a plain chunk. The size still counts those four: INFO and a ten-byte
    // ISFT chunk make 14.
    const bool isList = ck.ckid == Id("LIST");
    EXPECT_EQ(f.Position(), int64_t(c.dataOffset) + (isList ? 4 : 0));
    if (isList) {
        EXPECT_EQ(ck.fccType, Id("INFO"));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, FindChunkTest, testing::ValuesIn(kFindCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Descend with flags 0: the header at the position --------------------------------------

struct HeaderCase {
    // These rows are read with flags 0, which does no searching: whatever header stands at the
    // position is taken, and the id passed in plays no part.
    const char* name;
    Bytes file;
    bool found;
    const char* id;    // when found
    const char* form;  // of RIFF and LIST, else nullptr
    uint32_t size;
};

// The LIST that is too small shows that the claimed size decides, not the bytes at hand: "INF" and
// its pad byte make a 12-byte file, enough to read a form type from, but a size of 3 leaves no
// room for one and the chunk is refused.
const HeaderCase kHeaderCases[] = {
    {"PlainChunk", kFmt, true, "fmt ", nullptr, 16},
    {"Riff", Riff({kFmt}), true, "RIFF", "WAVE", 4 + 24},
    {"List", Chunk("LIST", Text("INFO")), true, "LIST", "INFO", 4},
    {"ClaimsMoreThanFile", Chunk("data", {1}, 0xFFFFFFFF), true, "data", nullptr, 0xFFFFFFFF},
    {"EmptyFile", {}, false, nullptr, nullptr, 0},
    {"SevenBytes", Bytes{'f', 'm', 't', ' ', 16, 0, 0}, false, nullptr, nullptr, 0},
    {"RiffFormTypeCut", Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A'}, false, nullptr, nullptr,
     0},
    {"ListTooSmallForFormType", Chunk("LIST", Text("INF")), false, nullptr, nullptr, 0},
};

class HeaderTest : public testing::TestWithParam<HeaderCase> {};

TEST_P(HeaderTest, AtPosition) {
    const HeaderCase& c = GetParam();
    TempFile file(c.file);
    TMmioFile f;
    ASSERT_TRUE(f.Open(file.path(), MMIO_READ));
    MMCKINFO ck;
    // Set beforehand to show that Descend clears it. If the flag stayed, a later Ascend would take
    // the chunk for one being written and try to put a new size into its header.
    ck.dwFlags = MMIO_DIRTY;
    const int result = f.Descend(ck, nullptr, 0);
    if (!c.found) {
        EXPECT_EQ(result, MMIOERR_CHUNKNOTFOUND);
        EXPECT_EQ(f.Position(), 0);
        return;
    }
    ASSERT_EQ(result, 0);
    EXPECT_EQ(ck.ckid, Id(c.id));
    EXPECT_EQ(ck.cksize, c.size);
    EXPECT_EQ(ck.dwDataOffset, 8u);
    // Only RIFF and LIST have a form type. For any other chunk the field must come back as 0 and
    // not keep an earlier value.
    EXPECT_EQ(ck.fccType, c.form ? Id(c.form) : 0u);
    EXPECT_EQ(ck.dwFlags, 0u);  // a chunk that was read is not dirty
    EXPECT_EQ(f.Position(), c.form ? 12 : 8);
}

INSTANTIATE_TEST_SUITE_P(Cases, HeaderTest, testing::ValuesIn(kHeaderCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Descend and Ascend together ---------------------------------------------------------

TEST(MmioDescend, WalksEveryChunkWithAscendAndStopsAtParentEnd) {
    const Bytes list = Chunk("LIST", Cat({Text("INFO"), Chunk("ISFT", {7})}));  // 8 + 14
    TempFile file(Riff({kFmt, Chunk("junk", {1, 2, 3}), list, kData4}));
    TMmioFile f;
    ASSERT_TRUE(f.Open(file.path(), MMIO_READ));
    MMCKINFO riff = Ck("RIFF", "WAVE");
    ASSERT_EQ(f.Descend(riff, nullptr, MMIO_FINDRIFF), 0);

    // Records one step of the walk. The defaulted comparison lets the whole walk be checked with a
    // single EXPECT_EQ on the vectors.
    struct Seen {
        FOURCC id;
        uint32_t dataOffset, size;
        int64_t after;  // position after Ascend
        bool operator==(const Seen&) const = default;
    };
    std::vector<Seen> seen;
    MMCKINFO ck;
    // With flags 0 each call takes the next header, whatever its id, and the parent bounds the
    // walk. The Ascend in the body is what moves on to the next chunk; without it the next Descend
    // would read the chunk's data as a header.
    while (f.Descend(ck, &riff, 0) == 0) {
        ASSERT_EQ(f.Ascend(ck), 0);
        seen.push_back({ck.ckid, ck.dwDataOffset, ck.cksize, f.Position()});
        // Ends the test if Ascend ever stops moving forward, where the loop would otherwise run
        // for good.
        ASSERT_LT(seen.size(), 10u);
    }
    // Each header starts where the last Ascend ended. The junk header at 36 puts its data at 44,
    // and 44 + 3 is 47, rounded up to 48 by the pad; the LIST data starts at 56 and 56 + 14 gives
    // 70.
    const std::vector<Seen> expected = {
        {Id("fmt "), 20, 16, 36},
        {Id("junk"), 44, 3, 48},  // pad byte skipped
        {Id("LIST"), 56, 14, 70},
        {Id("data"), 78, 4, 82},
    };
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(f.Position(), 82);  // the failed Descend did not move
    // Leaving the parent goes to its own end, 8 + 74 = 82, which is where its last chunk ended
    // too.
    EXPECT_EQ(f.Ascend(riff), 0);
    EXPECT_EQ(f.Position(), 82);
}

TEST(MmioDescend, FindsFmtAndDataInEitherOrder) {
    for (const Bytes& bytes : {Riff({kFmt, kData4}), Riff({kData4, kFmt})}) {
        TempFile file(bytes);
        TMmioFile f;
        ASSERT_TRUE(f.Open(file.path(), MMIO_READ));
        MMCKINFO riff = Ck("RIFF", "WAVE");
        ASSERT_EQ(f.Descend(riff, nullptr, MMIO_FINDRIFF), 0);
        for (const char* id : {"data", "fmt "}) {
            SCOPED_TRACE(id);
            // Searches only run forward. Without going back to the first inner chunk at 12, the
            // second id would be missed in the file that has it in front of the first.
            ASSERT_EQ(f.Seek(riff.dwDataOffset + 4), 12);
            MMCKINFO ck = Ck(id);
            ASSERT_EQ(f.Descend(ck, &riff, MMIO_FINDCHUNK), 0);
            Bytes got(ck.cksize);
            ASSERT_EQ(f.Read(got.data(), int32_t(got.size())), int32_t(got.size()));
            // The expected bytes are taken from the fixture chunk behind its eight header bytes.
            // Both fixtures have even bodies, so no pad byte has to be cut off at the end.
            const Bytes& chunk = std::string(id) == "data" ? kData4 : kFmt;
            EXPECT_EQ(got, Bytes(chunk.begin() + 8, chunk.end()));
            EXPECT_EQ(f.Ascend(ck), 0);
        }
    }
}

TEST(MmioDescend, ReadingPastAClaimedSizeStopsAtEndOfFile) {
    TempFile file(Riff({kFmt, Chunk("data", {1, 2, 3, 4, 5, 6}, 0xFFFFFFFF)}, 0xFFFFFFFF));
    TMmioFile f;
    ASSERT_TRUE(f.Open(file.path(), MMIO_READ));
    MMCKINFO riff = Ck("RIFF", "WAVE");
    ASSERT_EQ(f.Descend(riff, nullptr, MMIO_FINDRIFF), 0);
    MMCKINFO data = Ck("data");
    ASSERT_EQ(f.Descend(data, &riff, MMIO_FINDCHUNK), 0);
    uint8_t buffer[64];
    // Read knows nothing of chunks and is bounded by the file alone: the chunk claims almost 4
    // GiB, six bytes exist, and the next call returns 0 and not an error.
    EXPECT_EQ(f.Read(buffer, sizeof buffer), 6);
    EXPECT_EQ(f.Read(buffer, sizeof buffer), 0);
    // Ascend trusts the claimed size and moves past the end of the file, which a seek permits. The
    // Descend after it finds no header to read there and reports a missing chunk, not a read
    // error.
    EXPECT_EQ(f.Ascend(data), 0);
    EXPECT_EQ(f.Position(), 44 + int64_t(0xFFFFFFFF) + 1);  // 64-bit, not wrapped
    EXPECT_EQ(f.Descend(data, nullptr, 0), MMIOERR_CHUNKNOTFOUND);
}

TEST(MmioDescend, PositionOutsideParentFindsNothing) {
    // The size 4 + 24 ends the RIFF at 8 + 28 = 36, exactly where the data chunk begins, so that
    // chunk lies in the file but outside the parent.
    TempFile file(Riff({kFmt, kData4}, 4 + 24));
    TMmioFile f;
    ASSERT_TRUE(f.Open(file.path(), MMIO_READ));
    MMCKINFO riff = Ck("RIFF", "WAVE");
    ASSERT_EQ(f.Descend(riff, nullptr, MMIO_FINDRIFF), 0);
    MMCKINFO ck = Ck("RIFF");
    ASSERT_EQ(f.Seek(0), 0);  // before the parent's data
    EXPECT_EQ(f.Descend(ck, &riff, MMIO_FINDCHUNK), MMIOERR_CHUNKNOTFOUND);
    ck = Ck("data");
    ASSERT_EQ(f.Seek(36), 36);  // at the parent's end
    EXPECT_EQ(f.Descend(ck, &riff, MMIO_FINDCHUNK), MMIOERR_CHUNKNOTFOUND);
    // Without the parent the same search reaches the chunk past the RIFF's end.
    EXPECT_EQ(f.Descend(ck, nullptr, MMIO_FINDCHUNK), 0);
    // The refused search left the position at 36, so the one without a parent starts on the data
    // header itself: 36 + 8 = 44.
    EXPECT_EQ(ck.dwDataOffset, 44u);
}

TEST(MmioDescend, SearchStartsAtThePositionNotAtTheParent) {
    TempFile file(Riff({kFmt, kData4}));
    TMmioFile f;
    ASSERT_TRUE(f.Open(file.path(), MMIO_READ));
    // Descend is given a parent that no call filled in: the offset and size are enough. It spans
    // 12 to 48, the whole run of inner chunks. From position 4 the search fails; it does not move
    // forward to the parent's start by itself.
    MMCKINFO parent;  // a parent whose data holds the chunks from offset 12 on
    parent.dwDataOffset = 12;
    parent.cksize = 36;
    MMCKINFO ck = Ck("fmt ");
    ASSERT_EQ(f.Seek(4), 4);
    EXPECT_EQ(f.Descend(ck, &parent, MMIO_FINDCHUNK), MMIOERR_CHUNKNOTFOUND);
    EXPECT_EQ(f.Position(), 4);
    ASSERT_EQ(f.Seek(12), 12);
    EXPECT_EQ(f.Descend(ck, &parent, MMIO_FINDCHUNK), 0);
    EXPECT_EQ(ck.dwDataOffset, 20u);
}

// A sparse file a little over 4 GiB: a chunk header is found only when its data starts at
// or below 2^32 - 1, however the search got there.
TEST(MmioDescend, DataOffsetsMustFitIn32Bits) {
    // An empty file is stretched to 2^32 + 32 bytes, so both headers near the 4 GiB mark lie
    // completely inside it and only the limit on the data offset can make a search fail.
    TempFile file({});
    {
        const int fd = open(file.path().c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        // File systems without large or sparse files refuse this. That says nothing about the code
        // under test, so the test is skipped.
        if (ftruncate(fd, 0x100000020) != 0) {
            close(fd);
            GTEST_SKIP() << "no sparse 4 GiB file here: " << std::strerror(errno);
        }
        // The size counts from the end of the chunk's own header. The header at 0 has its data at
        // 8, and 8 + (0xFFFFFFF0 - 8) lands on 0xFFFFFFF0; the next one sits at 8 with data at 16,
        // hence the 16 taken off there. Both sizes are even, so no pad shifts the target.
        const Bytes jumpTo0xFFFFFFF0 = Chunk("junk", {}, 0xFFFFFFF0 - 8);
        const Bytes jumpTo0xFFFFFFF8 = Chunk("junk", {}, 0xFFFFFFF8 - 16);
        const Bytes data = Chunk("data", {}, 4);
        ASSERT_EQ(pwrite(fd, jumpTo0xFFFFFFF0.data(), 8, 0), 8);
        ASSERT_EQ(pwrite(fd, jumpTo0xFFFFFFF8.data(), 8, 8), 8);
        // The two data headers touch. The first has its data at 0xFFFFFFF8, which dwDataOffset can
        // hold; the second would need 0x100000000, one more than its largest value.
        ASSERT_EQ(pwrite(fd, data.data(), 8, 0xFFFFFFF0), 8);
        ASSERT_EQ(pwrite(fd, data.data(), 8, 0xFFFFFFF8), 8);
        close(fd);
    }
    TMmioFile f;
    ASSERT_TRUE(f.Open(file.path(), MMIO_READ));
    MMCKINFO ck;
    ASSERT_EQ(f.Seek(0xFFFFFFF0), 0xFFFFFFF0);
    ASSERT_EQ(f.Descend(ck, nullptr, 0), 0);
    EXPECT_EQ(ck.dwDataOffset, 0xFFFFFFF8u);
    EXPECT_EQ(f.Position(), 0xFFFFFFF8);

    ASSERT_EQ(f.Seek(0xFFFFFFF8), 0xFFFFFFF8);  // readable, but its data would start at 2^32
    EXPECT_EQ(f.Descend(ck, nullptr, 0), MMIOERR_CHUNKNOTFOUND);
    EXPECT_EQ(f.Position(), 0xFFFFFFF8);

    ck = Ck("data");
    // The same limit is now met by searching and not by seeking straight to the header. The chunk
    // at 0 skips to the header that can be reported, and the one at 8 to the one that cannot.
    ASSERT_EQ(f.Seek(0), 0);  // one skip to 0xFFFFFFF0
    ASSERT_EQ(f.Descend(ck, nullptr, MMIO_FINDCHUNK), 0);
    EXPECT_EQ(ck.dwDataOffset, 0xFFFFFFF8u);
    ck = Ck("data");
    ASSERT_EQ(f.Seek(8), 8);  // one skip to 0xFFFFFFF8
    EXPECT_EQ(f.Descend(ck, nullptr, MMIO_FINDCHUNK), MMIOERR_CHUNKNOTFOUND);
}

// ---- Writing ------------------------------------------------------------------------------

TEST(MmioWrite, CanonicalHeaderMatchesHandBuiltBytes) {
    TempFile file({});
    TMmioFile f;
    ASSERT_TRUE(f.Open(file.path(), MMIO_CREATE | MMIO_WRITE));
    // CreateChunk with MMIO_CREATERIFF writes RIFF whatever id it is given and puts that id into
    // the struct; only the form type has to be right.
    MMCKINFO riff = Ck("xxxx", "WAVE");
    ASSERT_EQ(f.CreateChunk(riff, MMIO_CREATERIFF), 0);
    EXPECT_EQ(riff.ckid, Id("RIFF"));
    EXPECT_EQ(riff.dwDataOffset, 8u);
    // The flag marks a chunk whose size is still owed to the file. Ascend looks at it to decide
    // whether to write or merely to move, and clears it when the size is settled.
    EXPECT_NE(riff.dwFlags & MMIO_DIRTY, 0u);
    EXPECT_EQ(f.Position(), 12);

    MMCKINFO fmt = Ck("fmt ");
    fmt.cksize = 16;  // right ahead: no fix-up needed
    ASSERT_EQ(f.CreateChunk(fmt, 0), 0);
    EXPECT_EQ(fmt.dwDataOffset, 20u);
    const Bytes body = FmtBody(2, 44100, 16);
    ASSERT_EQ(f.Write(body.data(), 16), 16);
    // The position must stand at the end of the chunk's data when Ascend is called, because the
    // size is taken from it: 36 - 20 = 16, which agrees with the size given ahead.
    ASSERT_EQ(f.Ascend(fmt), 0);
    EXPECT_EQ(fmt.cksize, 16u);
    EXPECT_EQ(fmt.dwFlags & MMIO_DIRTY, 0u);
    EXPECT_EQ(f.Position(), 36);

    MMCKINFO data = Ck("data");
    ASSERT_EQ(f.CreateChunk(data, 0), 0);
    EXPECT_EQ(data.dwDataOffset, 44u);
    const uint8_t samples[4] = {0x01, 0x80, 0xFF, 0x7F};
    ASSERT_EQ(f.Write(samples, 4), 4);
    // Inner chunks have to be closed before the outer one. This call yields 48 - 44 = 4, and the
    // next takes the RIFF size from the same position, 48 - 8 = 40.
    ASSERT_EQ(f.Ascend(data), 0);
    EXPECT_EQ(data.cksize, 4u);
    ASSERT_EQ(f.Ascend(riff), 0);
    EXPECT_EQ(riff.cksize, 40u);
    EXPECT_EQ(f.Position(), 48);
    f.Close();

    // Numbers are stored with the lowest byte first: 0x44, 0xAC is 44100, and 0x10, 0xB1, 0x02 is
    // 0x2B110 or 176400, the bytes per second at four bytes per frame.
    const Bytes expected = {
        'R', 'I', 'F', 'F', 40, 0, 0, 0, 'W', 'A', 'V', 'E',             // RIFF, 36 + 4
        'f', 'm', 't', ' ', 16, 0, 0, 0,                                 // fmt, 16
        1, 0, 2, 0, 0x44, 0xAC, 0, 0, 0x10, 0xB1, 0x02, 0, 4, 0, 16, 0,  // PCM 44100 16 st.
        'd', 'a', 't', 'a', 4, 0, 0, 0,                                  // data, 4
        0x01, 0x80, 0xFF, 0x7F,
    };
    EXPECT_EQ(ReadAll(file.path()), expected);
}

// One file is written per row with the same size announced for all three chunks. It is wrong for
// at least two of them each time, so the result can only be right if Ascend corrects what
// CreateChunk wrote.
struct RoundTripCase {
    const char* name;
    uint32_t dataBytes;
    uint32_t sizeAhead;  // ck.cksize given to CreateChunk for every chunk
};

// In the row with 5 and 5 the data size needs no correction, but the pad byte still has to be
// written. The all-ones row would leave a streaming size in the headers if a fix-up were missed.
const RoundTripCase kRoundTripCases[] = {
    {"EmptyData", 0, 0},         {"OneByteGetsPad", 1, 0},  {"OddGetsPad", 5, 0},
    {"EvenNoPad", 6, 0},         {"OddSizeRightAhead", 5, 5}, {"SizeAheadTooBig", 5, 0xFFFFFFFF},
    {"LargeOdd", 100001, 12345},
};

class RoundTripTest : public testing::TestWithParam<RoundTripCase> {};

TEST_P(RoundTripTest, WriteThenReadBack) {
    const RoundTripCase& c = GetParam();
    Bytes samples(c.dataBytes);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = uint8_t(i * 7 + 1);
    const Bytes body = FmtBody(1, 8000, 8);
    TempFile file(Bytes(200, 0xEE));  // old content: MMIO_CREATE truncates it

    {
        TMmioFile f;
        ASSERT_TRUE(f.Open(file.path(), MMIO_CREATE | MMIO_READWRITE));
        // Looked at before the first write, so it is Open itself that has to empty the file.
        // Otherwise some of the 200 old bytes could remain behind a shorter new file.
        EXPECT_EQ(ReadAll(file.path()).size(), 0u);
        MMCKINFO riff = Ck("RIFF", "WAVE");
        riff.cksize = c.sizeAhead;
        ASSERT_EQ(f.CreateChunk(riff, MMIO_CREATERIFF), 0);
        MMCKINFO fmt = Ck("fmt ");
        fmt.cksize = c.sizeAhead;
        ASSERT_EQ(f.CreateChunk(fmt, 0), 0);
        ASSERT_EQ(f.Write(body.data(), int32_t(body.size())), int32_t(body.size()));
        ASSERT_EQ(f.Ascend(fmt), 0);
        MMCKINFO data = Ck("data");
        data.cksize = c.sizeAhead;
        ASSERT_EQ(f.CreateChunk(data, 0), 0);
        ASSERT_EQ(f.Write(samples.data(), int32_t(samples.size())), int32_t(samples.size()));
        ASSERT_EQ(f.Ascend(data), 0);
        EXPECT_EQ(data.cksize, c.dataBytes);
        // The position ends behind the pad byte, which cksize does not count: five bytes of data
        // at 44 give a size of 5 and a position of 50.
        EXPECT_EQ(f.Position(), int64_t(data.dwDataOffset) + c.dataBytes + c.dataBytes % 2);
        ASSERT_EQ(f.Ascend(riff), 0);
    }  // closed by the destructor

    // The file must equal one put together without the layer under test. With five bytes of data
    // the RIFF size is 4 + 24 + 8 + 6 = 42: it counts the pad byte, though the data size does not.
    EXPECT_EQ(ReadAll(file.path()), Riff({Chunk("fmt ", body), Chunk("data", samples)}));

    TMmioFile f;
    ASSERT_TRUE(f.Open(file.path(), MMIO_READ | MMIO_DENYWRITE));
    MMCKINFO riff = Ck("RIFF", "WAVE");
    ASSERT_EQ(f.Descend(riff, nullptr, MMIO_FINDRIFF), 0);
    MMCKINFO data = Ck("data");
    ASSERT_EQ(f.Descend(data, &riff, MMIO_FINDCHUNK), 0);
    EXPECT_EQ(data.cksize, c.dataBytes);
    // Asks for ten bytes too many to see where Read stops. It does not stop at the end of the
    // chunk, so an odd chunk of 5 yields 6 bytes with its pad, and the pad is cut off before the
    // comparison.
    Bytes got(samples.size() + 10);
    EXPECT_EQ(f.Read(got.data(), int32_t(got.size())), int32_t(samples.size() + c.dataBytes % 2));
    got.resize(samples.size());
    EXPECT_EQ(got, samples);
}

INSTANTIATE_TEST_SUITE_P(Cases, RoundTripTest, testing::ValuesIn(kRoundTripCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MmioWrite, NestedListSizesIncludeFormTypeAndPads) {
    TempFile file({});
    TMmioFile f;
    ASSERT_TRUE(f.Open(file.path(), MMIO_CREATE | MMIO_READWRITE));
    MMCKINFO riff = Ck("RIFF", "WAVE");
    ASSERT_EQ(f.CreateChunk(riff, MMIO_CREATERIFF), 0);
    MMCKINFO list = Ck("LIST");
    ASSERT_EQ(f.CreateChunk(list, 0), 0);
    // With flags 0 CreateChunk writes just the id and the size, for a LIST too, so the caller
    // writes the form type as the first four bytes of data. MMIO_CREATERIFF writes it by itself.
    ASSERT_EQ(f.Write("INFO", 4), 4);
    MMCKINFO isft = Ck("ISFT");
    ASSERT_EQ(f.CreateChunk(isft, 0), 0);
    ASSERT_EQ(f.Write("abc", 3), 3);
    ASSERT_EQ(f.Ascend(isft), 0);
    ASSERT_EQ(f.Ascend(list), 0);
    // The list is measured from the position that Ascend left behind the inner chunk's pad: 4 for
    // INFO, 8 for the inner header and 3 + 1 for its data make 16.
    EXPECT_EQ(list.cksize, 4u + 8 + 4);
    ASSERT_EQ(f.Ascend(riff), 0);
    f.Close();
    EXPECT_EQ(ReadAll(file.path()),
              Riff({Chunk("LIST", Cat({Text("INFO"), Chunk("ISFT", Text("abc"))}))}));
}

// Fresh files read as zero where nothing was written, which would hide a pad byte that is skipped
// and not written. Over old 0xFF bytes the difference shows. The chunk takes 8 + 3 + 1 = 12 bytes
// and the other 20 must stay as they were.
TEST(MmioWrite, PadByteIsZeroOverOldContent) {
    TempFile file(Bytes(32, 0xFF));
    TMmioFile f;
    ASSERT_TRUE(f.Open(file.path(), MMIO_READWRITE));  // no MMIO_CREATE: not truncated
    MMCKINFO ck = Ck("data");
    ASSERT_EQ(f.CreateChunk(ck, 0), 0);
    ASSERT_EQ(f.Write("\x01\x02\x03", 3), 3);
    ASSERT_EQ(f.Ascend(ck), 0);
    f.Close();
    const Bytes expected = Cat({Chunk("data", {1, 2, 3}), Bytes(32 - 12, 0xFF)});
    EXPECT_EQ(ReadAll(file.path()), expected);
}

TEST(MmioWrite, WritesReachTheFileWithoutClose) {
    TempFile file({});
    TMmioFile f;
    ASSERT_TRUE(f.Open(file.path(), MMIO_WRITE));
    ASSERT_EQ(f.Write("abcd", 4), 4);
    // The file is read through a second handle while the first is still open, so bytes held back
    // in a buffer until Close would be missing here.
    EXPECT_EQ(ReadAll(file.path()), Text("abcd"));
    ASSERT_EQ(f.Seek(8), 8);  // past the end: a hole of zeros
    ASSERT_EQ(f.Write("z", 1), 1);
    EXPECT_EQ(ReadAll(file.path()), Cat({Text("abcd"), Bytes(4, 0), Text("z")}));
    EXPECT_EQ(f.Position(), 9);
}

TEST(MmioWrite, AscendOfReadChunkMovesWithoutWriting) {
    // The chunk claims one byte but has three, so its header disagrees with the bytes on disk.
    // That makes a wrongly applied size fix-up visible: at position 23 it would write 3 in place
    // of 1.
    const Bytes bytes = Riff({Chunk("junk", {1, 2, 3}, 1)});
    TempFile file(bytes);
    TMmioFile f;
    ASSERT_TRUE(f.Open(file.path(), MMIO_READWRITE));
    MMCKINFO riff = Ck("RIFF", "WAVE");
    ASSERT_EQ(f.Descend(riff, nullptr, MMIO_FINDRIFF), 0);
    MMCKINFO ck = Ck("junk");
    ASSERT_EQ(f.Descend(ck, &riff, MMIO_FINDCHUNK), 0);
    ASSERT_EQ(f.Seek(23), 23);  // position inside: no size is taken from it
    ASSERT_EQ(f.Ascend(ck), 0);
    EXPECT_EQ(f.Position(), 20 + 2);  // size 1 and its pad
    f.Close();
    // The file was opened for writing, so only the cleared dirty flag keeps Ascend from changing
    // it.
    EXPECT_EQ(ReadAll(file.path()), bytes);
}

// ---- Reading ------------------------------------------------------------------------------

TEST(MmioRead, FullCountsThenShortAtEndThenZero) {
    Bytes content(70000);
    // The pattern repeats every 251 bytes, which does not divide 65536. The second block therefore
    // starts at another point of the pattern, and a read that returned the first block again would
    // be noticed.
    for (size_t i = 0; i < content.size(); ++i) content[i] = uint8_t(i % 251);
    TempFile file(content);
    TMmioFile f;
    ASSERT_TRUE(f.Open(file.path(), MMIO_READ));
    Bytes got(65536);
    ASSERT_EQ(f.Read(got.data(), 65536), 65536);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), content.begin()));
    // The second read gets the 4464 bytes that are left. A short count is not an error; the end of
    // the file shows as 0 on the call after it.
    ASSERT_EQ(f.Read(got.data(), 65536), 70000 - 65536);
    EXPECT_TRUE(std::equal(got.begin(), got.begin() + (70000 - 65536), content.begin() + 65536));
    EXPECT_EQ(f.Read(got.data(), 65536), 0);
    EXPECT_EQ(f.Position(), 70000);
    EXPECT_EQ(f.Read(got.data(), 0), 0);
    ASSERT_EQ(f.Seek(69999), 69999);
    EXPECT_EQ(f.Read(got.data(), 10), 1);
    EXPECT_EQ(got[0], content[69999]);
    // Seek may go past the end of the file without failing, and a read there returns 0 in the same
    // way as one exactly at the end.
    ASSERT_EQ(f.Seek(1 << 30), 1 << 30);
    EXPECT_EQ(f.Read(got.data(), 10), 0);
}

// ---- Errors -------------------------------------------------------------------------------

TEST(MmioErrors, ReadOnWriteOnlyAndWriteOnReadOnly) {
    TempFile file(Text("0123456789"));
    uint8_t buffer[4];
    {
        TMmioFile f;
        ASSERT_TRUE(f.Open(file.path(), MMIO_WRITE));
        EXPECT_EQ(f.Read(buffer, 4), -1);
        EXPECT_EQ(f.LastError(), EBADF);
        EXPECT_EQ(f.Position(), 0);
        MMCKINFO ck;
        // A read that fails is told apart from a header that is not there: MMIOERR_CANNOTREAD
        // here, MMIOERR_CHUNKNOTFOUND for an empty or short file.
        EXPECT_EQ(f.Descend(ck, nullptr, 0), MMIOERR_CANNOTREAD);
        EXPECT_EQ(f.LastError(), EBADF);
    }
    {
        TMmioFile f;
        ASSERT_TRUE(f.Open(file.path(), MMIO_READ));
        EXPECT_EQ(f.Write("ab", 2), -1);
        EXPECT_EQ(f.LastError(), EBADF);
        EXPECT_EQ(f.Position(), 0);
        MMCKINFO ck = Ck("data");
        EXPECT_EQ(f.CreateChunk(ck, 0), MMIOERR_CANNOTWRITE);
        EXPECT_EQ(f.Position(), 0);
        // Makes up a chunk that looks half written, with its data at 8 and the position at 11.
        // Ascend has to put the size 3 into the header, and the file open only for reading refuses
        // it.
        ck.dwFlags = MMIO_DIRTY;
        ck.dwDataOffset = 8;
        ASSERT_EQ(f.Seek(11), 11);
        EXPECT_EQ(f.Ascend(ck), MMIOERR_CANNOTWRITE);  // the size fix-up cannot be written
        EXPECT_EQ(f.LastError(), EBADF);
        EXPECT_EQ(f.Read(buffer, -1), -1);
        EXPECT_EQ(f.LastError(), EINVAL);
        EXPECT_EQ(f.Seek(-1), -1);
        EXPECT_EQ(f.LastError(), EINVAL);
    }
    // None of the refused calls may have left a trace, including the size fix-up, which aims at
    // bytes in the middle of this text.
    EXPECT_EQ(ReadAll(file.path()), Text("0123456789"));
}

// Calls every operation on an object that was never opened. Each must return its own kind of
// error, as a caller that checks only the result of the last step would otherwise take it for
// done.
TEST(MmioErrors, EveryCallOnAClosedFileFails) {
    TMmioFile f;
    EXPECT_FALSE(f.IsOpen());
    uint8_t buffer[4];
    MMCKINFO ck;
    EXPECT_EQ(f.Read(buffer, 4), -1);
    EXPECT_EQ(f.LastError(), EBADF);
    EXPECT_EQ(f.Write(buffer, 4), -1);
    EXPECT_EQ(f.Seek(0), -1);
    EXPECT_EQ(f.Descend(ck, nullptr, 0), MMIOERR_CANNOTREAD);
    EXPECT_EQ(f.Ascend(ck), MMIOERR_CANNOTSEEK);
    EXPECT_EQ(f.CreateChunk(ck, 0), MMIOERR_CANNOTWRITE);
    f.Close();  // harmless
}

// All rows share one folder layout, which the test builds afresh each time. The error is the errno
// value that LastError must hold after the refused Open.
struct OpenFailCase {
    const char* name;
    const char* entry;  // inside a folder holding "dir/" and "fifo"
    uint32_t flags;
    int error;
};

// Linux opens a directory for reading without complaint, so EISDIR in the two reading rows has to
// come from a check of the file type. Opening a FIFO for reading normally waits until a writer
// comes; a wait here would hang the test.
const OpenFailCase kOpenFailCases[] = {
    {"DirectoryForRead", "dir", MMIO_READ, EISDIR},
    {"DirectoryDenyWrite", "dir", MMIO_READ | MMIO_DENYWRITE, EISDIR},
    {"DirectoryForWrite", "dir", MMIO_WRITE, EISDIR},
    {"DirectoryCreate", "dir", MMIO_CREATE | MMIO_WRITE, EISDIR},
    {"FifoDoesNotBlock", "fifo", MMIO_READ, EINVAL},
    {"MissingForRead", "missing", MMIO_READ, ENOENT},
    {"MissingForWriteWithoutCreate", "missing", MMIO_WRITE, ENOENT},
    {"InMissingFolder", "missing/x.wav", MMIO_CREATE | MMIO_WRITE, ENOENT},
};

class OpenFailTest : public testing::TestWithParam<OpenFailCase> {};

TEST_P(OpenFailTest, FailsCleanly) {
    const OpenFailCase& c = GetParam();
    TempFolder folder;
    ASSERT_FALSE(folder.path().empty());
    ASSERT_EQ(mkdir((folder.path() + "/dir").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo((folder.path() + "/fifo").c_str(), 0644), 0);
    TMmioFile f;
    EXPECT_FALSE(f.Open(folder.path() + "/" + c.entry, c.flags));
    EXPECT_EQ(f.LastError(), c.error);
    EXPECT_FALSE(f.IsOpen());
    uint8_t buffer[4];
    EXPECT_EQ(f.Read(buffer, 4), -1);
    // Neither opening a missing file for writing without MMIO_CREATE nor creating one inside a
    // missing folder may leave something under that name.
    EXPECT_FALSE(std::filesystem::exists(folder.path() + "/missing"));
}

INSTANTIATE_TEST_SUITE_P(Cases, OpenFailTest, testing::ValuesIn(kOpenFailCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MmioErrors, OpenWithoutReadPermissionFails) {
    if (geteuid() == 0) GTEST_SKIP() << "root reads files whatever their permission bits";
    TempFile file(Riff({kFmt}));
    // Leaves the owner write permission only. EACCES is also the error of a share conflict, so a
    // caller cannot tell the two apart by LastError alone.
    ASSERT_EQ(chmod(file.path().c_str(), 0200), 0);
    TMmioFile f;
    EXPECT_FALSE(f.Open(file.path(), MMIO_READ | MMIO_DENYWRITE));
    EXPECT_EQ(f.LastError(), EACCES);
    EXPECT_FALSE(f.IsOpen());
}

TEST(MmioOpen, CreateMakesANewFile) {
    TempFolder folder;
    const std::string path = folder.path() + "/new.wav";
    TMmioFile f;
    ASSERT_TRUE(f.Open(path, MMIO_CREATE | MMIO_WRITE));
    EXPECT_EQ(f.Write("RIFF", 4), 4);
    f.Close();
    EXPECT_EQ(ReadAll(path), Text("RIFF"));
    EXPECT_TRUE(f.Open(path, MMIO_CREATE));  // MMIO_CREATE alone: writable, truncated
    EXPECT_EQ(ReadAll(path).size(), 0u);
    EXPECT_EQ(f.Write("ab", 2), 2);
    f.Close();
    EXPECT_EQ(ReadAll(path), Text("ab"));
}

// A link at the name to create, planted by someone sharing the folder, is never written
// through: neither its target nor the name it points to is touched.
TEST(MmioOpen, CreateNeverFollowsALinkAtItsName) {
    TempFolder folder;
    const std::string target = folder.path() + "/target.wav";
    const std::string link = folder.path() + "/out.wav";
    // ELOOP is the system's answer when a link stands at the last part of a path that must not be
    // followed. With MMIO_EXCLUSIVE any entry at the name counts as taken, even a link that leads
    // nowhere, so that row expects EEXIST.
    const struct {
        const char* name;
        bool targetExists;
        uint32_t flags;
        int error;
    } cases[] = {
        {"to a file", true, MMIO_CREATE | MMIO_WRITE, ELOOP},
        {"to a file, deny-write", true, MMIO_CREATE | MMIO_WRITE | MMIO_DENYWRITE, ELOOP},
        {"dangling", false, MMIO_CREATE | MMIO_WRITE, ELOOP},
        {"dangling, only new", false, MMIO_CREATE | MMIO_WRITE | MMIO_EXCLUSIVE, EEXIST},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous row left: a link still in place would make symlink fail, and a
        // leftover target would turn a dangling link into a working one.
        unlink(target.c_str());
        unlink(link.c_str());
        if (c.targetExists) WriteFile(target, Text("precious"));
        ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
        TMmioFile f;
        EXPECT_FALSE(f.Open(link, c.flags));
        EXPECT_EQ(f.LastError(), c.error);
        if (c.targetExists)
            EXPECT_EQ(ReadAll(target), Text("precious"));
        else
            EXPECT_NE(access(target.c_str(), F_OK), 0) << "created through the link";
    }
    // Only new: an existing file is refused and left alone.
    unlink(link.c_str());
    // The link is gone, so this makes an ordinary file at the same name. The refusal that follows
    // is therefore due to the existing file and has nothing to do with links.
    WriteFile(link, Text("old"));
    TMmioFile f;
    EXPECT_FALSE(f.Open(link, MMIO_CREATE | MMIO_WRITE | MMIO_EXCLUSIVE));
    EXPECT_EQ(f.LastError(), EEXIST);
    EXPECT_EQ(ReadAll(link), Text("old"));
}

TEST(MmioOpen, DescriptorIsCloseOnExec) {
    TempFile file(Riff({kFmt}));
    TMmioFile f;
    ASSERT_TRUE(f.Open(file.path(), MMIO_READ));
    // The descriptor is the lowest free one, unless something else took it meanwhile; look
    // for one on this file among the open descriptors.
    const struct stat want = StatOf(file.path());
    bool seen = false;
    for (int fd = 0; fd < 1024; ++fd) {
        struct stat st {};
        // Device and inode number together identify the file, whatever path it was opened by.
        // Numbers without an open descriptor fail in fstat and are passed over.
        if (fstat(fd, &st) != 0 || st.st_ino != want.st_ino || st.st_dev != want.st_dev) continue;
        seen = true;
        // Without the flag a program started from this process would keep the open file, and the
        // advisory lock bound to it, after this process had closed its own descriptor.
        EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
        // O_NONBLOCK lets an open of a FIFO return at once, but it must not stay set on a
        // descriptor that is handed out for reading.
        EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
    }
    EXPECT_TRUE(seen);
}

// ---- Deny-write share mode, in this process ------------------------------------------------
// Each case runs twice: with the advisory locks, and as on a file system without them, where
// the in-process share table alone must keep the rule.

// Turns the advisory locks on or off for one test.
class AdvisoryLocks {
public:
    // The switch is global, not bound to a file. The destructor turns the locks on again even if
    // an ASSERT leaves the test early, so the tests that follow do not run without them. The tests
    // create this object before their files, so it outlives them.
    explicit AdvisoryLocks(bool enabled) { mmio_testing::SetAdvisoryLocksEnabled(enabled); }
    ~AdvisoryLocks() { mmio_testing::SetAdvisoryLocksEnabled(true); }
    AdvisoryLocks(const AdvisoryLocks&) = delete;
    AdvisoryLocks& operator=(const AdvisoryLocks&) = delete;
};

std::string LocksName(bool locks) { return locks ? "WithLocks" : "TableOnly"; }

// DenyWriteName uses the value as an index into its list of names, so a new kind must be added
// there in the same place.
enum class PathKind { SamePath, HardLink, Symlink, DotSegments };

struct WriteOpen {
    const char* name;
    uint32_t flags;
};

// Each of these asks for write access, including MMIO_CREATE alone, which opens the file for
// writing as well. The ones that create would also empty the file if the refusal came after the
// truncation.
const WriteOpen kWriteOpens[] = {
    {"Write", MMIO_WRITE},
    {"ReadWrite", MMIO_READWRITE},
    {"CreateWrite", MMIO_CREATE | MMIO_WRITE},
    {"CreateReadWrite", MMIO_CREATE | MMIO_READWRITE},
    {"CreateAlone", MMIO_CREATE},
    {"WriteDenyWrite", MMIO_WRITE | MMIO_DENYWRITE},
};

// Runs each of the four path kinds with each of the six requests, with and without locks: 48
// tests.
class DenyWriteTest
    : public testing::TestWithParam<std::tuple<PathKind, WriteOpen, bool>> {};

TEST_P(DenyWriteTest, WriterIsRefusedAndFileUntouched) {
    const auto [kind, request, locks] = GetParam();
    AdvisoryLocks lockMode(locks);
    TempFolder folder;
    ASSERT_FALSE(folder.path().empty());
    const std::string path = folder.path() + "/source.wav";
    const Bytes content = swtest::Wav(2, 44100, 16, Bytes(2352, 0x5A));
    WriteFile(path, content);
    std::string other = path;
    switch (kind) {
    case PathKind::SamePath: break;
    case PathKind::HardLink:
        other = folder.path() + "/hard.wav";
        // A hard link is a second name for the same file with no trace of the first. A share table
        // that compared path texts would not recognise it and would let the writer in.
        ASSERT_EQ(link(path.c_str(), other.c_str()), 0);
        break;
    case PathKind::Symlink:
        other = folder.path() + "/soft.wav";
        ASSERT_EQ(symlink("source.wav", other.c_str()), 0);
        break;
    case PathKind::DotSegments: other = folder.path() + "/./sub/../source.wav"; break;
    }
    if (kind == PathKind::DotSegments) {
        // The system walks through "sub" before it goes back up, so the folder must exist for this
        // path to lead to the file.
        ASSERT_EQ(mkdir((folder.path() + "/sub").c_str(), 0755), 0);
    }
    // The times are kept as well as the size, since a file that was emptied and written again
    // could end up with the same bytes.
    const struct stat before = StatOf(path);

    // Creating never goes through a link, held open or not.
    const bool linkRefused = kind == PathKind::Symlink && (request.flags & MMIO_CREATE) != 0;

    TMmioFile reader;
    ASSERT_TRUE(reader.Open(path, MMIO_READ | MMIO_DENYWRITE));
    TMmioFile writer;
    EXPECT_FALSE(writer.Open(other, request.flags));
    // A request that creates through a link fails with ELOOP before sharing matters. The other
    // refusals, with locks or by the table alone, report EACCES.
    EXPECT_EQ(writer.LastError(), linkRefused ? ELOOP : EACCES);
    EXPECT_FALSE(writer.IsOpen());
    EXPECT_EQ(ReadAll(path), content);
    const struct stat after = StatOf(path);
    EXPECT_EQ(after.st_size, before.st_size);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);

    // The reader still reads the whole file.
    Bytes got(content.size());
    EXPECT_EQ(reader.Read(got.data(), int32_t(got.size())), int32_t(got.size()));
    EXPECT_EQ(got, content);

    // Once the reader is gone the same request must succeed, which shows that the sharing rule was
    // the reason for the refusal. A request that creates through a link is the exception and stays
    // refused.
    reader.Close();
    if (linkRefused) {
        EXPECT_FALSE(writer.Open(other, request.flags));
        EXPECT_EQ(ReadAll(path), content);
        return;
    }
    ASSERT_TRUE(writer.Open(other, request.flags));
    // The first successful open is also the first that may empty the file, and only if it asked to
    // create.
    EXPECT_EQ(ReadAll(path).size(), (request.flags & MMIO_CREATE) ? 0u : content.size());
}

// Joins the three parameters with underscores, as in HardLink_CreateWrite_TableOnly.
std::string DenyWriteName(const testing::TestParamInfo<DenyWriteTest::ParamType>& info) {
    static const char* const kKinds[] = {"SamePath", "HardLink", "Symlink", "DotSegments"};
    return std::string(kKinds[int(std::get<0>(info.param))]) + "_" + std::get<1>(info.param).name +
           "_" + LocksName(std::get<2>(info.param));
}

INSTANTIATE_TEST_SUITE_P(Cases, DenyWriteTest,
                         testing::Combine(testing::Values(PathKind::SamePath, PathKind::HardLink,
                                                          PathKind::Symlink,
                                                          PathKind::DotSegments),
                                          testing::ValuesIn(kWriteOpens), testing::Bool()),
                         DenyWriteName);

// Who holds the file, who asks next, and whether the second open succeeds.
struct ShareCase {
    const char* name;
    uint32_t first;
    uint32_t second;
    bool secondOpens;
};

// Two writers that deny nothing may share the file inside one process, while the table for
// separate processes further down refuses the same pair. A plain reader asks for nothing and
// denies nothing, so it gets in everywhere and keeps nobody out.
const ShareCase kShareCases[] = {
    {"DenyWriteThenPlainReader", MMIO_READ | MMIO_DENYWRITE, MMIO_READ, true},
    {"DenyWriteThenDenyWrite", MMIO_READ | MMIO_DENYWRITE, MMIO_READ | MMIO_DENYWRITE, true},
    {"DenyWriteThenWriter", MMIO_READ | MMIO_DENYWRITE, MMIO_WRITE, false},
    {"WriterThenDenyWrite", MMIO_WRITE, MMIO_READ | MMIO_DENYWRITE, false},
    {"CreatorThenDenyWrite", MMIO_CREATE | MMIO_WRITE, MMIO_READ | MMIO_DENYWRITE, false},
    {"WriterThenPlainReader", MMIO_READWRITE, MMIO_READ, true},
    {"WriterThenWriter", MMIO_WRITE, MMIO_READWRITE, true},
    {"PlainReaderThenWriter", MMIO_READ, MMIO_WRITE, true},
    {"PlainReaderThenDenyWrite", MMIO_READ, MMIO_READ | MMIO_DENYWRITE, true},
    {"DenyingWriterThenReader", MMIO_READWRITE | MMIO_DENYWRITE, MMIO_READ, true},
    {"DenyingWriterThenDenyWrite", MMIO_READWRITE | MMIO_DENYWRITE, MMIO_READ | MMIO_DENYWRITE,
     false},
    {"DenyingWriterThenWriter", MMIO_READWRITE | MMIO_DENYWRITE, MMIO_WRITE, false},
};

class ShareTest : public testing::TestWithParam<std::tuple<ShareCase, bool>> {};

TEST_P(ShareTest, SecondOpenInThisProcess) {
    const ShareCase& c = std::get<0>(GetParam());
    AdvisoryLocks lockMode(std::get<1>(GetParam()));
    TempFile file(Riff({kFmt}));
    TMmioFile first;
    ASSERT_TRUE(first.Open(file.path(), c.first));
    TMmioFile second;
    EXPECT_EQ(second.Open(file.path(), c.second), c.secondOpens);
    // Only a refused pair goes on. Each set of flags is then tried with no other opener, so an
    // entry left in the share table or a lock left on the file would show as another refusal.
    if (!c.secondOpens) {
        EXPECT_EQ(second.LastError(), EACCES);
        // A refused open left nothing behind: once the first closes, both kinds open.
        first.Close();
        EXPECT_TRUE(second.Open(file.path(), c.second));
        second.Close();
        EXPECT_TRUE(second.Open(file.path(), c.first));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ShareTest,
                         testing::Combine(testing::ValuesIn(kShareCases), testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    LocksName(std::get<1>(info.param));
                         });

// The lock another process would meet, seen through an open file description of our own:
// F_UNLCK when a write lock (wantWrite) or read lock could be had.
short LockSeenBy(const std::string& path, bool wantWrite) {
    const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    // Zeroing matters beyond tidiness: l_len 0 makes the range run to the end of the file, and the
    // OFD commands require l_pid to be 0.
    struct flock lock {};
    lock.l_type = wantWrite ? F_WRLCK : F_RDLCK;
    lock.l_whence = SEEK_SET;
    // F_OFD_GETLK only asks and takes no lock. It replaces l_type by the type of a lock in the
    // way, or by F_UNLCK if there is none, and that is the value returned.
    EXPECT_EQ(fcntl(fd, F_OFD_GETLK, &lock), 0);
    // Closing is harmless to the locks under test because an OFD lock belongs to its own open file
    // description. A classic POSIX lock would be dropped as soon as this process closed any
    // descriptor of the file.
    close(fd);
    return lock.l_type;
}

TEST(MmioShare, HoldsTheAdvisoryLocks) {
    TempFile file(Riff({kFmt}));
    EXPECT_EQ(LockSeenBy(file.path(), true), F_UNLCK);
    {
        TMmioFile reader;
        ASSERT_TRUE(reader.Open(file.path(), MMIO_READ | MMIO_DENYWRITE));
        EXPECT_EQ(LockSeenBy(file.path(), true), F_RDLCK);   // writers are kept out
        EXPECT_EQ(LockSeenBy(file.path(), false), F_UNLCK);  // readers are not
    }
    EXPECT_EQ(LockSeenBy(file.path(), true), F_UNLCK);
    {
        TMmioFile plain;
        ASSERT_TRUE(plain.Open(file.path(), MMIO_READ));
        // A plain reader holds no lock at all: even a write lock could be had beside it.
        EXPECT_EQ(LockSeenBy(file.path(), true), F_UNLCK);
    }
    {
        TMmioFile writer;
        ASSERT_TRUE(writer.Open(file.path(), MMIO_WRITE));
        // A writer is seen by a mere read lock request, which is how a deny-write open in another
        // process comes to be refused.
        EXPECT_EQ(LockSeenBy(file.path(), false), F_WRLCK);
    }
    EXPECT_EQ(LockSeenBy(file.path(), false), F_UNLCK);
}

// Two objects deny writing to the same file, and closing one must take away only its own share. A
// table that kept a single mark per file would let the writer in after the first Close.
TEST(MmioShare, EveryDenyWriteOpenMustCloseFirst) {
    TempFile file(Riff({kFmt}));
    TMmioFile a, b, writer;
    ASSERT_TRUE(a.Open(file.path(), MMIO_READ | MMIO_DENYWRITE));
    ASSERT_TRUE(b.Open(file.path(), MMIO_READ | MMIO_DENYWRITE));
    a.Close();
    EXPECT_FALSE(writer.Open(file.path(), MMIO_WRITE));
    b.Close();
    EXPECT_TRUE(writer.Open(file.path(), MMIO_WRITE));
}

// The reader is not closed by hand, so leaving the block is the only thing that can free the file
// for the writer.
TEST(MmioShare, DestructorReleases) {
    TempFile file(Riff({kFmt}));
    TMmioFile writer;
    {
        TMmioFile reader;
        ASSERT_TRUE(reader.Open(file.path(), MMIO_READ | MMIO_DENYWRITE));
        EXPECT_FALSE(writer.Open(file.path(), MMIO_WRITE));
    }
    EXPECT_TRUE(writer.Open(file.path(), MMIO_WRITE));
}

TEST(MmioShare, MoveCarriesTheShareEntry) {
    TempFile file(Riff({kFmt}));
    TMmioFile writer;
    // Held by pointer so that the moved-from object can be destroyed in the middle of the test,
    // while the object that took over is still in use.
    auto reader = std::make_unique<TMmioFile>();
    ASSERT_TRUE(reader->Open(file.path(), MMIO_READ | MMIO_DENYWRITE));
    ASSERT_EQ(reader->Seek(12), 12);
    TMmioFile moved(std::move(*reader));
    EXPECT_FALSE(reader->IsOpen());
    reader.reset();  // the moved-from object releases nothing
    EXPECT_TRUE(moved.IsOpen());
    EXPECT_EQ(moved.Position(), 12);
    EXPECT_FALSE(writer.Open(file.path(), MMIO_WRITE));

    TMmioFile assigned;
    assigned = std::move(moved);
    EXPECT_FALSE(moved.IsOpen());
    EXPECT_FALSE(writer.Open(file.path(), MMIO_WRITE));
    MMCKINFO ck = Ck("fmt ");
    // The position 12 set before the first move has come through both: it is the start of the fmt
    // header, from which this search sets out.
    EXPECT_EQ(assigned.Descend(ck, nullptr, MMIO_FINDCHUNK), 0);
    assigned.Close();
    EXPECT_TRUE(writer.Open(file.path(), MMIO_WRITE));
}

TEST(MmioShare, MoveAssignOverAnOpenFileReleasesIt) {
    TempFile fileA(Riff({kFmt}));
    TempFile fileB(Riff({kData4}));
    TMmioFile a, b, writer;
    ASSERT_TRUE(a.Open(fileA.path(), MMIO_READ | MMIO_DENYWRITE));
    ASSERT_TRUE(b.Open(fileB.path(), MMIO_READ | MMIO_DENYWRITE));
    // The assignment has to do two things: release the file that a held and take over the claim on
    // the other. The writer then gets into fileA and is still kept out of fileB.
    a = std::move(b);
    EXPECT_TRUE(writer.Open(fileA.path(), MMIO_WRITE));
    writer.Close();
    EXPECT_FALSE(writer.Open(fileB.path(), MMIO_WRITE));
}

TEST(MmioShare, OpenAgainReleasesThePreviousFile) {
    TempFile fileA(Riff({kFmt}));
    TempFile fileB(Riff({kData4}));
    TMmioFile reader, writer;
    ASSERT_TRUE(reader.Open(fileA.path(), MMIO_READ | MMIO_DENYWRITE));
    // Open on an object that is already open closes the earlier file by itself, so no Close is
    // needed between the two calls.
    ASSERT_TRUE(reader.Open(fileB.path(), MMIO_READ | MMIO_DENYWRITE));
    EXPECT_TRUE(writer.Open(fileA.path(), MMIO_WRITE));
    writer.Close();
    EXPECT_FALSE(writer.Open(fileB.path(), MMIO_WRITE));
    // A failed Open also leaves the object closed, with the previous file released.
    EXPECT_FALSE(reader.Open(fileB.path() + ".missing", MMIO_READ));
    // The missing file could not be opened, yet fileB is free: the old file is given up before the
    // new open is known to work. A caller must not count on keeping it.
    EXPECT_TRUE(writer.Open(fileB.path(), MMIO_WRITE));
}

// ---- Deny-write share mode, across processes (OFD locks) ---------------------------------

struct ProcessCase {
    // The names tell first what this process holds and then what the child asks for. If held is
    // false, the parent flags are not used.
    const char* name;
    bool held;        // whether this process holds the file open, with
    uint32_t parent;  // these flags
    uint32_t child;   // asked for by a fresh process
    int childStatus;
};

// The first row is the control: it shows that a child can open the file at all, so the refusals
// below it are due to what this process holds. A second writer is refused here, unlike inside one
// process.
const ProcessCase kProcessCases[] = {
    {"NothingHeldChildWrites", false, 0, MMIO_CREATE | MMIO_WRITE, kChildOpened},
    {"DenyWriteRefusesWrite", true, MMIO_READ | MMIO_DENYWRITE, MMIO_WRITE, kChildRefused},
    {"DenyWriteRefusesReadWrite", true, MMIO_READ | MMIO_DENYWRITE, MMIO_READWRITE,
     kChildRefused},
    {"DenyWriteRefusesCreate", true, MMIO_READ | MMIO_DENYWRITE, MMIO_CREATE | MMIO_WRITE,
     kChildRefused},
    {"DenyWriteRefusesCreateAlone", true, MMIO_READ | MMIO_DENYWRITE, MMIO_CREATE,
     kChildRefused},
    {"DenyWriteAllowsReader", true, MMIO_READ | MMIO_DENYWRITE, MMIO_READ, kChildOpened},
    {"DenyWriteAllowsDenyWrite", true, MMIO_READ | MMIO_DENYWRITE, MMIO_READ | MMIO_DENYWRITE,
     kChildOpened},
    {"WriterRefusesDenyWrite", true, MMIO_WRITE, MMIO_READ | MMIO_DENYWRITE, kChildRefused},
    {"WriterRefusesWriter", true, MMIO_WRITE, MMIO_CREATE | MMIO_WRITE, kChildRefused},
    {"WriterAllowsReader", true, MMIO_WRITE, MMIO_READ, kChildOpened},
    {"PlainReaderAllowsWriter", true, MMIO_READ, MMIO_WRITE, kChildOpened},
};

class CrossProcessTest : public testing::TestWithParam<ProcessCase> {};

TEST_P(CrossProcessTest, ChildOpen) {
    const ProcessCase& c = GetParam();
    const Bytes content = Riff({kFmt, kData4});
    TempFile file(content);
    TMmioFile held;
    if (c.held) {
        ASSERT_TRUE(held.Open(file.path(), c.parent));
    }
    EXPECT_EQ(OpenInChildProcess(file.path(), c.child), c.childStatus);
    if (c.childStatus == kChildRefused) {
        // The child that asks to create would empty the file if it truncated at open and looked at
        // the lock afterwards.
        EXPECT_EQ(ReadAll(file.path()), content);  // not truncated
        held.Close();
        // The same request from another fresh process succeeds once the file is closed, so no lock
        // has outlived the object.
        EXPECT_EQ(OpenInChildProcess(file.path(), c.child), kChildOpened);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CrossProcessTest, testing::ValuesIn(kProcessCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MmioCrossProcess, ChildReportsOtherFailures) {
    // ENOENT must give 1 and not the status of a refusal, or the refused cases above would prove
    // nothing. The blanks in the name do no harm, as the path travels in the environment and no
    // shell splits it.
    EXPECT_EQ(OpenInChildProcess(swtest::TempDir() + "/no such file.wav", MMIO_READ), 1);
}

// Two writers of one process each keep the file locked against others. Closing the first must not
// open it to a process that denies writing while the second can still write.
TEST(MmioCrossProcess, LockLastsWhileAnyWriterOfThisProcessIsOpen) {
    TempFile file(Riff({kFmt}));
    TMmioFile first, second;
    ASSERT_TRUE(first.Open(file.path(), MMIO_WRITE));
    ASSERT_TRUE(second.Open(file.path(), MMIO_WRITE));
    first.Close();
    EXPECT_EQ(OpenInChildProcess(file.path(), MMIO_READ | MMIO_DENYWRITE), kChildRefused);
    second.Close();
    EXPECT_EQ(OpenInChildProcess(file.path(), MMIO_READ | MMIO_DENYWRITE), kChildOpened);
}

TEST(MmioCrossProcess, FileMovedByAMovedObjectStaysLocked) {
    TempFile file(Riff({kFmt}));
    TMmioFile held;
    {
        TMmioFile opener;
        ASSERT_TRUE(opener.Open(file.path(), MMIO_READ | MMIO_DENYWRITE));
        // The opener is destroyed at the end of this block, after its file has moved on. Its
        // destructor must leave the lock alone, and only a separate process can confirm that by
        // being refused.
        held = std::move(opener);
    }
    EXPECT_EQ(OpenInChildProcess(file.path(), MMIO_WRITE), kChildRefused);
    held.Close();
    EXPECT_EQ(OpenInChildProcess(file.path(), MMIO_WRITE), kChildOpened);
}

// ---- A tool nobody here wrote reads what we write ------------------------------------------

TEST(MmioWrite, SoxReadsOurOddSizedWav) {
    // Asks the shell whether the tool is installed. The test is an extra check against a foreign
    // reader, so a machine without it skips the test and does not fail.
    if (std::system("command -v soxi >/dev/null 2>&1") != 0) GTEST_SKIP() << "no soxi";
    TempFile file({});
    {
        TMmioFile f;
        ASSERT_TRUE(f.Open(file.path(), MMIO_CREATE | MMIO_WRITE));
        MMCKINFO riff = Ck("RIFF", "WAVE");
        ASSERT_EQ(f.CreateChunk(riff, MMIO_CREATERIFF), 0);
        MMCKINFO fmt = Ck("fmt ");
        ASSERT_EQ(f.CreateChunk(fmt, 0), 0);
        const Bytes body = FmtBody(1, 8000, 8);
        ASSERT_EQ(f.Write(body.data(), 16), 16);
        ASSERT_EQ(f.Ascend(fmt), 0);
        MMCKINFO data = Ck("data");
        ASSERT_EQ(f.CreateChunk(data, 0), 0);
        // One byte is one sample in 8-bit mono, so 8001 bytes make 8001 samples. The odd count
        // brings in a pad byte that a reader must not take for another sample. 0x80 is silence in
        // unsigned 8-bit audio.
        const Bytes samples(8001, 0x80);
        ASSERT_EQ(f.Write(samples.data(), 8001), 8001);
        ASSERT_EQ(f.Ascend(data), 0);
        MMCKINFO list = Ck("LIST");  // a trailing chunk sox must skip
        ASSERT_EQ(f.CreateChunk(list, 0), 0);
        ASSERT_EQ(f.Write("INFO", 4), 4);
        ASSERT_EQ(f.Ascend(list), 0);
        ASSERT_EQ(f.Ascend(riff), 0);
    }
    // The option -s prints only the number of samples. Error output is sent into the same pipe, so
    // a complaint by the tool ends up in the failure message.
    const std::string command = "soxi -s '" + file.path() + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char line[128] = {};
    const bool got = fgets(line, sizeof line, pipe) != nullptr;
    // The pipe is closed before the ASSERT that may leave the test, and the status it returns is
    // the tool's own exit code.
    EXPECT_EQ(pclose(pipe), 0) << line;
    ASSERT_TRUE(got);
    // fgets keeps the line end. A pad byte counted as data would give 8002 here.
    EXPECT_EQ(std::string(line), "8001\n");
}

}  // namespace

namespace {

// An unnamed file gets its name only at Close, whole; a process killed before then leaves no
// name at all. A taken name is refused as O_EXCL would refuse it.
TEST(MmioUnnamed, TheFileHasItsNameOnlyOnceClosed) {
    // The process number in the name keeps test runs that happen at the same time apart. Something
    // left there by an earlier run has to go first, since MMIO_EXCLUSIVE refuses a name that is
    // taken.
    const std::string path = swtest::TempDir() + "/mmio-unnamed-" + std::to_string(getpid()) + ".tmp";
    std::remove(path.c_str());
    {
        TMmioFile file;
        ASSERT_TRUE(file.Open(path, MMIO_CREATE | MMIO_EXCLUSIVE | MMIO_UNNAMED | MMIO_WRITE)) << file.LastError();
        ASSERT_EQ(file.Write("abcd", 4), 4);
        // Unnamed files need support from the file system, and this probe finds out whether the
        // folder has it. Where it does not, the file may have its name earlier, so the check is
        // left out.
        const int probe = ::open(swtest::TempDir().c_str(), O_TMPFILE | O_RDWR, 0600);
        if (probe >= 0) {
            ::close(probe);
            EXPECT_FALSE(std::filesystem::exists(path)) << "named before it was closed";
        }
        // Close gives a result that matters here: the file receives its name in this step, so the
        // step can fail although every write went well.
        EXPECT_TRUE(file.Close());
    }
    EXPECT_EQ(swtest::ReadAll(path), (swtest::Bytes{'a', 'b', 'c', 'd'}));
    TMmioFile again;
    // The taken name is reported by Open already and not first by Close, so the caller learns of
    // it before writing anything.
    EXPECT_FALSE(again.Open(path, MMIO_CREATE | MMIO_EXCLUSIVE | MMIO_UNNAMED | MMIO_WRITE));
    EXPECT_EQ(again.LastError(), EEXIST);
    std::remove(path.c_str());

    // The name was freed just above, so whatever is found under it afterwards can only come from
    // this child.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        TMmioFile file;
        // A plain if stands here in place of an ASSERT, which would return from the test body
        // inside the forked copy and let it run on as a second test program. The kill that follows
        // cannot be caught and runs no destructor, so Close is not reached.
        if (file.Open(path, MMIO_CREATE | MMIO_EXCLUSIVE | MMIO_UNNAMED | MMIO_WRITE)) file.Write("abcd", 4);
        ::kill(::getpid(), SIGKILL);
    }
    int status = 0;
    // Waiting makes sure that the child is gone before the folder is looked at; checked earlier,
    // the name could be absent only because the child had not started.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    const int probe = ::open(swtest::TempDir().c_str(), O_TMPFILE | O_RDWR, 0600);
    if (probe >= 0) {
        ::close(probe);
        EXPECT_FALSE(std::filesystem::exists(path)) << "a killed writer left its file";
    }
}

}  // namespace
