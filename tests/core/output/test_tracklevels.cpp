// The levels report: clipped runs counted across blocks and channels, the DC offset, and the
// loudness and true peak of the EBU's reference sine.
#include <gtest/gtest.h>

#include <cmath>

#include "core/output/ConvertTesting.h"
#include "output/TrackLevels.h"

using namespace sw;
using namespace swtest;

namespace {

TEST(ClipCounter, CountsRunsOfThreeOrMoreFullScaleSamplesPerChannel) {
    struct Case {
        const char* what;
        unsigned channels;
        std::vector<std::vector<int>> blocks;  // 1: full scale
        uint32_t runs;
    };
    const Case cases[] = {
        {"two in a row is no run", 1, {{0, 1, 1, 0, 1, 1}}, 0},
        {"three and five are one each", 1, {{1, 1, 1, 0, 1, 1, 1, 1, 1}}, 2},
        {"a run across blocks counts once", 1, {{0, 1, 1}, {1, 1}, {1, 0}}, 1},
        {"channels count apart", 2, {{1, 1, 1, 0, 0, 1}}, 0},
        {"one channel's run", 2, {{1, 0, 1, 0, 1, 0, 1, 1}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TClipCounter counter(c.channels);
        for (const std::vector<int>& block : c.blocks)
            counter.Add(block.size() / c.channels, [&](size_t i) { return block[i] != 0; });
        EXPECT_EQ(counter.Runs(), c.runs);
    }
}

class QuietProgress : public TProgress {
public:
    void Begin(const std::string&, uint32_t) override {}
    void Step(uint32_t) override {}
    bool Aborted() const override { return false; }
    void End() override {}
};

TEST(TrackLevels, ReferenceSineOffsetAndClipsAreReported) {
    // 1 kHz at -23 dBFS on both channels: -23 LUFS by the EBU's own test signal. The second
    // track adds a DC offset of +0.1 on the left and four full-scale samples in a row on the
    // right, then two.
    constexpr uint32_t kFrames = 44100 * 5;
    Bytes data;
    const double amplitude = std::pow(10.0, -23.0 / 20.0);
    for (int track = 0; track < 2; ++track)
        for (uint32_t i = 0; i < kFrames; ++i)
            for (int c = 0; c < 2; ++c) {
                double v = amplitude * std::sin(2 * M_PI * 1000.0 * i / 44100.0);
                if (track == 1 && c == 0) v += 0.1;
                int32_t s = int32_t(std::lround(v * 32767));
                if (track == 1 && c == 1 && ((i >= 1000 && i < 1004) || (i >= 3000 && i < 3002))) s = -32768;
                data.push_back(uint8_t(s));
                data.push_back(uint8_t(s >> 8));
            }
    const TempFile file(Wav(2, 44100, 16, data));
    TMmioFile source;
    ASSERT_TRUE(source.Open(file.path(), MMIO_READ));
    QuietProgress progress;
    const std::vector<TTrackToWrite> items = {{true, "sine", 0, kFrames * 4}, {false, "skipped", 0, 4},
                                              {true, "offset", kFrames * 4, kFrames * 4}};
    const std::vector<TTrackLevels> levels = MeasureTrackLevels(items, source, 44, DefaultWaveFormat(), progress);
    ASSERT_EQ(levels.size(), 2u);
    ASSERT_TRUE(levels[0].Loudness);
    EXPECT_NEAR(*levels[0].Loudness, -23.0, 0.1);
    EXPECT_NEAR(20 * std::log10(levels[0].TruePeak), -23.0, 0.2);
    EXPECT_EQ(levels[0].ClippedRuns, 0u);
    EXPECT_NEAR(levels[0].DcOffset[0], 0.0, 1e-4);
    EXPECT_EQ(levels[1].ClippedRuns, 1u);
    EXPECT_NEAR(levels[1].DcOffset[0], 0.1, 1e-4);
    EXPECT_EQ(TrackLevelsText(levels[0], 0).substr(0, 29), "01 sine: -23.0 LUFS, true pea");
    EXPECT_NE(TrackLevelsText(levels[1], 1).find("1 clipped run, DC +10.00% / "), std::string::npos)
        << TrackLevelsText(levels[1], 1);
}

}  // namespace
