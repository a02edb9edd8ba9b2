// Cue sheets: the writer's bytes, cue times, the reader's lines and what loading does with
// a sheet, through a host that records every call.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/Errors.h"
#include "platform/Mmio.h"
#include "support/WavBytes.h"
#include "core/tracks/CueLoadTesting.h"
#include "core/tracks/ForeignCueSheets.h"
#include "tracks/CueSheet.h"
#include "tracks/TrackList.h"

using namespace sw;
using namespace std::string_literals;

namespace {

// Checks cue sheets in four stages: the text and file the writer makes, the arithmetic of cue
// times, the splitting of bytes into lines, and the loading of a whole sheet. Loading runs through
// Load, which feeds text to LoadCueSheet and turns an EUserError into a string, while
// TRecordingHost plays the document and keeps each call for the assertions. Host fields are set
// before Load and the records read after it, so every load starts from a fresh host. Positions are
// byte offsets into the audio data, built from the two constants below. The tables hold most of
// the rules, and the last tests feed very long and random input.
constexpr uint32_t kSector = 2352;
// 44100 samples of two 16-bit channels make 44100 * 4 = 176400 bytes a second. A cue sheet counts
// 75 sectors to the second, and 176400 / 75 = 2352 gives the sector size with no remainder, so at
// this format every sector has an exact mm:ss:ff time.
constexpr uint32_t kSecond = 176400;
const std::array<uint32_t, 8> kColors{1, 2, 3, 4, 5, 6, 7, 8};

// A track list over dataSize bytes of 44100 Hz 16-bit stereo, split at the given sectors.
TTrackList Tracks(std::string baseName, uint32_t dataSize, std::initializer_list<uint32_t> sectors) {
    // Reset has to come first: it gives the list the single track that the splits then divide.
    // Sectors are turned into bytes in 32 bits, which holds for the largest value used here,
    // 460000 * 2352 = 1081920000.
    TTrackList list;
    list.Reset(baseName, dataSize, kColors[0]);
    for (uint32_t s : sectors) list.Split(s * kSector, kSector, dataSize, baseName, kColors);
    return list;
}

// ---- writer -----------------------------------------------------------------------------

TEST(CueSheetText, OneTrackIsThreeLines) {
    // The base name goes in with its extension and comes out as plain "side1": the extension is
    // dropped, and a lone track gets no number. Once there are more tracks the same base yields
    // side101, side102 and so on, as the next test expects.
    const TTrackList list = Tracks("side1.wav", 1000 * kSector, {});
    EXPECT_EQ(CueSheetText("/music/side1.wav", list),
              "FILE /music/side1.wav WAVE\r\n"
              "  TRACK 01 AUDIO   ;side1\r\n"
              "    INDEX 01 00:00:00\r\n");
}

// The second split lies at sector 205 * 75 + 41 = 15416 and the third at 18000, which is 240 * 75
// and so prints as 04:00:00. Rows count from 0 while TRACK numbers count from 1, so SetName(1)
// shows up under TRACK 02.
TEST(CueSheetText, EveryRowInOrderWithItsStart) {
    // 3 min 25 s 41 sectors; a name with blanks and non-ASCII bytes goes out unquoted as it is.
    TTrackList list = Tracks("side1", 20000 * kSector, {(3 * 60 + 25) * 75 + 41, 18000});
    list.SetName(1, "Caf\xC3\xA9 au lait");
    // An emptied name still leaves the semicolon in the TRACK line, with nothing behind it.
    list.SetName(2, "");
    // An unchecked row keeps its place and number in the sheet. It is marked by a REM line between
    // TRACK and INDEX, which the loading cases below read back.
    list.SetChecked(0, false);
    EXPECT_EQ(CueSheetText("/home/me/My Music/side 1 \xC3\xA9.wav", list),
              "FILE /home/me/My Music/side 1 \xC3\xA9.wav WAVE\r\n"
              "  TRACK 01 AUDIO   ;side101\r\n"
              "    REM UNCHECKED\r\n"
              "    INDEX 01 00:00:00\r\n"
              "  TRACK 02 AUDIO   ;Caf\xC3\xA9 au lait\r\n"
              "    INDEX 01 03:25:41\r\n"
              "  TRACK 03 AUDIO   ;\r\n"
              "    INDEX 01 04:00:00\r\n");
}

// Sector 450000 is 6000 seconds, or 100 minutes. The minutes field must widen to three digits,
// since the format has no hours to carry into.
TEST(CueSheetText, HundredMinutesHaveThreeDigits) {
    const TTrackList list = Tracks("long", 460000 * kSector, {450000});
    const std::string text = CueSheetText("long.wav", list);
    EXPECT_NE(text.find("  TRACK 02 AUDIO   ;long02\r\n    INDEX 01 100:00:00\r\n"), std::string::npos) << text;
}

TEST(CueSheetText, AHundredTracksAreNumberedOnWithThreeDigits) {
    TTrackList list = Tracks("t", 200 * kSector, {});
    // A hundred splits of the one track make 101 tracks, with track n starting at sector n - 1.
    // Track 99 therefore starts at sector 98, which is 1 second and 23 sectors, and track 101 at
    // sector 100, which is 00:01:25.
    for (uint32_t s = 1; s < 101; ++s) list.Split(s * kSector, kSector, 200 * kSector, "t", kColors);
    const std::string text = CueSheetText("t.wav", list);
    EXPECT_NE(text.find("  TRACK 99 AUDIO   ;t99\r\n    INDEX 01 00:01:23\r\n"), std::string::npos);
    EXPECT_NE(text.find("  TRACK 101 AUDIO   ;t101\r\n    INDEX 01 00:01:25\r\n"), std::string::npos);
}

// Gives each test its own file, named after the running test, so that the tests cannot meet in the
// same path. The removal ignores its result, because some tests never create the file.
class WriteCueSheetFileTest : public ::testing::Test {
protected:
    std::string path = swtest::TempDir() + "/cuesheet-write-" +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".cue";
    void TearDown() override { std::remove(path.c_str()); }
};

TEST_F(WriteCueSheetFileTest, ReplacesAnExistingFile) {
    // The old content is longer than the new text, so a writer that overwrote without truncating
    // would leave a tail of x bytes and fail the comparison.
    std::ofstream(path, std::ios::binary) << std::string(500, 'x');
    const std::string text = "FILE a WAVE\r\n";
    WriteCueSheetFile(path, text);
    const swtest::Bytes written = swtest::ReadAll(path);
    EXPECT_EQ(std::string(written.begin(), written.end()), text);
}

TEST_F(WriteCueSheetFileTest, FailuresNameThePathAndTheReason) {
    const std::string missing = swtest::TempDir() + "/no-such-folder/x.cue";
    try {
        WriteCueSheetFile(missing, "FILE a WAVE\r\n");
        // Without this line a write that raised no error would leave the try block quietly and the
        // test would pass.
        FAIL() << "a missing folder was written";
    } catch (const EUserError& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot create file \"" + missing + "\": No such file or directory");
    }
    // Here the path is an existing folder rather than a file in a missing one, so this failure has
    // another cause but must surface as the same exception type.
    EXPECT_THROW(WriteCueSheetFile(swtest::TempDir(), "x"), EUserError);
}

TEST_F(WriteCueSheetFileTest, ALinkAtTheNameIsReplacedNotWrittenThrough) {
    const std::string target = path + ".target";
    std::ofstream(target, std::ios::binary) << "keep";
    ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
    WriteCueSheetFile(path, "FILE a WAVE\r\n");
    const swtest::Bytes kept = swtest::ReadAll(target);
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "keep");
    const swtest::Bytes written = swtest::ReadAll(path);
    EXPECT_EQ(std::string(written.begin(), written.end()), "FILE a WAVE\r\n");
    struct stat st {};
    // lstat describes the name itself. stat would follow a link to its target and report a regular
    // file even if the link were still there.
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    // TearDown removes only path, so the link's target has to be cleaned up here.
    std::remove(target.c_str());
}

TEST_F(WriteCueSheetFileTest, RefusesTheOpenDocumentUntouched) {
    const swtest::Bytes wav = swtest::Wav(2, 44100, 16, swtest::Bytes(4 * kSector, 7));
    swtest::TempFile document(wav);
    // held stays open until the test ends, so the write is tried while the document is in use.
    // Comparing all bytes afterwards shows that the refusal came before anything was changed.
    TMmioFile held;
    ASSERT_TRUE(held.Open(document.path(), MMIO_READ | MMIO_DENYWRITE));
    EXPECT_THROW(WriteCueSheetFile(document.path(), "FILE x WAVE\r\n"), EUserError);
    EXPECT_EQ(swtest::ReadAll(document.path()), wav);
}

// ---- cue times --------------------------------------------------------------------------

struct TimeCase {
    const char* text;
    uint32_t avgBytesPerSec;
    uint32_t sectorBytes;
    // Sixty-four bits wide, because several cases expect positions past 2^32 and a negative time
    // wraps to just below 2^64.
    uint64_t expected;
};

class ParseCueTimeTest : public ::testing::TestWithParam<TimeCase> {};

// The value is (minutes * 60 + seconds) * avgBytesPerSec + sectors * sectorBytes, so 03:25:41
// gives 205 * 176400 + 41 * 2352 = 36258432. What a field means depends on how many there are:
// 3:25 is minutes and seconds, but a lone 425 is sectors.
TEST_P(ParseCueTimeTest, ReadsFieldsAsSixtyFourBitIntegers) {
    const TimeCase& c = GetParam();
    EXPECT_EQ(ParseCueTime(c.text, c.avgBytesPerSec, c.sectorBytes), c.expected) << '"' << c.text << '"';
}

// Each field ends at its first character that is no digit, and the rest up to the colon is
// skipped: 1a:2b:3c reads as 1:2:3. A fourth field is ignored and a field without digits counts as
// 0. Signs apply to a single field, so 1:-1:0 is 60 - 1 = 59 seconds. For the 32-bit edge, 405:47
// is 24347 seconds or 4294810800 bytes; 66 sectors more end 1264 bytes short of 2^32, and the 67th
// crosses it.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParseCueTimeTest,
    ::testing::Values(
        TimeCase{"03:25:41", kSecond, kSector, 205 * kSecond + 41 * kSector},
        TimeCase{"00:00:00", kSecond, kSector, 0},
        TimeCase{"100:00:00", kSecond, kSector, 6000 * kSecond},
        TimeCase{"3:25", kSecond, kSector, 205 * kSecond},
        TimeCase{"425", kSecond, kSector, 425 * kSector},
        TimeCase{"", kSecond, kSector, 0},
        // Blanks before a field, signs, and whatever follows the digits.
        TimeCase{" 3: 25:  41", kSecond, kSector, 205 * kSecond + 41 * kSector},
        TimeCase{"3:25:41 x", kSecond, kSector, 205 * kSecond + 41 * kSector},
        TimeCase{"3:25:41\n  TRACK 02", kSecond, kSector, 205 * kSecond + 41 * kSector},
        TimeCase{"1a:2b:3c", kSecond, kSector, 62 * kSecond + 3 * kSector},
        TimeCase{"1:2:3:4", kSecond, kSector, 62 * kSecond + 3 * kSector},
        TimeCase{"x:y:z", kSecond, kSector, 0},
        TimeCase{"+1:+0:+5", kSecond, kSector, 60 * kSecond + 5 * kSector},
        TimeCase{"- 5", kSecond, kSector, 0},
        TimeCase{"1:-1:0", kSecond, kSector, 59 * kSecond},
        TimeCase{"-1", kSecond, kSector, uint64_t(0) - kSector},
        // Past 32 bits, as a side past 4 GiB has them: 405:47:67 is the first sector past 2^32.
        TimeCase{"405:47:66", kSecond, kSector, 24347 * uint64_t(kSecond) + 66 * kSector},
        TimeCase{"405:47:67", kSecond, kSector, 24347 * uint64_t(kSecond) + 67 * kSector},
        TimeCase{"1000:00:00", kSecond, kSector, uint64_t(60000) * kSecond},
        TimeCase{"4294967297", kSecond, kSector, uint64_t(4294967297) * kSector},
        // Products, sums and fields wrap at 64 bits: 10^20 - 1 leaves 7766279631452241919.
        TimeCase{"99999999999999999999", kSecond, kSector, uint64_t(7766279631452241919u) * kSector},
        // 8000 Hz 8-bit mono: 106-byte sectors; 00:01:04 is byte 8424, inside sector 79.
        TimeCase{"00:01:04", 8000, 106, 8424}));

// A time the user types: the same fields and weights as a sheet's, but only digits and colons,
// and a position past 2^63 is none rather than a wrapped one.
TEST(StrictCueTime, TakesDigitsAndColonsAndRefusesWhatWouldWrap) {
    // Form and range are judged apart: 9223372036854775808 is a well-formed time, yet has no
    // position because it equals 2^63. At 44100 Hz a minute is 10584000 bytes, and 871444825855
    // minutes end 5455808 bytes below 2^63, so one minute more is refused. Empty fields, as in
    // 1::5 or 5:, are errors here, although ParseCueTime reads a missing number as 0.
    const struct {
        const char* text;
        bool strict;  // the text alone is a time
        uint32_t avgBytesPerSec;
        uint32_t sectorBytes;
        std::optional<uint64_t> expected;
    } cases[] = {
        {"03:25:41", true, kSecond, kSector, 205 * kSecond + 41 * kSector},
        {"3:25", true, kSecond, kSector, 205 * kSecond},
        {"425", true, kSecond, kSector, 425 * kSector},
        {"00:01:04", true, 8000, 106, 8424},
        {"405:47:66", true, kSecond, kSector, 24347u * kSecond + 66 * kSector},
        {"405:47:67", true, kSecond, kSector, 24347 * uint64_t(kSecond) + 67 * kSector},  // past 2^32
        {"406:00:00", true, kSecond, kSector, 24360 * uint64_t(kSecond)},
        {"1000:00:00", true, 8000, 106, 480000000u},
        {"4294967295", true, 1, 1, 0xFFFFFFFFu},
        {"4294967296", true, 1, 1, uint64_t(1) << 32},
        {"9223372036854775807", true, 1, 1, uint64_t(INT64_MAX)},
        {"9223372036854775808", true, 1, 1, std::nullopt},
        {"871444825855:00:00", true, kSecond, kSector, 871444825855 * 60 * uint64_t(kSecond)},
        {"871444825856:00:00", true, kSecond, kSector, std::nullopt},  // the product passes 2^63
        {"99999999999999999999999", true, kSecond, kSector, std::nullopt},
        {"", false, kSecond, kSector, std::nullopt},
        {"abc", false, kSecond, kSector, std::nullopt},
        {"-5", false, kSecond, kSector, std::nullopt},
        {"+5", false, kSecond, kSector, std::nullopt},
        {" 5", false, kSecond, kSector, std::nullopt},
        {"1:2:3:4", false, kSecond, kSector, std::nullopt},
        {":5", false, kSecond, kSector, std::nullopt},
        {"1::5", false, kSecond, kSector, std::nullopt},
        {"5:", false, kSecond, kSector, std::nullopt},
    };
    // Both functions run on every text, so a text that fails the form check is also shown to yield
    // no position.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(IsStrictCueTime(c.text), c.strict);
        EXPECT_EQ(StrictCueTimeBytes(c.text, c.avgBytesPerSec, c.sectorBytes), c.expected);
    }
}

// ---- lines ------------------------------------------------------------------------------

// Hands out one byte per read, so a CR and its LF arrive in different blocks.
class TDripSource : public TByteSource {
public:
    // Keeps only a view, so the bytes passed in must outlive the source.
    explicit TDripSource(std::string_view bytes) : fBytes(bytes) {}
    size_t Read(char* buffer, size_t count) override {
        // Zero means the end of the data. A request for zero bytes gets the same answer and must
        // not touch the buffer or move on.
        if (fPos == fBytes.size() || count == 0) return 0;
        *buffer = fBytes[fPos++];
        return 1;
    }

private:
    std::string_view fBytes;
    size_t fPos = 0;
};

// Drains a source and checks on the way that line numbers start at 1 and rise by one for each
// line, empty ones included. The loader's messages quote such numbers.
std::vector<std::string> ReadLines(TByteSource& source) {
    TCueLineReader reader(source);
    std::vector<std::string> lines;
    std::string_view line;
    while (reader.Next(line)) {
        // line is only a view, so the text is copied out before the next call.
        lines.emplace_back(line);
        EXPECT_EQ(reader.LineNumber(), lines.size());
    }
    EXPECT_FALSE(reader.Next(line)) << "the end stays the end";
    return lines;
}

struct LineCase {
    const char* what;
    // A std::string rather than a C string, so that a case may hold NUL bytes.
    std::string bytes;
    std::vector<std::string> lines;
};

class CueLineReaderTest : public ::testing::TestWithParam<LineCase> {};

// The same bytes go through a source that holds them all and through one that yields them singly.
// The lines must not depend on where one read ends and the next begins.
TEST_P(CueLineReaderTest, CrOrLfEndsALineAndCtrlZTheFile) {
    const LineCase& c = GetParam();
    TMemorySource memory(c.bytes);
    EXPECT_EQ(ReadLines(memory), c.lines) << c.what;
    TDripSource drip(c.bytes);
    EXPECT_EQ(ReadLines(drip), c.lines) << c.what << ", a byte at a time";
}

// A CR takes one directly following LF with it, and every other CR or LF ends a line by itself. In
// a, CR, CR, LF, CR, bb the first CR ends "a", the CR LF pair ends an empty line and the last CR
// another, so four lines come out. The literals are split after \x1A where a hex digit such as c
// follows, because the escape would otherwise swallow it.
INSTANTIATE_TEST_SUITE_P(
    Endings, CueLineReaderTest,
    ::testing::Values(
        LineCase{"CR LF", "a\r\nbb\r\n", {"a", "bb"}},
        LineCase{"CR alone", "a\rbb\r", {"a", "bb"}},
        LineCase{"no end on the last line", "a\r\nbb", {"a", "bb"}},
        LineCase{"LF alone", "a\nbb\n", {"a", "bb"}},
        LineCase{"LF then CR are two ends", "a\n\rbb", {"a", "", "bb"}},
        LineCase{"only one LF belongs to the CR", "a\r\n\nbb", {"a", "", "bb"}},
        LineCase{"all three mixed", "a\r\nb\rc\nd", {"a", "b", "c", "d"}},
        LineCase{"empty lines", "a\r\r\n\rbb", {"a", "", "", "bb"}},
        LineCase{"a lone CR is one empty line", "\r", {""}},
        LineCase{"Ctrl-Z ends the file", "a\r\nbb\x1A" "cc\r\n", {"a", "bb"}},
        LineCase{"Ctrl-Z after a line end", "a\r\n\x1A\r\nbb", {"a"}},
        LineCase{"Ctrl-Z first", "\x1A" "a\r\n", {}},
        LineCase{"empty file", "", {}},
        LineCase{"NUL bytes are characters", "a\0b\r\n"s, {"a\0b"s}}));

TEST(CueLineReader, LongLinesCrossBlocks) {
    // The 204807 characters are no round multiple of a kilobyte, so the line's end is unlikely to
    // sit neatly on a block edge. The short line ends in a lone CR with an x behind it, and that x
    // must survive as the first character of the last line.
    const std::string longLine(200 * 1024 + 7, 'x');
    const std::string bytes = longLine + "\r\n" + "y\r" + longLine;
    TMemorySource source(bytes);
    const std::vector<std::string> lines = ReadLines(source);
    // Stops the test here if the count is wrong, since the lines below index the vector.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], longLine);
    EXPECT_EQ(lines[1], "y");
    EXPECT_EQ(lines[2], longLine);
}

// ---- loading ----------------------------------------------------------------------------

// A document for the loader: records the question, the opening, resets and splits.
class TRecordingHost : public TCueLoadHost {
public:
    bool Open = true;
    bool Empty = false;  // the track list
    std::string FileName = "/music/side1.wav";
    WAVEFORMATEX Format = DefaultWaveFormat();
    // Goes with Format. A test that changes one must change the other, because loading takes
    // seconds from the format and sectors from this value.
    uint32_t SectorBytes = kSector;
    // Thirty minutes at the default format, so a start at 30:00:00 falls exactly on the end and is
    // left out, while 29:59:74 is the last sector that counts.
    uint64_t DataSize = 1800 * kSecond;
    TCueAnswer Answer = TCueAnswer::Cancel;
    bool OpenFails = false;

    // Unset means that no question was asked, which differs from a question about an empty name.
    // The sheet with only blanks between FILE and WAVE relies on that difference.
    std::optional<std::string> Asked;
    std::optional<std::string> Opened;
    int Resets = 0;
    // Byte positions in the order of the calls, unfiltered: a start at 0 is recorded too, and
    // nothing is sorted or merged.
    std::vector<uint64_t> Splits;
    std::vector<std::pair<uint64_t, std::string>> Names;
    std::vector<uint64_t> Unchecked;
    std::vector<std::string> Warnings;

    bool DocumentOpen() const override { return Open; }
    std::string DocumentFileName() const override { return FileName; }
    WAVEFORMATEX DocumentFormat() const override { return Format; }
    uint32_t DocumentSectorBytes() const override { return SectorBytes; }
    uint64_t DocumentDataSize() const override { return DataSize; }
    TCueAnswer AskOpenAssociated(const std::string& name) override {
        Asked = name;
        return Answer;
    }
    void OpenAssociated(const std::string& name) override {
        // Recorded before the possible failure, so an attempt that throws can still be seen.
        Opened = name;
        if (OpenFails) {
            // Before throwing, the host takes on the state of having no document: closed, without
            // tracks and without a name. A load that carried on regardless would find nothing to
            // split.
            Open = false;
            Empty = true;
            FileName.clear();
            throw EUserError("Unable to open file \"" + name + "\".");
        }
        // The other file: 8000 Hz 8-bit mono, 106-byte sectors.
        Open = true;
        // The new format has to be in place before the loader reads any INDEX time, as the
        // positions depend on it. A 75th of 8000 bytes is 106.67, which gives sectors of 106 whole
        // bytes. Empty is left alone, because tracks only come back with ResetTracks.
        FileName = name;
        Format = WAVEFORMATEX{WAVE_FORMAT_PCM, 1, 8000, 8000, 1, 8, 0};
        SectorBytes = 106;
    }
    void ResetTracks() override {
        ++Resets;
        // A reset leaves one track, so the list no longer counts as empty.
        Empty = false;
    }
    void SplitAt(uint64_t pos) override { Splits.push_back(pos); }
    void NameTrackAt(uint64_t pos, const std::string& name) override { Names.emplace_back(pos, name); }
    void UncheckTrackAt(uint64_t pos) override { Unchecked.push_back(pos); }
    bool TracksEmpty() const override { return Empty; }
    void Warn(const std::string& message) override { Warnings.push_back(message); }
};

// Loads text into host as the sheet at sheetPath; the error's message, or "" when none.
std::string Load(const std::string& text, TRecordingHost& host, const std::string& sheetPath = "/music/side1.cue") {
    TMemorySource source(text);
    // Only EUserError becomes a result, and any other exception escapes and fails the test.
    // Whatever the host recorded before the throw remains, which lets a case check both the
    // message and the splits made ahead of it.
    try {
        LoadCueSheet(source, host, sheetPath);
    } catch (const EUserError& e) {
        return e.what();
    }
    return "";
}

// Laid out as the writer does it, with three tracks at 0, 3:25:41 and ten minutes.
const std::string kSaved =
    "FILE /music/side1.wav WAVE\r\n"
    "  TRACK 01 AUDIO   ;side101\r\n"
    "    INDEX 01 00:00:00\r\n"
    "  TRACK 02 AUDIO   ;side102\r\n"
    "    INDEX 01 03:25:41\r\n"
    "  TRACK 03 AUDIO   ;side103\r\n"
    "    INDEX 01 10:00:00\r\n";

constexpr uint32_t kSecondSplit = 205 * kSecond + 41 * kSector;

using Names = std::vector<std::pair<uint64_t, std::string>>;

struct LoadCase {
    const char* what;
    std::string text;
    std::optional<std::string> asked;  // the name in the question, if one is asked
    // Expect 1 once a FILE line has been accepted, even if a later line fails. It stays 0 when the
    // sheet has no usable FILE line, because the existing tracks are then kept.
    int resets;
    // Starts before a failing line stay in the list, since a load is not rolled back.
    std::vector<uint64_t> splits;
    // Empty when the load succeeds. Starts beyond the end are no error and only lead to a warning.
    std::string error;
    // Holds only names the sheet really gives: an empty TITLE or a bare TRACK line makes no entry.
    // This field and the next two have defaults, so cases that expect nothing can leave them out.
    Names names = {};
    // Left-out starts are counted and reported in one message. When a later line fails, the error
    // ends the load before that message is sent, so no warning is expected beside it.
    std::vector<std::string> warnings = {};
    // Filled from REM UNCHECKED and from INDEX 00, whose stretch up to INDEX 01 becomes an
    // unchecked track. If both indexes carry the same time there is no pregap and no entry.
    std::vector<uint64_t> unchecked = {};
};

class LoadCueSheetTest : public ::testing::TestWithParam<LoadCase> {};

TEST_P(LoadCueSheetTest, TakesTheFileNameAndEveryIndexOneTime) {
    const LoadCase& c = GetParam();
    TRecordingHost host;
    // With No the open document stays the target whatever name the sheet holds, so one host serves
    // the whole table and nothing may ever be opened.
    host.Answer = TCueAnswer::No;
    EXPECT_EQ(Load(c.text, host), c.error) << c.what;
    EXPECT_EQ(host.Asked, c.asked) << c.what;
    EXPECT_EQ(host.Resets, c.resets) << c.what;
    EXPECT_EQ(host.Splits, c.splits) << c.what;
    EXPECT_EQ(host.Names, c.names) << c.what;
    EXPECT_EQ(host.Warnings, c.warnings) << c.what;
    EXPECT_EQ(host.Unchecked, c.unchecked) << c.what;
    EXPECT_FALSE(host.Opened) << c.what;
}

// Names are tied to the byte position where their track starts, not to a track number.
const Names kSavedNames{{0, "side101"}, {kSecondSplit, "side102"}, {600 * kSecond, "side103"}};
const std::string kNoIndex = kNoIndexMessage;

// The length test counts characters after the leading blanks: 3:25:4 has six and fails, 3:25:41
// has seven and passes, and 00000425 passes as a lone field of 425 sectors. For the 64-bit limit,
// 3921501716349819 * 2352 ends 1520 bytes below 2^63, so one sector more is refused. The text with
// the explicit length of 66 contains a NUL that would otherwise cut it short; its three
// unprintable bytes appear as question marks in the message, and the quotation stops at the blank.
INSTANTIATE_TEST_SUITE_P(
    Sheets, LoadCueSheetTest,
    ::testing::Values(
        LoadCase{"the sheet as written", kSaved, {}, 1, {0, kSecondSplit, 600 * kSecond}, "", kSavedNames},
        LoadCase{"other lines and the disc title are ignored",
                 "REM GENRE Rock\r\nTITLE \"Side one\"\r\n" + kSaved + "REM END\r\n", {}, 1,
                 {0, kSecondSplit, 600 * kSecond}, "", kSavedNames},
        LoadCase{"a track's TITLE wins over its ;name, before or after its INDEX",
                 "FILE /music/side1.wav WAVE\r\n  TRACK 01 AUDIO   ;old\r\n    TITLE \"New \"\r\n"
                 "    INDEX 01 00:00:00\r\n  TRACK 02 AUDIO\r\n    INDEX 01 00:00:10\r\n"
                 "    TITLE Bare words  \r\n  TRACK 03 AUDIO\r\n    TITLE \"\"\r\n    INDEX 01 00:00:20\r\n",
                 {}, 1, {0, 10 * kSector, 20 * kSector}, "", Names{{0, "New "}, {10 * kSector, "Bare words"}}},
        LoadCase{"INDEX 00 starts an unchecked track; a bare INDEX 01 is passed over",
                 "FILE /music/side1.wav WAVE\r\n    INDEX 00 00:01:00\r\n    INDEX 01\r\n"
                 "    INDEX 01 00:02:00\r\n",
                 {}, 1, {kSecond, 2 * kSecond}, "", {}, {}, {kSecond}},
        LoadCase{"a pregap between two tracks and a hidden first track",
                 "FILE /music/side1.wav WAVE\r\n  TRACK 01 AUDIO\r\n    TITLE \"A\"\r\n    INDEX 00 00:00:00\r\n"
                 "    INDEX 01 00:10:00\r\n  TRACK 02 AUDIO\r\n    TITLE \"B\"\r\n    INDEX 00 00:20:00\r\n"
                 "    INDEX 01 00:22:00\r\n  TRACK 03 AUDIO\r\n    INDEX 00 00:30:00\r\n    INDEX 01 00:30:00\r\n",
                 {}, 1, {0, 10 * kSecond, 20 * kSecond, 22 * kSecond, 30 * kSecond}, "",
                 Names{{10 * kSecond, "A"}, {22 * kSecond, "B"}}, {}, {0, 20 * kSecond}},
        LoadCase{"REM UNCHECKED leaves its track out, in any letter case",
                 "FILE /music/side1.wav WAVE\r\n  TRACK 01 AUDIO   ;a\r\n    INDEX 01 00:00:00\r\n"
                 "  TRACK 02 AUDIO   ;b\r\n    REM UNCHECKED\r\n    INDEX 01 00:01:00\r\n"
                 "  TRACK 03 AUDIO   ;c\r\n    INDEX 01 00:02:00\r\n    rem unchecked\r\n",
                 {}, 1, {0, kSecond, 2 * kSecond}, "", Names{{0, "a"}, {kSecond, "b"}, {2 * kSecond, "c"}}, {},
                 {kSecond, 2 * kSecond}},
        LoadCase{"an INDEX 01 before the FILE line is no start",
                 "    INDEX 01 00:02:00\r\nFILE /music/side1.wav WAVE\r\n", {}, 1, {}, kNoIndex},
        LoadCase{"past the end and negative starts are left out with one warning",
                 "FILE /music/side1.wav WAVE\r\n TRACK 01 AUDIO\r\n INDEX 01 01:00:00\r\n TITLE x\r\n"
                 " TRACK 02 AUDIO\r\n INDEX 01 09:00:00\r\n TITLE y\r\n INDEX 01 30:00:00\r\n"
                 " INDEX 01 -1:00:00\r\n",
                 {}, 1, {60 * kSecond, 540 * kSecond}, "", Names{{60 * kSecond, "x"}, {540 * kSecond, "y"}},
                 {"2 track starts lie at or beyond the end of the recording and were left out."}},
        LoadCase{"a time before the INDEX above it fails with its line number",
                 "FILE /music/side1.wav WAVE\r\n INDEX 01 00:00:00\r\n INDEX 01 09:00:00\r\n"
                 " INDEX 00 08:00:00\r\n INDEX 01 10:00:00\r\n",
                 {}, 1, {0, 540 * kSecond}, "Line 4: Invalid INDEX line, its time lies before the one above it."},
        LoadCase{"frames of 75 fail with the line number",
                 "FILE /music/side1.wav WAVE\r\n INDEX 01 00:00:00\r\n INDEX 01 00:01:75\r\n", {}, 1, {0},
                 "Line 3: Invalid INDEX line, frames must be 00 to 74."},
        LoadCase{"a second FILE line (a file per track) fails with its line number",
                 "FILE \"/music/side1.wav\" WAVE\r\n  TRACK 01 AUDIO\r\n    INDEX 01 00:00:00\r\n"
                 "FILE \"/music/side2.wav\" WAVE\r\n  TRACK 02 AUDIO\r\n    INDEX 01 00:00:00\r\n",
                 {}, 1, {0},
                 "Line 4: A second FILE line: a sheet of one file per track cannot be loaded into one recording."},
        LoadCase{"BINARY, as toc2cue writes it for a WAV file",
                 "FILE \"/music/side1.wav\" BINARY\r\n INDEX 01 00:01:00\r\n", {}, 1, {kSecond}, ""},
        LoadCase{"names in code page 1252 are read into UTF-8",
                 "FILE /music/side1.wav WAVE\r\n TRACK 01 AUDIO\r\n TITLE \"Caf\xE9 \x80\"\r\n INDEX 01 00:00:00\r\n"
                 " TRACK 02 AUDIO   ;Fran\xE7ois\r\n INDEX 01 00:01:00\r\n TRACK 03 AUDIO\r\n"
                 " TITLE \"Caf\xC3\xA9\"\r\n INDEX 01 00:02:00\r\n",
                 {}, 1, {0, kSecond, 2 * kSecond}, "",
                 Names{{0, "Caf\xC3\xA9 \xE2\x82\xAC"}, {kSecond, "Fran\xC3\xA7ois"}, {2 * kSecond, "Caf\xC3\xA9"}}},
        LoadCase{"one start just past the end",
                 "FILE /music/side1.wav WAVE\r\n INDEX 01 00:00:00\r\n INDEX 01 29:59:74\r\n"
                 " INDEX 01 30:00:00\r\n",
                 {}, 1, {0, 1800 * kSecond - kSector}, "", {},
                 {"1 track start lies at or beyond the end of the recording and was left out."}},
        LoadCase{"keywords anywhere in a line, blanks around the name",
                 "xxFILE    /music/side1.wav  \t WAVE WAVE\r\nxINDEX 01    00:00:10x\r\n", {}, 1,
                 {10 * kSector}, ""},
        LoadCase{"keywords in any letter case",
                 "file /music/side1.wav wave\r\n track 01 audio\r\n title \"low\"\r\n index 00 00:00:10\r\n"
                 " Index 01 00:01:00\r\n",
                 {}, 1, {10 * kSector, kSecond}, "", Names{{kSecond, "low"}}, {}, {10 * kSector}},
        LoadCase{"a byte-order mark before a FILE line in small letters",
                 "\xEF\xBB\xBF" "file /music/side1.wav wave\r\n INDEX 01 00:01:00\r\n", {}, 1, {kSecond}, ""},
        LoadCase{"a quoted name with its type in small letters",
                 "File \"/music/side1.wav\" wave\r\n INDEX 01 00:01:00\r\n", {}, 1, {kSecond}, ""},
        LoadCase{"a path in other letter case is another file",
                 "FILE /Music/Side1.wav WAVE\r\n INDEX 01 00:01:00\r\n", "/Music/Side1.wav", 1, {kSecond}, ""},
        LoadCase{"quotes around the name are removed",
                 "FILE \"/music/side1.wav\" WAVE\r\n INDEX 01 00:01:00\r\n", {}, 1, {kSecond}, ""},
        LoadCase{"a quoted name may hold WAVE and blanks",
                 "FILE \"/music/WAVE s.wav \"  WAVE\r\n INDEX 01 00:01:00\r\n", "/music/WAVE s.wav ", 1, {kSecond},
                 ""},
        LoadCase{"a quoted name needs WAVE after it", "FILE \"/music/side1.wav\" MP3\r\n", {}, 0, {},
                 "FILE line does not have a WAVE keyword"},
        LoadCase{"a relative name is taken from the sheet's folder",
                 "FILE side1.wav WAVE\r\n INDEX 01 00:01:00\r\n", {}, 1, {kSecond}, ""},
        LoadCase{"nothing but blanks between the keywords",
                 "FILE    WAVE\r\n INDEX 01 00:01:00\r\n", "", 1, {kSecond}, ""},
        LoadCase{"LF line ends", "FILE /music/side1.wav WAVE\n    INDEX 01 00:02:00\n", {}, 1, {2 * kSecond},
                 ""},
        LoadCase{"one-digit minutes as other tools write them",
                 "FILE /music/side1.wav WAVE\n INDEX 01 0:00:00\n INDEX 01 3:25:41\n", {}, 1, {0, kSecondSplit},
                 ""},
        LoadCase{"an empty file", "", {}, 0, {}, kNoIndex},
        LoadCase{"no FILE line", "REM nothing\r\n    INDEX 01 00:02:00\r\n", {}, 0, {}, kNoIndex},
        LoadCase{"a FILE line and no INDEX 01", "FILE /music/side1.wav WAVE\r\n  INDEX 00 00:00:00\r\n", {}, 1,
                 {}, kNoIndex},
        LoadCase{"FILE without WAVE", "FILE /music/side1.wav\r\n", {}, 0, {},
                 "FILE line does not have a WAVE keyword"},
        LoadCase{"FILE at the line's end", "FILE\r\n", {}, 0, {}, "FILE line does not have a WAVE keyword"},
        LoadCase{"a line holding FILE is taken for the FILE line", "PROFILE 7\r\n" + kSaved, {}, 0, {},
                 "FILE line does not have a WAVE keyword"},
        LoadCase{"a short time fails with its line number, earlier splits stay",
                 "REM\r\nFILE /music/side1.wav WAVE\r\n    INDEX 01 00:00:00\r\n    INDEX 01 3:25:4\r\n"
                 "    INDEX 01 05:00:00\r\n",
                 {}, 1, {0}, "Line 4: Invalid INDEX line, time format too short."},
        LoadCase{"blanks before a short time do not count",
                 "FILE /music/side1.wav WAVE\r\n INDEX 01     0:0:00\r\n", {}, 1, {},
                 "Line 2: Invalid INDEX line, time format too short."},
        LoadCase{"anything after a short time passes the length test",
                 "FILE /music/side1.wav WAVE\r\n INDEX 01 00000425\r\n INDEX 01 3:25:41 x\r\n", {}, 1,
                 {425 * kSector, kSecondSplit}, ""},
        LoadCase{"a time past 32 bits is a start like any other beyond the end",
                 "FILE /music/side1.wav WAVE\r\n INDEX 01 00:00:10\r\n INDEX 01 406:00:00\r\n", {}, 1,
                 {10 * kSector}, "", {}, {sw::BeyondEndWarning(1)}},
        LoadCase{"a time past 64-bit positions fails with its line number, earlier splits stay",
                 "FILE /music/side1.wav WAVE\r\n INDEX 01 00:00:10\r\n INDEX 01 871444825856:00:00\r\n", {}, 1,
                 {10 * kSector}, "Line 3: INDEX time 871444825856:00:00 lies outside 64-bit positions."},
        LoadCase{"sectors past 64-bit positions", "FILE /music/side1.wav WAVE\r\n INDEX 01 99999999999999999999\r\n", {}, 1,
                 {}, "Line 2: INDEX time 99999999999999999999 lies outside 64-bit positions."},
        LoadCase{"a stray byte after a time past 64 bits is not quoted", std::string("FILE /music/side1.wav WAVE\r\n INDEX 01 99999999999999999999\x01\xD7\0x y\r\n", 66),
                 {}, 1, {}, "Line 2: INDEX time 99999999999999999999???x lies outside 64-bit positions."},
        LoadCase{"the last sector within 64-bit positions is a start like any other beyond the end",
                 "FILE /music/side1.wav WAVE\r\n INDEX 01 3921501716349819\r\n INDEX 01 3921501716349820\r\n", {}, 1, {},
                 "Line 3: INDEX time 3921501716349820 lies outside 64-bit positions.", {}, {}},
        LoadCase{"Ctrl-Z ends the sheet",
                 "FILE /music/side1.wav WAVE\r\n INDEX 01 00:00:10\r\n\x1A INDEX 01 00:00:20\r\n", {}, 1,
                 {10 * kSector}, ""}));

// The time 00:01:04 tells the two formats apart: it is 176400 + 4 * 2352 = 185808 in the open
// document but 8000 + 4 * 106 = 8424 in the other one. No without an open document leaves nothing
// to split, and Cancel leaves even an open document as it was. None of these outcomes is an error.
TEST(LoadCueSheet, TheAnswerDecidesWhichDocumentGetsTheSplits) {
    const std::string text = "FILE /music/other.wav WAVE\r\n    INDEX 01 00:01:04\r\n";
    struct Case {
        TCueAnswer answer;
        bool open;
        bool opened;
        int resets;
        std::vector<uint64_t> splits;
    };
    const Case cases[] = {
        // Yes: the splits are read with the other file's format (106-byte sectors).
        {TCueAnswer::Yes, true, true, 1, {8000 + 4 * 106}},
        {TCueAnswer::Yes, false, true, 1, {8000 + 4 * 106}},
        {TCueAnswer::No, true, false, 1, {kSecond + 4 * kSector}},
        {TCueAnswer::No, false, false, 0, {}},
        {TCueAnswer::Cancel, true, false, 0, {}},
        {TCueAnswer::Cancel, false, false, 0, {}},
    };
    for (const Case& c : cases) {
        TRecordingHost host;
        host.Answer = c.answer;
        host.Open = c.open;
        // With no document the host also needs an empty name and an empty track list, the same
        // state a failed opening leaves.
        if (!c.open) {
            host.FileName.clear();
            host.Empty = true;
        }
        const std::string where = "answer " + std::to_string(int(c.answer)) + (c.open ? ", open" : ", none open");
        EXPECT_EQ(Load(text, host), "") << where;
        EXPECT_EQ(host.Asked, "/music/other.wav") << where;
        EXPECT_EQ(host.Opened.has_value(), c.opened) << where;
        EXPECT_EQ(host.Resets, c.resets) << where;
        EXPECT_EQ(host.Splits, c.splits) << where;
    }
}

// The host's exception must pass through LoadCueSheet with its text unchanged. The INDEX line
// behind the FILE line is there to show that reading stops and adds no split.
TEST(LoadCueSheet, AFailedOpeningEndsTheLoad) {
    TRecordingHost host;
    host.Answer = TCueAnswer::Yes;
    host.OpenFails = true;
    EXPECT_EQ(Load("FILE /gone.wav WAVE\r\n    INDEX 01 00:01:00\r\n", host), "Unable to open file \"/gone.wav\".");
    EXPECT_EQ(host.Opened, "/gone.wav");
    EXPECT_EQ(host.Resets, 0) << "no document is left to give a track";
    EXPECT_TRUE(host.Splits.empty());
}

// The sheet's name and the document's name are both empty and so match, which is why no question
// comes up. The INDEX 01 is still met, so the missing-index error does not appear either, though
// there is no document to take the start.
TEST(LoadCueSheet, NoDocumentAndAnEmptyNameGiveNoSplits) {
    TRecordingHost host;
    host.Open = false;
    host.Empty = true;
    host.FileName.clear();
    EXPECT_EQ(Load("FILE  WAVE\r\n    INDEX 01 00:01:00\r\n", host), "");
    EXPECT_FALSE(host.Asked);
    EXPECT_EQ(host.Resets, 0);
    EXPECT_TRUE(host.Splits.empty());
}

TEST(LoadCueSheet, AnOpenDocumentLeftWithoutTracksIsReset) {
    // The four sheets end in different ways: nothing at all, no FILE line, a FILE line without
    // WAVE, and a FILE line without an INDEX. Load's message is ignored on purpose, because the
    // one reset is due whether or not the load fails. For the last sheet the normal reset already
    // fills the list, so a second one must not follow.
    for (const std::string& text : {""s, "REM\r\n"s, "FILE x\r\n"s, "FILE /music/side1.wav WAVE\r\n"s}) {
        TRecordingHost host;
        host.Empty = true;
        Load(text, host);
        EXPECT_EQ(host.Resets, 1) << '"' << text << '"';
    }
}

// Sector 80 of 106 bytes starts at byte 8480, which is one second of 8000 bytes and 480 over. That
// holds four whole sectors, so the sheet says 00:01:04. Reading it gives 8000 + 424 = 8424, and
// 8424 / 106 rounds down to 79.
TEST(LoadCueSheet, ASavedSheetRestoresTheSameSplits) {
    // 44100 Hz keeps every sector; at 8000 Hz 8-bit mono sector 80 comes back as 79.
    struct Case {
        WAVEFORMATEX format;
        uint32_t dataSize;
        std::vector<uint32_t> sectors;
        std::vector<uint64_t> loaded;
    };
    const Case cases[] = {
        {DefaultWaveFormat(), 460000 * kSector, {1, 74, 75, 15416, 449999, 450000, 459999},
         {1, 74, 75, 15416, 449999, 450000, 459999}},
        {WAVEFORMATEX{WAVE_FORMAT_PCM, 1, 8000, 8000, 1, 8, 0}, 1000 * 106, {80}, {79}},
    };
    for (const Case& c : cases) {
        const uint32_t sector = SectorBytesOf(c.format);
        std::string base = "doc";
        TTrackList list;
        // CueSheetText receives only the path and the list, so the list must know the format for
        // the times to come out right.
        list.SetFormat(c.format);
        list.Reset(base, c.dataSize, 0);
        for (uint32_t s : c.sectors) list.Split(s * sector, sector, c.dataSize, base, kColors);
        const std::string text = CueSheetText("/doc.wav", list);

        TRecordingHost host;
        // The same name as in the sheet, so that no question is asked, and the same format and
        // size, so that times turn back into bytes on the same terms.
        host.FileName = "/doc.wav";
        host.Format = c.format;
        host.SectorBytes = sector;
        host.DataSize = c.dataSize;
        ASSERT_EQ(Load(text, host), "");
        std::vector<uint64_t> loaded;
        // The start at 0 belongs to the first track and is not among the sectors given, so it is
        // skipped. The positions fit 32 bits, as the data size they lie within does.
        for (uint32_t pos : host.Splits)
            if (pos != 0) loaded.push_back(pos / sector);
        EXPECT_EQ(loaded, c.loaded) << c.format.nSamplesPerSec << " Hz";
        EXPECT_FALSE(host.Asked);
    }
}

// Writes each sheet to disk and loads it through a file source into a host with a real track list,
// so the rows themselves are compared rather than the calls.
TEST(LoadCueSheet, SheetsOfOtherToolsLoadTheirSplitsAndNames) {
    const swtest::ForeignSheetFolder folder;
    int n = 0;
    for (const swtest::ForeignSheet& sheet : swtest::ForeignSheets()) {
        const std::string path = folder.Write(sheet, ++n);
        // Names made safe, and the notice of it, are the editing session's (the command line's
        // test of these sheets); this host names tracks as the list takes them.
        if (!sheet.notices.empty()) continue;
        swtest::TListHost host(folder.WavPath(), 1000);
        host.Base = "My Side";
        TFileSource source(path);
        LoadCueSheet(source, host, path);
        EXPECT_FALSE(host.Asked) << sheet.what << ": the sheet names the open document";
        // Must stop the test on a mismatch, because the loop below indexes the rows by the
        // expected count.
        ASSERT_EQ(host.List.Count(), sheet.starts.size()) << sheet.what;
        for (size_t k = 0; k < sheet.starts.size(); ++k) {
            EXPECT_EQ(host.List.Row(k).Data.Start, sheet.starts[k] * kSector) << sheet.what << " row " << k;
            // An empty name in the expected data means that the sheet gives none, so the row must
            // carry the automatic name built from Base and its number counted from 1.
            const std::string name = sheet.names[k].empty() ? AutomaticTrackName("My Side", k + 1) : sheet.names[k];
            EXPECT_EQ(host.List.Row(k).Name, name) << sheet.what << " row " << k;
            EXPECT_EQ(host.List.Row(k).Checked, !sheet.Unchecked(k)) << sheet.what << " row " << k;
        }
        EXPECT_TRUE(host.Warnings.empty()) << sheet.what;
    }
}

// ---- hostile bytes ----------------------------------------------------------------------

TEST(LoadCueSheet, AHundredMegabyteLineIsReadThrough) {
    // Every byte could start a keyword; nothing ends the line.
    std::string text = "FILE /music/side1.wav WAVE\r\n";
    // Reserves the 104857600 bytes up front, so that the many 19-byte appends do not keep moving a
    // growing string.
    text.reserve(100u << 20);
    while (text.size() < (100u << 20)) text += "INDEX 01INDEX 0 FIL";
    // The line is full of earlier INDEX 01 keywords without a time, yet the one expected start is
    // ten sectors, so the time is taken behind the last of them.
    text += "INDEX 01 00:00:10";
    TRecordingHost host;
    EXPECT_EQ(Load(text, host), "");
    EXPECT_EQ(host.Splits, std::vector<uint64_t>{10 * kSector});
}

TEST(LoadCueSheet, RandomBytesEndInSplitsOrAMessage) {
    // A fixed seed yields the same sequence on every run, so a failing round can be repeated.
    std::mt19937 random(1234);
    // Three quarters of the characters come from this set, which makes keywords, times and line
    // ends far likelier than uniform bytes would. The remaining quarter can be any byte value.
    const std::string alphabet = "FILE WAVE INDEX 01 :0123456789\r\n\x1A\"-+ \t";
    for (int round = 0; round < 2000; ++round) {
        std::string text;
        const size_t length = random() % 300;
        for (size_t i = 0; i < length; ++i)
            text += (random() % 4 == 0) ? char(random() % 256) : alphabet[random() % alphabet.size()];
        TRecordingHost host;
        host.Answer = TCueAnswer(random() % 3);
        const std::string error = Load(text, host);
        // OpenFails stays false, so the host adds no message of its own and every error seen comes
        // from the loader. Anything outside this list fails the round and is printed.
        EXPECT_TRUE(error.empty() || error == "FILE line does not have a WAVE keyword" || error == kNoIndexMessage ||
                    (error.starts_with("Line ") && (error.ends_with(": Invalid INDEX line, time format too short.") ||
                                                    error.ends_with(" lies outside 64-bit positions."))))
            << error;
        // Splits may only appear in a list that was reset exactly once, whichever answer was
        // drawn.
        if (!host.Splits.empty()) {
            EXPECT_EQ(host.Resets, 1);
        }
    }
}

}  // namespace
