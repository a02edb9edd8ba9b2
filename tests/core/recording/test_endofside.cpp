// The end of side: the detector over made-up sides whose run-out starts at a known sector,
// and the recorder over a generated record side fed from a WAV file, cut to the run-out's
// start and margin.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <functional>

#include "audio/WaveBufferPool.h"
#include "core/recording/RecorderTesting.h"
#include "device/WaveDeviceSim.h"
#include "recording/EndOfSideDetector.h"
#include "recording/Recorder.h"
#include "support/RecordSide.h"
#include "platform/LittleEndian.h"
#include "support/WavBytes.h"

namespace {

using namespace sw;
using swtest::Bytes;

constexpr uint32_t kSector = 2352;  // bytes at 44100 Hz 16-bit stereo
constexpr uint32_t kSecond = 75;    // sectors

// Sectors of 16-bit stereo audio, one kind of sound each.
class TSideBuilder {
public:
    // Noise with peaks near amplitude (full scale 32767); clickEvery > 0 puts a loud sample
    // into every clickEvery-th sector.
    TSideBuilder& Add(uint32_t sectors, int amplitude, uint32_t clickEvery = 0) {
        for (uint32_t s = 0; s < sectors; ++s, ++fSector) {
            const bool click = clickEvery > 0 && fSector % clickEvery == 0;
            for (uint32_t i = 0; i < kSector / 2; ++i) {
                fSeed = fSeed * 1664525u + 1013904223u;
                int v = amplitude == 0 ? 0 : int(int64_t(fSeed >> 8) % (2 * amplitude + 1)) - amplitude;
                if (click && i == 40) v = 24000;  // in the scanned first half
                Bytes.push_back(uint8_t(uint16_t(v)));
                Bytes.push_back(uint8_t(uint16_t(v) >> 8));
            }
        }
        return *this;
    }
    swtest::Bytes Bytes;

private:
    uint32_t fSector = 0;
    uint32_t fSeed = 99;
};

int Db(double db) { return int(32767 * std::pow(10.0, db / 20)); }

TEST(EndOfSideDetector, TheRunAfterMusicEndsTheSideAndKeepsItsStartPlusTheMargin) {
    const int music = Db(-6);
    const int hiss = Db(-30);  // above the silence level of 512 (-36 dBFS): groove noise
    struct TCase {
        const char* what;
        std::function<void(TSideBuilder&)> build;
        uint32_t runSectors, marginSectors;
        int64_t keepSectors;  // -1: the side does not end
    };
    const TCase cases[] = {
        {"music, then digital silence", [&](TSideBuilder& b) { b.Add(10 * kSecond, music).Add(20 * kSecond, 0); },
         5 * kSecond, 2 * kSecond, 10 * kSecond + 2 * kSecond},
        // The groove noise is known as the floor once it came back after a song.
        {"two songs, then groove noise with a tick every turn",
         [&](TSideBuilder& b) {
             b.Add(10 * kSecond, music).Add(3 * kSecond, hiss).Add(10 * kSecond, music).Add(30 * kSecond, hiss, 135);
         },
         5 * kSecond, 2 * kSecond, 23 * kSecond + 2 * kSecond},
        {"no margin",
         [&](TSideBuilder& b) {
             b.Add(2 * kSecond, hiss).Add(12 * kSecond, music).Add(10 * kSecond, hiss);
         },
         5 * kSecond, 0, 14 * kSecond},
        // Before the noise has come back, it may be the music: only the silence level counts.
        {"one song on groove noise above the silence level",
         [&](TSideBuilder& b) { b.Add(10 * kSecond, music).Add(30 * kSecond, hiss, 135); }, 5 * kSecond,
         2 * kSecond, -1},
        {"groove noise alone: no music heard",
         [&](TSideBuilder& b) { b.Add(60 * kSecond, hiss, 135); }, 5 * kSecond, 2 * kSecond, -1},
        {"gaps between songs shorter than the time",
         [&](TSideBuilder& b) {
             b.Add(10 * kSecond, music).Add(4 * kSecond, hiss).Add(10 * kSecond, music).Add(3 * kSecond, 0).Add(
                 2 * kSecond, music);
         },
         5 * kSecond, 2 * kSecond, -1},
        // "Longer than": a run of exactly the time does not end the side.
        {"a run of exactly the time", [&](TSideBuilder& b) { b.Add(10 * kSecond, music).Add(5 * kSecond, 0); },
         5 * kSecond, kSecond, -1},
        {"one sector more", [&](TSideBuilder& b) { b.Add(10 * kSecond, music).Add(5 * kSecond + 1, 0); },
         5 * kSecond, kSecond, 11 * kSecond},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        TSideBuilder side;
        c.build(side);
        TEndOfSideRules rules;
        rules.RunSectors = c.runSectors;
        rules.MarginSectors = c.marginSectors;
        TEndOfSideDetector detector(DefaultWaveFormat(), rules);
        // Fed in recording buffers, which cut sectors apart.
        bool ended = false;
        for (size_t at = 0; at < side.Bytes.size(); at += WaveBufferBytes - 4) {
            const auto n = uint32_t(std::min<size_t>(WaveBufferBytes - 4, side.Bytes.size() - at));
            ended = detector.Feed(side.Bytes.data() + at, n);
        }
        EXPECT_EQ(ended, c.keepSectors >= 0);
        if (c.keepSectors >= 0) {
            EXPECT_EQ(detector.KeepBytes(), uint64_t(c.keepSectors) * kSector);
        }
    }
}

TEST(EndOfSideDetector, TheFloorFollowsTheGrooveNoiseOnceItHasBeenHeard) {
    TSideBuilder side;
    side.Add(20 * kSecond, Db(-6)).Add(3 * kSecond, Db(-42)).Add(10 * kSecond, Db(-6)).Add(3 * kSecond, Db(-42));
    TEndOfSideRules rules;
    TEndOfSideDetector detector(DefaultWaveFormat(), rules);
    detector.Feed(side.Bytes.data(), uint32_t(side.Bytes.size()));
    ASSERT_TRUE(detector.FloorKnown());
    EXPECT_NEAR(detector.FloorQuarters() / 4.0, -42, 1.5);
    EXPECT_TRUE(detector.MusicHeard());
    EXPECT_FALSE(detector.Ended());
}

// ---- through the recorder -------------------------------------------------------------------

class EndOfSideRecordingTest : public ::testing::Test {
protected:
    void SetUp() override {
        host.Recorder = &recorder;
        const std::string stem = swtest::TempDir() + "/endofside-" + std::to_string(getpid());
        path = stem + ".wav";
        source = stem + "-source.wav";
    }
    void TearDown() override {
        recorder.StopQuietly();
        std::remove(path.c_str());
        std::remove(source.c_str());
    }

    TSimWaveSystem sim;
    TWaveBufferPool pool;
    swtest::TLoggingRecorderHost host;
    TRecorder recorder{host};
    std::string path, source;
};

// A generated record side (songs, gaps, crackle, clicks) whose run-out groove goes on for
// 40 s: the recording stops in it, after the last song (quiet passages and gaps inside the
// side are shorter than the 15 s), and the file is what was captured up to the run-out's
// start and the margin.
TEST_F(EndOfSideRecordingTest, ARecordSideStopsInItsRunOutAndKeepsTheMargin) {
    struct TCase {
        const char* what;
        double hissDb;
    };
    // The louder hiss lies above the silence level: only the rule relative to the floor
    // makes it a gap.
    const TCase cases[] = {{"quiet groove", -55}, {"noisy groove above the silence level", -31}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        host.ClearLog();
        swtest::TRecordSide side = swtest::MakeRecordSide(swtest::ShortSideRecipe(7, 44100, 2, 16));
        side.HissDb = c.hissDb;
        Bytes audio;
        swtest::RenderRecordSide(side, [&](const uint8_t* b, uint32_t n) { audio.insert(audio.end(), b, b + n); });
        // The run-out: the sound after the last song, again and again.
        const double songsEnd = side.Envelope.back().To;
        const size_t runOutFrom = size_t(songsEnd * side.Rate) * side.BlockAlign();
        ASSERT_LT(runOutFrom, audio.size());
        const Bytes runOut(audio.begin() + long(runOutFrom), audio.end());
        while (audio.size() < runOutFrom + 40 * 176400) audio.insert(audio.end(), runOut.begin(), runOut.end());
        {
            swtest::TempFile wav(swtest::Wav(2, 44100, 16, audio));
            ASSERT_TRUE(sim.SetInputFile(wav.path()));
        }
        TRecSettings settings;
        settings.StopOnEndOfSide = true;
        settings.EndOfSideSeconds = 15;
        settings.EndOfSideMarginSeconds = 2;
        recorder.Start(sim, pool, path, DefaultWaveFormat(), settings, kRecModeDirectThread);
        uint32_t fed = 0;
        while (recorder.Recording() && fed < audio.size() + 176400) {
            const size_t reports = host.LevelMessages.size();
            sim.Advance(WaveBufferBytes);
            fed += WaveBufferBytes;
            ASSERT_TRUE(host.PumpUntil([&] { return host.LevelMessages.size() > reports || !recorder.Recording(); }));
        }
        ASSERT_FALSE(recorder.Recording()) << "the side did not end";
        EXPECT_EQ(host.Events, (std::vector<std::string>{"started", "stop requested", "stopped", "open", "side ended"}));
        EXPECT_EQ(host.Notes, std::vector<std::string>{kSideEndedText});
        // Stopped within a second of the run's 15 s after the songs.
        EXPECT_LT(double(fed) / 176400, songsEnd + 15 + 1);

        const Bytes file = swtest::ReadAll(path);
        ASSERT_GT(file.size(), 44u);
        const Bytes data(file.begin() + swtest::kRecordingHeaderBytes, file.end());
        const double kept = double(data.size()) / 176400;
        // The last song is whole; at most the margin and a little of the run-out follow it.
        EXPECT_GT(kept, side.Gaps.back().End / 75 + 15);
        EXPECT_LE(kept, songsEnd + 2 + 0.5);
        EXPECT_EQ(data.size() % kSector, 0u);
        EXPECT_TRUE(std::equal(data.begin(), data.end(), audio.begin())) << "the file is not the start of the side";
        EXPECT_EQ(size_t(sw::GetLe32(file.data() + swtest::kRecordingDataSizeAt)),
                  data.size());
    }
}

}  // namespace
