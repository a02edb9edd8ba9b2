// Files that may grow past 4 GiB (recordings): the JUNK chunk kept before fmt, which tools
// read past; the change to RF64 once the sizes pass 32 bits, at a header refresh and at the
// finish; a change cut short at each of its writes, which the repair completes; the repair
// of an unfinished file past 4 GiB. The data past 4 GiB starts with a sparse hole, so no
// test writes gigabytes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include <sys/stat.h>

#include "audio/PcmFormat.h"
#include "audio/WavRepair.h"
#include "audio/WavWriter.h"
#include "audio/WavWriterTesting.h"
#include "audio/WaveDocument.h"
#include "platform/Errors.h"
#include "platform/FileWritesTesting.h"
#include "platform/LittleEndian.h"
#include "support/OutsideTools.h"
#include "support/WavBytes.h"

using namespace sw;
using swtest::Bytes;

namespace {

constexpr uint32_t kCdSector = 2352;
constexpr uint64_t k4GiB = uint64_t(1) << 32;
// Whole CD sectors that end a few sectors short of the RIFF size's 32 bits.
constexpr uint64_t kHole = (k4GiB / kCdSector - 1) * kCdSector;

uint64_t GetLe64(const uint8_t* p) { return uint64_t(GetLe32(p)) | uint64_t(GetLe32(p + 4)) << 32; }

std::string TempPath(const char* name) {
    return swtest::TempDir() + "/rf64_" + std::to_string(::getpid()) + "_" + name + ".wav";
}

// The first bytes of a file and its length, without reading the hole.
struct THead {
    Bytes bytes;
    uint64_t size = 0;
};

THead HeadOf(const std::string& path, size_t n = 80) {
    THead head;
    head.bytes.resize(n);
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return {};
    head.bytes.resize(std::fread(head.bytes.data(), 1, n, f));
    std::fseek(f, 0, SEEK_END);
    head.size = uint64_t(std::ftell(f));
    std::fclose(f);
    return head;
}

Bytes TailOf(const std::string& path, uint64_t from) {
    FILE* f = std::fopen(path.c_str(), "rb");
    Bytes tail;
    if (!f) return tail;
    std::fseek(f, long(from), SEEK_SET);
    for (int c; (c = std::fgetc(f)) != EOF;) tail.push_back(uint8_t(c));
    std::fclose(f);
    return tail;
}

// What an RF64 header says: its ids, the 32-bit fields and the ds64 sizes.
struct TRf64Header {
    std::string riffId, reserveId;
    uint32_t riff32 = 0, data32 = 0;
    uint64_t riff = 0, data = 0, frames = 0;
};

TRf64Header Rf64HeaderOf(const Bytes& b) {
    return {std::string(b.begin(), b.begin() + 4), std::string(b.begin() + 12, b.begin() + 16), GetLe32(b.data() + 4),
            GetLe32(b.data() + 76), GetLe64(b.data() + 20), GetLe64(b.data() + 28), GetLe64(b.data() + 36)};
}

// Opens without reading the data.
struct THeaderOnly final : TOpenObserver {
    void LoadingStarted(uint64_t) override {}
    void ReadPeaks(TMmioFile&, uint32_t*, TSampleKind, uint32_t, uint32_t) override {}
    bool WantsPeaks() const override { return false; }
};

// What our reader takes from a file's header, opened as a document without its peaks.
struct TOpened {
    uint64_t DataSize;
    uint32_t DataOffset;
    WAVEFORMATEX Format;
};
TOpened OpenedHeaderOf(const std::string& path) {
    TWaveDocument doc;
    THeaderOnly observer;
    OpenWaveDocument(doc, path, observer);
    return {doc.FDataSize, doc.FDataOffset, doc.FFormat};
}

class TRemoved {
public:
    explicit TRemoved(std::string path) : fPath(std::move(path)) {}
    ~TRemoved() { std::remove(fPath.c_str()); }
    const std::string& path() const { return fPath; }

private:
    std::string fPath;
};

}  // namespace

// Below 4 GiB a file with the ds64 reserve is a plain WAV 36 bytes longer, which the tools
// that meet recordings read as they read the 44-byte one: players and converters, shntool,
// and cdrdao and cuebreakpoints through a cue sheet that names it.
TEST(WavReserve, BelowFourGiBTheFileIsAPlainWavThatToolsRead) {
    const TRemoved file(TempPath("plain"));
    const Bytes data = swtest::Noise(750 * kCdSector, 4);
    {
        TWavWriter writer;
        writer.Create(file.path(), PcmFormat(44100, 2, 16), 0, 16, 0, TWavSizes::Rf64WhenLarge);
        ASSERT_EQ(writer.Write(data.data(), int32_t(data.size())), int32_t(data.size()));
        EXPECT_TRUE(writer.UpdateSizes());
        EXPECT_FALSE(writer.IsRf64());
        EXPECT_TRUE(writer.Finish());
    }
    EXPECT_TRUE(swtest::ReadAll(file.path()) == swtest::RecordingWav(2, 44100, 16, data));

    struct TTool {
        const char* tool;
        std::string command;
        std::string expected;  // found in its output
    };
    const std::string wav = swtest::Quoted(file.path());
    const std::string cue = file.path() + ".cue";
    {
        FILE* f = std::fopen(cue.c_str(), "w");
        std::fprintf(f, "FILE \"%s\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n    INDEX 01 00:05:00\n",
                     file.path().c_str());
        std::fclose(f);
    }
    const TTool tools[] = {
        {"soxi", "soxi -s " + wav, "441000\n"},
        {"ffprobe", "ffprobe -v error -show_entries stream=duration_ts -of csv=p=0 " + wav, "441000\n"},
        {"shntool", "shntool info " + wav, "Inconsistent header:        no"},
        {"cdrdao", "cdrdao read-test " + swtest::Quoted(cue), "Read 750 blocks."},
        {"shntool", "shntool split -q -O always -d " + swtest::Quoted(swtest::TempDir()) + " -a rf64peer -f " +
                               swtest::Quoted(cue) + " " + wav + " && soxi -s " +
                               swtest::Quoted(swtest::TempDir() + "/rf64peer01.wav"),
         "220500\n"},
    };
    for (const TTool& t : tools) {
        SCOPED_TRACE(t.tool);
        if (!swtest::HasTool(t.tool)) continue;
        const swtest::ToolResult r = swtest::RunTool(t.command);
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_NE(r.output.find(t.expected), std::string::npos) << r.output;
    }
    std::remove(cue.c_str());
    for (const char* track : {"/rf64peer01.wav", "/rf64peer02.wav"}) std::remove((swtest::TempDir() + track).c_str());
}

// The sizes pass 32 bits at a refresh or at the finish: RF64 with the 32-bit fields at
// 0xFFFFFFFF, the true sizes and the frames in ds64 (an odd size gets its pad byte, which
// the RIFF size counts); our reader refuses it by its size with the header's facts and
// ffprobe reads its length.
TEST(WavReserve, PastFourGiBTheFileBecomesRf64AtTheRefreshOrTheFinish) {
    struct TRow {
        const char* name;
        WAVEFORMATEX format;
        uint32_t tailBytes;  // written after the hole
        bool refreshed;      // a size refresh after the 32-bit limit was passed
    };
    const TRow rows[] = {
        {"CD audio, changed at the refresh", PcmFormat(44100, 2, 16), 4 * kCdSector, true},
        {"CD audio, changed at the finish", PcmFormat(44100, 2, 16), 4 * kCdSector, false},
        {"8-bit mono, odd size and pad byte", PcmFormat(11025, 1, 8), 3 * 147 * 9, true},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.name);
        const TRemoved file(TempPath("past"));
        const Bytes tail = swtest::Noise(row.tailBytes, 7);
        {
            wavwriter_testing::HoleBeforeNextData(kHole);
            TWavWriter writer;
            writer.Create(file.path(), row.format, 0, 16, 0, TWavSizes::Rf64WhenLarge);
            ASSERT_EQ(writer.Write(tail.data(), 100), 100);
            EXPECT_TRUE(writer.UpdateSizes());
            EXPECT_FALSE(writer.IsRf64()) << "still within 32 bits";
            EXPECT_EQ(Rf64HeaderOf(HeadOf(file.path()).bytes).riffId, "RIFF");
            const auto rest = int32_t(tail.size() - 100);
            ASSERT_EQ(writer.Write(tail.data() + 100, rest), rest);
            if (row.refreshed) {
                EXPECT_TRUE(writer.UpdateSizes());
                EXPECT_TRUE(writer.IsRf64());
                const TRf64Header h = Rf64HeaderOf(HeadOf(file.path()).bytes);
                EXPECT_EQ(h.data, kHole + tail.size()) << "the refresh claims what was written";
            }
            EXPECT_TRUE(writer.Finish());
        }
        const THead head = HeadOf(file.path());
        const uint64_t data = kHole + tail.size();
        const uint64_t pad = data & 1;
        EXPECT_EQ(head.size, 80 + data + pad);
        const TRf64Header h = Rf64HeaderOf(head.bytes);
        EXPECT_EQ(h.riffId, "RF64");
        EXPECT_EQ(h.reserveId, "ds64");
        EXPECT_EQ(h.riff32, 0xFFFFFFFFu);
        EXPECT_EQ(h.data32, 0xFFFFFFFFu);
        EXPECT_EQ(h.riff, 72 + data + pad);
        EXPECT_EQ(h.data, data);
        EXPECT_EQ(h.frames, data / row.format.nBlockAlign);
        EXPECT_EQ(GetLe32(head.bytes.data() + 44), 0u) << "no table";
        EXPECT_TRUE(TailOf(file.path(), 80 + kHole) == [&] {
            Bytes expected = tail;
            if (pad) expected.push_back(0);
            return expected;
        }()) << "the audio after the hole";
        EXPECT_FALSE(FindWavRepair(file.path())) << "a finished file needs no repair";

        const TOpened opened = OpenedHeaderOf(file.path());
        EXPECT_EQ(opened.DataSize, data) << "opened whole, past 32 bits";
        EXPECT_EQ(opened.DataOffset, 80u);
        EXPECT_EQ(opened.Format.nSamplesPerSec, row.format.nSamplesPerSec);
        if (swtest::HasTool("ffprobe")) {
            const swtest::ToolResult r = swtest::RunTool(
                "ffprobe -v error -show_entries stream=duration_ts -of csv=p=0 " + swtest::Quoted(file.path()));
            EXPECT_EQ(r.output, std::to_string(data / row.format.nBlockAlign) + "\n");
        }
    }
}

// A change to RF64 cut short at each of its four writes (the disk gone from then on) leaves
// a file the repair makes the whole RF64 file of: the reader then sees every whole sector.
TEST(WavReserve, ChangeCutShortAtAnyWriteIsCompletedByTheRepair) {
    constexpr uint32_t kTail = 4 * kCdSector + 100;
    for (int failing = 1; failing <= 4; ++failing) {
        SCOPED_TRACE("write " + std::to_string(failing) + " of the change fails");
        const TRemoved file(TempPath("cut"));
        const Bytes tail = swtest::Noise(kTail, 8);
        {
            wavwriter_testing::HoleBeforeNextData(kHole);
            TWavWriter writer;
            writer.Create(file.path(), PcmFormat(44100, 2, 16), 0, 16, 0, TWavSizes::Rf64WhenLarge);
            ASSERT_EQ(writer.Write(tail.data(), 100), 100);
            ASSERT_TRUE(writer.UpdateSizes());
            ASSERT_EQ(writer.Write(tail.data() + 100, kTail - 100), int32_t(kTail - 100));
            file_writes_testing::FailWrite(failing, file_writes_testing::TFault::EioFromThen);
            EXPECT_FALSE(writer.UpdateSizes());
        }
        file_writes_testing::FailWrite(0, file_writes_testing::TFault::None);

        const uint64_t whole = (kHole + kTail) / kCdSector * kCdSector;
        const std::optional<TWavRepair> repair = RepairWav(file.path());
        ASSERT_TRUE(repair);
        EXPECT_TRUE(repair->Rf64);
        EXPECT_EQ(repair->NewDataSize, whole);
        EXPECT_EQ(repair->NewRiffSize, 72 + whole);
        const TRf64Header h = Rf64HeaderOf(HeadOf(file.path()).bytes);
        EXPECT_EQ(h.riffId, "RF64");
        EXPECT_EQ(h.reserveId, "ds64");
        EXPECT_EQ(h.riff32, 0xFFFFFFFFu);
        EXPECT_EQ(h.data32, 0xFFFFFFFFu);
        EXPECT_EQ(h.data, whole);
        EXPECT_EQ(OpenedHeaderOf(file.path()).DataSize, whole);
        EXPECT_FALSE(FindWavRepair(file.path())) << "repaired once";
    }
}

// An end-of-side cut back below 4 GiB after the change keeps an RF64 file with the short
// sizes, which opens.
TEST(WavReserve, CutBackBelowFourGiBAfterTheChangeStaysRf64AndOpens) {
    {
        const TRemoved file(TempPath("cutback"));
        const Bytes tail = swtest::Noise(4 * kCdSector, 9);
        wavwriter_testing::HoleBeforeNextData(kHole);
        TWavWriter writer;
        writer.Create(file.path(), PcmFormat(44100, 2, 16), 0, 16, 0, TWavSizes::Rf64WhenLarge);
        ASSERT_EQ(writer.Write(tail.data(), int32_t(tail.size())), int32_t(tail.size()));
        ASSERT_TRUE(writer.UpdateSizes());
        ASSERT_TRUE(writer.IsRf64());
        EXPECT_TRUE(writer.KeepData(kCdSector));
        EXPECT_TRUE(writer.Finish());
        const TRf64Header h = Rf64HeaderOf(HeadOf(file.path()).bytes);
        EXPECT_EQ(h.riffId, "RF64");
        EXPECT_EQ(h.data, kCdSector);
        EXPECT_EQ(HeadOf(file.path()).size, 80u + kCdSector);
        TWaveDocument doc;
        THeaderOnly observer;
        ASSERT_NO_THROW(OpenWaveDocument(doc, file.path(), observer));
        EXPECT_EQ(doc.FDataSize, kCdSector);
    }
}

// Unfinished files past 4 GiB: the repair writes 64-bit sizes into ds64, makes a plain WAV
// with the reserve RF64, and keeps a plain WAV without it to what 32 bits hold.
TEST(WavReserve, RepairPastFourGiBUsesDs64OrTheRoomKeptForIt) {
    const uint64_t held = kHole + 5 * kCdSector + 17;
    const uint64_t whole = held / kCdSector * kCdSector;
    const Bytes fmt = swtest::Chunk("fmt ", swtest::FmtBody(2, 44100, 16));
    auto plain = [&](const char* reserveId, uint32_t dataClaim) {
        Bytes b = swtest::Riff({swtest::Chunk(reserveId, Bytes(28)), fmt});
        swtest::PutId(b, "data");
        swtest::Put32(b, dataClaim);
        PutLe32(b.data() + 4, 0);
        return b;
    };
    Bytes noReserve = swtest::Riff({fmt});
    swtest::PutId(noReserve, "data");
    swtest::Put32(noReserve, 0);
    PutLe32(noReserve.data() + 4, 0);
    const Bytes rf64 = swtest::Rf64(fmt, Bytes(), 0, 0);
    const Bytes rf64Header(rf64.begin(), rf64.end());
    const uint32_t mostOf32 = uint32_t((uint64_t(UINT32_MAX) - 36 - 1) / kCdSector * kCdSector);

    struct TRow {
        const char* name;
        Bytes header;
        TWavRepair expected;
        const char* riffId;  // afterwards
    };
    const TRow rows[] = {
        {"RF64 never finished", rf64Header, TWavRepair{80, 0, 0, 72 + whole, whole, true, false}, "RF64"},
        {"plain WAV with its JUNK reserve", plain("JUNK", 0x10000000),
         TWavRepair{80, 0, 0x10000000, 72 + whole, whole, true, true}, "RF64"},
        {"plain WAV whose change reached the ds64 id", plain("ds64", 0xFFFFFFFF),
         TWavRepair{80, 0, 0xFFFFFFFF, 72 + whole, whole, true, true}, "RF64"},
        {"plain WAV without the reserve", noReserve, TWavRepair{44, 0, 0, 36 + mostOf32, mostOf32, false, false},
         "RIFF"},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.name);
        const TRemoved file(TempPath("repair"));
        {
            FILE* f = std::fopen(file.path().c_str(), "wb");
            std::fwrite(row.header.data(), 1, row.header.size(), f);
            std::fclose(f);
            ASSERT_EQ(::truncate(file.path().c_str(), off_t(row.header.size() + held)), 0);
        }
        const std::optional<TWavRepair> repair = RepairWav(file.path());
        ASSERT_TRUE(repair);
        EXPECT_EQ(*repair, row.expected);
        const Bytes head = HeadOf(file.path()).bytes;
        EXPECT_EQ(std::string(head.begin(), head.begin() + 4), row.riffId);
        if (row.expected.Rf64) {
            const TRf64Header h = Rf64HeaderOf(head);
            EXPECT_EQ(h.reserveId, "ds64");
            EXPECT_EQ(h.riff32, 0xFFFFFFFFu);
            EXPECT_EQ(h.data32, 0xFFFFFFFFu);
            EXPECT_EQ(h.riff, 72 + whole);
            EXPECT_EQ(h.data, whole);
            EXPECT_EQ(OpenedHeaderOf(file.path()).DataSize, whole);
        } else {
            EXPECT_EQ(GetLe32(head.data() + 40), mostOf32);
        }
        EXPECT_FALSE(FindWavRepair(file.path())) << "repaired once";
    }
}
