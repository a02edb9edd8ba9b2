// Auto-split relative to the noise floor: the floor, the runs with clicks bridged, the rules
// applied in order, the explanation, and generated record sides with their true gaps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "audio/WaveUtil.h"
#include "support/LevelTables.h"
#include "support/RecordSide.h"
#include "tracks/RelativeSplit.h"

using namespace sw;

namespace {

// A peak table made of pieces: groove noise around amplitude 300 (about -40.8 dBFS), music,
// full-scale clicks, digital silence, and the tail of a fade-out at -35 dBFS.
enum class TKind { Hiss, Music, Click, Zero, Tail };
struct TPiece {
    TKind Kind;
    uint32_t Sectors;
};
TPiece Hiss(uint32_t n) { return {TKind::Hiss, n}; }
TPiece Music(uint32_t n) { return {TKind::Music, n}; }
TPiece Click(uint32_t n) { return {TKind::Click, n}; }
TPiece Zero(uint32_t n) { return {TKind::Zero, n}; }
TPiece Tail(uint32_t n) { return {TKind::Tail, n}; }

std::vector<uint32_t> Table(std::initializer_list<TPiece> pieces, int hiss = -1) {
    std::vector<uint32_t> peaks;
    for (const TPiece& p : pieces)
        for (uint32_t k = 0; k < p.Sectors; ++k) {
            const auto i = uint32_t(peaks.size());
            int a = 0;
            switch (p.Kind) {
                case TKind::Hiss: a = hiss >= 0 ? hiss : 260 + int(i * 37 % 80); break;
                case TKind::Music: a = 6000 + int(i * 7919 % 14000); break;
                case TKind::Click: a = 30000; break;
                case TKind::Zero: a = 0; break;
                case TKind::Tail: a = 583; break;
            }
            peaks.push_back(MakePeak(int16_t(-a), int16_t(std::min(a, 32767))));
        }
    return peaks;
}

TRelativeSplitPlan Plan(const std::vector<uint32_t>& peaks, const TRelativeSplitOptions& options = {}) {
    return PlanRelativeSplit(peaks.data(), uint32_t(peaks.size()), options);
}

struct TFloorCase {
    const char* what;
    std::vector<uint32_t> peaks;
    double lowest, highest;  // dBFS
};

class NoiseFloorTest : public ::testing::TestWithParam<TFloorCase> {};

TEST_P(NoiseFloorTest, IsTheLevelTheRecordingKeepsComingBackTo) {
    const TFloorCase& c = GetParam();
    double floor = 0;
    ASSERT_TRUE(EstimateNoiseFloor(c.peaks.data(), uint32_t(c.peaks.size()), kRelativeDefaultClickMs, floor)) << c.what;
    EXPECT_GE(floor, c.lowest) << c.what;
    EXPECT_LE(floor, c.highest) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Tables, NoiseFloorTest,
    ::testing::Values(
        TFloorCase{"groove noise between songs", Table({Hiss(300), Music(3000), Hiss(150), Music(3000), Hiss(600)}),
                   -42.0, -40.0},
        // Music far outweighs the gaps: a low percentile of all sectors would not find them.
        TFloorCase{"gaps a small share", Table({Hiss(60), Music(20000), Hiss(80), Music(20000), Hiss(60)}), -42.0, -40.0},
        // One stretch of digital silence before the needle drops is not the floor.
        TFloorCase{"silence before the needle", Table({Zero(600), Hiss(200), Music(3000), Hiss(150), Music(3000), Hiss(300)}),
                   -42.0, -40.0},
        // A digital recording's gaps are digital silence, and they recur.
        TFloorCase{"digital silence in every gap", Table({Zero(200), Music(3000), Zero(150), Music(3000), Zero(300)}),
                   -90.4, -90.2},
        // 8-bit silence: largest value 255 on the 16-bit scale.
        TFloorCase{"8-bit zero line", std::vector<uint32_t>(500, PeakOf8Bit("\x80\x80\x80\x80", 4)), -42.3, -42.1}));

TEST(NoiseFloor, EmptyTableHasNone) {
    double floor = 7;
    EXPECT_FALSE(EstimateNoiseFloor(nullptr, 0, kRelativeDefaultClickMs, floor));
    const TRelativeSplitPlan plan = PlanRelativeSplit(nullptr, 0, {});
    EXPECT_FALSE(plan.HasFloor);
    EXPECT_TRUE(plan.Splits.empty());
    ASSERT_EQ(plan.Explanation.size(), 1u);
    EXPECT_EQ(plan.Explanation[0], "No noise floor: the recording is empty.");
}

struct TRunCase {
    const char* what;
    std::vector<uint32_t> peaks;
    TRelativeSplitOptions options;
    std::vector<uint32_t> splits;  // sectors
};

TRelativeSplitOptions With(int clickMs, double minGap = kRelativeDefaultMinGapSeconds, int relpos = 50,
                           double minTrack = kRelativeDefaultMinTrackSeconds) {
    TRelativeSplitOptions o;
    o.ClickMs = clickMs;
    o.MinGapSeconds = minGap;
    o.RelPos = relpos;
    o.MinTrackSeconds = minTrack;
    return o;
}

class GapRunTest : public ::testing::TestWithParam<TRunCase> {};

TEST_P(GapRunTest, SplitsWhereTheRulesAllow) {
    const TRunCase& c = GetParam();
    EXPECT_EQ(Plan(c.peaks, c.options).Splits, c.splits) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Tables, GapRunTest,
    ::testing::Values(
        // The gap is sectors 1300 .. 1449.
        TRunCase{"middle of the gap", Table({Hiss(300), Music(1000), Hiss(150), Music(1000), Hiss(300)}), With(40), {1375}},
        TRunCase{"first sector of the gap", Table({Hiss(300), Music(1000), Hiss(150), Music(1000), Hiss(300)}),
                 With(40, 0.8, 0), {1300}},
        TRunCase{"sector after the gap", Table({Hiss(300), Music(1000), Hiss(150), Music(1000), Hiss(300)}),
                 With(40, 0.8, 100), {1450}},
        // (33 * 1450 + 67 * 1300) div 100 = 1349.
        TRunCase{"uneven weights truncate", Table({Hiss(300), Music(1000), Hiss(150), Music(1000), Hiss(300)}),
                 With(40, 0.8, 33), {1349}},
        // With the floor at -40 dBFS the run below -33 dBFS is 1300 .. 1509, but the split goes
        // by its part at the floor, 1360 .. 1509, not into the fade.
        TRunCase{"fade-out tail", Table({Hiss(300), Music(1000), Tail(60), Hiss(150), Music(1000), Hiss(300)}, 328), With(40),
                 {1435}},
        // 40 ms are 3 sectors: the click stays inside one gap of 143 sectors, 1300 .. 1442.
        TRunCase{"click inside the tolerance", Table({Hiss(300), Music(1000), Hiss(70), Click(3), Hiss(70), Music(1000), Hiss(300)}),
                 With(40, 1.0), {1371}},
        TRunCase{"burst longer than the tolerance", Table({Hiss(300), Music(1000), Hiss(70), Click(4), Hiss(70), Music(1000), Hiss(300)}),
                 With(40, 1.0), {}},
        TRunCase{"no tolerance", Table({Hiss(300), Music(1000), Hiss(70), Click(1), Hiss(70), Music(1000), Hiss(300)}),
                 With(0, 1.0), {}},
        // 0.8 s are 60 sectors.
        TRunCase{"gap of the minimum", Table({Hiss(300), Music(1000), Hiss(60), Music(1000), Hiss(300)}), With(40), {1330}},
        TRunCase{"gap one sector short", Table({Hiss(300), Music(1000), Hiss(59), Music(1000), Hiss(300)}), With(40), {}},
        // The run-in and run-out grooves are not gaps between tracks, even with clicks in them.
        TRunCase{"run-in and run-out", Table({Hiss(2), Click(2), Hiss(400), Music(3000), Hiss(300), Click(3), Hiss(1)}),
                 With(40), {}},
        // A burst in a groove longer than the click tolerance does not make a gap of it.
        TRunCase{"burst in the run-out", Table({Hiss(300), Music(3000), Hiss(300), Click(6), Hiss(400)}), With(40), {}},
        TRunCase{"burst in the run-in", Table({Hiss(300), Click(6), Hiss(300), Music(3000), Hiss(300)}), With(40), {}},
        // Two runs alike 2 s apart are pauses inside a piece, not gaps between tracks.
        TRunCase{"pauses in a row", Table({Hiss(300), Music(1000), Hiss(100), Music(150), Hiss(150), Music(1000), Hiss(300)}),
                 With(40, 0.8, 50, 1.0), {}},
        // One of them much the longest is a gap beside a pause.
        TRunCase{"gap beside a pause", Table({Hiss(300), Music(1000), Hiss(70), Music(150), Hiss(150), Music(1000), Hiss(300)}),
                 With(40), {1594}},
        // The split at 280 would leave a first track of run-in and 180 sectors of music.
        TRunCase{"first track too short", Table({Hiss(50), Music(180), Hiss(100), Music(3000), Hiss(300)}), With(40), {}},
        TRunCase{"all music", Table({Music(5000)}), With(40), {}}));

// Four gaps of 100, 250, 150 and 200 sectors and one of 40 (under the minimum) at 56365, that
// is 12:31.40.
std::vector<uint32_t> FourGaps() {
    return Table({Hiss(300), Music(1000), Hiss(100), Music(2000), Hiss(250), Music(2000), Hiss(150), Music(2000),
                  Hiss(200), Music(56365 - 8000), Hiss(40), Music(2000), Hiss(300)},
                 328);
}

struct TCountCase {
    int tracks;
    std::vector<uint32_t> gapSplits;  // the splits in gaps; with more tracks asked for, the rest
    size_t changes;                   // go where the sound changes most, marked doubtful
    bool met = true;
};

class TrackCountTest : public ::testing::TestWithParam<TCountCase> {};

TEST_P(TrackCountTest, TakesTheBestGapsThenTheStrongestChanges) {
    const TCountCase& c = GetParam();
    TRelativeSplitOptions options;
    options.TrackCount = c.tracks;
    const TRelativeSplitPlan plan = Plan(FourGaps(), options);
    ASSERT_EQ(plan.Splits.size(), c.gapSplits.size() + c.changes) << c.tracks << " tracks";
    size_t changes = 0;
    for (uint32_t s : plan.Splits) {
        if (std::binary_search(c.gapSplits.begin(), c.gapSplits.end(), s)) continue;
        ++changes;
        EXPECT_TRUE(std::binary_search(plan.Doubtful.begin(), plan.Doubtful.end(), s)) << c.tracks << " tracks, " << s;
    }
    EXPECT_EQ(changes, c.changes) << c.tracks << " tracks";
    EXPECT_EQ(plan.CountMet, c.met) << c.tracks << " tracks";
}

INSTANTIATE_TEST_SUITE_P(Counts, TrackCountTest,
                         ::testing::Values(TCountCase{0, {1350, 3525, 5725, 7900}, 0},
                                           TCountCase{2, {3525}, 0},
                                           TCountCase{3, {3525, 7900}, 0},
                                           TCountCase{5, {1350, 3525, 5725, 7900}, 0},
                                           // The music moves on inside the songs, but never so much
                                           // that it would be another track.
                                           TCountCase{7, {1350, 3525, 5725, 7900}, 0, false}));

TEST(RelativeSplitExplanation, NamesTheFloorTheGapsAndWhyACountFails) {
    TRelativeSplitOptions options;
    const TRelativeSplitPlan all = Plan(FourGaps(), options);
    EXPECT_DOUBLE_EQ(all.FloorDb, -40.0);
    // The floor is measured from the end of the first loud second to the start of the last (a
    // second is loud once most of it is music) at its lowest quarter second, in the first gap.
    EXPECT_EQ(all.Explanation,
              (std::vector<std::string>{"Noise floor -40.0 dBFS, measured at 00:17.25 between the music's first and last "
                                        "loud second (00:04.48 to 12:58.07); gaps are runs below -37.0 dBFS.",
                                        "Gaps of at least 0.8 s: 4 found, 4 used.", "To check: 00:18.00."}));
    options.TrackCount = 3;
    EXPECT_EQ(Plan(FourGaps(), options).Explanation.at(1), "3 tracks: the 2 best of 4 gaps of at least 0.8 s.");
    options.TrackCount = 7;
    EXPECT_EQ(Plan(FourGaps(), options).Explanation.at(1),
              "7 tracks asked for, but only 4 gaps of at least 0.8 s found; the longest unused run is 0.5 s at 12:31.40.");
    options.TrackCount = 0;
    const TRelativeSplitPlan close =
        Plan(Table({Hiss(300), Music(1000), Hiss(150), Music(250), Hiss(150), Music(1000), Hiss(300)}, 328), options);
    EXPECT_EQ(close.Explanation.at(1),
              "Gaps of at least 0.8 s: 0 found, 0 used, 2 pauses inside a piece left out (runs alike within 6.0 s).");
    options.MinTrackSeconds = 20;
    const TRelativeSplitPlan blocked =
        Plan(Table({Hiss(300), Music(2000), Hiss(300), Music(1000), Hiss(100), Music(2000), Hiss(300)}, 328), options);
    EXPECT_EQ(blocked.Explanation.at(1), "Gaps of at least 0.8 s: 2 found, 1 used, 1 left out for tracks under 20.0 s.");
}

// Generated sides, short ones, in the formats a sound card records: every true gap gets one
// split inside it, nothing else is split, with the defaults and with the true count.
struct TSideCase {
    uint32_t seed;
    uint32_t rate;
    uint16_t channels;
    uint16_t bits;
    bool needle = false;  // the side begins with the sound card's noise before the needle drops
};

class GeneratedSideTest : public ::testing::TestWithParam<TSideCase> {};

TEST_P(GeneratedSideTest, SplitsOnceInsideEveryGap) {
    const TSideCase& c = GetParam();
    const swtest::TRecordSide side = swtest::MakeRecordSide(swtest::ShortSideRecipe(c.seed, c.rate, c.channels, c.bits));
    const std::vector<uint32_t> peaks = swtest::PeakTableOf(side);
    ASSERT_EQ(peaks.size(), side.DataBytes() / side.SectorBytes());
    ASSERT_GE(side.Gaps.size(), 3u);
    ASSERT_EQ(side.NeedleSeconds > 0, c.needle) << "the row's side is not the one it is meant to be";
    for (int tracks : {0, int(side.Gaps.size() + 1)}) {
        TRelativeSplitOptions options;
        options.TrackCount = tracks;
        const TRelativeSplitPlan plan = Plan(peaks, options);
        ASSERT_EQ(plan.Splits.size(), side.Gaps.size()) << "seed " << c.seed << ", tracks " << tracks;
        for (size_t k = 0; k < side.Gaps.size(); ++k) {
            EXPECT_GE(plan.Splits[k], std::floor(side.Gaps[k].First)) << "seed " << c.seed << " gap " << k;
            EXPECT_LE(plan.Splits[k], std::ceil(side.Gaps[k].End)) << "seed " << c.seed << " gap " << k;
        }
        EXPECT_TRUE(plan.CountMet);
        // The floor is that of the groove noise, not of the music or the clicks.
        EXPECT_NEAR(plan.FloorDb, c.bits == 8 ? std::max(side.HissDb, -42.2) : side.HissDb, 6.0) << "seed " << c.seed;
    }
}

INSTANTIATE_TEST_SUITE_P(Sides, GeneratedSideTest,
                         ::testing::Values(TSideCase{101, 44100, 2, 16}, TSideCase{102, 22050, 1, 8},
                                           TSideCase{103, 48000, 1, 16}, TSideCase{104, 24000, 2, 8},
                                           TSideCase{107, 44100, 1, 16, true}));


// ---- on the levels of the opening pass ----------------------------------------------------

namespace levels {

using swtest::TLevelTables;

// Groove noise at -50 dBFS between songs at -20 dBFS; the sound card's near-silence or digital
// zeros at both ends; crackle that lifts a sector's whole energy but not its quietest quarter.
struct TFloorCase {
    const char* what;
    TLevelTables tables;
    double floorDb;
    std::vector<uint32_t> splits;
};

TLevelTables Side(double endsDb, double hissWholeDb = -50) {
    TLevelTables t;
    t.Noise(150, endsDb).Add(200, hissWholeDb, -50.5, -50).Music(3000, -20).Add(150, hissWholeDb, -50.5, -50);
    t.Music(3000, -16).Add(300, hissWholeDb, -50.5, -50).Noise(225, endsDb);
    return t;
}

class LevelFloorTest : public ::testing::TestWithParam<TFloorCase> {};

TEST_P(LevelFloorTest, IsTheGrooveNoiseBetweenTheMusic) {
    const TFloorCase& c = GetParam();
    const TRelativeSplitPlan plan = PlanRelativeSplit(c.tables.View(), {});
    EXPECT_NEAR(plan.FloorDb, c.floorDb, 0.6) << c.what;
    EXPECT_EQ(plan.Splits, c.splits) << c.what;
    // Measured inside the music, not at the ends.
    EXPECT_GE(plan.FloorSector, 350u) << c.what;
    EXPECT_LT(plan.FloorSector, c.tables.Size() - 225) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Tables, LevelFloorTest,
    ::testing::Values(TFloorCase{"near-silent ends", Side(-76), -50.5, {3425}},
                      TFloorCase{"digital zeros at both ends", Side(-100), -50.5, {3425}},
                      TFloorCase{"ends at the noise", Side(-50), -50.5, {3425}},
                      // Crackle: a few impulses a sector lift its whole energy 15 dB.
                      TFloorCase{"dense crackle", Side(-76, -35), -50.5, {3425}}));

// What is not a gap at the defaults, and where a fade-out's split goes.
struct TRuleCase {
    const char* what;
    TLevelTables tables;
    int relpos;
    std::vector<uint32_t> splits;  // or, with lowest/highest, one split between them
    uint32_t lowest = 0, highest = 0;
};

// A gap between songs first (split at 2375), so the floor is measured, then the middle. The
// songs differ in level: a run between music alike on both sides is a rest inside a piece.
TLevelTables Around(const std::function<void(TLevelTables&)>& middle, double afterDb = -18) {
    TLevelTables t;
    t.Noise(300, -50).Music(2000, -20).Noise(150, -50).Music(2000, -24);
    middle(t);
    t.Music(2000, afterDb).Noise(300, -50);
    return t;
}

class LevelRuleTest : public ::testing::TestWithParam<TRuleCase> {};

TEST_P(LevelRuleTest, SplitsOnlyWhereItSoundsLikeGrooveNoise) {
    const TRuleCase& c = GetParam();
    TRelativeSplitOptions options;
    options.RelPos = c.relpos;
    const TRelativeSplitPlan plan = PlanRelativeSplit(c.tables.View(), options);
    if (c.highest == 0) {
        EXPECT_EQ(plan.Splits, c.splits) << c.what;
    } else {
        ASSERT_EQ(plan.Splits.size(), 2u) << c.what;
        EXPECT_GE(plan.Splits[1], c.lowest) << c.what;
        EXPECT_LE(plan.Splits[1], c.highest) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Tables, LevelRuleTest,
    ::testing::Values(
        TRuleCase{"a second gap", Around([](TLevelTables& t) { t.Noise(150, -50); }), 50, {2375, 4525}},
        // 7 dB above the noise: soft music, however long.
        TRuleCase{"a quiet passage", Around([](TLevelTables& t) { t.Music(300, -43); }), 50, {2375}},
        // As quiet as the noise in energy, but with the high band of music over it.
        TRuleCase{"a soft high passage", Around([](TLevelTables& t) { t.Add(300, -50, -50.5, -42); }), 50, {2375}},
        // 1.6 s of groove noise inside a piece: the music resumes as it stopped.
        TRuleCase{"a rest inside a piece", Around([](TLevelTables& t) { t.Noise(120, -50); }, -24), 50, {2375}},
        TRuleCase{"the same run, the next song 3 dB louder", Around([](TLevelTables& t) { t.Noise(120, -50); }, -21), 50,
                  {2375, 4510}},
        // Shallow and above half the margin: soft music, not groove noise.
        TRuleCase{"a shallow run above the floor",
                  Around([](TLevelTables& t) {
                      t.Add(150, -42, -45, -49).Add(120, -47, -48.5, -48.5).Add(150, -42, -45, -49);
                  }),
                  50,
                  {2375}},
        TRuleCase{"pauses in a row",
                  Around([](TLevelTables& t) { t.Noise(90, -50).Music(250, -20).Noise(90, -50).Music(250, -20).Noise(90, -50); }),
                  50, {2375}},
        // A gap right after a fade-out's dips toward the noise, about as long as it: they lie
        // higher and are shallower, so they do not make a row of pauses of it.
        TRuleCase{"a gap beside a fade's dips",
                  Around([](TLevelTables& t) {
                      t.Add(80, -47, -48, -47.5).Music(100, -40).Add(80, -47, -48, -47.5).Music(100, -40).Noise(150, -50);
                  }),
                  50, {2375, 4885}},
        // A fade-out from -20 to -70 dBFS over 4 s into the noise at -50 dBFS: the music sinks
        // under the noise 2.4 s in (sector 4450 + 180), so the gap is 4630 .. 4900.
        TRuleCase{"a fade-out, split at 0", Around([](TLevelTables& t) { t.Fade(300, -20, -70, -50).Noise(150, -50); }), 0,
                  {}, 4630, 4900},
        TRuleCase{"a fade-out, split at 100", Around([](TLevelTables& t) { t.Fade(300, -20, -70, -50).Noise(150, -50); }), 100,
                  {}, 4630, 4900}));

// Tracks that run into each other: with a count, the split goes where the sound changes.
TEST(Segue, WithACountSplitsAtTheChangeAndMarksItDoubtful) {
    TLevelTables t;
    t.Noise(300, -50).Music(2000, -20).Noise(150, -50).Music(3000, -24).Add(3000, -14, -16, -18).Noise(300, -50);
    TRelativeSplitOptions options;
    options.TrackCount = 3;
    const TRelativeSplitPlan plan = PlanRelativeSplit(t.View(), options);
    ASSERT_EQ(plan.Splits.size(), 2u);
    EXPECT_EQ(plan.Splits[0], 2375u);
    EXPECT_NEAR(double(plan.Splits[1]), 5450.0, 75.0);
    EXPECT_EQ(plan.Doubtful, std::vector<uint32_t>{plan.Splits[1]});
    EXPECT_TRUE(plan.CountMet);
    EXPECT_NE(plan.Explanation.at(1).find("without a gap"), std::string::npos) << plan.Explanation.at(1);
    // Without a count there is nothing to split it by.
    EXPECT_EQ(PlanRelativeSplit(t.View(), {}).Splits, std::vector<uint32_t>{2375});
}

}  // namespace levels

}  // namespace
