// The auto-split run while recording: fed the side's bytes in the pieces a recording writes,
// its peak entries are those of the finished file's table and its splits at the end those of
// the auto-split of that file, in both modes; the fixed level's splits appear as soon as
// their gap ends, and the relative mode's estimate follows the side as it plays.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <vector>

#include "audio/SectorPeakScanner.h"
#include "audio/WaveUtil.h"
#include "support/RecordSide.h"
#include "tracks/AutoCut.h"
#include "tracks/LiveSplitFinder.h"
#include "tracks/RelativeSplit.h"

using namespace sw;
using namespace swtest;

namespace {

std::vector<uint8_t> BytesOf(const TRecordSide& side) {
    std::vector<uint8_t> bytes;
    bytes.reserve(side.DataBytes());
    RenderRecordSide(side, [&](const uint8_t* p, uint32_t n) { bytes.insert(bytes.end(), p, p + n); });
    return bytes;
}

// What the auto-split of the finished file hands to SplitAt, as sectors (levels: the file's,
// as the opening pass makes them).
std::vector<uint32_t> AutoSplitOf(const std::vector<uint32_t>& table, const TLiveSplitRule& rule,
                                  const std::vector<TSectorLevel>* levels = nullptr) {
    std::vector<uint32_t> sectors;
    const auto count = uint32_t(table.size());
    if (rule.Mode == TLiveSplitMode::Fixed)
        ScanSilences(table.data(), count, 1, rule.Bounds, rule.RelPos, rule.MinRun,
                     [&](uint32_t pos) { sectors.push_back(pos); });
    else
        sectors = PlanRelativeSplit(TSectorView{table.data(), levels ? levels->data() : nullptr, count}, rule.Relative).Splits;
    return sectors;
}

// The sound card's own faint noise (about -85 dBFS), or digital zeros, for seconds of a side's format.
std::vector<uint8_t> CardNoise(const TRecordSide& side, double seconds, bool zeros) {
    std::vector<uint8_t> bytes(size_t(seconds * 75) * side.SectorBytes(), side.Bits == 8 ? 128 : 0);
    uint32_t draw = 12345;
    for (size_t k = 0; !zeros && k < bytes.size(); k += side.Bits / 8) {
        draw = draw * 1664525u + 1013904223u;
        const int v = int(draw >> 30) - 2;  // -2 .. 1
        if (side.Bits == 8) bytes[k] = uint8_t(128 + (v > 0 ? 1 : v < -1 ? -1 : 0));
        else bytes[k] = uint8_t(v), bytes[k + 1] = uint8_t(v < 0 ? 0xFF : 0);
    }
    return bytes;
}

// Four or five songs of 8 to 16 s: sides short enough for the sanitizers' build.
TSideRecipe LiveSide(uint32_t seed, uint32_t rate, uint16_t channels, uint16_t bits) {
    TSideRecipe recipe = ShortSideRecipe(seed, rate, channels, bits);
    recipe.MinSongs = 4;
    recipe.MaxSongs = 5;
    recipe.MinSongSeconds = 8;
    recipe.MaxSongSeconds = 16;
    return recipe;
}

TLiveSplitRule Fixed(int level, uint32_t minRun, int relpos) {
    TLiveSplitRule rule;
    rule.Mode = TLiveSplitMode::Fixed;
    rule.Bounds = {int16_t(-level), int16_t(level)};
    rule.MinRun = minRun;
    rule.RelPos = relpos;
    return rule;
}

TLiveSplitRule Relative(TRelativeSplitOptions options) {
    TLiveSplitRule rule;
    rule.Mode = TLiveSplitMode::Relative;
    rule.Relative = options;
    return rule;
}

// Where the recording was stopped: at the side's end, or early, where what is heard last
// decides a split that only the end of the recording can judge.
enum class TStop { AtTheEnd, AtTheLastGapsEnd, TwoSecondsIntoTheLastSong };

struct TLiveCase {
    const char* what;
    TSideRecipe side;
    TLiveSplitRule rule;
    uint32_t piece;  // bytes handed over at a time, as the recording thread's buffers
    TStop stop = TStop::AtTheEnd;
    // Before and after the side, the sound card's near-silence (or digital zeros), as a
    // recording begun before the needle drops and stopped after the run-out has them.
    double cardSeconds = 0;
    bool cardZeros = false;
};

void PrintTo(const TLiveCase& c, std::ostream* os) { *os << c.what; }

uint32_t StopSector(const TRecordSide& side, TStop stop, uint32_t sectors) {
    if (stop == TStop::AtTheEnd || side.Gaps.empty()) return sectors;
    const double end = side.Gaps.back().End + (stop == TStop::TwoSecondsIntoTheLastSong ? 2 * 75 : 0);
    return std::min(sectors, uint32_t(end));
}

class LiveSplitEqualsAutoSplit : public ::testing::TestWithParam<TLiveCase> {};

TEST_P(LiveSplitEqualsAutoSplit, OnTheFinishedRecording) {
    const TLiveCase& c = GetParam();
    const TRecordSide side = MakeRecordSide(c.side);
    std::vector<uint8_t> bytes = BytesOf(side);
    std::vector<uint32_t> table = PeakTableOf(side);
    std::vector<TSectorLevel> levels = LevelTableOf(side);
    // A recording stopped early is a file of that much: its table is the prefix.
    table.resize(StopSector(side, c.stop, uint32_t(table.size())));
    levels.resize(table.size());
    bytes.resize(std::min(bytes.size(), size_t(table.size()) * side.SectorBytes() + side.SectorBytes() / 2));
    const TSampleKind kind = side.Bits == 16 ? TSampleKind::Int16 : TSampleKind::UInt8;
    if (c.cardSeconds > 0) {
        // Whole sectors of it before and after: the file's tables are theirs around the side's.
        bytes.resize(table.size() * side.SectorBytes());
        const std::vector<uint8_t> card = CardNoise(side, c.cardSeconds, c.cardZeros);
        bytes.insert(bytes.begin(), card.begin(), card.end());
        bytes.insert(bytes.end(), card.begin(), card.end());
        table.clear();
        levels.clear();
        TSectorPeakScanner file(side.SectorBytes(), kind, side.Channels);
        file.Feed(bytes.data(), uint32_t(bytes.size()), [&](uint32_t entry, const TSectorLevel& level) {
            table.push_back(entry);
            levels.push_back(level);
        });
    }

    TSectorPeakScanner scanner(side.SectorBytes(), kind, side.Channels);
    TLiveSplitFinder finder(c.rule, uint32_t(table.size()));
    std::vector<uint32_t> entries;
    std::vector<TSectorLevel> entryLevels;
    for (size_t at = 0; at < bytes.size(); at += c.piece) {
        const auto n = uint32_t(std::min<size_t>(c.piece, bytes.size() - at));
        const size_t first = entries.size();
        scanner.Feed(bytes.data() + at, n, [&](uint32_t entry, const TSectorLevel& level) {
            entries.push_back(entry);
            entryLevels.push_back(level);
        });
        finder.Feed(entries.data() + first, entryLevels.data() + first, uint32_t(entries.size() - first));
    }
    const std::vector<uint32_t> shown = finder.Splits();  // the last estimate while recording
    finder.Finish();

    ASSERT_TRUE(entries == table) << c.what << ": the streamed entries are not the file's peak table";
    ASSERT_EQ(entryLevels.size(), levels.size()) << c.what;
    for (size_t k = 0; k < levels.size(); ++k)
        ASSERT_EQ(std::memcmp(&entryLevels[k], &levels[k], sizeof(TSectorLevel)), 0) << c.what << ": levels of sector " << k;
    const std::vector<uint32_t> expected = AutoSplitOf(table, c.rule, &levels);
    // The splits shown while recording are not lost at the stop.
    if (c.cardSeconds > 0) {
        EXPECT_EQ(shown, expected) << c.what;
    }
    EXPECT_GE(expected.size(), side.Gaps.size() / 2) << c.what << ": a side the rule hardly splits proves little";
    EXPECT_EQ(finder.Splits(), expected) << c.what;
}

TRelativeSplitOptions WithCount(int tracks) {
    TRelativeSplitOptions options;
    options.TrackCount = tracks;
    return options;
}

TRelativeSplitOptions AtGapStart() {
    TRelativeSplitOptions options;
    options.RelPos = 0;
    options.MinGapSeconds = 1.5;
    return options;
}

// Buffers of 35280 bytes, and pieces that cut sectors and 16-bit samples anywhere.
INSTANTIATE_TEST_SUITE_P(
    Sides, LiveSplitEqualsAutoSplit,
    ::testing::Values(
        TLiveCase{"fixed, CD format", LiveSide(3, 44100, 2, 16), Fixed(512, 75, 50), WaveBufferBytes},
        TLiveCase{"fixed, gap end, 48 kHz mono", LiveSide(5, 48000, 1, 16), Fixed(400, 40, 100), 4097},
        TLiveCase{"fixed, gap start, 8 bits", LiveSide(7, 22050, 2, 8), Fixed(600, 60, 0), 999},
        // Silences longer than the minimum also inside songs: many splits.
        TLiveCase{"fixed, a level above the music's quiet parts", LiveSide(11, 44100, 2, 16),
                  Fixed(4000, 20, 30), WaveBufferBytes},
        TLiveCase{"relative, CD format", LiveSide(3, 44100, 2, 16), Relative({}), WaveBufferBytes},
        TLiveCase{"relative, 24 kHz mono 8 bits", LiveSide(13, 24000, 1, 8), Relative({}), 1001},
        TLiveCase{"relative, a track count", LiveSide(17, 44100, 2, 16), Relative(WithCount(3)), 35281},
        TLiveCase{"relative, gap start", LiveSide(19, 48000, 2, 16), Relative(AtGapStart()), WaveBufferBytes},
        // Stopped in a gap: the silence at the end is judged at the stop.
        TLiveCase{"fixed, stopped at a gap's end", LiveSide(3, 44100, 2, 16), Fixed(512, 75, 50),
                  WaveBufferBytes, TStop::AtTheLastGapsEnd},
        // Stopped just after a gap: the estimate made last has not seen the sound after it.
        TLiveCase{"relative, stopped in the last song", LiveSide(3, 44100, 2, 16), Relative({}),
                  WaveBufferBytes, TStop::TwoSecondsIntoTheLastSong},
        TLiveCase{"relative, another side stopped in the last song", LiveSide(29, 44100, 2, 16), Relative({}),
                  WaveBufferBytes, TStop::TwoSecondsIntoTheLastSong},
        TLiveCase{"relative, near-silent ends", LiveSide(31, 44100, 2, 16), Relative({}), WaveBufferBytes,
                  TStop::AtTheEnd, 4, false},
        TLiveCase{"relative, digital zeros at both ends, 8 bits", LiveSide(37, 22050, 1, 8), Relative({}), 1001,
                  TStop::AtTheEnd, 4, true}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// While the side plays: the fixed level's split comes with the first loud sector after its
// gap; the relative estimate holds a split in each true gap a few seconds after the gap ends.
TEST(LiveSplitWhileRecording, SplitsAppearSoonAfterTheirGapEnds) {
    const TRecordSide side = MakeRecordSide(LiveSide(23, 44100, 2, 16));
    const std::vector<uint32_t> table = PeakTableOf(side);
    const auto count = uint32_t(table.size());
    ASSERT_GE(side.Gaps.size(), 3u);

    TLiveSplitFinder fixed(Fixed(512, 75, 50));
    const std::vector<uint32_t> fixedEnd = AutoSplitOf(table, fixed.Rule());
    for (uint32_t s = 0; s < count; ++s) {
        fixed.Feed(&table[s], 1);
        // Every split whose silent run has ended within the sectors fed so far is there.
        size_t due = 0;
        for (const uint32_t split : fixedEnd) {
            uint32_t end = split;
            while (end < count && IsSilent(table[end], fixed.Rule().Bounds)) ++end;
            if (end < s + 1) ++due;
        }
        ASSERT_EQ(fixed.Splits().size(), due) << "after sector " << s;
    }

    TLiveSplitFinder relative(Relative({}));
    constexpr uint32_t kSecond = 75;
    size_t seen = 0;
    for (const TTrueGap& gap : side.Gaps) {
        // Fed to a little after the gap: a second of sound past it and one estimate's interval.
        const uint32_t until = std::min(count, uint32_t(gap.End) + 2 * kSecond + TLiveSplitFinder::kReplanSectors);
        if (relative.Sectors() < until) relative.Feed(&table[relative.Sectors()], until - relative.Sectors());
        const auto& splits = relative.Splits();
        const bool inside = std::any_of(splits.begin(), splits.end(), [&](uint32_t s) {
            return s + kSecond / 2 >= uint32_t(gap.First) && s <= uint32_t(gap.End) + kSecond / 2;
        });
        seen += inside ? 1 : 0;
        EXPECT_TRUE(inside) << "no split by " << until << " in the gap " << gap.First << ".." << gap.End;
    }
    EXPECT_EQ(seen, side.Gaps.size());
}

// Every kind, cut anywhere: the entries and levels are those of the document's scan of each sector.
TEST(SectorPeakScanner, GivesTheTableOfEverySampleKind) {
    const struct {
        TSampleKind kind;
        uint32_t sectorBytes;
    } kinds[] = {{TSampleKind::UInt8, 1176}, {TSampleKind::Int16, 2352}, {TSampleKind::Int24, 3528},
                 {TSampleKind::Int32, 4704}, {TSampleKind::Float32, 4704}};
    for (const auto& k : kinds) {
        std::vector<uint8_t> bytes(k.sectorBytes * 20 + 7);
        uint32_t seed = uint32_t(k.kind) + 1;
        for (size_t i = 0; i < bytes.size(); ++i) {
            seed = seed * 1664525u + 1013904223u;
            // Floats kept within a few times full scale; quiet sectors among loud ones.
            const uint8_t b = uint8_t(seed >> 24);
            bytes[i] = k.kind == TSampleKind::Float32 && i % 4 == 3 ? uint8_t(0x3C + (b & 0x83)) : (i / k.sectorBytes) % 3 ? b : uint8_t(b & 3);
        }
        const uint32_t scanned = k.sectorBytes / (2 * ContainerBytesOf(k.kind));
        std::vector<uint32_t> expected;
        for (size_t at = 0; at + k.sectorBytes <= bytes.size(); at += k.sectorBytes)
            expected.push_back(PeakScanOf(k.kind)(bytes.data() + at, scanned));
        std::vector<TSectorLevel> expectedLevels;
        const uint32_t frames = k.sectorBytes / (2 * ContainerBytesOf(k.kind));
        for (size_t at = 0; at + k.sectorBytes <= bytes.size(); at += k.sectorBytes)
            expectedLevels.push_back(SectorLevelOf(bytes.data() + at, frames, 2, k.kind));
        // Pieces of whole sectors and more are scanned where they lie, the others as they come.
        for (uint32_t piece : {1u, 5u, 997u, k.sectorBytes, 3 * k.sectorBytes + 1}) {
            TSectorPeakScanner scanner(k.sectorBytes, k.kind);
            TSectorPeakScanner withLevels(k.sectorBytes, k.kind, 2);
            std::vector<uint32_t> entries, levelEntries;
            std::vector<TSectorLevel> levels;
            for (size_t at = 0; at < bytes.size(); at += piece) {
                const auto n = uint32_t(std::min<size_t>(piece, bytes.size() - at));
                scanner.Feed(bytes.data() + at, n, [&](uint32_t e) { entries.push_back(e); });
                withLevels.Feed(bytes.data() + at, n, [&](uint32_t e, const TSectorLevel& l) {
                    levelEntries.push_back(e);
                    levels.push_back(l);
                });
            }
            EXPECT_EQ(entries, expected) << "kind " << int(k.kind) << ", pieces of " << piece;
            EXPECT_EQ(levelEntries, expected) << "kind " << int(k.kind) << ", pieces of " << piece << ", with levels";
            ASSERT_EQ(levels.size(), expectedLevels.size());
            for (size_t j = 0; j < levels.size(); ++j)
                EXPECT_EQ(std::memcmp(&levels[j], &expectedLevels[j], sizeof(TSectorLevel)), 0)
                    << "kind " << int(k.kind) << ", pieces of " << piece << ", sector " << j;
        }
    }
}

TEST(LiveSplitOff, FindsNothing) {
    const std::vector<uint32_t> silence(1000, 0);
    TLiveSplitFinder finder(TLiveSplitRule{});
    EXPECT_FALSE(finder.Feed(silence.data(), uint32_t(silence.size())));
    EXPECT_FALSE(finder.Finish());
    EXPECT_TRUE(finder.Splits().empty());
}

}  // namespace
