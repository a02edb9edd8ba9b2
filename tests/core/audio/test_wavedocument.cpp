// The document and WAV reader: opening over WAV bytes built here, the refusals with their
// exact messages, the peak table, the reading loop and the share mode of the open file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "DocumentTesting.h"
#include "audio/WaveDocument.h"
#include "audio/WavRepair.h"
#include "audio/WaveUtil.h"
#include "platform/Errors.h"
#include "platform/Mmio.h"
#include "support/ReadFailures.h"
#include "support/WavBytes.h"

namespace {

using namespace swtest;
using sw::TMmioFile;
using sw::TWaveDocument;

// Sample bytes that are never silent: a different value in every byte, loud and soft parts.
Bytes Pattern(size_t size, uint32_t seed = 1) {
    Bytes b(size);
    // Multiplying the seed by a large odd constant sends neighbouring seeds to distant states, so
    // two patterns of a similar seed do not look alike.
    uint32_t x = seed * 2654435761u + 12345u;
    for (size_t i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        // The byte comes from bits 16 to 23 of the state, because the low bits of a generator
        // modulo 2^32 repeat after very few steps. The sequence depends on the size and seed
        // alone, so a failing case gives the same bytes on the next run.
        b[i] = uint8_t(x >> 16);
    }
    return b;
}

// A file's format chunk body with any field set.
Bytes FmtRecord(uint16_t tag, uint16_t channels, uint32_t rate, uint32_t bytesPerSec,
                uint16_t blockAlign, uint16_t bits, size_t length = 16) {
    // Byte rate and block align are taken as given and not worked out from the other fields, which
    // lets a row hold values that contradict one another.
    Bytes b;
    Put16(b, tag);
    Put16(b, channels);
    Put32(b, rate);
    Put32(b, bytesPerSec);
    Put16(b, blockAlign);
    Put16(b, bits);
    // These two bytes are the extension size, bytes 16 and 17 of the body. The default length of
    // 16 cuts them off again in the resize below, and a longer length pads with zeros after them.
    Put16(b, 0);
    b.resize(length, 0);
    return b;
}

// Tells whether some open file still denies writing. The probe's own handle ends with the local
// object, so a successful probe does not stand in the way of a later opening. It runs in the
// process that holds the document, so the share mode has to work between two openings of one
// process.
bool CanOpenForWriting(const std::string& path) {
    TMmioFile writer;
    return writer.Open(path, sw::MMIO_WRITE);
}

// ---- refused files -----------------------------------------------------------------------

struct RefusedCase {
    // Becomes the last part of the test's name, so it must be unique among the rows and made of
    // letters, digits and underscores, as googletest demands.
    const char* name;
    Bytes bytes;
    // Compared as a whole, so a change of wording in the reader has to be made here too.
    std::string message;
};

// The 16 bytes of a sub-format GUID: the tag, then the common tail.
const Bytes kNoGuid(16, 0);
// These 14 bytes follow a 2-byte tag. They differ from the common tail in the last byte alone,
// 0x72 in place of 0x71, so a reader that compared just the tag or part of the tail would accept
// the file.
const Bytes kOtherGuidTail = {0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x72};

// An extensible fmt chunk body: container bits, valid bits, speaker mask, sub-format tag
// (or a whole GUID of 16 bytes, or the tag and a GUID tail of 14).
Bytes Extensible(uint16_t channels, uint32_t rate, uint16_t bits, uint16_t validBits,
                 uint32_t mask, uint16_t subTag = 1, const Bytes& guid = {}) {
    // The body comes to 40 bytes: 16 of the plain header, 2 for the extension size and 22 of
    // extension, which are 2 for valid bits, 4 for the mask and 16 for the GUID.
    Bytes b = FmtBody(channels, rate, bits, 0xFFFE, 16);
    Put16(b, 22);
    Put16(b, validBits);
    Put32(b, mask);
    // A whole GUID replaces the tag as well, so subTag has no effect on this path.
    if (guid.size() == 16) {
        b.insert(b.end(), guid.begin(), guid.end());
        return b;
    }
    Put16(b, subTag);
    const Bytes tail = guid.empty()
                           ? Bytes{0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71}
                           : guid;
    b.insert(b.end(), tail.begin(), tail.end());
    return b;
}

// Builds the rows roughly in the order in which the reader gets on: the RIFF header, the search
// for the fmt chunk, its fields, then the search for the data chunk. A row with two faults pins
// down which one is reported, as TagCheckedBeforeBits does with tag 85 and 24 bits.
std::vector<RefusedCase> RefusedCases() {
    // A sound format chunk of 24 bytes, 8 of header and 16 of body. Rows that use it unchanged
    // must be refused for something else.
    const Bytes fmt16 = Chunk("fmt ", FmtBody(2, 44100, 16));
    const Bytes data = Chunk("data", Pattern(4 * 2352));
    Bytes truncatedFmt = Riff({fmt16, data});
    truncatedFmt.resize(12 + 8 + 10);  // the fmt chunk ends after 10 of its 16 bytes
    Bytes shortHeader = {'R', 'I', 'F', 'F'};
    // The file stops after 10 bytes, two short of the full 4-byte form type, so there is no form
    // to judge and the message is that of a missing RIFF chunk.
    Bytes riffWithoutForm = {'R', 'I', 'F', 'F', 2, 0, 0, 0, 'W', 'A'};
    // 64 bytes are enough for a chunk header and a form type, so the text is refused for what it
    // says and not for being short.
    Bytes text(64, 'x');
    std::memcpy(text.data(), "Hello, this is not a WAV file at all.", 37);
    // A RIFF size of 4 covers the form type and nothing more. The chunks appended below are in the
    // file but outside the RIFF chunk, and the reader must not find them there.
    Bytes fmtOutsideRiff = Riff({}, 4);
    const Bytes tail = fmt16;
    fmtOutsideRiff.insert(fmtOutsideRiff.end(), tail.begin(), tail.end());
    fmtOutsideRiff.insert(fmtOutsideRiff.end(), data.begin(), data.end());
    // The size covers the form type and the 24 bytes of the fmt chunk, 28 in all, so the RIFF
    // chunk ends exactly where the data chunk begins.
    Bytes dataOutsideRiff = Riff({fmt16}, 4 + int64_t(fmt16.size()));
    dataOutsideRiff.insert(dataOutsideRiff.end(), data.begin(), data.end());

    Bytes rf64Avi = Rf64(fmt16, Pattern(2352));
    // The form type sits at offset 8, after the 4-byte id and the 4-byte size. The rest stays a
    // sound RF64 file, so the form alone causes the refusal.
    std::memcpy(rf64Avi.data() + 8, "AVI ", 4);

    const std::string kSupported = "only 8, 16, 24 or 32-bit PCM and 32-bit float are supported";
    // A sector is a 75th of a second. With a byte rate of 74 * 4 and a block align of 4 there are
    // 74 frames a second, and 74 / 75 leaves no whole frame for a sector. A block align or byte
    // rate of zero ends in the same message.
    const char* kNoSector = "Bad format - the block size and byte rate give no whole sector";
    // Oversized chunks hide what follows: a fmt chunk claiming 0xFFFFFFF0 bytes is itself read
    // well, but the step to the next chunk leaves the RIFF chunk and the data is not found. The
    // size of 35 in the wrapped row is 4 + 24 + 8 + 0xFFFFFFFF taken modulo 2^32. A RIFF size of 0
    // has no room even for the form type, hence the other message.
    return {
        {"EmptyFile", {}, "Cannot open RIFF chunk"},
        {"ShorterThanAChunkHeader", shortHeader, "Cannot open RIFF chunk"},
        {"RiffWithoutWholeFormType", riffWithoutForm, "Cannot open RIFF chunk"},
        {"BigEndianRifx", Riff({fmt16, data}, -1, "WAVE", "RIFX"), "Not a wave file"},
        {"AviFormType", Riff({fmt16, data}, -1, "AVI "), "Not a wave file"},
        {"TextFile", text, "Not a wave file"},
        {"Rf64WithoutDs64", Riff({fmt16, data}, 0xFFFFFFFF, "WAVE", "RF64"), "The RF64 file has no ds64 chunk"},
        {"Rf64OfAnotherForm", rf64Avi, "Not a wave file"},
        // The peak table counts sectors in 32 bits: 2^32 sectors of CD audio are one too many.
        {"Rf64PastTheSectorCount", Rf64(fmt16, Pattern(4 * 2352), -1, int64_t(2352) << 32),
         "The file holds 10101763080192 bytes of audio; at most 10101763080191 can be opened. The recording in it is kept whole."},
        {"MissingFmt", Riff({data}), "No fmt descriptor"},
        {"FmtOutsideTheRiffChunk", fmtOutsideRiff, "No fmt descriptor"},
        {"HugeJunkChunkHidesFmt",
         Riff({Chunk("JUNK", Pattern(6), 0xFFFFFFFE), fmt16, data}, 0xFFFFFFF0),
         "No fmt descriptor"},
        {"Fmt12Bytes", Riff({Chunk("fmt ", FmtBody(2, 44100, 16, 1, 12)), data}), "Bad fmt length"},
        {"Fmt13Bytes", Riff({Chunk("fmt ", FmtBody(2, 44100, 16, 1, 13)), data}), "Bad fmt length"},
        {"FmtEmpty", Riff({Chunk("fmt ", {}), data}), "Bad fmt length"},
        {"Fmt14BytesHasNoBitCount", Riff({Chunk("fmt ", FmtBody(2, 44100, 16, 1, 14)), data}),
         "Bad format - 0-bit PCM; " + kSupported},
        {"TruncatedFmt", truncatedFmt, "Truncated file"},
        {"AdpcmTag2", Riff({Chunk("fmt ", FmtBody(1, 22050, 4, 2, 20)), data}),
         "Bad format - compressed format tag 2; " + kSupported},
        {"TagCheckedBeforeBits", Riff({Chunk("fmt ", FmtBody(2, 44100, 24, 0x55, 30)), data}),
         "Bad format - compressed format tag 85; " + kSupported},
        {"Pcm12Bit", Riff({Chunk("fmt ", FmtRecord(1, 1, 8000, 16000, 2, 12)), data}),
         "Bad format - 12-bit PCM; " + kSupported},
        {"Float64Bit", Riff({Chunk("fmt ", FmtBody(2, 44100, 64, 3, 18)), data}),
         "Bad format - 64-bit float; only 32-bit float is supported"},
        {"Float16Bit", Riff({Chunk("fmt ", FmtBody(1, 44100, 16, 3, 18)), data}),
         "Bad format - 16-bit float; only 32-bit float is supported"},
        {"ExtensibleWithoutItsExtension", Riff({Chunk("fmt ", FmtBody(2, 44100, 16, 0xFFFE, 18)), data}),
         "Bad format - extensible header of 18 bytes (40 are needed)"},
        {"ExtensibleOfExtraSizeZero", Riff({Chunk("fmt ", FmtBody(2, 44100, 16, 0xFFFE, 40)), data}),
         "Bad format - extensible header with 0 extra bytes (22 are needed)"},
        {"ExtensibleOfZeroGuid", Riff({Chunk("fmt ", Extensible(2, 44100, 24, 24, 3, 0, kNoGuid)), data}),
         "Bad format - extensible header of an unknown sub-format; " + kSupported},
        {"ExtensibleOfOtherGuidTail",
         Riff({Chunk("fmt ", Extensible(2, 44100, 24, 24, 3, 1, kOtherGuidTail)), data}),
         "Bad format - extensible header of an unknown sub-format; " + kSupported},
        {"ExtensibleAdpcm", Riff({Chunk("fmt ", Extensible(1, 22050, 4, 4, 4, 2)), data}),
         "Bad format - compressed format tag 2; " + kSupported},
        {"ExtensibleFloat64", Riff({Chunk("fmt ", Extensible(2, 44100, 64, 64, 3, 3)), data}),
         "Bad format - 64-bit float; only 32-bit float is supported"},
        {"ExtensibleSixChannels", Riff({Chunk("fmt ", Extensible(6, 48000, 24, 24, 0x3F)), data}),
         "Bad format - 6 channels; only mono and stereo are supported"},
        {"Plain24BitThreeChannels", Riff({Chunk("fmt ", FmtBody(3, 48000, 24)), data}),
         "Bad format - 3 channels; only mono and stereo are supported"},
        {"FloatFourChannels", Riff({Chunk("fmt ", FmtBody(4, 48000, 32, 3, 18)), data}),
         "Bad format - 4 channels; only mono and stereo are supported"},
        {"StereoMaskOnMono", Riff({Chunk("fmt ", Extensible(1, 44100, 24, 24, 3)), data}),
         "Bad format - speaker mask 0x3 names more speakers than the 1 channels"},
        {"ValidBitsAboveContainer", Riff({Chunk("fmt ", Extensible(2, 44100, 24, 28, 3)), data}),
         "Bad format - 28 valid bits in 24-bit samples"},
        {"FloatOf24ValidBits", Riff({Chunk("fmt ", Extensible(2, 44100, 32, 24, 3, 3)), data}),
         "Bad format - 24 valid bits in 32-bit float samples"},
        {"Extensible12BitContainer", Riff({Chunk("fmt ", Extensible(1, 8000, 12, 12, 4)), data}),
         "Bad format - 12-bit PCM; " + kSupported},
        {"Rate7999", Riff({Chunk("fmt ", FmtBody(2, 7999, 24)), data}),
         "Bad format - 7999 Hz; only 8000 to 192000 Hz are supported"},
        {"Rate192001Float", Riff({Chunk("fmt ", FmtBody(2, 192001, 32, 3, 18)), data}),
         "Bad format - 192001 Hz; only 8000 to 192000 Hz are supported"},
        {"Pcm24BlockAlignOfFourBytes", Riff({Chunk("fmt ", FmtRecord(1, 1, 44100, 176400, 4, 24)), data}),
         "Bad format - block align 4 for 1 channels of 24 bits"},
        {"Pcm32ByteRateOff", Riff({Chunk("fmt ", FmtRecord(1, 2, 44100, 352801, 8, 32)), data}),
         "Bad format - byte rate 352801 for 44100 Hz frames of 8 bytes"},
        {"Pcm24ZeroChannels", Riff({Chunk("fmt ", FmtRecord(1, 0, 44100, 0, 0, 24)), data}),
         "Bad format - the file has no channels"},
        {"Extensible16BitZeroRate", Riff({Chunk("fmt ", Extensible(2, 0, 16, 16, 3)), data}),
         "Bad format - 0 Hz; only 8000 to 192000 Hz are supported"},
        {"ZeroBlockAlign", Riff({Chunk("fmt ", FmtRecord(1, 2, 44100, 176400, 0, 16)), data}),
         kNoSector},
        {"ByteRateBelowOneFramePerSector",
         Riff({Chunk("fmt ", FmtRecord(1, 2, 44100, 74 * 4, 4, 16)), data}), kNoSector},
        {"ZeroByteRate", Riff({Chunk("fmt ", FmtRecord(1, 2, 44100, 0, 4, 16)), data}),
         kNoSector},
        {"ZeroChannels", Riff({Chunk("fmt ", FmtRecord(1, 0, 44100, 176400, 4, 16)), data}),
         "Bad format - the file has no channels"},
        {"ZeroChannelsEightBit", Riff({Chunk("fmt ", FmtRecord(1, 0, 8000, 8000, 1, 8)), data}),
         "Bad format - the file has no channels"},
        {"ZeroSampleRate", Riff({Chunk("fmt ", FmtRecord(1, 2, 0, 176400, 4, 16)), data}),
         "Bad format - the sample rate is zero"},
        {"DataBeforeFmt", Riff({data, fmt16}), "Cannot descend into data part"},
        {"MissingData", Riff({fmt16}), "Cannot descend into data part"},
        {"DataOnlyInAListAfterFmt", Riff({fmt16, Chunk("LIST", Riff({}, -1, "INFO"))}),
         "Cannot descend into data part"},
        {"HugeFmtSizeSkipsPastData", Riff({Chunk("fmt ", FmtBody(2, 44100, 16), 0xFFFFFFF0), data}),
         "Cannot descend into data part"},
        {"OddHugeFmtSize", Riff({Chunk("fmt ", FmtBody(2, 44100, 16), 0xFFFFFFFF), data}),
         "Cannot descend into data part"},
        {"DataOutsideTheRiffChunk", dataOutsideRiff, "Cannot descend into data part"},
        // What a long recording cut off leaves: sizes of 0xFFFFFFFF and a RIFF size wrapped
        // around or never set. The message says what it is and what repairs it.
        {"UnfinishedWithAWrappedRiffSize", Riff({fmt16, Chunk("data", Pattern(4 * 2352), 0xFFFFFFFF)}, 35),
         std::string("Cannot descend into data part") + sw::kUnfinishedHint},
        {"UnfinishedWithNoRiffSize", Riff({fmt16, Chunk("data", Pattern(4 * 2352), 0xFFFFFFFF)}, 0),
         std::string("Cannot open RIFF chunk") + sw::kUnfinishedHint},
    };
}

// Has no state of its own; each row gets a new file, document and observer in the test body.
class RefusedFileTest : public testing::TestWithParam<RefusedCase> {};

// Checks the message and then that the failed opening left nothing behind: no table, no sizes, no
// name, no call to read samples and no hold on the file.
TEST_P(RefusedFileTest, GivesItsMessageAndLeavesNoDocument) {
    const RefusedCase& c = GetParam();
    TempFile file(c.bytes);
    TWaveDocument doc;
    TRecordingObserver observer;
    try {
        sw::OpenWaveDocument(doc, file.path(), observer);
        // FAIL returns from the test, so the checks below do not run for a file that opened. An
        // exception of another type is not caught here and googletest reports it as a failure.
        FAIL() << "opened";
    } catch (const sw::EUserError& e) {
        EXPECT_EQ(e.what(), c.message);
    }
    EXPECT_FALSE(doc.IsOpen());
    EXPECT_FALSE(doc.FPeaks);
    EXPECT_EQ(doc.FSectorCount, 0u);
    EXPECT_EQ(doc.FDataSize, 0u);
    EXPECT_EQ(doc.FFileName, "");
    // The refusal has to come before the samples are touched. The loading size is announced just
    // for files that pass the checks, so that list must be empty too.
    EXPECT_EQ(observer.readCalls, 0);
    EXPECT_TRUE(observer.loadingSizes.empty());
    EXPECT_TRUE(CanOpenForWriting(file.path())) << "the refused file is still held";
}

INSTANTIATE_TEST_SUITE_P(Rows, RefusedFileTest, testing::ValuesIn(RefusedCases()),
                         [](const testing::TestParamInfo<RefusedCase>& info) {
                             // Without this function the tests would be numbered, and a new row in
                             // the middle would rename those after it.
                             return info.param.name;
                         });

// Covers files that cannot be opened at all, as against those that open and are then refused for
// their content. The four tests below share one message, which quotes the path as it was given.
void ExpectUnableToOpen(const std::string& path) {
    TWaveDocument doc;
    TRecordingObserver observer;
    try {
        sw::OpenWaveDocument(doc, path, observer);
        FAIL() << "opened " << path;
    } catch (const sw::EUserError& e) {
        EXPECT_EQ(std::string(e.what()), "Unable to open file \"" + path + "\".");
    }
    EXPECT_FALSE(doc.IsOpen());
    EXPECT_FALSE(doc.FPeaks);
    EXPECT_EQ(doc.FFormat, sw::DefaultWaveFormat());  // nothing else changed
}

TEST(UnopenableFile, NonexistentPath) { ExpectUnableToOpen(TempDir() + "/no such file.wav"); }

// Linux lets a read-only open() succeed on a directory, so a failed open() is not enough to catch
// this case.
TEST(UnopenableFile, Directory) { ExpectUnableToOpen(TempDir()); }

TEST(UnopenableFile, UnreadableFile) {
    // Permission checks go by the effective user, which is why geteuid is asked and not getuid.
    // For root the chmod below would have no effect on reading.
    if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
    TempFile file(Wav(2, 44100, 16, Pattern(2352)));
    ASSERT_EQ(chmod(file.path().c_str(), 0), 0);
    ExpectUnableToOpen(file.path());
}

TEST(UnopenableFile, FileOpenForWritingIsRefused) {
    TempFile file(Wav(2, 44100, 16, Pattern(2352)));
    // The writer must stay in scope until the opening has been tried, as its handle is what causes
    // the refusal. Both handles belong to this process, so a lock owned by the process as a whole
    // would not conflict here.
    TMmioFile writer;
    ASSERT_TRUE(writer.Open(file.path(), sw::MMIO_WRITE));
    ExpectUnableToOpen(file.path());
}

// ---- good files --------------------------------------------------------------------------

struct GoodCase {
    // Used as the test's name too, under the same rules as in RefusedCase.
    const char* name;
    Bytes bytes;
    uint16_t channels;
    uint32_t rate;
    uint16_t bits;
    // Counted from the start of the file to the first sample byte. The plainest file gives 44: 12
    // for the RIFF header, 24 for the fmt chunk and 8 for the header of the data chunk.
    uint32_t dataOffset;
    // The size the data chunk claims, which may be more than the file holds. Pad bytes and later
    // chunks are not part of it.
    uint32_t dataSize;
    // Whole frames in a 75th of a second times the bytes of a frame, so 44100 Hz 16-bit stereo
    // gives 588 * 4 = 2352.
    uint32_t sectorBytes;
    // Whole sectors in dataSize; a rest shorter than a sector does not count. It follows the
    // claimed size even where the file ends sooner.
    uint32_t sectorCount;
    // The extension size as the opened document shows it. It stays 0 for the extensible rows,
    // although their files hold 22 there.
    uint16_t cbSize = 0;
    uint16_t tag = 1;        // as opened: an extensible header's sub-format
    uint16_t validBits = 0;  // 0: bits
    uint32_t mask = 0;
};

// The expected numbers are mostly written out as sums beside the bytes that lead to them, so a row
// can be checked by hand without running the reader.
std::vector<GoodCase> GoodCases() {
    std::vector<GoodCase> cases;
    const Bytes fmtCd = Chunk("fmt ", FmtBody(2, 44100, 16));
    auto add = [&cases](const char* name, Bytes bytes, uint16_t ch, uint32_t rate, uint16_t bits,
                        uint32_t offset, uint32_t size, uint32_t sector, uint32_t count) {
        // The last four fields keep their defaults, which suit a plain PCM header: no extension,
        // tag 1, as many valid bits as the container and no speaker mask.
        cases.push_back({name, std::move(bytes), ch, rate, bits, offset, size, sector, count});
    };
    // 22050 / 75 gives 294 frames of one byte. The 100 bytes left over belong to the data size but
    // make no fourth sector.
    add("Mono8Bit22050", Wav(1, 22050, 8, Pattern(294 * 3 + 100)), 1, 22050, 8, 44, 294 * 3 + 100,
        294, 3);
    // 8000 / 75 is 106.67 and is cut to 106, so 75 sectors take 7950 bytes and not the 8000 of a
    // full second.
    add("Mono8Bit8000", Wav(1, 8000, 8, Pattern(106 * 75)), 1, 8000, 8, 44, 7950, 106, 75);
    add("Stereo16Bit44100", Wav(2, 44100, 16, Pattern(2352 * 5)), 2, 44100, 16, 44, 2352 * 5, 2352,
        5);
    add("Stereo16Bit48000", Wav(2, 48000, 16, Pattern(2560 * 4)), 2, 48000, 16, 44, 2560 * 4, 2560,
        4);
    add("Mono16Bit44100", Wav(1, 44100, 16, Pattern(1176 * 3)), 1, 44100, 16, 44, 1176 * 3, 1176,
        3);
    add("Stereo8Bit", Wav(2, 44100, 8, Pattern(1176 * 2)), 2, 44100, 8, 44, 1176 * 2, 1176, 2);
    // 600 sectors are more than two of the 256-sector blocks in which the peaks are read, and the
    // 17 odd bytes come after the last whole sector.
    add("MoreThanOneBlock", Wav(2, 44100, 16, Pattern(2352 * 600 + 17)), 2, 44100, 16, 44,
        2352 * 600 + 17, 2352, 600);
    // The data is 1177 bytes long, so a pad byte stands before the LIST chunk. The size must be
    // reported without it.
    add("OddDataSizeWithPadByte",
        Riff({Chunk("fmt ", FmtBody(1, 44100, 8)), Chunk("data", Pattern(588 * 2 + 1)),
              Chunk("LIST", Riff({}, -1, "INFO"))}),
        1, 44100, 8, 44, 588 * 2 + 1, 588, 2);
    add("DataFollowedByListChunk",
        Riff({fmtCd, Chunk("data", Pattern(2352 * 2 + 1000)),
              Chunk("LIST", Pattern(3000, 9))}),
        2, 44100, 16, 44, 2352 * 2 + 1000, 2352, 2);
    // The rest is one byte short of a sector, the closest a file can come to a fourth one.
    add("PartialLastSector", Wav(2, 44100, 16, Pattern(2352 * 3 + 2351)), 2, 44100, 16, 44,
        2352 * 3 + 2351, 2352, 3);
    // A file with no whole sector is still a good file. It opens with a count of 0 and without a
    // peak table.
    add("DataShorterThanOneSector", Wav(2, 44100, 16, Pattern(2351)), 2, 44100, 16, 44, 2351, 2352,
        0);
    add("EmptyData", Wav(2, 44100, 16, {}), 2, 44100, 16, 44, 0, 2352, 0);
    // The claim of ten sectors is taken over although a little over three are there. The entries
    // for the others stay 0.
    add("DataClaimsMoreThanTheFileHolds",
        Riff({fmtCd, Chunk("data", Pattern(2352 * 3 + 100), 2352 * 10)}), 2, 44100, 16, 44,
        2352 * 10, 2352, 10);
    // 0xFFFFFFF0 / 106 gives 40518559 sectors, of which the file holds 20. This is the one row
    // above the limit of 2^20 entries in the test, so it is checked in its second branch.
    add("DataClaimsNearlyFourGigabytes",
        Riff({Chunk("fmt ", FmtBody(1, 8000, 8)), Chunk("data", Pattern(106 * 20), 0xFFFFFFF0)},
             0xFFFFFFFF),
        1, 8000, 8, 44, 0xFFFFFFF0, 106, 0xFFFFFFF0 / 106);
    add("RiffClaimsMoreThanTheFile", Riff({fmtCd, Chunk("data", Pattern(2352 * 2))}, 0xFFFFFFF8), 2,
        44100, 16, 44, 2352 * 2, 2352, 2);
    // The JUNK chunk takes 8 bytes of header, 3 of content and 1 of padding, which moves the data
    // by 12.
    add("Fmt16BytesAfterJunk",
        Riff({Chunk("JUNK", Pattern(3)), fmtCd, Chunk("data", Pattern(2352 * 2))}), 2, 44100, 16,
        44 + 12, 2352 * 2, 2352, 2);
    // A fmt body of 17 bytes is padded to 18, so the data starts at 46 and not at 45.
    add("Fmt17BytesWithPad",
        Riff({Chunk("fmt ", FmtBody(2, 44100, 16, 1, 17)), Chunk("data", Pattern(2352))}), 2,
        44100, 16, 46, 2352, 2352, 1);
    // Riff nests a complete RIFF header in the LIST chunk. The data moves by 42 bytes: 8 for the
    // LIST header, 12 for the inner header with its form type, 8 for the ISFT header and 14 for
    // its 13 bytes with padding.
    add("ListBetweenFmtAndData",
        Riff({fmtCd, Chunk("LIST", Riff({Chunk("ISFT", Pattern(13))}, -1, "INFO")),
              Chunk("data", Pattern(2352 * 2))}),
        2, 44100, 16, 44 + 8 + 4 + 8 + 14 + 8, 2352 * 2, 2352, 2);
    // RF64 and BW64: the sizes from the ds64 chunk, the data after it and the fmt chunk.
    const Bytes fmt96 = Chunk("fmt ", FmtBody(2, 96000, 24));
    // The ds64 chunk takes 36 bytes, so the data starts at 12 + 36 + 24 + 8 = 80. A sector is
    // 96000 / 75 = 1280 frames of 6 bytes, 7680 in all.
    add("Rf64", Rf64(fmt96, Pattern(7680 * 3 + 6)), 2, 96000, 24, 12 + 36 + 24 + 8, 7680 * 3 + 6, 7680, 3);
    add("Bw64", Rf64(fmtCd, Pattern(2352 * 2), -1, -1, "BW64"), 2, 44100, 16, 12 + 36 + 24 + 8, 2352 * 2, 2352, 2);
    add("FactChunkBeforeData",
        Riff({fmtCd, Chunk("fact", Pattern(4)), Chunk("data", Pattern(2352 * 2))}), 2, 44100, 16,
        44 + 12, 2352 * 2, 2352, 2);
    Bytes fmt40 = FmtBody(2, 44100, 16, 1, 40);
    fmt40[16] = 22;  // cbSize, the last of the 18 bytes taken
    // With tag 1 the rest of the body means nothing to the reader. Filling it with 0xFF makes a
    // mistake visible, since valid bits or a mask taken from here would not match the expected 16
    // and 0.
    for (size_t i = 18; i < 40; ++i) fmt40[i] = 0xFF;
    add("Fmt40BytesOnlyFirst18Used", Riff({Chunk("fmt ", fmt40), Chunk("data", Pattern(2352))}), 2,
        44100, 16, 44 + 24, 2352, 2352, 1);
    // Set afterwards because add has no parameter for it; this must stay directly behind the row
    // it belongs to.
    cases.back().cbSize = 22;

    // The deeper formats: a sector is rate / 75 frames, as for 8 and 16 bits.
    auto deep = [&cases](const char* name, Bytes fmt, uint16_t ch, uint32_t rate, uint16_t bits,
                         uint16_t tag, uint16_t valid, uint32_t mask, uint32_t sectors,
                         uint32_t tail = 0) {
        // The division by 75 must come first, so that a sector holds whole frames: 8000 Hz 24-bit
        // stereo gives 106 * 2 * 3 = 636 bytes, while multiplying first would give 640.
        const uint32_t sector = rate / 75 * ch * (bits / 8);
        const uint32_t size = sector * sectors + tail;
        // 12 bytes of RIFF header and 8 of fmt header come before the body, and 8 of data header
        // after it. Bodies of 16, 18 and 40 bytes give 44, 46 and 68. No pad byte is allowed for,
        // so the body's length must be even.
        const uint32_t offset = 20 + uint32_t(fmt.size()) + 8;
        // The sector count doubles as the seed of the pattern. The 0 after it is cbSize, which the
        // extensible rows expect as well.
        cases.push_back({name, Riff({Chunk("fmt ", fmt), Chunk("data", Pattern(size, sectors))}), ch,
                         rate, bits, offset, size, sector, sectors, 0, tag, valid, mask});
    };
    // 300 sectors reach into a second block of 256, which tries the 24-bit samples across the
    // border between blocks, and 5 bytes are left over.
    deep("Plain24BitStereo96000", FmtBody(2, 96000, 24), 2, 96000, 24, 1, 0, 0, 300, 5);
    deep("Plain24BitMono44100", FmtBody(1, 44100, 24), 1, 44100, 24, 1, 0, 0, 4);
    deep("Plain32BitStereo48000", FmtBody(2, 48000, 32), 2, 48000, 32, 1, 0, 0, 3, 7);
    deep("PlainFloatStereo44100", FmtBody(2, 44100, 32, 3, 18), 2, 44100, 32, 3, 0, 0, 3);
    deep("PlainFloatMono192000", FmtBody(1, 192000, 32, 3, 18), 1, 192000, 32, 3, 0, 0, 2);
    deep("PlainFloat16ByteFmt", FmtBody(2, 8000, 32, 3, 16), 2, 8000, 32, 3, 0, 0, 2);
    deep("Extensible24BitStereo", Extensible(2, 96000, 24, 24, 3), 2, 96000, 24, 1, 24, 3, 3);
    // The sector size goes by the 24-bit container; the 20 valid bits are reported but do not
    // change how the samples are laid out.
    deep("Extensible20In24Bit", Extensible(2, 48000, 24, 20, 3), 2, 48000, 24, 1, 20, 3, 2);
    deep("Extensible24In32Bit", Extensible(2, 44100, 32, 24, 3), 2, 44100, 32, 1, 24, 3, 2);
    // Valid bits of 0 in the file are taken as unstated, so the document reports the full 24 of
    // the container.
    deep("ExtensibleValidBitsZero", Extensible(1, 44100, 24, 0, 4), 1, 44100, 24, 1, 24, 4, 2);
    deep("ExtensibleMonoFrontCentre", Extensible(1, 88200, 32, 32, 4), 1, 88200, 32, 1, 32, 4, 2);
    // A mask may name fewer speakers than there are channels, here none and in the next row one of
    // two. Naming more is what gets a file refused.
    deep("ExtensibleMaskZero", Extensible(2, 44100, 24, 24, 0), 2, 44100, 24, 1, 24, 0, 2);
    deep("ExtensibleMaskOfOneForStereo", Extensible(2, 44100, 24, 24, 1), 2, 44100, 24, 1, 24, 1,
         2);
    deep("ExtensibleFloatStereo", Extensible(2, 96000, 32, 32, 3, 3), 2, 96000, 32, 3, 32, 3, 3);
    deep("Extensible16BitStereo", Extensible(2, 44100, 16, 16, 3), 2, 44100, 16, 1, 16, 3, 3);
    deep("Extensible8BitMono", Extensible(1, 22050, 8, 8, 4), 1, 22050, 8, 1, 8, 4, 3);
    deep("Rate8000Truncates", FmtBody(2, 8000, 24), 2, 8000, 24, 1, 0, 0, 3);
    return cases;
}

class GoodFileTest : public testing::TestWithParam<GoodCase> {};

// Compares the document with the row, then what the observer was told, then the peaks with those
// of a separate reference, and finally the hold on the file.
TEST_P(GoodFileTest, OpensWithItsFormatSizesAndPeaks) {
    const GoodCase& c = GetParam();
    TempFile file(c.bytes);
    TWaveDocument doc;
    TRecordingObserver observer;
    ASSERT_NO_THROW(sw::OpenWaveDocument(doc, file.path(), observer));

    EXPECT_TRUE(doc.IsOpen());
    EXPECT_EQ(doc.FFileName, file.path());
    EXPECT_EQ(doc.FBaseName, file.path().substr(file.path().rfind('/') + 1));
    EXPECT_EQ(doc.FFormat.wFormatTag, c.tag);
    // A row that leaves validBits at 0 expects the document to report the container's bits, never
    // 0.
    EXPECT_EQ(doc.FValidBits, c.validBits ? c.validBits : c.bits);
    EXPECT_EQ(doc.FChannelMask, c.mask);
    EXPECT_EQ(doc.FFormat.nChannels, c.channels);
    EXPECT_EQ(doc.FFormat.nSamplesPerSec, c.rate);
    EXPECT_EQ(doc.FFormat.wBitsPerSample, c.bits);
    EXPECT_EQ(doc.FFormat.nBlockAlign, c.channels * c.bits / 8);
    EXPECT_EQ(doc.FFormat.nAvgBytesPerSec, c.rate * doc.FFormat.nBlockAlign);
    EXPECT_EQ(doc.FFormat.cbSize, c.cbSize);
    EXPECT_EQ(doc.FDataOffset, c.dataOffset);
    EXPECT_EQ(doc.FDataSize, c.dataSize);
    EXPECT_EQ(doc.FSectorBytes, c.sectorBytes);
    EXPECT_EQ(doc.FSectorCount, c.sectorCount);
    // The table exists exactly when there is a sector to put into it, so code that uses the data
    // has to look at the count or the table first.
    EXPECT_EQ(bool(doc.FPeaks), c.sectorCount > 0);

    EXPECT_EQ(observer.loadingSizes, std::vector<uint32_t>{c.dataSize});
    // The observer is called once even when the count is 0, as the progress checks below also
    // expect a start with maximum 0 and one end.
    EXPECT_EQ(observer.readCalls, 1);
    const sw::TSampleKind kinds[] = {sw::TSampleKind::UInt8, sw::TSampleKind::Int16,
                                     sw::TSampleKind::Int24, sw::TSampleKind::Int32};
    // Integer kinds are found by bytes per sample less one, so 24 bits give index 2. Tag 3 is
    // decided first because 32-bit float has the same width as Int32.
    EXPECT_EQ(observer.lastKind, c.tag == 3 ? sw::TSampleKind::Float32 : kinds[c.bits / 8 - 1]);
    EXPECT_EQ(observer.lastSectorBytes, c.sectorBytes);
    EXPECT_EQ(observer.lastCount, c.sectorCount);
    // The reader of the peaks starts at the file's current position, so the opening has to leave
    // it on the first sample byte before it calls the observer.
    EXPECT_EQ(observer.startPosition, int64_t(c.dataOffset));
    EXPECT_EQ(observer.progress.descriptions, std::vector<std::string>{"Reading WAV data"});
    EXPECT_EQ(observer.progress.maximums, std::vector<uint32_t>{c.sectorCount});
    EXPECT_EQ(observer.progress.ends, 1);

    // Up to 1048576 entries the whole table is compared. Beyond that a copy and a reference of the
    // same length would touch the memory of every entry.
    if (c.sectorCount <= 1u << 20) {
        const std::vector<uint32_t> expected =
            ReferencePeaks(c.bytes.data() + c.dataOffset, c.bytes.size() - c.dataOffset,
                           c.sectorBytes, c.sectorCount, c.bits, c.tag == 3);
        EXPECT_EQ(TableOf(doc), expected);
    } else {
        // A claim the file does not back: the sectors it holds are read, the rest stay 0
        // (and, never touched, cost no memory).
        const size_t held = (c.bytes.size() - c.dataOffset) / c.sectorBytes;
        const std::vector<uint32_t> expected = ReferencePeaks(
            c.bytes.data() + c.dataOffset, c.bytes.size() - c.dataOffset, c.sectorBytes,
            uint32_t(held + 1), c.bits);
        // The loop goes one entry past the sectors the file holds and so checks that the first
        // missing one is 0. In 8-bit data that differs from silence, which gives a maximum of 255.
        for (size_t i = 0; i <= held; ++i) EXPECT_EQ(doc.FPeaks.data()[i], expected[i]) << i;
        EXPECT_EQ(doc.FPeaks.data()[doc.FSectorCount - 1], 0u);
    }
    EXPECT_FALSE(CanOpenForWriting(file.path())) << "the open document can be written";
    // Closing the file alone gives up the hold, while the document object itself lives on.
    doc.FWaveFile.Close();
    EXPECT_TRUE(CanOpenForWriting(file.path()));
}

INSTANTIATE_TEST_SUITE_P(Rows, GoodFileTest, testing::ValuesIn(GoodCases()),
                         [](const testing::TestParamInfo<GoodCase>& info) {
                             return info.param.name;
                         });

// ---- the peak rules, worked by hand ------------------------------------------------------

// 44100 Hz 16-bit stereo: 2352 bytes a sector, of which the first 588 sample words count.
Bytes CdSectors(const std::vector<std::vector<std::pair<size_t, int16_t>>>& sectors) {
    // Starts from silence, so a sector needs just its notable words. Each pair is a word's index
    // within its sector and its value; the index must be below 1176 or the write lands in the next
    // sector or past the end.
    Bytes data(sectors.size() * 2352, 0);
    for (size_t s = 0; s < sectors.size(); ++s)
        for (auto [word, value] : sectors[s]) {
            // WAV samples are little-endian: -5 is 0xFFFB and is stored as FB, FF. Going through
            // uint16_t first makes the shift work on the plain bit pattern.
            data[s * 2352 + word * 2] = uint8_t(uint16_t(value));
            data[s * 2352 + word * 2 + 1] = uint8_t(uint16_t(value) >> 8);
        }
    return Wav(2, 44100, 16, data);
}

std::vector<uint32_t> OpenAndTakePeaks(const Bytes& bytes) {
    TempFile file(bytes);
    TWaveDocument doc;
    TRecordingObserver observer;
    sw::OpenWaveDocument(doc, file.path(), observer);
    // The entries are handed back in a vector of their own, because the document and its table end
    // with this function.
    return TableOf(doc);
}

TEST(PeakRules, SixteenBitSectorsScanTheirFirstHalfOnly) {
    const std::vector<uint32_t> table = OpenAndTakePeaks(CdSectors({
        {{0, 100}, {587, 200}},          // both in the first half
        {{0, 300}, {588, 30000}},        // the loud word lies just past the half
        {{10, -5}, {1000, -32768}},      // negatives: the loud one in the second half
        {{5, -7}, {6, 9}, {1175, 1}},    // last word of the sector
        {},                              // silence
    }));
    // An ASSERT, since the lines below index the table and a shorter one would be read past its
    // end.
    ASSERT_EQ(table.size(), 5u);
    EXPECT_EQ(table[0], sw::MakePeak(0, 200));    // positives only: minimum 0
    // A sector has 1176 words, so the scan covers indexes 0 to 587 and the 30000 at 588 is left
    // out.
    EXPECT_EQ(table[1], sw::MakePeak(0, 300));
    EXPECT_EQ(table[2], sw::MakePeak(-5, 0));     // negatives only: maximum 0
    EXPECT_EQ(table[3], sw::MakePeak(-7, 9));
    // 16-bit silence gives the same 0 that an entry has before anything is read, so the table
    // alone cannot tell the two apart.
    EXPECT_EQ(table[4], 0u);
}

TEST(PeakRules, EightBitSectorsAreScaled) {
    // 22050 Hz 8-bit mono: 294 bytes a sector, the first 147 count.
    Bytes data(294 * 4, 128);
    data[294 * 1 + 0] = 0;  // full range in the first half
    data[294 * 1 + 146] = 255;
    data[294 * 2 + 10] = 200;  // above the zero line only
    data[294 * 2 + 147] = 0;   // second half: not scanned
    data[294 * 3 + 20] = 64;   // below only
    const std::vector<uint32_t> table = OpenAndTakePeaks(Wav(1, 22050, 8, data));
    ASSERT_EQ(table.size(), 4u);
    EXPECT_EQ(table[0], sw::MakePeak(0, 255));  // silence
    // A byte v stands for the 256 values from (v - 128) * 256 up. The minimum takes the lower end
    // and the maximum the upper one: 0 gives -32768 and 255 gives 127 * 256 + 255 = 32767. Silence
    // at 128 therefore yields 0 and 255.
    EXPECT_EQ(table[1], sw::MakePeak(-32768, 32767));
    EXPECT_EQ(table[2], sw::MakePeak(0, 72 * 256 + 255));
    // 64 lies 64 steps below the zero line, which makes the minimum -16384. The maximum of 255
    // comes from the silent samples around it.
    EXPECT_EQ(table[3], sw::MakePeak(-64 * 256, 255));
}

TEST(PeakRules, BytesAfterTheDataChunkNeverMakeAnEntry) {
    // Two and a half sectors of silence, then a loud chunk: the block read takes in the
    // chunk's bytes, but the table ends at the data's last whole sector.
    const Bytes bytes = Riff({Chunk("fmt ", FmtBody(2, 44100, 16)), Chunk("data", Bytes(5880, 0)),
                              Chunk("LIST", Bytes(5000, 0x7F))});
    // 5880 bytes are 2.5 sectors. The third sector would run into the LIST bytes, which read as
    // loud words of 0x7F7F, so a table of three entries or a peak other than 0 would show the
    // mistake.
    EXPECT_EQ(OpenAndTakePeaks(bytes), (std::vector<uint32_t>{0, 0}));
}

// ---- the reading loop --------------------------------------------------------------------

class ReadPeaksTest : public testing::Test {
protected:
    // A file of `sectors` CD sectors of sample bytes, positioned at its first data byte.
    void Make(uint32_t sectors, size_t extraBytes = 0) {
        fData = Pattern(size_t(sectors) * 2352 + extraBytes, 3);
        // The file can be made only once its size is known, which is why the member is an optional
        // filled here. The samples are kept in fData so that Reference works from memory and not
        // through the reader under test.
        fFile.emplace(Wav(2, 44100, 16, fData));
        // An ASSERT in a helper leaves the helper and not the test that called it; the failure is
        // still recorded.
        ASSERT_TRUE(fMmio.Open(fFile->path(), sw::MMIO_READ | sw::MMIO_DENYWRITE));
        // ReadPeaks has no offset parameter and reads on from where the file stands.
        ASSERT_EQ(fMmio.Seek(44), 44);
    }
    std::vector<uint32_t> Reference(uint32_t count) {
        // The count may exceed the sectors in the data; tests of files that end early depend on
        // getting entries of 0 for the rest.
        return ReferencePeaks(fData.data(), fData.size(), 2352, count, 16);
    }

    Bytes fData;
    std::optional<TempFile> fFile;
    TMmioFile fMmio;
    TRecordingProgress fProgress;
};

TEST_F(ReadPeaksTest, StepsOncePerBlockOf256Sectors) {
    Make(600);
    std::vector<uint32_t> table(600);
    sw::ReadPeaks(fMmio, table.data(), sw::TSampleKind::Int16, 2352, 600, fProgress);
    EXPECT_EQ(fProgress.descriptions, std::vector<std::string>{"Reading WAV data"});
    EXPECT_EQ(fProgress.maximums, std::vector<uint32_t>{600});
    // Steps carry the running total of sectors and not the size of the block: 256, then 512, then
    // 600 after a last block of 88.
    EXPECT_EQ(fProgress.steps, (std::vector<uint32_t>{256, 512, 600}));
    EXPECT_EQ(fProgress.ends, 1);
    EXPECT_EQ(table, Reference(600));
}

TEST_F(ReadPeaksTest, AbortAfterTheFirstBlockIsCancelledByUser) {
    Make(600);
    fProgress.abortAfterSteps = 1;
    std::vector<uint32_t> table(600, 0);
    try {
        sw::ReadPeaks(fMmio, table.data(), sw::TSampleKind::Int16, 2352, 600, fProgress);
        FAIL() << "no error";
    } catch (const sw::EUserError& e) {
        EXPECT_STREQ(e.what(), "Cancelled by user");
    }
    // The abort is noticed after a block has been finished and shown, so its 256 entries are
    // complete and the remaining 344 are untouched.
    EXPECT_EQ(fProgress.steps, std::vector<uint32_t>{256});
    EXPECT_EQ(fProgress.ends, 1);
    const std::vector<uint32_t> reference = Reference(256);
    EXPECT_TRUE(std::equal(reference.begin(), reference.end(), table.begin()));
    EXPECT_TRUE(std::all_of(table.begin() + 256, table.end(), [](uint32_t e) { return e == 0; }));
}

TEST_F(ReadPeaksTest, AbortDuringTheLastBlockStillCancels) {
    Make(10);
    // Ten sectors fit in one block, so the abort arrives when there is nothing left to read. It
    // still has to count as a cancellation and not as a finished reading.
    fProgress.abortAfterSteps = 1;
    std::vector<uint32_t> table(10);
    EXPECT_THROW(sw::ReadPeaks(fMmio, table.data(), sw::TSampleKind::Int16, 2352, 10, fProgress), sw::EUserError);
    EXPECT_EQ(fProgress.ends, 1);
}

TEST_F(ReadPeaksTest, ReadErrorGivesTheSystemCode) {
    Make(3);
    fMmio.Close();  // every read now fails with EBADF
    std::vector<uint32_t> table(3, 0);
    try {
        sw::ReadPeaks(fMmio, table.data(), sw::TSampleKind::Int16, 2352, 3, fProgress);
        FAIL() << "no error";
    } catch (const sw::EUserError& e) {
        // The number after the fixed text is the errno of the failed read.
        EXPECT_EQ(std::string(e.what()), "Read Error. Windows code=" + std::to_string(EBADF));
    }
    // A block that could not be read is not shown as progress, but the progress display must still
    // be ended.
    EXPECT_TRUE(fProgress.steps.empty());
    EXPECT_EQ(fProgress.ends, 1);
}

TEST_F(ReadPeaksTest, CountZeroReadsNothing) {
    Make(3);
    // With a count of 0 the table may be null, as for a document without a whole sector. The file
    // position must not move either.
    sw::ReadPeaks(fMmio, nullptr, sw::TSampleKind::Int16, 2352, 0, fProgress);
    EXPECT_EQ(fProgress.maximums, std::vector<uint32_t>{0});
    EXPECT_TRUE(fProgress.steps.empty());
    EXPECT_EQ(fProgress.ends, 1);
    EXPECT_EQ(fMmio.Position(), 44);
}

TEST_F(ReadPeaksTest, NeverWritesBeyondCount) {
    Make(300);
    // Four entries more than asked for serve as guards. The file holds 300 sectors, so the reader
    // could fill them if it took a whole block of 256 for granted.
    std::vector<uint32_t> table(104, 0xDEADBEEF);
    sw::ReadPeaks(fMmio, table.data(), sw::TSampleKind::Int16, 2352, 100, fProgress);
    const std::vector<uint32_t> reference = Reference(100);
    EXPECT_TRUE(std::equal(reference.begin(), reference.end(), table.begin()));
    for (size_t i = 100; i < 104; ++i) EXPECT_EQ(table[i], 0xDEADBEEFu);
    EXPECT_EQ(fProgress.steps, std::vector<uint32_t>{100});
}

TEST_F(ReadPeaksTest, FileEndingEarlyLeavesZerosWithoutError) {
    Make(5, 1000);  // five and a bit sectors on disk
    std::vector<uint32_t> table(400, 0);
    sw::ReadPeaks(fMmio, table.data(), sw::TSampleKind::Int16, 2352, 400, fProgress);
    // The one step shows the five whole sectors that were found and not the 256 of the block that
    // was asked for. A short read ends the loop, so the second block brings no step.
    EXPECT_EQ(fProgress.steps, std::vector<uint32_t>{5});
    EXPECT_EQ(table, Reference(400));
    // The sixth sector has 1000 of its 2352 bytes on disk; a partial sector gets no peak.
    EXPECT_EQ(table[5], 0u);
}

// ---- reading on several threads ---------------------------------------------------------

// One reading of `count` sectors of the file's data (44 bytes in) on `threads` threads.
struct TSliceRun {
    std::vector<uint32_t> table;
    std::vector<sw::TSectorLevel> levels;  // read beside the peaks
    // Where the reading left the file, also after an error or an abort. It is -1 until ReadOn has
    // set it.
    int64_t position = -1;
    std::vector<uint32_t> steps;
    std::string error;  // the message thrown, empty when none
};

TSliceRun ReadOn(const std::string& path, sw::TSampleKind kind, uint32_t sectorBytes, uint32_t count,
                 unsigned threads, int abortAfterSteps = -1, uint16_t channels = 0) {
    TSliceRun run;
    TMmioFile file;
    EXPECT_TRUE(file.Open(path, sw::MMIO_READ | sw::MMIO_DENYWRITE));
    // Fits files whose 16-byte fmt chunk comes first and is followed at once by the data chunk.
    file.Seek(44);
    run.table.assign(count, 0);
    // A channel count of 0 asks for peaks alone and leaves the levels empty. Any other value reads
    // both through ReadSectors.
    run.levels.assign(channels ? count : 0, sw::TSectorLevel{});
    TRecordingProgress progress;
    // The default of -1 is for readings that are to run to their end.
    progress.abortAfterSteps = abortAfterSteps;
    try {
        if (channels)
            sw::ReadSectors(file, sw::TSectorTables{run.table.data(), run.levels.data(), channels}, kind, sectorBytes, count,
                            progress, threads);
        else
            sw::ReadPeaks(file, run.table.data(), kind, sectorBytes, count, progress, threads);
    } catch (const sw::EUserError& e) {
        // The message is kept so that a caller can compare errors as well as tables. Other
        // exception types pass on to the test.
        run.error = e.what();
    }
    // One end is expected for one reading, whatever the number of threads and however the reading
    // finished.
    EXPECT_EQ(progress.ends, 1);
    run.position = file.Position();
    run.steps = progress.steps;
    return run;
}

TEST(ReadPeaksOnThreads, TableAndPositionAreThoseOfOneThread) {
    struct Case {
        uint16_t channels, bits;
        uint32_t sectors;  // whole sectors on disk
        size_t tailBytes;  // and a partial one after them
        uint32_t count;    // sectors the data chunk claims
        uint16_t tag = 1;
    };
    // The interesting sizes lie around the 256-sector blocks: 2049 sectors are eight blocks and
    // one sector, 1024 are exactly four, 3 are less than one. With 586 tail bytes in 588-byte
    // sectors the last claimed sector is two bytes short.
    const Case cases[] = {
        {2, 16, 1100, 1000, 1100},  // partial last sector
        {2, 24, 1100, 1000, 1100},
        {1, 24, 2049, 586, 2050},
        {2, 32, 777, 100, 778},
        {2, 32, 1024, 0, 1024, 3},  // float
        {1, 32, 513, 0, 900, 3},
        {1, 16, 1024, 0, 1024},     // whole blocks only
        {1, 8, 777, 100, 778},
        {2, 8, 513, 0, 900},        // the file ends first
        {2, 16, 3, 17, 3},          // fewer blocks than threads
        {1, 8, 2049, 586, 2050},    // the claimed last sector is the partial one
    };
    for (const Case& c : cases) {
        // At 44100 Hz a sector has 588 frames, so 24-bit stereo gives 588 * 2 * 24 / 8 = 3528
        // bytes.
        const uint32_t sectorBytes = 588u * c.channels * c.bits / 8;
        const Bytes data = Pattern(size_t(c.sectors) * sectorBytes + c.tailBytes, c.sectors);
        const TempFile file(
            Riff({Chunk("fmt ", FmtBody(c.channels, 44100, c.bits, c.tag)), Chunk("data", data)}));
        const std::vector<uint32_t> reference =
            ReferencePeaks(data.data(), data.size(), sectorBytes, c.count, c.bits, c.tag == 3);
        sw::WAVEFORMATEX format;
        format.wFormatTag = c.tag;
        format.wBitsPerSample = c.bits;
        const sw::TSampleKind kind = sw::SampleKindOf(format);
        const TSliceRun one = ReadOn(file.path(), kind, sectorBytes, c.count, 1);
        // The single-threaded table is checked against the reference first, so the runs below are
        // measured against something already proved.
        ASSERT_EQ(one.table, reference) << c.sectors << " sectors";
        // The levels beside the peaks: each whole sector's own, in the same one reading.
        const auto sameLevels = [](const sw::TSectorLevel& a, const sw::TSectorLevel& b) {
            // Compared without a tolerance: the levels gathered during the reading must equal
            // those SectorLevelOf gives for the same bytes.
            return a.Rms == b.Rms && a.QuietRms == b.QuietRms && a.High == b.High && a.QuietHigh == b.QuietHigh;
        };
        for (unsigned threads : {1u, 3u}) {
            const TSliceRun withLevels = ReadOn(file.path(), kind, sectorBytes, c.count, threads, -1, c.channels);
            EXPECT_EQ(withLevels.table, reference) << threads << " threads";
            for (uint32_t k = 0; k < c.count; ++k) {
                // Sectors that are not whole on disk keep a default level, just as their peaks
                // stay 0. Calling SectorLevelOf for them would read past the end of the data.
                const sw::TSectorLevel expected =
                    k < c.sectors ? sw::SectorLevelOf(data.data() + size_t(k) * sectorBytes, 588, c.channels, kind)
                                  : sw::TSectorLevel{};
                ASSERT_TRUE(sameLevels(withLevels.levels[k], expected)) << c.sectors << " sectors, sector " << k;
            }
        }
        // Nine threads are more than most of these files have blocks, so some threads may find
        // nothing to do.
        for (unsigned threads : {2u, 3u, 4u, 9u}) {
            SCOPED_TRACE(std::to_string(c.sectors) + " sectors of " + std::to_string(c.bits) +
                         " bits, " + std::to_string(threads) + " threads");
            const TSliceRun run = ReadOn(file.path(), kind, sectorBytes, c.count, threads);
            EXPECT_EQ(run.error, "");
            EXPECT_EQ(run.table, reference);
            // The threads work on different parts of the file, yet the caller must find it where a
            // reading from front to back would have left it.
            EXPECT_EQ(run.position, one.position);
            // One shared count: it only grows, and ends at what one thread ends at.
            ASSERT_FALSE(run.steps.empty());
            EXPECT_TRUE(std::is_sorted(run.steps.begin(), run.steps.end()));
            EXPECT_EQ(run.steps.back(), one.steps.back());
            // Progress of several threads may be shown together in one step, so there may be fewer
            // steps than with one thread but not more.
            EXPECT_LE(run.steps.size(), one.steps.size());
        }
    }
}

TEST(ReadPeaksOnThreads, ReadErrorIsThatOfTheFirstFailingBlock) {
    constexpr uint32_t kSectorBytes = 588;  // 8-bit mono
    constexpr int64_t kBlock = 256 * kSectorBytes;
    const Bytes data = Pattern(size_t(10) * 256 * kSectorBytes, 5);  // ten blocks on disk
    const TempFile file(Wav(1, 44100, 8, data));
    // Turns a block number into a file offset 7 bytes into that block, past the 44-byte header.
    // Block 2 gives 44 + 2 * 150528 + 7 = 301107.
    const auto at = [](int64_t block) { return 44 + block * kBlock + 7; };
    struct Case {
        // Pairs of a file offset and the errno that a read covering it fails with.
        std::initializer_list<std::pair<int64_t, int>> failures;
        uint32_t count;
        int expectedErrno;     // 0: no error
        uint32_t readSectors;  // entries that must be as the file gives them
    };
    // The first row lists block 8 before block 2, and block 2 has to win whichever thread fails
    // first, because one thread would meet it first. The 512 entries before it must be right.
    const Case cases[] = {
        {{{at(8), EIO}, {at(2), ENXIO}}, 2560, ENXIO, 2 * 256},
        {{{at(9), EIO}}, 2560, EIO, 9 * 256},
        {{{at(0), EIO}, {at(5), ENXIO}}, 2560, EIO, 0},
        // Past the end of the file nothing is read, so nothing there can fail.
        {{{at(13), EIO}}, 16 * 256, 0, 2560},
    };
    for (const Case& c : cases) {
        // Made once for the three thread counts, so a failure has to strike again on each of the
        // readings.
        const TReadFailures failures(c.failures);
        const std::vector<uint32_t> reference =
            ReferencePeaks(data.data(), data.size(), kSectorBytes, c.readSectors, 8);
        for (unsigned threads : {1u, 2u, 4u}) {
            SCOPED_TRACE("errno " + std::to_string(c.expectedErrno) + ", " + std::to_string(threads) +
                         " threads");
            const TSliceRun run = ReadOn(file.path(), sw::TSampleKind::UInt8, kSectorBytes, c.count, threads);
            EXPECT_EQ(run.error, c.expectedErrno == 0 ? std::string()
                                                      : "Read Error. Windows code=" +
                                                            std::to_string(c.expectedErrno));
            // Looks at the entries before the failing block alone. Those after it may or may not
            // have been filled, depending on how far the other threads got.
            EXPECT_TRUE(std::equal(reference.begin(), reference.end(), run.table.begin()));
        }
    }
}

TEST(ReadPeaksOnThreads, AbortStopsEverySliceAndShowsNothingMore) {
    const Bytes data = Pattern(size_t(64) * 256 * 588, 9);
    const TempFile file(Wav(1, 44100, 8, data));
    for (unsigned threads : {2u, 4u}) {
        // 64 blocks leave much to do for the other slices when the first step asks for the abort.
        // A second step would mean that a slice went on reporting after it.
        const TSliceRun run = ReadOn(file.path(), sw::TSampleKind::UInt8, 588, 64 * 256, threads, 1);
        EXPECT_EQ(run.error, "Cancelled by user");
        EXPECT_EQ(run.steps.size(), 1u);
    }
}

TEST(ReadPeaksOnThreads, ThreadsAreTheCoresAtMostSix) {
    const unsigned cores = sw::PeakReaderThreads();
    EXPECT_GE(cores, 1u);
    EXPECT_LE(cores, 6u);
    // hardware_concurrency may return 0 when the number is unknown, and at least one thread is
    // still needed then.
    EXPECT_LE(cores, std::max(1u, std::thread::hardware_concurrency()));
}

// As under taskset: only the cores the process may run on count.
TEST(ReadPeaksOnThreads, ThreadsFollowTheCpuAffinity) {
    cpu_set_t original;
    ASSERT_EQ(::sched_getaffinity(0, sizeof original, &original), 0);
    // The allowed cores need not be numbered without gaps, so their numbers are collected and the
    // sets below are built from these.
    std::vector<int> cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &original)) cpus.push_back(cpu);
    // Goes up to seven where the machine has them, one more than the limit of six, so that the
    // last round shows the cap and the others the plain count.
    for (size_t n = 1; n <= std::min<size_t>(cpus.size(), 7); ++n) {
        cpu_set_t some;
        CPU_ZERO(&some);
        for (size_t k = 0; k < n; ++k) CPU_SET(cpus[k], &some);
        ASSERT_EQ(::sched_setaffinity(0, sizeof some, &some), 0);
        EXPECT_EQ(sw::PeakReaderThreads(), std::min<unsigned>(unsigned(n), 6u)) << n << " cores allowed";
    }
    // The affinity outlasts the test, so it is put back for whatever this thread runs next.
    ASSERT_EQ(::sched_setaffinity(0, sizeof original, &original), 0);
}

// ---- opening: order, failure routine and share mode --------------------------------------

TEST(OpenWaveDocument, AbortWhileReadingLeavesNoDocumentAndFreesTheFile) {
    TempFile file(Wav(2, 44100, 16, Pattern(2352 * 700)));
    TWaveDocument doc;
    TRecordingObserver observer;
    // 700 sectors make three blocks, and the abort after the first comes with the file open and
    // the table partly filled. Both have to be given up.
    observer.progress.abortAfterSteps = 1;
    try {
        sw::OpenWaveDocument(doc, file.path(), observer);
        FAIL() << "opened";
    } catch (const sw::EUserError& e) {
        EXPECT_STREQ(e.what(), "Cancelled by user");
    }
    EXPECT_EQ(observer.progress.ends, 1);
    EXPECT_FALSE(doc.IsOpen());
    EXPECT_FALSE(doc.FPeaks);
    EXPECT_EQ(doc.FSectorCount, 0u);
    EXPECT_TRUE(CanOpenForWriting(file.path()));
    // ... and it opens again at once.
    TRecordingObserver again;
    // The same document is used again, which shows that the failure left it fit for use. The
    // observer is a new one because the first would abort again.
    ASSERT_NO_THROW(sw::OpenWaveDocument(doc, file.path(), again));
    EXPECT_EQ(doc.FSectorCount, 700u);
}

TEST(OpenWaveDocument, AnyErrorOfTheObserverGoesThroughTheFailureRoutine) {
    // Fails with something other than EUserError at the point where the file is already open.
    struct Throwing : TRecordingObserver {
        void ReadPeaks(TMmioFile&, uint32_t*, sw::TSampleKind, uint32_t, uint32_t) override {
            throw std::runtime_error("elsewhere");
        }
    };
    TempFile file(Wav(2, 44100, 16, Pattern(2352 * 2)));
    TWaveDocument doc;
    Throwing observer;
    // The clean-up must not depend on the type of the error, and the error must come out with its
    // own type and not turned into an EUserError.
    EXPECT_THROW(sw::OpenWaveDocument(doc, file.path(), observer), std::runtime_error);
    EXPECT_FALSE(doc.IsOpen());
    EXPECT_FALSE(doc.FPeaks);
    EXPECT_TRUE(CanOpenForWriting(file.path()));
}

TEST(OpenWaveDocument, FileIsDenyWriteWhileThePeaksAreRead) {
    TempFile file(Wav(1, 22050, 8, Pattern(294 * 4)));
    TWaveDocument doc;
    TRecordingObserver observer;
    // Starts as true, so the test also fails if the hook was never called.
    bool writable = true;
    observer.beforeReading = [&](TMmioFile&) { writable = CanOpenForWriting(file.path()); };
    sw::OpenWaveDocument(doc, file.path(), observer);
    EXPECT_FALSE(writable);
    EXPECT_FALSE(CanOpenForWriting(file.path()));
    // Reading it alongside is fine.
    TMmioFile reader;
    // The document denies writing alone; other readers may open the file at the same time.
    EXPECT_TRUE(reader.Open(file.path(), sw::MMIO_READ));
}

TEST(OpenWaveDocument, FormatIsTakenBeforeTheDataChunkIsLookedFor) {
    TempFile file(Riff({Chunk("fmt ", FmtBody(1, 22050, 8))}));
    TWaveDocument doc;
    TRecordingObserver observer;
    EXPECT_THROW(sw::OpenWaveDocument(doc, file.path(), observer), sw::EUserError);
    // The search for the data chunk fails after the format was stored, so the document is closed
    // but keeps the format of the refused file. Code that runs after a failure must not take it
    // for that of an open document.
    EXPECT_EQ(doc.FFormat.nSamplesPerSec, 22050u);
    EXPECT_EQ(doc.FFormat.wBitsPerSample, 8);
}

TEST(OpenWaveDocument, RefusedFormatLeavesTheFormatAsItWas) {
    TempFile file(Riff({Chunk("fmt ", FmtBody(2, 44100, 12)), Chunk("data", Pattern(2352))}));
    TWaveDocument doc;
    // A rate that the file does not hold, so an overwritten format is sure to be noticed.
    doc.FFormat.nSamplesPerSec = 12345;
    TRecordingObserver observer;
    EXPECT_THROW(sw::OpenWaveDocument(doc, file.path(), observer), sw::EUserError);
    EXPECT_EQ(doc.FFormat.nSamplesPerSec, 12345u);
}

TEST(OpenWaveDocument, SecondDocumentReplacesTheFirst) {
    TempFile first(Wav(2, 44100, 16, Pattern(2352 * 3)));
    TempFile second(Wav(1, 22050, 8, Pattern(294 * 7)));
    TWaveDocument doc;
    TRecordingObserver a, b;
    sw::OpenWaveDocument(doc, first.path(), a);
    // The document is not closed by hand first; opening has to let go of the earlier file itself.
    sw::OpenWaveDocument(doc, second.path(), b);
    EXPECT_EQ(doc.FFileName, second.path());
    EXPECT_EQ(doc.FSectorCount, 7u);
    EXPECT_TRUE(CanOpenForWriting(first.path()));
}

TEST(BaseNameOf, IsTheTextAfterTheLastSlash) {
    // Dots inside the name and the extension stay; nothing but the path is removed.
    EXPECT_EQ(sw::BaseNameOf("/home/me/Side A.live.wav"), "Side A.live.wav");
    EXPECT_EQ(sw::BaseNameOf("relative/take1.wav"), "take1.wav");
    EXPECT_EQ(sw::BaseNameOf("take1.wav"), "take1.wav");
    // A path ending in a slash has no text after it and gives an empty name.
    EXPECT_EQ(sw::BaseNameOf("dir/"), "");
    // The backslash is an ordinary character in a file name here, so a Windows path comes back
    // whole.
    EXPECT_EQ(sw::BaseNameOf("C:\\music\\a.wav"), "C:\\music\\a.wav");
}

// ---- the peak table ----------------------------------------------------------------------

TEST(PeakTable, StartsAllZero) {
    sw::TPeakTable table(1000);
    ASSERT_TRUE(table);
    EXPECT_EQ(table.size(), 1000u);
    for (uint32_t i = 0; i < table.size(); ++i) ASSERT_EQ(table.data()[i], 0u);
    // After reset the table counts as absent and reports a size of 0, which is also the state that
    // a failed opening leaves in the document.
    table.reset();
    EXPECT_FALSE(table);
    EXPECT_EQ(table.size(), 0u);
}

// AddressSanitizer (linked in by the fuzzing build) writes the shadow of a freed block in
// full, 2 GiB for the largest table: there the test takes a smaller count.
extern "C" __attribute__((weak)) void __asan_init();
// The weak symbol has a null address unless the sanitizer is linked in, so the comparison decides
// at run time. The smaller count still takes 2^26 * 4 bytes, 256 MiB.
uint32_t LargestTestedCount() { return &__asan_init != nullptr ? 1u << 26 : 0xFFFFFFFFu; }

TEST(PeakTable, LargestCountCostsNothingUntilTouchedOrIsRefused) {
    try {
        // Both outcomes are accepted, as it depends on the machine whether so much address space
        // is granted. What may not happen is another kind of exception or a crash.
        const uint32_t count = LargestTestedCount();
        sw::TPeakTable table(count);  // up to 16 GiB of address space
        EXPECT_EQ(table.size(), count);
        EXPECT_EQ(table.data()[0], 0u);
        // Reading the first and last entries touches the two ends of the range and leaves the
        // pages between them alone, which shows that the whole length is mapped.
        EXPECT_EQ(table.data()[count - 1], 0u);
    } catch (const sw::EUserError& e) {
        EXPECT_STREQ(e.what(), "Not enough memory for the peak table");
    }
}

}  // namespace
