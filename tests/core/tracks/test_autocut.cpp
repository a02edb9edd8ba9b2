// Auto-split by silence: the silence test, the one-pass scan and the marker clamp it ends in.
#include <gtest/gtest.h>

#include <vector>

#include "audio/WaveUtil.h"
#include "tracks/AutoCut.h"
#include "tracks/Marker.h"

using namespace sw;

namespace {

// Builds peak entries and thresholds, then compares three steps with tables of expected results:
// the silence test on one packed peak, the scan that turns a peak table into split positions, and
// the clamp on a marker position. Thresholds and peaks are signed 16-bit values, with the smallest
// and largest sample of a sector packed into one 32-bit entry. The scan cases describe peaks as
// runs of loud and quiet sectors and collect what the callback receives, so no track list is
// involved. The clamp cases use plain numbers and share nothing with the others.
constexpr TSilenceBounds kDefault{-512, 512};

// Negating an int16_t yields an int, and brace initialisation refuses to narrow it, hence the
// cast. Level(601) gives the bounds -601 and 601.
TSilenceBounds Level(int16_t level) { return {int16_t(-level), level}; }

// Goes through PeakOf8Bit rather than MakePeak, so the widening of unsigned 8-bit samples to the
// 16-bit scale is part of what the 8-bit cases check.
uint32_t Peak8(std::initializer_list<uint8_t> samples) {
    const std::vector<uint8_t> bytes(samples);
    return PeakOf8Bit(bytes.data(), uint32_t(bytes.size()));
}

// An entry counts as silent when its smallest value lies above the lower bound and its largest
// below the upper one; touching either bound makes it loud.
struct SilentCase {
    const char* what;
    uint32_t entry;
    TSilenceBounds bounds;
    bool silent;
};

class IsSilentTest : public ::testing::TestWithParam<SilentCase> {};

TEST_P(IsSilentTest, ComparesBothHalvesStrictlyAsSigned16Bit) {
    const SilentCase& c = GetParam();
    EXPECT_EQ(IsSilent(c.entry, c.bounds), c.silent) << c.what;
}

// The 8-bit cases find the edge of the default bounds from both sides: 127 and 129 still pass as
// silence, while 126 and 130 do not. Around the zero line, 128 alone needs a level of 256, because
// its largest value of 255 must be strictly below the level.
INSTANTIATE_TEST_SUITE_P(
    Entries, IsSilentTest,
    ::testing::Values(
        SilentCase{"digital silence", MakePeak(0, 0), kDefault, true},
        SilentCase{"just inside both bounds", MakePeak(-511, 511), kDefault, true},
        SilentCase{"largest equals the level", MakePeak(0, 512), kDefault, false},
        SilentCase{"smallest equals minus the level", MakePeak(-512, 0), kDefault, false},
        SilentCase{"loud", MakePeak(-20000, 20000), kDefault, false},
        SilentCase{"full-scale negative only", MakePeak(-32768, -32768), kDefault, false},
        // Only signed halves make a reversed entry quiet: 0x8000 as unsigned would be loud.
        SilentCase{"reversed halves", MakePeak(32767, -32768), kDefault, true},
        SilentCase{"level 1, zero", MakePeak(0, 0), Level(1), true},
        SilentCase{"level 1, +1", MakePeak(0, 1), Level(1), false},
        SilentCase{"level 1, -1", MakePeak(-1, 0), Level(1), false},
        SilentCase{"level 32767, near full scale", MakePeak(-32766, 32766), Level(32767), true},
        SilentCase{"level 32767, full scale", MakePeak(-32767, 32766), Level(32767), false},
        // 8-bit data: a silent sector's largest value is 255 on the 16-bit scale.
        SilentCase{"8-bit zero line, level 255", Peak8({128, 128}), Level(255), false},
        SilentCase{"8-bit zero line, level 256", Peak8({128, 128}), Level(256), true},
        SilentCase{"8-bit 127..129, default", Peak8({127, 128, 129}), kDefault, true},
        SilentCase{"8-bit 130, default", Peak8({128, 130}), kDefault, false},
        SilentCase{"8-bit 126, default", Peak8({126, 128}), kDefault, false}));

// A peak table made of runs: silent (digital zero) or loud sectors.
struct Run {
    bool silent;
    uint32_t sectors;
};

// Quiet sectors get the peak -3 to 4 rather than exact zero, so they count as silence by the
// threshold and not by equality. Table({Loud(100), Quiet(200)}) yields 300 entries with the
// silence at indexes 100 to 299.
std::vector<uint32_t> Table(std::initializer_list<Run> runs) {
    std::vector<uint32_t> peaks;
    for (const Run& r : runs)
        peaks.insert(peaks.end(), r.sectors, r.silent ? MakePeak(-3, 4) : MakePeak(-9000, 12000));
    return peaks;
}

constexpr Run Loud(uint32_t n) { return {false, n}; }
constexpr Run Quiet(uint32_t n) { return {true, n}; }

// relpos is a percentage that places the split between the first silent sector (0) and the first
// sector after the run (100). minRun is exclusive: a run must be longer than it to be split.
struct ScanCase {
    const char* what;
    std::vector<uint32_t> peaks;
    int relpos;
    uint32_t minRun;
    std::vector<uint32_t> splitSectors;  // positions given to SplitAt, in sectors
};

class ScanSilencesTest : public ::testing::TestWithParam<ScanCase> {};

TEST_P(ScanSilencesTest, SplitsInsideEveryLongEnoughSilence) {
    const ScanCase& c = GetParam();
    constexpr uint32_t kSectorBytes = 2352;
    std::vector<uint32_t> splits;
    // The callback gets byte positions in the order the scan finds them, and comparing whole
    // vectors checks the order and the count as well.
    ScanSilences(c.peaks.data(), uint32_t(c.peaks.size()), kSectorBytes, kDefault, c.relpos, c.minRun,
                 [&](uint32_t pos) { splits.push_back(pos); });
    // Expected sectors are multiplied out to bytes here, so a split that is not on a sector start
    // fails: 175.5 sectors would give 412776 bytes where 175 gives 411600.
    std::vector<uint32_t> expected;
    for (uint32_t s : c.splitSectors) expected.push_back(s * kSectorBytes);
    EXPECT_EQ(splits, expected) << c.what;
}

// In the case with several runs, the quiet stretches cover sectors 10-13, 24-29, 33-37 and 39-58.
// The first has 4 sectors, which is not more than 4, so it is passed over. The others split at (24
// + 30) / 2 = 27, (33 + 38) / 2 = 35 after truncation, and (39 + 59) / 2 = 49.
INSTANTIATE_TEST_SUITE_P(
    Runs, ScanSilencesTest,
    ::testing::Values(
        ScanCase{"worked run, middle", Table({Loud(100), Quiet(200), Loud(100)}), 50, 150, {200}},
        ScanCase{"worked run, first silent sector", Table({Loud(100), Quiet(200), Loud(100)}), 0, 150, {100}},
        ScanCase{"worked run, first sector after", Table({Loud(100), Quiet(200), Loud(100)}), 100, 150, {300}},
        // (50 * 251 + 50 * 100) div 100 = 175: truncated before the sector size multiplies.
        ScanCase{"151 sectors are more than 150", Table({Loud(100), Quiet(151), Loud(100)}), 50, 150, {175}},
        ScanCase{"150 sectors are not", Table({Loud(100), Quiet(150), Loud(100)}), 50, 150, {}},
        // (33 * 251 + 67 * 100) div 100 = 149.
        ScanCase{"uneven weights truncate", Table({Loud(100), Quiet(151), Loud(100)}), 33, 150, {149}},
        ScanCase{"leading silence, middle", Table({Quiet(200), Loud(100)}), 50, 150, {100}},
        // A split at 0, which SplitAt ignores.
        ScanCase{"leading silence, first sector", Table({Quiet(200), Loud(100)}), 0, 150, {0}},
        // The end of the data: SplitAt clamps it to the last sector's start.
        ScanCase{"silence to the end, after it", Table({Loud(100), Quiet(200)}), 100, 150, {300}},
        ScanCase{"several runs in order",
                 Table({Loud(10), Quiet(4), Loud(10), Quiet(6), Loud(3), Quiet(5), Loud(1), Quiet(20)}), 50, 4,
                 {27, 35, 49}},
        ScanCase{"all loud", Table({Loud(1000)}), 50, 1, {}},
        ScanCase{"all silent", Table({Quiet(1000)}), 50, 150, {500}},
        ScanCase{"empty table", {}, 50, 150, {}}));

TEST(ScanSilences, LevelDecidesWhatIsSilence) {
    // Peaks of 600 are silence at level 601 and sound at level 600.
    std::vector<uint32_t> peaks(50, MakePeak(-9000, 9000));
    peaks.insert(peaks.end(), 200, MakePeak(-600, 600));
    peaks.insert(peaks.end(), 50, MakePeak(-9000, 9000));
    for (const auto& [level, count] : {std::pair<int16_t, size_t>{601, 1}, {600, 0}}) {
        std::vector<uint64_t> splits;
        ScanSilences(peaks.data(), uint32_t(peaks.size()), 100, Level(level), 50, 150,
                     [&](uint64_t pos) { splits.push_back(pos); });
        EXPECT_EQ(splits.size(), count) << "level " << level;
        if (count) {
            EXPECT_EQ(splits[0], 150u * 100u);
        }
    }
}

struct ClampCase {
    int64_t pos;
    uint64_t dataSize;
    uint32_t sectorBytes;
    uint64_t expected;
};

// A side past 4 GiB, whose last sector holds data up to its end.
constexpr uint64_t kLongData = (uint64_t(5) << 30) + 1000;
constexpr uint64_t kLongLastSector = (kLongData - 1) / 2352 * 2352;

class ClampMarkerTest : public ::testing::TestWithParam<ClampCase> {};

TEST_P(ClampMarkerTest, KeepsTheMarkerInsideTheData) {
    const ClampCase& c = GetParam();
    EXPECT_EQ(ClampMarker(c.pos, c.dataSize, c.sectorBytes), c.expected)
        << "pos " << c.pos << " of " << c.dataSize << " bytes";
}

INSTANTIATE_TEST_SUITE_P(
    Positions, ClampMarkerTest,
    ::testing::Values(ClampCase{-5, 1000, 100, 0},        // below zero
                      ClampCase{0, 1000, 100, 0},         //
                      ClampCase{999, 1000, 100, 999},     // inside: unchanged, not rounded
                      ClampCase{1000, 1000, 100, 900},    // the end: the last sector's start
                      ClampCase{50000, 1000, 100, 900},   //
                      ClampCase{1049, 1050, 100, 1049},   // inside the partial last sector
                      ClampCase{1050, 1050, 100, 1000},   // the partial sector's start
                      ClampCase{300 * 2352, 300 * 2352, 2352, 299 * 2352},
                      ClampCase{5, 0, 100, 5},            // no data: nothing to clamp to
                      ClampCase{int64_t(1) << 40, 0, 100, uint64_t(1) << 40},
                      ClampCase{-2352, 10 * 2352 + 100, 2352, 0},
                      ClampCase{2352 + 17, 10 * 2352 + 100, 2352, 2352 + 17},
                      ClampCase{int64_t(1) << 40, 10 * 2352 + 100, 2352, 10 * 2352},
                      ClampCase{100, 100, 2352, 0},       // shorter than a sector
                      ClampCase{1000, 1000, 0, 999},      // no sector size: the last byte
                      ClampCase{999, 1000, 0, 999},       //
                      ClampCase{7, 0, 0, 7},
                      // Around 2^32 inside a longer side: unchanged, whatever 32 bits would make of it.
                      ClampCase{0xFFFFFFFF, kLongData, 2352, 0xFFFFFFFFu},
                      ClampCase{int64_t(1) << 32, kLongData, 2352, uint64_t(1) << 32},
                      ClampCase{(int64_t(1) << 32) + 17, kLongData, 2352, (uint64_t(1) << 32) + 17},
                      ClampCase{int64_t(kLongData) - 1, kLongData, 2352, kLongData - 1},
                      ClampCase{int64_t(kLongData), kLongData, 2352, kLongLastSector},
                      ClampCase{int64_t(1) << 40, kLongData, 2352, kLongLastSector},
                      // A side of exactly 4 GiB: its end is 2^32, not 0.
                      ClampCase{int64_t(1) << 32, uint64_t(1) << 32, 2352, ((uint64_t(1) << 32) - 1) / 2352 * 2352}));

}  // namespace
