// Finding and repairing a recording that was never finished: which headers count, the sizes
// the repair writes, the file afterwards as our reader and sox see it, and the refusals.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>

#include "audio/WavRepair.h"
#include "audio/WaveDocument.h"
#include "core/audio/DocumentTesting.h"
#include "platform/Errors.h"
#include "platform/LittleEndian.h"
#include "platform/Mmio.h"
#include "support/OutsideTools.h"
#include "support/WavBytes.h"

namespace {

using namespace sw;
using swtest::Bytes;
using swtest::Chunk;
using swtest::FmtBody;
using swtest::Riff;

// At 44100 Hz stereo 16-bit a frame is 4 bytes, so a sector is 588 frames, 1/75 of a second. Rows
// in another format have another sector size.
constexpr uint32_t kCdSector = 2352;

// Lets FindWavRepair run on bytes in memory, so the table below needs no files on disk.
class TMemoryBytes final : public TWavBytes {
public:
    explicit TMemoryBytes(const Bytes& bytes) : fBytes(bytes) {}
    uint64_t Size() const override { return fBytes.size(); }
    int64_t ReadAt(void* buffer, size_t count, uint64_t offset) const override {
        // This check must come first: the sizes are unsigned, so past the end the subtraction
        // below would wrap to a huge count.
        if (offset >= fBytes.size()) return 0;
        // A read across the end comes back short. With 40 bytes held, asking for 8 at offset 36
        // gives 4.
        const size_t n = std::min<size_t>(count, fBytes.size() - offset);
        std::memcpy(buffer, fBytes.data() + offset, n);
        return int64_t(n);
    }

private:
    // A reference, not a copy, so the bytes must outlive this object. The rows of the table do.
    const Bytes& fBytes;
};

// A canonical file of format (channels, rate, bits) holding `held` sample bytes after a data
// header that claims dataClaim, under a RIFF header that claims riffClaim.
Bytes Recording(uint16_t channels, uint32_t rate, uint16_t bits, size_t held, uint32_t riffClaim,
                uint32_t dataClaim) {
    // The data header is added by hand because its claim must be free to differ from what is held.
    // The samples then start at 12 + 24 + 8 = 44, and an odd count gets no pad byte here.
    Bytes b = Riff({Chunk("fmt ", FmtBody(channels, rate, bits))});
    swtest::PutId(b, "data");
    swtest::Put32(b, dataClaim);
    const Bytes samples = swtest::Noise(held, 3);
    b.insert(b.end(), samples.begin(), samples.end());
    // Patched last, over the RIFF size that Riff wrote, so the claim stands whatever was appended.
    PutLe32(b.data() + 4, riffClaim);
    return b;
}

Bytes CdRecording(size_t held, uint32_t riffClaim, uint32_t dataClaim) {
    return Recording(2, 44100, 16, held, riffClaim, dataClaim);
}

struct TFindRow {
    const char* name;
    Bytes file;
    // Empty means the file must be left alone.
    std::optional<TWavRepair> expected;
};

// A repaired data size is the held bytes cut down to whole sectors, and the RIFF size is the data
// offset less 8, plus that size, plus a pad byte if it is odd. With 3 sectors and 100 bytes held,
// 7156 becomes 7056 and the RIFF size 36 + 7056 = 7092.
TEST(WavRepairFinding, OnlyAnUnfinishedLastDataChunkIsRepairedToItsWholeSectors) {
    const Bytes listChunk = Chunk("LIST", Bytes(26, 'x'));
    Bytes followedByList = CdRecording(3 * kCdSector, 0, kCdSector);
    // Keeps one sector, just what the data header claims, so the LIST chunk starts exactly where
    // the data ends. The RIFF size is then made true for the longer file.
    followedByList.resize(44 + kCdSector);
    followedByList.insert(followedByList.end(), listChunk.begin(), listChunk.end());
    PutLe32(followedByList.data() + 4, uint32_t(followedByList.size() - 8));
    // A chunk before the data moves the data and both sizes with it.
    Bytes listFirst = Riff({Chunk("fmt ", FmtBody(2, 44100, 16)), listChunk});
    // Taken before the data header is appended, hence the 8 for that header: 12 + 24 + 34 + 8 =
    // 78.
    const size_t listFirstData = listFirst.size() + 8;
    swtest::PutId(listFirst, "data");
    swtest::Put32(listFirst, 0);
    // The 10 bytes past two sectors must not be counted in the repaired size.
    listFirst.resize(listFirstData + 2 * kCdSector + 10, 7);
    PutLe32(listFirst.data() + 4, 0);
    Bytes floatFormat = CdRecording(3 * kCdSector, 0, 0);
    // Offset 20 is the format tag, the first field of the fmt body; 3 is IEEE float where PCM has
    // 1. The zero sizes alone would otherwise call for a repair.
    PutLe16(floatFormat.data() + 20, 3);
    Bytes shortFmt = Riff({Chunk("fmt ", FmtBody(2, 44100, 16, 1, 12)), Chunk("data", Bytes(kCdSector * 2, 1), 0)});
    Bytes notRiff = CdRecording(3 * kCdSector, 0, 0);
    // Only the id is wrong; with "RIFF" in place the same bytes would be repaired.
    std::memcpy(notRiff.data(), "RIFX", 4);
    Bytes cutShort = CdRecording(0, 0, 0);
    // The cut falls inside the data header: its id at 36 is there, its size at 40 is not.
    cutShort.resize(40);
    // An RF64 recording its writer never finished: the ds64 sizes still 0.
    const Bytes fmtCd = Chunk("fmt ", FmtBody(2, 44100, 16));
    // RIFF header, ds64 chunk, fmt chunk and data header, so the samples start at 80.
    const uint32_t rf64Data = 12 + 36 + 24 + 8;
    const Bytes rf64Open = swtest::Rf64(fmtCd, Bytes(3 * kCdSector + 11, 1), 0, 0);
    const Bytes rf64Done = swtest::Rf64(fmtCd, Bytes(3 * kCdSector, 1));

    // An expected repair lists the data offset, the old RIFF and data sizes, the new RIFF and data
    // sizes, and true at the end for RF64. A data claim beyond the end is no reason for a repair
    // while the RIFF size agrees with it (0x7FFFF024 is 0x7FFFF000 + 36), but it is under a RIFF
    // size of 0xFFFFFFFF. Less than a sector is repaired to an empty data chunk only when the RIFF
    // size is 0.
    const TFindRow rows[] = {
        {"finished", CdRecording(3 * kCdSector, 36 + 3 * kCdSector, 3 * kCdSector), std::nullopt},
        {"data size 0", CdRecording(3 * kCdSector + 100, 36, 0),
         TWavRepair{44, 36, 0, 36 + 3 * kCdSector, 3 * kCdSector}},
        {"both sizes 0xFFFFFFFF", CdRecording(3 * kCdSector + 100, 0xFFFFFFFF, 0xFFFFFFFF),
         TWavRepair{44, 0xFFFFFFFF, 0xFFFFFFFF, 36 + 3 * kCdSector, 3 * kCdSector}},
        {"sizes written ahead by a recorder killed at once", CdRecording(5 * kCdSector / 2, 0, 16),
         TWavRepair{44, 0, 16, 36 + 2 * kCdSector, 2 * kCdSector}},
        {"header a refresh behind", CdRecording(3 * kCdSector + 7, 36 + kCdSector, kCdSector),
         TWavRepair{44, 36 + kCdSector, kCdSector, 36 + 3 * kCdSector, 3 * kCdSector}},
        {"RIFF size 0 over a true data size", CdRecording(3 * kCdSector, 0, 3 * kCdSector),
         TWavRepair{44, 0, 3 * kCdSector, 36 + 3 * kCdSector, 3 * kCdSector}},
        // 11025 Hz mono 8-bit: a sector of 147 bytes, so the RIFF size counts a pad byte.
        {"odd sector", Recording(1, 11025, 8, 3 * 147 + 20, 36, 0), TWavRepair{44, 36, 0, 36 + 441 + 1, 441}},
        {"odd finished data and its pad byte", Recording(1, 11025, 8, 442, 36 + 442, 441), std::nullopt},
        {"less than a sector", CdRecording(kCdSector - 1, 36, 0), std::nullopt},
        {"less than a sector under RIFF size 0", CdRecording(kCdSector - 1, 0, 0), TWavRepair{44, 0, 0, 36, 0}},
        {"a chunk after the data", followedByList, std::nullopt},
        {"a chunk before the data", listFirst,
         TWavRepair{uint32_t(listFirstData), 0, 0, uint32_t(listFirstData - 8 + 2 * kCdSector), 2 * kCdSector}},
        {"a claim beyond the end of the file", CdRecording(2 * kCdSector, 0x7FFFF024, 0x7FFFF000), std::nullopt},
        {"a claim beyond the end under RIFF size 0xFFFFFFFF", CdRecording(2 * kCdSector + 3, 0xFFFFFFFF, 0x01FFFFFF),
         TWavRepair{44, 0xFFFFFFFF, 0x01FFFFFF, 36 + 2 * kCdSector, 2 * kCdSector}},
        {"not PCM", floatFormat, std::nullopt},
        {"fmt chunk too short", shortFmt, std::nullopt},
        {"not RIFF", notRiff, std::nullopt},
        {"header cut short", cutShort, std::nullopt},
        {"RF64 never finished", rf64Open, TWavRepair{rf64Data, 0, 0, rf64Data - 8 + 3 * kCdSector, 3 * kCdSector, true}},
        {"RF64 finished", rf64Done, std::nullopt},
    };
    for (const TFindRow& row : rows) {
        SCOPED_TRACE(row.name);
        const std::optional<TWavRepair> found = FindWavRepair(TMemoryBytes(row.file));
        // Must stop the test on a mismatch, since the comparison below dereferences both sides
        // once one is set.
        ASSERT_EQ(found.has_value(), row.expected.has_value());
        if (found) {
            EXPECT_EQ(*found, *row.expected);
        }
    }
}

// The sizes on disk afterwards, and our reader sees the whole sectors with the bytes untouched.
TEST(WavRepairFile, RepairWritesBothSizesAndTheReaderOpensTheWholeSectors) {
    // The samples held run a few bytes past whole sectors in three of the rows, so the repaired
    // size and the file's length differ there.
    const struct {
        const char* name;
        Bytes file;
        uint32_t data;
        size_t riffAt, dataAt, dataOffset;  // where the sizes are, where the samples start
    } rows[] = {
        {"data size 0", CdRecording(4 * kCdSector + 5, 36, 0), 4 * kCdSector, 4, 40, 44},
        {"0xFFFFFFFF", CdRecording(4 * kCdSector, 0xFFFFFFFF, 0xFFFFFFFF), 4 * kCdSector, 4, 40, 44},
        {"RIFF size 0", CdRecording(2 * kCdSector + 9, 0, 16), 2 * kCdSector, 4, 40, 44},
        // The ds64 chunk's sizes, 64 bits each.
        {"RF64", swtest::Rf64(Chunk("fmt ", FmtBody(2, 44100, 16)), Bytes(2 * kCdSector + 9, 1), 0, 0), 2 * kCdSector, 20,
         28, 80},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        swtest::TempFile file(row.file);
        const std::optional<TWavRepair> repaired = RepairWav(file.path());
        ASSERT_TRUE(repaired);
        EXPECT_EQ(repaired->NewDataSize, row.data);
        const Bytes after = swtest::ReadAll(file.path());
        // Bytes past the last whole sector stay in the file, outside the data size. The fixed
        // offsets and the comparison of samples below also rely on the two lengths being equal.
        ASSERT_EQ(after.size(), row.file.size()) << "the repair changed the file's length";
        // For the first row 44 - 8 + 9408 = 9444. The data sizes here are even, so no pad byte is
        // added.
        EXPECT_EQ(GetLe32(after.data() + row.riffAt), row.dataOffset - 8 + row.data);
        EXPECT_EQ(GetLe32(after.data() + row.dataAt), row.data);
        // True for the RF64 row alone. The high halves of the 64-bit sizes stay 0, and the 32-bit
        // fields in the RIFF and data headers keep 0xFFFFFFFF, which sends a reader to the ds64
        // chunk.
        if (row.riffAt == 20) {
            EXPECT_EQ(GetLe32(after.data() + 24), 0u);
            EXPECT_EQ(GetLe32(after.data() + 32), 0u);
            EXPECT_EQ(GetLe32(after.data() + 4), 0xFFFFFFFFu);
            EXPECT_EQ(GetLe32(after.data() + row.dataOffset - 4), 0xFFFFFFFFu);
        }
        EXPECT_TRUE(std::equal(after.begin() + std::ptrdiff_t(row.dataOffset), after.end(),
                               row.file.begin() + std::ptrdiff_t(row.dataOffset)));
        // The first row still has 5 bytes after its data; less than a sector left over must not
        // count as unfinished.
        EXPECT_FALSE(FindWavRepair(file.path())) << "a second repair would change more";
        EXPECT_FALSE(RepairWav(file.path()));

        TWaveDocument doc;
        swtest::TRecordingObserver observer;
        OpenWaveDocument(doc, file.path(), observer);
        EXPECT_EQ(doc.FDataSize, row.data);
        EXPECT_EQ(doc.FSectorCount, row.data / kCdSector);
    }
}

// Covers the ways RepairWav can end without writing: nothing to repair gives an empty result,
// while a file it can't open for writing or can't find throws EUserError.
TEST(WavRepairFile, FinishedFileStaysByteForByteAndRefusalsGiveAMessage) {
    const Bytes finished = CdRecording(3 * kCdSector, 36 + 3 * kCdSector, 3 * kCdSector);
    swtest::TempFile file(finished);
    EXPECT_FALSE(RepairWav(file.path()));
    EXPECT_EQ(swtest::ReadAll(file.path()), finished);

    const Bytes unfinished = CdRecording(3 * kCdSector, 36, 0);
    swtest::TempFile open(unfinished);
    {
        TMmioFile document;  // as the open document holds it
        // Denying others write access still lets them read, so finding works and repairing is
        // refused while this handle is open.
        ASSERT_TRUE(document.Open(open.path(), MMIO_READ | MMIO_DENYWRITE));
        EXPECT_TRUE(FindWavRepair(open.path())) << "finding only reads";
        try {
            RepairWav(open.path());
            // Reached only if nothing was thrown. It records the failure and lets the test go on
            // to compare the bytes.
            ADD_FAILURE() << "repaired a file open as the document";
        } catch (const EUserError& e) {
            EXPECT_EQ(std::string(e.what()), "Unable to repair file \"" + open.path() + "\": Permission denied.");
        }
        // The refusal must come before any size is written.
        EXPECT_EQ(swtest::ReadAll(open.path()), unfinished);
    }
    try {
        RepairWav(swtest::TempDir() + "/no/such/file.wav");
        ADD_FAILURE() << "no error";
    } catch (const EUserError& e) {
        EXPECT_NE(std::string(e.what()).find("No such file or directory"), std::string::npos) << e.what();
    }
}

// Files sox made: a finished one needs nothing; one whose sizes were zeroed, as a crash leaves
// them, is repaired to what sox then reads as the same samples, cut to whole sectors.
TEST(WavRepairPeers, SoxFilesFinishedAndUnfinished) {
    if (!swtest::HasTool("sox")) GTEST_SKIP() << "sox not installed";
    // The process id keeps test runs going on at the same time out of each other's files.
    const std::string made = swtest::TempDir() + "/swrepair_sox_" + std::to_string(getpid()) + ".wav";
    const std::string zeroed = made + ".zeroed.wav";
    const std::string back = made + ".back.raw";
    // 1.01 seconds is 44541 frames, or 75.75 sectors, so the repair has part of a sector to cut
    // off.
    ASSERT_EQ(swtest::RunTool("sox -n -r 44100 -c 2 -b 16 " + swtest::Quoted(made) +
                              " synth 1.01 pinknoise").status, 0);
    EXPECT_FALSE(FindWavRepair(made));
    // Streamed to a pipe, sox leaves sizes beyond the end of the file: not a size of ours to
    // guess at, so no repair; the reader reads up to the end.
    const std::string streamed = made + ".streamed.wav";
    ASSERT_EQ(swtest::RunTool("sox -n -r 44100 -c 2 -b 16 -t wav - synth 0.2 pinknoise | cat > " +
                              swtest::Quoted(streamed)).status, 0);
    EXPECT_FALSE(FindWavRepair(streamed));
    Bytes bytes = swtest::ReadAll(made);
    ASSERT_GE(bytes.size(), 44u);
    // The offsets 4, 40 and 44 used below hold only for the canonical layout.
    ASSERT_EQ(std::memcmp(bytes.data() + 36, "data", 4), 0) << "sox wrote another layout";
    PutLe32(bytes.data() + 4, 0);
    PutLe32(bytes.data() + 40, 0);
    // The temporary stream is closed at the end of this statement, so the whole file is written
    // before RepairWav opens it.
    std::ofstream(zeroed, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));

    const std::optional<TWavRepair> repaired = RepairWav(zeroed);
    ASSERT_TRUE(repaired);
    const uint32_t sectors = uint32_t((bytes.size() - 44) / kCdSector);
    EXPECT_EQ(repaired->NewDataSize, sectors * kCdSector);
    const swtest::ToolResult samples = swtest::RunTool("sox --i -s " + swtest::Quoted(zeroed));
    // sox counts samples per channel, 588 to a sector.
    EXPECT_EQ(samples.output, std::to_string(sectors * 588) + "\n");
    ASSERT_EQ(swtest::RunTool("sox " + swtest::Quoted(zeroed) + " -t raw " + swtest::Quoted(back)).status, 0);
    const Bytes raw = swtest::ReadAll(back);
    ASSERT_EQ(raw.size(), size_t(sectors) * kCdSector);
    // The raw output has no header, so its first byte matches byte 44 of the file. The size check
    // above keeps this within both buffers.
    EXPECT_TRUE(std::equal(raw.begin(), raw.end(), bytes.begin() + 44));
    for (const std::string& path : {made, zeroed, back, streamed}) std::remove(path.c_str());
}

}  // namespace
