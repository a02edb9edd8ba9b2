// Where tracks run into each other: the change of spectrum found in the samples read again,
// at the next piece's coming in rather than at the fall before it; and the track list's guide
// and a track count placing such a boundary with it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "audio/PcmFormat.h"
#include "audio/SectorLevels.h"
#include "audio/SectorReRead.h"
#include "audio/WaveUtil.h"
#include "tracks/RelativeSplit.h"
#include "tracks/SegueFinder.h"
#include "tracks/TrackListGuide.h"

using namespace sw;

namespace {

constexpr double kPi = 3.14159265358979323846;

// A side made of stretches, each a sound from its start to its end (seconds), with a crossfade
// of half a second into the next where it asks for one; groove hiss under all of it.
enum class TSound { Hiss, Low, High };
struct TStretch {
    TSound Sound;
    double Seconds;
    double Db = -12;        // its level
    bool FadeInto = false;  // crossfades into the next stretch
};

struct TSide {
    uint32_t Rate;
    uint16_t Channels;
    std::vector<int16_t> Samples;
    WAVEFORMATEX Format() const { return PcmFormat(Rate, Channels, 16); }
    uint32_t SectorBytes() const { return Rate / 75 * Channels * 2; }
    uint64_t Bytes() const { return Samples.size() * 2; }
};

TSide MakeSide(const std::vector<TStretch>& stretches, uint32_t rate = 44100, uint16_t channels = 2) {
    TSide side{rate, channels, {}};
    uint32_t noise = 12345;
    auto white = [&] {
        noise = noise * 1664525u + 1013904223u;
        return double(int32_t(noise)) / 2147483648.0;
    };
    auto sound = [&](TSound s, double t, double db, double previousWhite) {
        const double a = std::pow(10.0, db / 20);
        switch (s) {
        case TSound::Low:  // a chord low down
            return a * 0.25 * (std::sin(2 * kPi * 220 * t) + 0.7 * std::sin(2 * kPi * 330 * t) + 0.5 * std::sin(2 * kPi * 110 * t));
        case TSound::High:  // bright: high tones and a hiss of its own
            return a * (0.4 * std::sin(2 * kPi * 2500 * t) + 0.3 * std::sin(2 * kPi * 3700 * t) + 0.3 * previousWhite);
        case TSound::Hiss: return 0.0;
        }
        return 0.0;
    };
    double start = 0;
    const double fade = 0.5;
    for (size_t k = 0; k < stretches.size(); ++k) {
        const TStretch& s = stretches[k];
        const bool fadeIn = k > 0 && stretches[k - 1].FadeInto;
        const auto frames = size_t(s.Seconds * rate);
        for (size_t f = 0; f < frames; ++f) {
            const double t = start + double(f) / rate, local = double(f) / rate;
            const double w = white();
            double v = sound(s.Sound, t, s.Db, w);
            if (fadeIn && local < fade / 2) v *= (local + fade / 2) / fade;  // the second half of the fade in
            if (s.FadeInto && local > s.Seconds - fade / 2) {
                v *= (s.Seconds + fade / 2 - local) / fade;
                v += sound(stretches[k + 1].Sound, t, stretches[k + 1].Db, w) * (local - (s.Seconds - fade / 2)) / fade;
            }
            v += 0.002 * white();  // the groove, about -57 dBFS
            for (uint16_t c = 0; c < channels; ++c)
                side.Samples.push_back(int16_t(std::clamp(std::lround(v * 32767), -32768L, 32767L)));
        }
        start += s.Seconds;
    }
    return side;
}

struct TTables {
    std::vector<uint32_t> Peaks;
    std::vector<TSectorLevel> Levels;
    TSectorView View() const { return {Peaks.data(), Levels.data(), uint32_t(Peaks.size())}; }
};

TTables TablesOf(const TSide& side) {
    TTables t;
    const auto* bytes = reinterpret_cast<const uint8_t*>(side.Samples.data());
    const uint32_t sector = side.SectorBytes();
    for (uint64_t at = 0; at + sector <= side.Bytes(); at += sector) {
        t.Peaks.push_back(PeakScanOf(TSampleKind::Int16)(bytes + at, sector / 4));
        t.Levels.push_back(SectorLevelOf(bytes + at, side.Rate / 75, side.Channels, TSampleKind::Int16));
    }
    return t;
}

uint32_t Sector(double seconds) { return uint32_t(std::lround(seconds * 75)); }

struct TChangeCase {
    const char* what;
    std::vector<TStretch> stretches;
    double change;  // seconds
    uint32_t rate;
    uint16_t channels;
};

class SegueFinderTest : public ::testing::TestWithParam<TChangeCase> {};

TEST_P(SegueFinderTest, FindsWhereTheNextPieceComesIn) {
    const TChangeCase& c = GetParam();
    const TSide side = MakeSide(c.stretches, c.rate, c.channels);
    const TMemorySectorAudio audio(side.Samples.data(), side.Bytes(), side.Format(), side.SectorBytes());
    TSegueFinder finder(audio);
    TSpectralChange change;
    ASSERT_TRUE(finder.Strongest(Sector(c.change - 3), Sector(c.change + 3), change)) << c.what;
    EXPECT_NEAR(double(change.Sector), c.change * 75, 0.25 * 75) << c.what;
    EXPECT_GT(change.Novelty, 6.0) << c.what;
    // Six seconds and the context either side read, not the side.
    EXPECT_LE(finder.SectorsRead(), Sector(6) + 2 * TSegueFinder::kContextSectors + 1) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Sides, SegueFinderTest,
    ::testing::Values(
        TChangeCase{"low into high", {{TSound::Low, 20, -12, true}, {TSound::High, 20}}, 20, 44100, 2},
        TChangeCase{"high into low", {{TSound::High, 20, -12, true}, {TSound::Low, 20}}, 20, 44100, 2},
        TChangeCase{"into a quieter piece", {{TSound::Low, 20, -6, true}, {TSound::High, 20, -24}}, 20, 44100, 2},
        TChangeCase{"48 kHz mono", {{TSound::Low, 15, -12, true}, {TSound::High, 15}}, 15, 48000, 1},
        // The piece before sinks to a soft tail well before the next comes in: the split goes
        // where the next begins, not where the one before fell.
        TChangeCase{"after a soft tail",
                    {{TSound::Low, 17, -12}, {TSound::Low, 1.5, -40, true}, {TSound::High, 20}}, 18.5, 44100, 2}));

// Reading that fails: no change is claimed.
class TUnreadable final : public TSectorAudio {
public:
    uint32_t SampleRate() const override { return 44100; }
    uint32_t Sectors() const override { return 75 * 60; }
    bool ReadMono(uint32_t, uint32_t, std::vector<float>&) const override { return false; }
};

TEST(SegueFinder, ClaimsNothingWhereTheSamplesCannotBeRead) {
    const TUnreadable audio;
    TSegueFinder finder(audio);
    TSpectralChange change;
    EXPECT_FALSE(finder.Strongest(Sector(10), Sector(20), change));
    EXPECT_FALSE(finder.Strongest(Sector(70), Sector(80), change));  // past the end
}

// Three pieces: a gap after the first, the third run into by the second at 64 s.
std::vector<TStretch> GapThenSegue() {
    return {{TSound::Hiss, 2}, {TSound::Low, 30}, {TSound::Hiss, 2}, {TSound::High, 30, -12, true},
            {TSound::Low, 30}, {TSound::Hiss, 2}};
}

TEST(SegueFinder, TheGuidePlacesABoundaryWithoutAGapAtTheChange) {
    const TSide side = MakeSide(GapThenSegue());
    const TTables tables = TablesOf(side);
    const TMemorySectorAudio audio(side.Samples.data(), side.Bytes(), side.Format(), side.SectorBytes());
    // The sleeve: 31 + 31 + 31 s, the first from the music's start, the gap's middle at 33 s.
    for (const TSectorAudio* with : {static_cast<const TSectorAudio*>(&audio), static_cast<const TSectorAudio*>(nullptr)}) {
        const TGuidePlan plan = PlanTrackListGuide(tables.View(), {31, 31, 31}, {}, with);
        ASSERT_EQ(plan.Boundaries.size(), 2u);
        EXPECT_NEAR(double(plan.Boundaries[0].Sector), 33 * 75, 75);
        EXPECT_FALSE(plan.Boundaries[0].Doubtful()) << GuideDoubtText(plan, 0);
        EXPECT_EQ(plan.Boundaries[1].Doubt, TGuideDoubt::NoGap) << GuideDoubtText(plan, 1);
        // Within a second of the change either way; the spectrum puts it to a quarter.
        EXPECT_NEAR(double(plan.Boundaries[1].Sector), 64 * 75, (with ? 0.25 : 1.0) * 75) << (with ? "samples" : "tables");
    }
    EXPECT_LT(audio.SectorsRead(), tables.Peaks.size() / 10);
}

TEST(SegueFinder, ATrackCountFilledWhereTheSoundChangesIsPlacedByTheSpectrum) {
    const TSide side = MakeSide(GapThenSegue());
    const TTables tables = TablesOf(side);
    const TMemorySectorAudio audio(side.Samples.data(), side.Bytes(), side.Format(), side.SectorBytes());
    TRelativeSplitOptions options;
    options.TrackCount = 3;
    const TRelativeSplitPlan plan = PlanRelativeSplit(tables.View(), options, &audio);
    ASSERT_EQ(plan.Splits.size(), 2u);
    EXPECT_NEAR(double(plan.Splits[0]), 33 * 75, 75);
    EXPECT_NEAR(double(plan.Splits[1]), 64 * 75, 0.25 * 75);
    EXPECT_EQ(plan.Doubtful, std::vector<uint32_t>{plan.Splits[1]});
    EXPECT_GT(audio.SectorsRead(), 0u);
}

}  // namespace
