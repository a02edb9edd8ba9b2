// A document whose audio passes 4 GiB: a 96 kHz 24-bit stereo side of 2 h 04 min as RF64, its
// first 4 GiB a sparse hole of silence and real audio after it, so no test writes gigabytes.
// Opened once for all the tests here (its peaks cost a read of the whole hole): its peaks and
// levels after the hole, splits past 4 GiB by hand and at silences, undo and redo of one, the
// cue sheet and the kept splits round trip, the tracks past 4 GiB exported exactly, and
// playback from past 4 GiB.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <tuple>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "audio/SectorLevels.h"
#include "audio/WaveUtil.h"
#include "core/session/SessionTesting.h"
#include "device/WaveDeviceSim.h"
#include "playback/PlaybackEngine.h"
#include "session/KeptSplits.h"
#include "support/OutsideTools.h"
#include "tracks/CdLayout.h"
#include "tracks/TimeText.h"

using namespace sw;
using namespace swtest;

namespace {

constexpr uint32_t kLongSector = 7680;  // 1280 frames of 96 kHz 24-bit stereo
// The hole: whole sectors just short of 2^32 bytes, so the audio after it crosses 2^32.
constexpr uint64_t kHoleSectors = (uint64_t(1) << 32) / kLongSector - 4;
constexpr uint64_t kHole = kHoleSectors * kLongSector;
// After the hole, in sectors: 2 s loud, 2 s of silence, 2 s louder.
constexpr uint32_t kRun = 150;
constexpr int32_t kLoudA = 0x100000, kLoudC = 0x200000;  // 24-bit levels, 4096 and 8192 at 16 bits
constexpr uint64_t kGapSector = kHoleSectors + kRun;        // the silence after the hole
constexpr uint64_t kLoudCSector = kHoleSectors + 2 * kRun;  // the louder run
constexpr uint64_t kSectors = kHoleSectors + 3 * kRun;
constexpr uint64_t kData = kSectors * kLongSector;
constexpr uint32_t kHeader = 80;  // RF64: ds64, fmt and data chunk headers

static_assert(kGapSector * kLongSector > (uint64_t(1) << 32), "the gap lies past 2^32");

// n sectors of every sample at level.
Bytes LevelSectors(int32_t level, uint32_t n) {
    Bytes b;
    b.reserve(size_t(n) * kLongSector);
    for (size_t i = 0; i < size_t(n) * kLongSector / 3; ++i) {
        b.push_back(uint8_t(level));
        b.push_back(uint8_t(level >> 8));
        b.push_back(uint8_t(level >> 16));
    }
    return b;
}

Bytes TailAudio() {
    Bytes tail = LevelSectors(kLoudA, kRun);
    const Bytes gap = LevelSectors(0, kRun), c = LevelSectors(kLoudC, kRun);
    tail.insert(tail.end(), gap.begin(), gap.end());
    tail.insert(tail.end(), c.begin(), c.end());
    return tail;
}

// The bytes of the data chunk of a WAV file from start (the hole reads as zeros).
Bytes AudioAt(uint64_t start, uint64_t length) {
    static const Bytes tail = TailAudio();
    Bytes out;
    for (uint64_t p = start; p < start + length; ++p) out.push_back(p < kHole ? 0 : tail[size_t(p - kHole)]);
    return out;
}

// The data chunk of a WAV file (any header, extensible too).
Bytes DataChunkOf(const Bytes& wav) {
    for (size_t at = 12; at + 8 <= wav.size();) {
        const uint32_t size = uint32_t(wav[at + 4]) | uint32_t(wav[at + 5]) << 8 | uint32_t(wav[at + 6]) << 16 |
                              uint32_t(wav[at + 7]) << 24;
        if (std::string(wav.begin() + long(at), wav.begin() + long(at) + 4) == "data")
            return Bytes(wav.begin() + long(at) + 8, wav.begin() + long(std::min<size_t>(wav.size(), at + 8 + size)));
        at += 8 + size + (size & 1);
    }
    return {};
}

int16_t Le16At(const Bytes& b, size_t at) { return int16_t(uint16_t(b[at] | b[at + 1] << 8)); }

class LongDocumentTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        fFolder = new std::string(TempDir() + "/swlong" + std::to_string(::getpid()));
        std::filesystem::create_directories(*fFolder);
        fPath = new std::string(*fFolder + "/side.wav");
        {
            std::ofstream out(*fPath, std::ios::binary);
            const Bytes header = Rf64(Chunk("fmt ", FmtBody(2, 96000, 24)), {}, int64_t(72 + kData), int64_t(kData));
            out.write(reinterpret_cast<const char*>(header.data()), std::streamsize(header.size()));
            out.seekp(std::streamoff(kHeader + kHole));
            const Bytes tail = TailAudio();
            out.write(reinterpret_cast<const char*>(tail.data()), std::streamsize(tail.size()));
        }
        fHost = new TFakeHost;
        fSession = new TEditorSession(*fHost);
        fSession->Open(*fPath);
    }
    static void TearDownTestSuite() {
        delete fSession;
        delete fHost;
        std::filesystem::remove_all(*fFolder);
        delete fPath;
        delete fFolder;
    }
    void SetUp() override {
        ASSERT_TRUE(fSession->HasDocument());
        fSession->ResetTracks();
        fSession->SetModified(false);
    }
    std::vector<uint64_t> Starts() const {
        std::vector<uint64_t> starts;
        for (size_t k = 0; k < Tracks().Count(); ++k) starts.push_back(Tracks().Row(k).Data.Start);
        return starts;
    }
    const TTrackList& Tracks() const { return fSession->Tracks(); }
    // Exports the rows from `first` on (those before unchecked) into a folder of their own.
    std::string ExportFrom(size_t first, TExportFormat format, const std::string& name) {
        for (size_t k = 0; k < Tracks().Count(); ++k) fSession->SetChecked(k, k >= first);
        const std::string folder = *fFolder + "/" + name + "/";
        std::filesystem::create_directories(folder);
        fSession->Export(folder, format);
        return folder;
    }

    static std::string* fFolder;
    static std::string* fPath;
    static TFakeHost* fHost;
    static TEditorSession* fSession;
};

std::string* LongDocumentTest::fFolder = nullptr;
std::string* LongDocumentTest::fPath = nullptr;
TFakeHost* LongDocumentTest::fHost = nullptr;
TEditorSession* LongDocumentTest::fSession = nullptr;

}  // namespace

TEST_F(LongDocumentTest, OpensWholeWithThePeaksAndLevelsOfTheAudioPastTheHole) {
    const TWaveDocument& doc = fSession->Doc();
    EXPECT_EQ(doc.FDataSize, kData);
    EXPECT_EQ(doc.FDataOffset, kHeader);
    EXPECT_EQ(doc.FSectorBytes, kLongSector);
    ASSERT_EQ(doc.FSectorCount, kSectors);
    ASSERT_EQ(doc.FPeaks.size(), kSectors);
    ASSERT_EQ(doc.FLevels.size(), kSectors);
    const struct {
        uint64_t sector;
        int16_t peak;  // every sample's top 16 bits, the largest; the smallest is held at 0
        int32_t level;
    } rows[] = {
        {0, 0, 0},
        {kHoleSectors - 1, 0, 0},
        {kHoleSectors, 4096, kLoudA},
        {(uint64_t(1) << 32) / kLongSector, 4096, kLoudA},  // the sector holding 2^32
        {kGapSector - 1, 4096, kLoudA},
        {kGapSector, 0, 0},
        {kLoudCSector, 8192, kLoudC},
        {kSectors - 1, 8192, kLoudC},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.sector);
        EXPECT_EQ(doc.FPeaks.data()[r.sector], MakePeak(0, r.peak));
        const Bytes sector = AudioAt(r.sector * kLongSector, kLongSector);
        const TSectorLevel expected = SectorLevelOf(sector.data(), kLongSector / 6, 2, TSampleKind::Int24);
        EXPECT_EQ(std::memcmp(&doc.FLevels.data()[r.sector], &expected, sizeof expected), 0);
    }
    // The length the list shows: 559686 sectors of 1/75 s.
    EXPECT_EQ(Tracks().Row(0).TimeText, FormatTime(kData, doc.FFormat));
    EXPECT_EQ(Tracks().Row(0).TimeText, "124:22.36");
}

TEST_F(LongDocumentTest, SplitsPastFourGiBByHandAndAtSilencesAndTakesThemBackAndAgain) {
    fSession->AutoSplit(-100, 100, 50, 75);
    // The hole is one silence, the gap after it the other.
    const uint64_t inGap = (kGapSector + kRun / 2) * kLongSector;
    EXPECT_EQ(Starts(), (std::vector<uint64_t>{0, kHoleSectors / 2 * kLongSector, inGap}));
    EXPECT_EQ(Tracks().Row(2).StartText, FormatTime(inGap, fSession->Doc().FFormat));
    EXPECT_EQ(Tracks().Row(2).StartText, "124:19.36");

    const uint64_t byHand = (kLoudCSector + 40) * kLongSector + 1000;  // rounded down to its sector
    const uint64_t at = (kLoudCSector + 40) * kLongSector;
    fSession->SetMarker(int64_t(byHand));
    EXPECT_EQ(fSession->Marker(), byHand);
    fSession->SplitAt(int64_t(byHand));
    EXPECT_EQ(Starts(), (std::vector<uint64_t>{0, kHoleSectors / 2 * kLongSector, inGap, at}));
    EXPECT_EQ(Tracks().Row(3).Data.Length, kData - at);
    EXPECT_EQ(Tracks().Row(2).Data.Length, at - inGap);
    EXPECT_EQ(Tracks().CheckedLength(), kData);
    EXPECT_EQ(fSession->UndoCaption(), "Split at " + FormatTime(at, fSession->Doc().FFormat));

    fSession->Undo();
    EXPECT_EQ(Starts(), (std::vector<uint64_t>{0, kHoleSectors / 2 * kLongSector, inGap}));
    EXPECT_EQ(Tracks().Row(2).Data.Length, kData - inGap);
    fSession->Redo();
    EXPECT_EQ(Starts(), (std::vector<uint64_t>{0, kHoleSectors / 2 * kLongSector, inGap, at}));

    // Moved, deleted and undone past 4 GiB as well.
    EXPECT_TRUE(fSession->MoveSplit(3, int64_t(at + 5 * kLongSector)));
    EXPECT_EQ(Tracks().Row(3).Data.Start, at + 5 * kLongSector);
    fSession->Undo();
    EXPECT_EQ(Tracks().Row(3).Data.Start, at);
    EXPECT_TRUE(fSession->DeleteSplit(3));
    EXPECT_EQ(Tracks().Count(), 3u);
    EXPECT_EQ(Tracks().Row(2).Data.Length, kData - inGap);

    // The marker stops at the last sector's start, past 4 GiB.
    fSession->SetMarker(int64_t(kData) + 12345);
    EXPECT_EQ(fSession->Marker(), (kSectors - 1) * kLongSector);
}

TEST_F(LongDocumentTest, CueSheetAndKeptSplitsCarryStartsPastFourGiBBack) {
    const std::vector<uint64_t> starts = {0, kHoleSectors * kLongSector, kGapSector * kLongSector,
                                          (kLoudCSector + 1) * kLongSector};
    for (size_t k = 1; k < starts.size(); ++k) fSession->SplitAt(int64_t(starts[k]));
    fSession->SetChecked(1, false);
    const std::string sheet = *fFolder + "/side.cue";
    fSession->SaveCueSheet(sheet);
    const std::string text = [&] {
        std::ifstream in(sheet, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    // 559236 sectors at 75 a second; a 32-bit wrap would have made the later ones small.
    EXPECT_NE(text.find("    INDEX 01 124:16:36\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("    INDEX 01 124:18:36\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("    INDEX 01 124:20:37\r\n"), std::string::npos) << text;

    fSession->ResetTracks();
    fSession->LoadCueSheet(sheet);
    EXPECT_EQ(Starts(), starts);
    EXPECT_FALSE(Tracks().Row(1).Checked);
    EXPECT_TRUE(Tracks().Row(2).Checked);

    // Splits a recording could not ask about come back past 4 GiB too.
    const std::string kept = *fFolder + "/kept";
    ASSERT_FALSE(KeepRecordingSplits(*fPath, {starts[2], starts[3]}, kept).empty());
    fSession->ResetTracks();
    fHost->answer = saYes;
    EXPECT_TRUE(OfferKeptSplits(*fSession, *fHost, kept));
    fHost->answer = saNone;
    EXPECT_EQ(Starts(), (std::vector<uint64_t>{0, starts[2], starts[3]}));
}

// The tracks past 4 GiB: as recorded and as FLAC the bytes of the source; at CD format the
// audio of their place (silence where the source is silent, the louder run's level where it is
// loud), as many CD frames as their time holds.
TEST_F(LongDocumentTest, TracksPastFourGiBExportExactly) {
    const uint64_t gapStart = kGapSector * kLongSector;
    const uint64_t loudStart = (kLoudCSector + 10) * kLongSector;
    fSession->SplitAt(int64_t(gapStart));
    fSession->SplitAt(int64_t(loudStart));
    fSession->Rename(1, "gap");
    fSession->Rename(2, "loud");
    const uint64_t gapLength = loudStart - gapStart, loudLength = kData - loudStart;

    const std::string wav = ExportFrom(1, TExportFormat::AsRecorded, "wav");
    const Bytes gapFile = ReadAll(wav + "gap.wav"), loudFile = ReadAll(wav + "loud.wav");
    ASSERT_EQ(gapFile.size(), 44 + gapLength) << "a plain WAV below 4 GiB";
    EXPECT_TRUE(Bytes(gapFile.begin() + 44, gapFile.end()) == AudioAt(gapStart, gapLength));
    ASSERT_EQ(loudFile.size(), 44 + loudLength);
    EXPECT_TRUE(Bytes(loudFile.begin() + 44, loudFile.end()) == AudioAt(loudStart, loudLength));
    EXPECT_FALSE(std::filesystem::exists(wav + "side01.wav")) << "unchecked";

    if (HasTool("flac")) {
        const std::string flac = ExportFrom(1, TExportFormat::Flac, "flac");
        for (const auto& [name, start, length] :
             {std::tuple{"gap", gapStart, gapLength}, std::tuple{"loud", loudStart, loudLength}}) {
            SCOPED_TRACE(name);
            const std::string in = flac + name + ".flac", out = flac + name + ".dec.wav";
            ASSERT_EQ(RunTool("flac -d -s -f -o " + Quoted(out) + " " + Quoted(in)).status, 0);
            EXPECT_TRUE(DataChunkOf(ReadAll(out)) == AudioAt(start, length));
        }
    }

    const std::string cd = ExportFrom(1, TExportFormat::Cd, "cd");
    const WAVEFORMATEX& format = fSession->Doc().FFormat;
    const Bytes gapCd = DataChunkOf(ReadAll(cd + "gap.wav")), loudCd = DataChunkOf(ReadAll(cd + "loud.wav"));
    EXPECT_EQ(gapCd.size(), (CdFramesAt(loudStart, kData, format) - CdFramesAt(gapStart, kData, format)) * 4);
    // 10 sectors of 1/75 s: 5880 CD frames; the end of the data at its time.
    EXPECT_EQ(CdFramesAt(loudStart, kData, format) - CdFramesAt(gapStart, kData, format), 160 * 588u);
    EXPECT_EQ(loudCd.size(), (kData / 6 * 44100 / 96000 - (kLoudCSector + 10) * 588) * 4);
    const size_t middleOfGap = 30 * 588 * 4, middleOfLoud = 80 * 588 * 4;
    for (size_t i = 0; i < 8; i += 2) {
        EXPECT_LE(std::abs(Le16At(gapCd, middleOfGap + i)), 1) << "the silence, dithered";
        EXPECT_LE(std::abs(Le16At(gapCd, gapCd.size() - 588 * 4 * 5 + i) - 8192), 1) << "the louder run";
        EXPECT_LE(std::abs(Le16At(loudCd, middleOfLoud + i) - 8192), 1) << "the louder run";
    }
}

// Playback from a marker past 4 GiB plays the bytes there and tells positions past 4 GiB.
TEST_F(LongDocumentTest, PlaysFromPastFourGiB) {
    struct THost final : TPlaybackHost {
        void PlayStateChanged(TPlayState) override {}
        void FastForwardChanged(bool) override {}
        void PlayPositionMoved(uint64_t position) override { positions.push_back(position); }
        void PlaybackError(const std::string& message) override { errors.push_back(message); }
        std::vector<uint64_t> positions;
        std::vector<std::string> errors;
    } host;
    TSimWaveSystem sim;
    TMessageQueue queue;
    TWaveBufferPool buffers;
    TPlaybackEngine engine(fSession->PlaybackDocument(), fSession->Tracks(), buffers, sim, queue, host);
    const uint64_t from = (kGapSector - 2) * kLongSector;  // the loud run's end, then the gap
    engine.Play(from);
    ASSERT_EQ(engine.State(), TPlayState::Playing);
    EXPECT_EQ(engine.PlayBase(), from);
    constexpr uint32_t kStep = 3 * uint32_t(WaveBufferBytes);  // three buffers come back
    sim.Advance(kStep);
    engine.WaitForRefills();
    EXPECT_EQ(engine.GetPlayPosition(), from + kStep);
    TMessage message;
    while (queue.TryGet(message)) engine.HandleMessage(message);
    engine.Stop();
    ASSERT_GE(sim.Played().size(), kStep);
    EXPECT_TRUE(Bytes(sim.Played().begin(), sim.Played().begin() + kStep) == AudioAt(from, kStep));
    ASSERT_FALSE(host.positions.empty());
    EXPECT_GT(host.positions.front(), from);
    EXPECT_TRUE(host.errors.empty());
}
