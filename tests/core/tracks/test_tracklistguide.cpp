// The track list as a guide: the total fitted to the music, each boundary on the best gap in
// its window, the doubtful ones marked; on small tables and on generated record sides.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "audio/WaveUtil.h"
#include "support/RecordSide.h"
#include "tracks/TrackListGuide.h"

using namespace sw;

namespace {

constexpr uint32_t kSecond = 75;  // sectors

// Peak tables of groove noise (amplitude about 300) and music, in seconds.
struct TPiece {
    bool Music;
    double Seconds;
    bool Soft = false;  // quiet music a couple of dB above the groove noise
};
TPiece Hiss(double s) { return {false, s}; }
TPiece Music(double s) { return {true, s}; }
TPiece Soft(double s) { return {false, s, true}; }

std::vector<uint32_t> Table(std::initializer_list<TPiece> pieces) {
    std::vector<uint32_t> peaks;
    for (const TPiece& p : pieces)
        for (long k = 0; k < std::lround(p.Seconds * kSecond); ++k) {
            const auto i = uint32_t(peaks.size());
            const int a = p.Music ? 6000 + int(i * 7919 % 14000) : p.Soft ? 380 + int(i * 37 % 80) : 260 + int(i * 37 % 80);
            peaks.push_back(MakePeak(int16_t(-a), int16_t(a)));
        }
    return peaks;
}

TGuidePlan Guide(const std::vector<uint32_t>& peaks, const std::vector<uint32_t>& lengths, double window = 10) {
    TGuideOptions options;
    options.WindowSeconds = window;
    return PlanTrackListGuide(peaks.data(), uint32_t(peaks.size()), lengths, options);
}

// A side of four songs, music from 5 s: gaps (2 s each) centred at 65, 127 and 209 s.
std::vector<uint32_t> FourSongs() {
    return Table({Hiss(5), Music(59), Hiss(2), Music(60), Hiss(2), Music(80), Hiss(2), Music(50), Hiss(6)});
}

TEST(TrackListGuide, PutsEachBoundaryOnTheGapNearItsTime) {
    // Sleeve lengths rounded to the second, each a little off, but the total right.
    const TGuidePlan plan = Guide(FourSongs(), {61, 61, 83, 50});
    ASSERT_EQ(plan.Boundaries.size(), 3u);
    const double centres[] = {65, 127, 209};
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_NEAR(plan.Boundaries[k].Sector, centres[k] * kSecond, kSecond) << k;
        EXPECT_FALSE(plan.Boundaries[k].Doubtful()) << GuideDoubtText(plan, k);
    }
    EXPECT_EQ(plan.MusicFirst, 5 * kSecond);
    EXPECT_NEAR(plan.Scale, 1.0, 0.01);
}

// Lengths 2% long, as a record cut or played slightly slow gives: the fit takes them back.
TEST(TrackListGuide, FitsTheTotalOfAListThatRunsSlow) {
    const TGuidePlan plan = Guide(FourSongs(), {62, 63, 85, 51}, 2);
    ASSERT_EQ(plan.Boundaries.size(), 3u);
    const double centres[] = {65, 127, 209};
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_NEAR(plan.Boundaries[k].Sector, centres[k] * kSecond, kSecond) << k;
        EXPECT_FALSE(plan.Boundaries[k].Doubtful()) << GuideDoubtText(plan, k);
    }
    EXPECT_NEAR(plan.Scale, 1 / 1.02, 0.01);
}

// Gaps centred at 32 and 52 s; the music from 2 to 93 s.
std::vector<uint32_t> TwoGaps() { return Table({Hiss(2), Music(29), Hiss(2), Music(18), Hiss(2), Music(40), Hiss(2)}); }

struct TDoubtCase {
    const char* what;
    std::vector<uint32_t> peaks;
    std::vector<uint32_t> lengths;
    double window;
    TGuideDoubt doubt;           // of the first boundary
    double sectorSeconds;        // where it goes (-1: either gap)
    const char* text;            // a part of its line
};

class GuideDoubtTest : public ::testing::TestWithParam<TDoubtCase> {};

TEST_P(GuideDoubtTest, MarksTheBoundariesItIsNotSureOf) {
    const TDoubtCase& c = GetParam();
    const TGuidePlan plan = Guide(c.peaks, c.lengths, c.window);
    ASSERT_EQ(plan.Boundaries.size(), c.lengths.size() - 1) << c.what;
    const TGuideBoundary& b = plan.Boundaries[0];
    EXPECT_EQ(b.Doubt, c.doubt) << c.what << ": " << GuideDoubtText(plan, 0);
    if (c.sectorSeconds >= 0) {
        EXPECT_NEAR(b.Sector, c.sectorSeconds * kSecond, kSecond) << c.what;
    }
    EXPECT_NE(GuideDoubtText(plan, 0).find(c.text), std::string::npos) << c.what << ": " << GuideDoubtText(plan, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Tables, GuideDoubtTest,
    ::testing::Values(
        // The list says 30 + 30 s; the one gap lies at 45 s, outside the 5-second window: the
        // split goes where the sound changes most within 3 s of the list's time.
        TDoubtCase{"no gap in the window", Table({Hiss(2), Music(44), Hiss(2), Music(14), Hiss(2)}), {30, 30}, 5,
                   TGuideDoubt::NoGap, -1, "no gap within 5.0 s"},
        // Two gaps alike 10 s either side of the listed time: either could be it.
        TDoubtCase{"two gaps alike", TwoGaps(), {40, 51}, 12, TGuideDoubt::CloseGaps, -1, "nearly as likely"},
        // The same two gaps with the list's time on one of them: the other, at the window's
        // edge, is far worse.
        TDoubtCase{"one gap right at the time", TwoGaps(), {30, 61}, 20, TGuideDoubt::None, 32,
                   "a gap at the list's time"},
        // The only run near the listed time lies 2 dB above the floor: quiet music as likely as
        // a gap.
        TDoubtCase{"a gap above the floor", Table({Hiss(2), Music(29), Soft(2), Music(30), Hiss(2), Music(20), Hiss(2)}),
                   {30, 32, 21}, 5,
                   TGuideDoubt::WeakGap, 32, "perhaps a pause inside a track"}));

TEST(TrackListGuide, ListsTooShortOrTooLongToPlaceAnything) {
    EXPECT_TRUE(Guide(FourSongs(), {200}).Boundaries.empty());
    EXPECT_TRUE(Guide(FourSongs(), {}).Boundaries.empty());
    const std::vector<uint32_t> tiny = Table({Music(0.04)});  // three sectors
    EXPECT_TRUE(Guide(tiny, {1, 1, 1}).Boundaries.empty());
    // A list far longer than the music: placed anyway, but the explanation says so.
    const TGuidePlan far = Guide(FourSongs(), {120, 120, 160, 100});
    EXPECT_EQ(far.Boundaries.size(), 3u);
    EXPECT_NE(far.Explanation.back().find("is it the list of this side"), std::string::npos);
}

// Boundaries always ascend and stay inside the recording, whatever the list says.
TEST(TrackListGuide, BoundariesAscendInsideTheRecording) {
    const std::vector<uint32_t> peaks = Table({Hiss(2), Music(20), Hiss(2), Music(20), Hiss(2)});
    for (const std::vector<uint32_t>& lengths : std::vector<std::vector<uint32_t>>{
             {1, 1, 1, 1, 1, 1, 1, 1, 1, 40}, {40, 1, 1, 1, 1, 1, 1, 1}, {1, 1000, 1}, {22, 22}}) {
        const TGuidePlan plan = Guide(peaks, lengths, 30);
        ASSERT_EQ(plan.Boundaries.size(), lengths.size() - 1);
        uint32_t previous = 0;
        for (const TGuideBoundary& b : plan.Boundaries) {
            EXPECT_GT(b.Sector, previous);
            EXPECT_LT(b.Sector, peaks.size());
            previous = b.Sector;
        }
    }
}

// Generated sides with the list a sleeve would print for them (each track from the middle of
// the gap before it to the middle of the gap after it, whole seconds), true and 2% long.
struct TSideCase {
    uint32_t seed;
    uint32_t rate;
    uint16_t channels;
    uint16_t bits;
};

class GuideOnGeneratedSideTest : public ::testing::TestWithParam<TSideCase> {};

TEST_P(GuideOnGeneratedSideTest, PutsEveryBoundaryInsideItsTrueGap) {
    const TSideCase& c = GetParam();
    const swtest::TRecordSide side = swtest::MakeRecordSide(swtest::ShortSideRecipe(c.seed, c.rate, c.channels, c.bits));
    const std::vector<uint32_t> peaks = swtest::PeakTableOf(side);
    const std::vector<TSectorLevel> levels = swtest::LevelTableOf(side);
    ASSERT_EQ(levels.size(), peaks.size());
    ASSERT_GE(side.Gaps.size(), 3u);
    const std::vector<double> edges = swtest::SleeveEdges(side);
    double trueScale = 0;  // the list's own rounding and the fades leave it a little off 1
    for (double speed : {1.0, 1.02, 0.98}) {
        std::vector<uint32_t> lengths;
        for (size_t k = 0; k + 1 < edges.size(); ++k)
            lengths.push_back(uint32_t(std::lround((edges[k + 1] - edges[k]) * speed)));
        const TGuidePlan plan =
            PlanTrackListGuide(TSectorView{peaks.data(), levels.data(), uint32_t(peaks.size())}, lengths, {});
        ASSERT_EQ(plan.Boundaries.size(), side.Gaps.size()) << "seed " << c.seed;
        for (size_t k = 0; k < side.Gaps.size(); ++k) {
            const uint32_t s = plan.Boundaries[k].Sector;
            EXPECT_GE(s, std::floor(side.Gaps[k].First)) << "seed " << c.seed << " speed " << speed << " gap " << k;
            EXPECT_LE(s, std::ceil(side.Gaps[k].End)) << "seed " << c.seed << " speed " << speed << " gap " << k;
            EXPECT_FALSE(plan.Boundaries[k].Doubtful()) << "seed " << c.seed << " speed " << speed << ": "
                                                        << GuideDoubtText(plan, k);
        }
        if (speed == 1.0) trueScale = plan.Scale;
        EXPECT_NEAR(trueScale, 1.0, 0.02) << "seed " << c.seed;
        // The times 2% off are taken back by the fit (to within the rounding of short tracks
        // to whole seconds).
        EXPECT_NEAR(plan.Scale * speed, trueScale, 0.01) << "seed " << c.seed << " speed " << speed;
    }
}

INSTANTIATE_TEST_SUITE_P(Sides, GuideOnGeneratedSideTest,
                         ::testing::Values(TSideCase{101, 44100, 2, 16}, TSideCase{102, 22050, 1, 8},
                                           TSideCase{103, 48000, 1, 16}, TSideCase{104, 24000, 2, 8},
                                           TSideCase{105, 44100, 2, 16}, TSideCase{106, 44100, 1, 8}));

}  // namespace
