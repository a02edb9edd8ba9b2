// The track list rules: reset, split, delete, rename, checks, and what observers are told.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tracks/TimeText.h"
#include "tracks/TrackList.h"
#include "core/tracks/TrackListMirror.h"

using namespace sw;
using swtest::TMirror;

namespace {

// At 4 bytes a frame a sector holds 588 frames, and 75 sectors make a second. That is why the
// expected time texts below count sectors after the dot: 1000 sectors are 13 * 75 + 25,
// "00:13.25".
constexpr uint32_t kSector = 2352;  // 44100 Hz, 16-bit stereo
// Eight different values, so a row's colour shows its place modulo 8 and a wrong shift by one row
// is caught.
const std::array<uint32_t, 8> kColors{0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80};

// Expected texts made with the same formatter prove only that the list formats the right position.
// The format itself is pinned by the literal texts in the cases, such as "00:05.50".
std::string Time(uint32_t pos) { return FormatTime(pos, DefaultWaveFormat()); }

// Compares every field of every row, reading the list through Row(). The ASSERT on the count
// returns from this helper only, not from the calling test, so the long random tests check
// HasFailure() afterwards to stop.
void ExpectSameRows(const std::vector<TTrackRow>& expected, const TTrackList& list,
                    const std::string& where) {
    ASSERT_EQ(expected.size(), list.Count()) << where;
    for (size_t i = 0; i < expected.size(); ++i) {
        const TTrackRow& e = expected[i];
        const TTrackRow& a = list.Row(i);
        EXPECT_EQ(e.Name, a.Name) << where << " row " << i;
        EXPECT_EQ(e.Checked, a.Checked) << where << " row " << i;
        EXPECT_EQ(e.StartText, a.StartText) << where << " row " << i;
        EXPECT_EQ(e.TimeText, a.TimeText) << where << " row " << i;
        EXPECT_EQ(e.Data.Start, a.Data.Start) << where << " row " << i;
        EXPECT_EQ(e.Data.Length, a.Data.Length) << where << " row " << i;
        EXPECT_EQ(e.Data.Color, a.Data.Color) << where << " row " << i;
        EXPECT_EQ(e.Data.UserNamed, a.Data.UserNamed) << where << " row " << i;
    }
}

// Fixture holding one list, a mirror that observes it, and the document values each Split needs.
// Comparing mirror.Rows with the list shows whether the notifications alone are enough to keep a
// copy up to date.
class TrackListTest : public ::testing::Test {
protected:
    void Open(std::string name, uint32_t dataSize) {
        base = std::move(name);
        size = dataSize;
        // Reset shortens the string it is given, so from here on base holds the cut name ("live"
        // for "live.set.wav") and Split passes that on as the stem of the numbered names.
        list.Reset(base, size, kColors[0]);
    }
    // Passes the fixture's present size, base and colours each time. A test that changes one of
    // these members changes what the next split sees, while the rows already in the list stay as
    // they are.
    TTrackList::TSplitResult Split(uint32_t marker) {
        return list.Split(marker, kSector, size, base, colors);
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (size_t i = 0; i < list.Count(); ++i) names.push_back(list.Row(i).Name);
        return names;
    }

    TTrackList list;
    // Must stay below list: members are initialised in the order they are declared, and this one
    // is built from the list.
    TMirror mirror{list};
    std::string base;
    uint32_t size = 0;
    std::array<uint32_t, 8> colors = kColors;

    void SetUp() override { list.SetObserver(&mirror); }
};

TEST(TrackListReset, CutsTheBaseNameAtTheFirstDot) {
    struct Case {
        const char* file;
        const char* base;
    };
    const Case cases[] = {
        {"live.set.wav", "live"}, {"concert.wav", "concert"}, {"concert", "concert"},
        {".wav", ""},             {"a..b", "a"},
    };
    for (const Case& c : cases) {
        // A new list for each case, with no observer set, so Reset is also shown to work when
        // nobody watches.
        TTrackList list;
        std::string base = c.file;
        list.Reset(base, 1000 * kSector, 0x123456);
        EXPECT_EQ(base, c.base) << c.file;
        ASSERT_EQ(list.Count(), 1u) << c.file;
        const TTrackRow& row = list.Row(0);
        EXPECT_EQ(row.Name, c.base) << c.file;
        EXPECT_TRUE(row.Checked);
        EXPECT_EQ(row.StartText, "00:00.00");
        EXPECT_EQ(row.TimeText, Time(1000 * kSector));
        EXPECT_EQ(row.Data.Start, 0u);
        EXPECT_EQ(row.Data.Length, 1000 * kSector);
        EXPECT_EQ(row.Data.Color, 0x123456u);
        EXPECT_FALSE(row.Data.UserNamed);
        EXPECT_EQ(list.CheckedLength(), 1000 * kSector);
    }
}

// Two splits leave three rows, so a reset has to report three removals and one insertion. An
// observer that only follows these calls then ends with the single new row.
TEST_F(TrackListTest, ResetRemovesEveryRowFirst) {
    Open("a", 100 * kSector);
    Split(10 * kSector);
    Split(20 * kSector);
    // Clears what opening and splitting counted, so the numbers below belong to the reset alone.
    mirror.ResetCounts();
    list.Reset(base, 50 * kSector, kColors[0]);
    EXPECT_EQ(mirror.Removed, 3);
    EXPECT_EQ(mirror.Inserted, 1);
    EXPECT_EQ(Names(), std::vector<std::string>{"a"});
    ExpectSameRows(mirror.Rows, list, "after reset");
}

// A lone row carries the bare base name. The first split gives both parts a number, so row 0 is
// renamed too although it keeps its place and colour.
TEST_F(TrackListTest, FirstSplitNumbersBothRows) {
    Open("live.set.wav", 1000 * kSector);
    EXPECT_EQ(Names(), std::vector<std::string>{"live"});
    EXPECT_EQ(Split(500 * kSector), TTrackList::TSplitResult::Split);
    EXPECT_EQ(Names(), (std::vector<std::string>{"live01", "live02"}));
    EXPECT_EQ(list.Row(0).Data.Color, kColors[0]);
    EXPECT_EQ(list.Row(1).Data.Color, kColors[1]);
    ExpectSameRows(mirror.Rows, list, "after split");
}

// One split on a fresh document of `sectors` sectors plus `extra` bytes.
struct SplitCase {
    // Becomes part of the GoogleTest test name, so it may hold only letters and digits and must
    // differ between the cases.
    const char* name;
    uint32_t dataSize;
    uint32_t marker;
    TTrackList::TSplitResult result;
    uint32_t firstLength;  // of row 0 afterwards
    // Written out as a literal rather than made with Time(), so a change in the formatter shows up
    // here.
    const char* firstTime;
};

using R = TTrackList::TSplitResult;
// A marker is a byte offset and is rounded down to a sector start. In the first case 425 * 2352 +
// 400 is 1000000, which gives 1000000 / 2352 = 425 and a cut at byte 999600. A marker that rounds
// to 0, or lies at or past the end of the data, is ignored, since one part would be empty.
const SplitCase kSplitCases[] = {
    // 400 bytes into sector 425: cut at its start, 5 seconds and 50 sectors.
    {"WorkedExample", 1000 * kSector, 425 * kSector + 400, R::Split, 425 * kSector, "00:05.50"},
    {"ExactlyOnASector", 1000 * kSector, 425 * kSector, R::Split, 425 * kSector, "00:05.50"},
    {"MarkerZero", 1000 * kSector, 0, R::Ignored, 1000 * kSector, "00:13.25"},
    {"InsideFirstSector", 1000 * kSector, kSector - 1, R::Ignored, 1000 * kSector, "00:13.25"},
    {"SecondSectorStart", 1000 * kSector, kSector, R::Split, kSector, "00:00.01"},
    {"AtDataEnd", 1000 * kSector, 1000 * kSector, R::Ignored, 1000 * kSector, "00:13.25"},
    {"BeyondDataEnd", 1000 * kSector, 0xFFFFFFFFu, R::Ignored, 1000 * kSector, "00:13.25"},
    // The last sector is partial (100 bytes): a marker in it cuts at its start.
    {"InPartialLastSector", 10 * kSector + 100, 10 * kSector + 50, R::Split, 10 * kSector,
     "00:00.10"},
    {"LastByteOfWholeSectors", 10 * kSector, 10 * kSector - 1, R::Split, 9 * kSector, "00:00.09"},
};

class SplitCaseTest : public TrackListTest, public ::testing::WithParamInterface<SplitCase> {};

TEST_P(SplitCaseTest, RoundsDownAndCutsTheContainingRow) {
    const SplitCase& c = GetParam();
    Open("t", c.dataSize);
    mirror.ResetCounts();
    EXPECT_EQ(Split(c.marker), c.result);
    // Integer division drops the remainder: byte 23519, the last of ten whole sectors, gives
    // sector 9 and position 21168.
    const uint32_t pos = c.marker / kSector * kSector;
    if (c.result == R::Split) {
        ASSERT_EQ(list.Count(), 2u);
        EXPECT_EQ(list.Row(1).Data.Start, pos);
        EXPECT_EQ(list.Row(1).Data.Length, c.dataSize - pos);
        EXPECT_EQ(list.Row(1).StartText, Time(pos));
        EXPECT_EQ(list.Row(1).TimeText, Time(c.dataSize - pos));
        EXPECT_TRUE(list.Row(1).Checked);
    } else {
        EXPECT_EQ(list.Count(), 1u);
        // The three counts only grow from zero, so a sum of 0 means an ignored marker sent the
        // observer nothing at all.
        EXPECT_EQ(mirror.Inserted + mirror.Removed + mirror.Changed, 0);
    }
    EXPECT_EQ(list.Row(0).Data.Start, 0u);
    EXPECT_EQ(list.Row(0).Data.Length, c.firstLength);
    EXPECT_EQ(list.Row(0).TimeText, c.firstTime);
    // Holds whether or not the split took place: a split only divides the length, and both parts
    // are checked.
    EXPECT_EQ(list.CheckedLength(), c.dataSize);
    ExpectSameRows(mirror.Rows, list, c.name);
}

INSTANTIATE_TEST_SUITE_P(Markers, SplitCaseTest, ::testing::ValuesIn(kSplitCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The marker 17 bytes past sector 40 rounds down to the start of row 1, where a boundary already
// stands. The result differs from Ignored, but here too the rows stay untouched and the observer
// hears nothing.
TEST_F(TrackListTest, SplitOnABoundaryChangesNothingButCounts) {
    Open("b", 100 * kSector);
    Split(40 * kSector);
    // A copy, because mirror.Rows itself would follow any change the split made and the comparison
    // would then show nothing.
    const std::vector<TTrackRow> before = mirror.Rows;
    mirror.ResetCounts();
    EXPECT_EQ(Split(40 * kSector + 17), R::OnBoundary);
    EXPECT_EQ(mirror.Inserted + mirror.Removed + mirror.Changed, 0);
    ExpectSameRows(before, list, "after boundary split");
}

TEST_F(TrackListTest, SplitWithoutRowsOrSectorSizeIsHarmless) {
    // Sets the size without Open, so the list still has no rows. A valid marker then finds no row
    // to cut and the answer is OnBoundary, not Ignored.
    size = 100 * kSector;
    EXPECT_EQ(Split(10 * kSector), R::OnBoundary);
    EXPECT_EQ(list.Count(), 0u);
    Open("c", 100 * kSector);
    // Called directly because the fixture's Split always passes kSector. A sector size of 0 cannot
    // be used to round the marker, so it has to be caught before any division.
    EXPECT_EQ(list.Split(10 * kSector, 0, size, base, colors), R::Ignored);
    EXPECT_EQ(list.Count(), 1u);
}

// The new row does not inherit the check of the row it was cut from. Cutting an unchecked track of
// 100 sectors at 30 therefore raises the checked length from 0 to 70 sectors.
TEST_F(TrackListTest, SplittingAnUncheckedTrackGivesACheckedSecondPart) {
    Open("u", 100 * kSector);
    list.SetChecked(0, false);
    EXPECT_EQ(list.CheckedLength(), 0u);
    Split(30 * kSector);
    EXPECT_FALSE(list.Row(0).Checked);
    EXPECT_TRUE(list.Row(1).Checked);
    EXPECT_EQ(list.CheckedLength(), 70 * kSector);
    ExpectSameRows(mirror.Rows, list, "after split");
}

// The row before the deleted one takes over its length; for row 0 the next row does, and its start
// moves to 0. Names and colours stay with their rows, so deleting the first of three leaves
// "name02" and "name03" with the second and third colours until another split renumbers them.
TEST_F(TrackListTest, DeleteSplitIsAbsorbedAndKeepsNamesAndColours) {
    struct Case {
        const char* name;
        size_t deleted;
        std::vector<std::string> names;
        std::vector<uint32_t> starts;  // sectors
        std::vector<uint32_t> colors;
    };
    const Case cases[] = {
        {"First", 0, {"name02", "name03"}, {0, 20}, {kColors[1], kColors[2]}},
        {"Middle", 1, {"name01", "name03"}, {0, 20}, {kColors[0], kColors[2]}},
        {"Last", 2, {"name01", "name02"}, {0, 10}, {kColors[0], kColors[1]}},
    };
    for (const Case& c : cases) {
        Open("name", 30 * kSector);
        Split(10 * kSector);
        Split(20 * kSector);
        // With the middle row unchecked the checked length differs from the whole, so an absorbed
        // length credited to the wrong row would show in the total.
        list.SetChecked(1, false);
        ASSERT_TRUE(list.DeleteSplit(c.deleted)) << c.name;
        EXPECT_EQ(Names(), c.names) << c.name;
        ASSERT_EQ(list.Count(), 2u);
        uint32_t total = 0;
        for (size_t i = 0; i < 2; ++i) {
            const TTrackRow& r = list.Row(i);
            EXPECT_EQ(r.Data.Start, c.starts[i] * kSector) << c.name << i;
            EXPECT_EQ(r.Data.Color, c.colors[i]) << c.name << i;
            EXPECT_EQ(r.StartText, Time(r.Data.Start)) << c.name << i;
            EXPECT_EQ(r.TimeText, Time(r.Data.Length)) << c.name << i;
            // Summed from the rows as they now stand, to check the list's own total. Deleting the
            // unchecked middle row hands its 10 sectors to the checked first one, which makes all
            // 30 count.
            if (r.Checked) total += r.Data.Length;
        }
        EXPECT_EQ(list.Row(0).StartText, "00:00.00") << c.name;
        EXPECT_EQ(list.Row(1).Data.Start + list.Row(1).Data.Length, 30 * kSector) << c.name;
        EXPECT_EQ(list.CheckedLength(), total) << c.name;
        ExpectSameRows(mirror.Rows, list, c.name);
    }
}

// The last remaining row cannot be deleted, as no neighbour could take its length. An index past
// the end and an empty list are refused as well, and a refusal leaves the rows alone.
TEST_F(TrackListTest, DeleteSplitNeedsTwoRowsAndAValidRow) {
    Open("d", 30 * kSector);
    EXPECT_FALSE(list.DeleteSplit(0));
    Split(10 * kSector);
    EXPECT_FALSE(list.DeleteSplit(2));
    EXPECT_EQ(list.Count(), 2u);
    list.Clear();
    EXPECT_FALSE(list.DeleteSplit(0));
}

TEST_F(TrackListTest, NextSplitAfterDeleteRenumbersEverything) {
    Open("a", 40 * kSector);
    Split(10 * kSector);
    Split(20 * kSector);
    Split(30 * kSector);
    // Leaves a02, a03 and a04 with their old names and colours. The split at 35 cuts only the last
    // of them, yet the rows before the cut must be renumbered too.
    list.DeleteSplit(0);
    Split(35 * kSector);
    EXPECT_EQ(Names(), (std::vector<std::string>{"a01", "a02", "a03", "a04"}));
    for (size_t i = 0; i < list.Count(); ++i) EXPECT_EQ(list.Row(i).Data.Color, kColors[i]);
    ExpectSameRows(mirror.Rows, list, "after delete and split");
}

// Numbers follow the row's place and not a count of automatic names. "Encore" in fourth place uses
// up number 4, so the row cut from it becomes "a05" and "a04" does not appear.
TEST_F(TrackListTest, UserNamedRowKeepsItsNameButNotItsColour) {
    Open("a", 100 * kSector);
    Split(50 * kSector);
    list.SetName(1, "Encore");
    EXPECT_TRUE(list.Row(1).Data.UserNamed);
    Split(10 * kSector);
    Split(20 * kSector);
    EXPECT_EQ(Names(), (std::vector<std::string>{"a01", "a02", "a03", "Encore"}));
    EXPECT_EQ(list.Row(3).Data.Color, kColors[3]);
    Split(70 * kSector);
    EXPECT_EQ(Names(), (std::vector<std::string>{"a01", "a02", "a03", "Encore", "a05"}));
    ExpectSameRows(mirror.Rows, list, "after splits");
}

TEST_F(TrackListTest, NamesThatLeaveTheOutputFolderAreRefused) {
    Open("a.wav", 10 * kSector);
    Split(5 * kSector);
    const struct {
        // A std::string and not a char pointer, so that a name can contain a zero byte: the length
        // 3 given for "a\0b" keeps the part after it.
        std::string name;
        bool allowed;
    } cases[] = {
        {"../x", false}, {"a/b", false}, {"/", false}, {".", false}, {"..", false},
        {std::string("a\0b", 3), false}, {"...", true}, {"..x", true}, {".hidden", true},
        {"a\\b: c?*", true}, {"", true},
        // Names go into tab-separated lists, cue sheets and CD-TEXT: no control characters,
        // UTF-8 only (an overlong form, a surrogate and a cut sequence are no UTF-8).
        {"Live\tAt Home", false}, {"a\x01", false}, {"line\nbreak", false}, {"\x7F", false},
        {"Caf\xE9", false}, {"\xC0\xAF", false}, {"\xED\xA0\x80", false}, {"\xE6\x97", false},
        {"\xCE\xA9mega \xE6\x97\xA5\xE6\x9C\xAC", true}, {"\xF0\x9F\x8E\xB5", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Names carry over from case to case, so this is the last accepted name, and a refused one
        // must leave exactly that in place.
        const std::string before = list.Row(1).Name;
        // TrackNameRefusal gives a reason as text, with an empty text meaning the name is allowed.
        // SetName has to come to the same verdict.
        EXPECT_EQ(TrackNameRefusal(c.name).empty(), c.allowed);
        EXPECT_EQ(list.SetName(1, c.name), c.allowed);
        EXPECT_EQ(list.Row(1).Name, c.allowed ? c.name : before);
        EXPECT_EQ(mirror.Rows[1].Name, list.Row(1).Name);
    }
    EXPECT_FALSE(list.SetName(2, "x"));  // no such row
}

// Each control character becomes one space and each byte that is not part of valid UTF-8 becomes
// one underscore, so the cut two-byte sequence gives "__". Valid multi-byte characters pass
// unchanged.
TEST(SafeTrackName, ReplacesControlCharactersAndBytesThatAreNotUtf8) {
    const struct {
        std::string name, safe;
    } rows[] = {
        {"Live\tAt\x01Home\r\n", "Live At Home  "}, {"Caf\xE9 au lait", "Caf_ au lait"},
        {"\xC0\xAF", "__"}, {"\xE6\x97", "__"}, {"\xCE\xA9mega", "\xCE\xA9mega"}, {"plain", "plain"},
    };
    for (const auto& row : rows) {
        bool changed = false;
        EXPECT_EQ(SafeTrackName(row.name, &changed), row.safe);
        EXPECT_EQ(changed, row.name != row.safe);
        // Whatever comes out has to pass the check that SetName applies, so a cleaned name can be
        // given to a track.
        EXPECT_EQ(TrackNameRefusal(row.safe), "");
    }
}

// An empty name hands the row back to automatic naming: UserNamed is cleared, but the row shows no
// name until a split numbers the list again.
TEST_F(TrackListTest, EmptiedNameStaysEmptyUntilTheNextSplit) {
    Open("a", 100 * kSector);
    Split(50 * kSector);
    list.SetName(0, "Intro");
    list.SetName(0, "");
    EXPECT_FALSE(list.Row(0).Data.UserNamed);
    EXPECT_EQ(Names(), (std::vector<std::string>{"", "a02"}));
    Split(80 * kSector);  // after the emptied row: it still gets its name back
    EXPECT_EQ(Names(), (std::vector<std::string>{"a01", "a02", "a03"}));
    ExpectSameRows(mirror.Rows, list, "after split");
}

// The number has at least two digits and widens when needed, from "name99" to "name100". Colours
// start over after eight rows, so row 99 takes entry 99 % 8 = 3.
TEST_F(TrackListTest, ColoursRepeatEveryEightRowsAndNamesGrowAHundredth) {
    Open("name", 200 * kSector);
    for (uint32_t s = 1; s < 101; ++s) Split(s * kSector);
    ASSERT_EQ(list.Count(), 101u);
    EXPECT_EQ(list.Row(8).Data.Color, list.Row(0).Data.Color);
    EXPECT_EQ(list.Row(8).Name, "name09");
    EXPECT_EQ(list.Row(98).Name, "name99");
    EXPECT_EQ(list.Row(99).Name, "name100");
    EXPECT_EQ(list.Row(100).Name, "name101");
    EXPECT_EQ(list.Row(99).Data.Color, kColors[99 % 8]);
    ExpectSameRows(mirror.Rows, list, "after 100 splits");
}

TEST_F(TrackListTest, NewColourTableRecoloursEveryRowAtTheNextSplit) {
    Open("a", 100 * kSector);
    for (uint32_t s = 10; s < 50; s += 10) Split(s * kSector);
    // Changing the table touches no row by itself; the list sees the new values only when the next
    // Split passes them in.
    for (uint32_t& c : colors) c += 1;
    Split(90 * kSector);
    for (size_t i = 0; i < list.Count(); ++i) EXPECT_EQ(list.Row(i).Data.Color, colors[i % 8]);
    ExpectSameRows(mirror.Rows, list, "after recolour");
}

// Guards the cost of splitting as well as the result: rows whose name and colour stay the same
// must not be reported as changed, or marking a long side from start to end would redraw the whole
// list each time.
TEST_F(TrackListTest, AscendingSplitsTouchOnlyTheNewEnd) {
    Open("a", 3000 * kSector);
    // Cuts at every second sector up to 1998, which makes 1000 rows and leaves the first row two
    // sectors long, so it can still be split at sector 1.
    for (uint32_t s = 1; s < 1000; ++s) Split(2 * s * kSector);
    ASSERT_EQ(list.Count(), 1000u);
    mirror.ResetCounts();
    Split(2500 * kSector);
    EXPECT_EQ(mirror.Inserted, 1);
    EXPECT_EQ(mirror.Changed, 1);  // the cut row's Time text
    // A split in the first row renames and recolours every row after the new one.
    mirror.ResetCounts();
    Split(kSector);
    EXPECT_EQ(mirror.Inserted, 1);
    // One change for the shortened first row and one for each of the 1000 rows behind the new one.
    // A row whose name and colour both change is still reported only once.
    EXPECT_EQ(mirror.Changed, 1 + 1000);
    ExpectSameRows(mirror.Rows, list, "after splits");
}

// The rows are 10, 30 and 60 sectors long, so each combination of checks gives its own sum. A
// change is reported only where the check really flips: unchecking row 1 twice counts once, and
// CheckAll(false) then adds just the other two rows.
TEST_F(TrackListTest, CheckedLengthAndChecks) {
    Open("a", 100 * kSector);
    Split(10 * kSector);
    Split(40 * kSector);
    mirror.ResetCounts();
    list.SetChecked(1, false);
    EXPECT_EQ(list.CheckedLength(), 70 * kSector);
    list.SetChecked(1, false);
    EXPECT_EQ(mirror.Changed, 1);
    list.CheckAll(false);
    EXPECT_EQ(list.CheckedLength(), 0u);
    EXPECT_EQ(mirror.Changed, 3);
    list.SetChecked(2, true);
    EXPECT_EQ(list.CheckedLength(), 60 * kSector);
    list.CheckAll(true);
    EXPECT_EQ(list.CheckedLength(), 100 * kSector);
    ExpectSameRows(mirror.Rows, list, "after checks");
    list.Clear();
    EXPECT_EQ(list.CheckedLength(), 0u);
}

// A row covers its start but not its end, so byte 10 * kSector already belongs to row 1. Without
// rows the answer is -1.
TEST_F(TrackListTest, TrackIndexAt) {
    EXPECT_EQ(list.TrackIndexAt(0), -1);
    Open("a", 100 * kSector + 7);
    Split(10 * kSector);
    Split(40 * kSector);
    const std::pair<uint32_t, int> cases[] = {
        {0, 0},
        {10 * kSector - 1, 0},
        {10 * kSector, 1},
        {40 * kSector, 2},
        {100 * kSector + 6, 2},
        {0xFFFFFFFFu, 2},  // beyond the data: still the last row
    };
    for (const auto& [pos, row] : cases) EXPECT_EQ(list.TrackIndexAt(pos), row) << pos;
}

// ---- against a straightforward model of the rules -----------------------------------------

// Split walks the rows and renames and recolours every row, exactly as the rules are told.
struct ModelList {
    std::vector<TTrackRow> rows;

    // Leaves Checked at the default of TTrackRow. The comparison relies on that being true, since
    // the list makes its new rows checked.
    static TTrackRow Row(uint32_t start, uint32_t length) {
        TTrackRow r;
        r.Data.Start = start;
        r.Data.Length = length;
        r.StartText = Time(start);
        r.TimeText = Time(length);
        return r;
    }
    // Expects a base name that is already cut, so it has to run after Open or Reset has shortened
    // the string.
    void Reset(const std::string& base, uint32_t size, uint32_t color) {
        rows.clear();
        TTrackRow r = Row(0, size);
        r.Name = base;
        r.Data.Color = color;
        rows.push_back(r);
    }
    void Split(uint32_t marker, uint32_t size, const std::string& base,
               const std::array<uint32_t, 8>& colors) {
        const uint32_t pos = marker / kSector * kSector;
        if (pos == 0 || pos >= size) return;
        // After the loop, end is where the last row walked ends and i is the index after that row.
        // With rows of 10, 30 and 60 sectors and a cut at 20, end goes 10, 40 and i stops at 2, so
        // row 1 is cut.
        uint32_t end = 0;
        size_t i = 0;
        while (i < rows.size() && end < pos) end += rows[i++].Data.Length;
        // Equality means pos is the end of a row and so already a boundary. With the same rows, a
        // cut at 40 stops at end = 40.
        if (!(pos < end)) return;
        TTrackRow& k = rows[i - 1];
        // The bracket is the start of the cut row, 40 - 30 = 10 in the example, which leaves it 20
        // - 10 = 10 sectors. The new row gets end - pos = 20.
        k.Data.Length = pos - (end - k.Data.Length);
        k.TimeText = Time(k.Data.Length);
        // Has to come after the last use of k, because inserting may move the rows and leave that
        // reference dangling.
        rows.insert(rows.begin() + std::ptrdiff_t(i), Row(pos, end - pos));
        for (size_t j = 0; j < rows.size(); ++j) {
            if (!rows[j].Data.UserNamed) rows[j].Name = base + TwoDigits(int(j + 1));
            rows[j].Data.Color = colors[j % 8];
        }
    }
    void Delete(size_t index) {
        if (rows.size() < 2 || index >= rows.size()) return;
        TTrackRow& into = rows[index == 0 ? 1 : index - 1];
        if (index == 0) into.Data.Start = 0;
        into.Data.Length += rows[index].Data.Length;
        into.StartText = Time(into.Data.Start);
        into.TimeText = Time(into.Data.Length);
        // Comes last because into refers to an element of the vector, and erasing shifts the
        // elements behind the removed one.
        rows.erase(rows.begin() + std::ptrdiff_t(index));
    }
    uint32_t CheckedLength() const {
        uint32_t sum = 0;
        for (const TTrackRow& r : rows)
            if (r.Checked) sum += r.Data.Length;
        return sum;
    }
};

// Watched, every change is told at once and the rows are read after each step; unwatched (as
// the command line uses the list), renumbering waits until rows are read, here only now and
// then, so what splits owe must survive deletes, renames, checks and new colours.
TEST_F(TrackListTest, RandomEditsMatchTheFullRenumbering) {
    for (const bool watched : {true, false}) {
        SCOPED_TRACE(watched ? "watched" : "unwatched");
        list.SetObserver(watched ? &mirror : nullptr);
        // Unwatched, the rows are compared only at every 37th step, so that many edits pile up
        // before a read has to settle the names and colours they left open.
        const int readEvery = watched ? 1 : 37;
        // A fixed seed makes each run repeat the same edits, so the round and step in a failure
        // message lead back to it.
        std::mt19937 random(20240611);
        for (int round = 0; round < 20; ++round) {
            const uint32_t sectors = 50 + random() % 400;
            Open("take.one.wav", sectors * kSector + random() % kSector);
            ModelList model;
            // Follows Open because it needs both the cut base name and the new size.
            model.Reset(base, size, kColors[0]);
            // Earlier rounds may have altered entries; each round starts from the known table.
            colors = kColors;
            for (int step = 0; step < 300; ++step) {
                const unsigned op = random() % 100;
                const size_t row = list.Count() ? random() % list.Count() : 0;
                std::string what;
                if (op < 45) {
                    // Reaches up to two sectors past the data, so ignored markers turn up among
                    // the valid ones.
                    const uint32_t marker = random() % (size + 2 * kSector);
                    what = "split at " + std::to_string(marker);
                    list.Split(marker, kSector, size, base, colors);
                    model.Split(marker, size, base, colors);
                } else if (op < 65) {
                    what = "delete " + std::to_string(row);
                    list.DeleteSplit(row);
                    model.Delete(row);
                } else if (op < 80) {
                    const std::string name = random() % 3 == 0 ? "" : "song" + std::to_string(step);
                    what = "rename " + std::to_string(row) + " to '" + name + "'";
                    list.SetName(row, name);
                    model.rows[row].Name = name;
                    // Mirrors the rule that an empty name makes the row automatic again. The model
                    // keeps the name empty until its next Split, as the list must.
                    model.rows[row].Data.UserNamed = !name.empty();
                } else if (op < 92) {
                    const bool checked = random() % 2;
                    what = "check " + std::to_string(row);
                    list.SetChecked(row, checked);
                    model.rows[row].Checked = checked;
                } else if (op < 95) {
                    what = "check all";
                    const bool checked = random() % 2;
                    list.CheckAll(checked);
                    for (TTrackRow& r : model.rows) r.Checked = checked;
                } else if (op < 98) {
                    what = "new colours";
                    // Neither side is told here; both receive the altered table with the next
                    // split.
                    colors[random() % 8] = random() & 0xFFFFFF;
                } else {
                    what = "reset";
                    list.Reset(base, size, colors[0]);
                    model.Reset(base, size, colors[0]);
                }
                const std::string where = "round " + std::to_string(round) + " step " +
                                          std::to_string(step) + " (" + what + ")";
                // Checked at each step even when the rows are not read, so the total must be kept
                // right while renumbering is still waiting.
                ASSERT_EQ(list.CheckedLength(), model.CheckedLength()) << where;
                if (step % readEvery != 0) continue;
                ExpectSameRows(model.rows, list, where);
                if (watched) ExpectSameRows(mirror.Rows, list, where + " [mirror]");
                // A failed comparison does not end the test by itself; without this one difference
                // would be reported again at the following steps.
                if (HasFailure()) return;
            }
        }
    }
}

// The order of the splits makes no difference to the list, watched or not.
TEST_F(TrackListTest, DescendingSplitsGiveWhatAscendingOnesGive) {
    Open("side.wav", 300 * kSector);
    for (uint32_t n = 1; n < 300; ++n) Split(n * kSector);
    const std::vector<std::string> ascending = Names();
    std::vector<uint32_t> ascendingColors;
    for (size_t i = 0; i < list.Count(); ++i) ascendingColors.push_back(list.Row(i).Data.Color);
    ASSERT_EQ(ascending.back(), "side300");
    for (const bool watched : {true, false}) {
        SCOPED_TRACE(watched ? "watched" : "unwatched");
        list.SetObserver(watched ? &mirror : nullptr);
        Open("side.wav", 300 * kSector);
        // Each of these cuts falls into the first row, so every later row moves down one place
        // each time: the worst case for renumbering, where the ascending order only adds at the
        // end.
        for (uint32_t n = 299; n >= 1; --n) Split(n * kSector);
        EXPECT_EQ(Names(), ascending);
        for (size_t i = 0; i < list.Count(); ++i) EXPECT_EQ(list.Row(i).Data.Color, ascendingColors[i]);
        EXPECT_EQ(list.Row(7).Data.Start, 7 * kSector);
    }
}

}  // namespace

namespace {

// One command's edits as the editing session records them.
template <typename Command>
TTrackEdits Recorded(TTrackList& list, Command command) {
    TTrackEdits edits;
    // Recording covers exactly what command does, and the pointer must be taken back before
    // returning because edits is a local variable.
    list.Record(&edits);
    command();
    list.Record(nullptr);
    return edits;
}

// Any order other than the two named gives ascending sectors. The generator is seeded anew on each
// call, so the same arguments give the same order again, which the undo loop below relies on.
std::vector<uint32_t> SplitOrder(const std::string& order, uint32_t count) {
    std::vector<uint32_t> sectors;
    for (uint32_t s = 1; s <= count; ++s) sectors.push_back(s);
    if (order == "descending") std::reverse(sectors.begin(), sectors.end());
    if (order == "shuffled") std::shuffle(sectors.begin(), sectors.end(), std::mt19937(7));
    return sectors;
}

}  // namespace

// A split's step keeps the row it cut and the row it made, never the later rows it only
// renumbered (their names follow from their places and are given again on undo and redo), so
// the history of N splits is linear in N in any order; undo and redo still give every row back.
TEST_F(TrackListTest, SplitStepsKeepOnlyTheRowsTheyChangedInAnyOrder) {
    constexpr uint32_t kSplits = 200;
    for (const std::string order : {"ascending", "descending", "shuffled"})
        for (const bool watched : {true, false}) {
            SCOPED_TRACE(order + (watched ? " watched" : " unwatched"));
            list.SetObserver(watched ? &mirror : nullptr);
            Open("side.wav", (kSplits + 1) * kSector);
            std::vector<TTrackEdits> steps;
            std::vector<std::vector<TTrackRow>> states;
            auto image = [&] {
                std::vector<TTrackRow> rows;
                for (size_t i = 0; i < list.Count(); ++i) rows.push_back(list.Row(i));
                return rows;
            };
            size_t recordedRows = 0;
            for (uint32_t s : SplitOrder(order, kSplits)) {
                // Taken before the split, so it shows the state that undoing this step has to
                // restore. Reading the rows also settles names still owed, so on the unwatched
                // list the steps run both with and without pending names.
                if (s % 16 == 0) states.push_back(image());
                steps.push_back(Recorded(list, [&] { Split(s * kSector); }));
                recordedRows += steps.back().Rows.size();
            }
            // The first split also renames the single row, which carries the bare base name.
            EXPECT_LE(recordedRows, 2 * kSplits + 1);
            const std::vector<TTrackRow> last = image();
            ASSERT_EQ(last.back().Name, "side201");
            // Back to the start, comparing where an image was taken on the way.
            for (size_t k = steps.size(), taken = states.size(); k-- > 0;) {
                list.Undo(steps[k]);
                // Images are used up from the back, because undo meets the sampled sectors in
                // reverse order.
                if (SplitOrder(order, kSplits)[k] % 16 == 0) ExpectSameRows(states[--taken], list, "undone");
            }
            ASSERT_EQ(list.Count(), 1u);
            EXPECT_EQ(list.Row(0).Name, "side");
            // Redo must run in the original order, since each step builds on the rows the previous
            // one left.
            for (const TTrackEdits& step : steps) list.Redo(step);
            ExpectSameRows(last, list, "redone");
            if (watched) ExpectSameRows(mirror.Rows, list, "mirror");
            if (HasFailure()) return;
        }
}

// Random commands, each a step, with undos and redos among them, on a list nobody watches
// (names owed across steps and given when read) and on a watched twin: after every undo and
// redo the twin, and whenever it is read the unwatched list, show what the commands gave.
TEST_F(TrackListTest, UndoAndRedoOfUnwatchedStepsMatchAWatchedTwin) {
    std::mt19937 random(20270104);
    TTrackList twin;
    TMirror twinMirror{twin};
    twin.SetObserver(&twinMirror);
    list.SetObserver(nullptr);
    for (int round = 0; round < 10; ++round) {
        const uint32_t sectors = 40 + random() % 200;
        Open("take.wav", sectors * kSector);
        std::string twinBase = "take.wav";
        twin.Reset(twinBase, size, kColors[0]);
        // Each list recorded its own edits, so each gets only its own half back on undo and redo.
        std::vector<std::pair<TTrackEdits, TTrackEdits>> steps;  // (list's, twin's)
        auto image = [&] {
            std::vector<TTrackRow> rows;
            for (size_t i = 0; i < twin.Count(); ++i) rows.push_back(twin.Row(i));
            return rows;
        };
        // Has one entry more than steps: states[0] is the fresh list and states[done] the state in
        // force now. The images come from the twin, so taking one does not make the unwatched list
        // settle its names.
        std::vector<std::vector<TTrackRow>> states{image()};  // after each step in force
        size_t done = 0;
        for (int turn = 0; turn < 400; ++turn) {
            const unsigned op = random() % 100;
            // The list has at least one row throughout, as DeleteSplit refuses the last one, so
            // the remainder is defined.
            const size_t row = random() % list.Count();
            const uint32_t marker = random() % (size + kSector);
            const std::string name = random() % 3 == 0 ? "" : "song" + std::to_string(turn);
            // Stays empty when the turn is an undo or a redo, which is how the code below knows
            // there is no new step to record.
            std::function<void(TTrackList&)> command;
            // With nothing to undo or redo the turn falls through to a later branch and becomes a
            // split.
            if (op < 15 && done > 0) {
                --done;
                list.Undo(steps[done].first);
                twin.Undo(steps[done].second);
            } else if (op < 25 && done < steps.size()) {
                list.Redo(steps[done].first);
                twin.Redo(steps[done].second);
                ++done;
            } else if (op < 65) {
                command = [&](TTrackList& l) { l.Split(marker, kSector, size, base, colors); };
            } else if (op < 75) {
                command = [&](TTrackList& l) { l.DeleteSplit(row); };
            } else if (op < 85) {
                command = [&](TTrackList& l) { l.SetName(row, name); };
            } else if (op < 92) {
                // The target is any sector start, whether or not it suits the row. Both lists get
                // the same call, and the result is recorded as a step either way.
                command = [&](TTrackList& l) { l.MoveSplit(row, marker / kSector * kSector); };
            } else if (op < 94) {
                command = [&](TTrackList& l) { l.SetChecked(row, op % 2 == 0); };
            } else if (op < 97) {
                // One step of several changes, as a batch makes: names a split gave, then frozen
                // by a delete or an emptied name.
                command = [&](TTrackList& l) {
                    l.Split(marker, kSector, size, base, colors);
                    // Of the values 94 to 96 that lead here, 95 deletes and the other two empty a
                    // name. The row index is still valid because the split before it cannot
                    // shorten the list.
                    if (op % 2) l.DeleteSplit(row); else l.SetName(row, "");
                    l.Split(marker / 2, kSector, size, base, colors);
                    l.DeleteSplit(0);
                };
            } else {
                colors[random() % 8] = random() & 0xFFFFFF;
                command = [&](TTrackList& l) { l.Split(marker, kSector, size, base, colors); };
            }
            if (command) {
                // A new command after undos drops the undone steps. With 5 steps and done at 3,
                // steps shrinks to 3 and states to 4 before each gains one.
                steps.resize(done);
                states.resize(done + 1);
                // The two recordings may run in either order, which does not matter because each
                // touches only its own list.
                steps.emplace_back(Recorded(list, [&] { command(list); }),
                                   Recorded(twin, [&] { command(twin); }));
                states.push_back(image());
                ++done;
            }
            const std::string where = "round " + std::to_string(round) + " turn " + std::to_string(turn);
            // After a new command this image has just been taken from the twin; after an undo or
            // redo it is the older one that the twin has to return to.
            ExpectSameRows(states[done], twin, where + " [twin]");
            ExpectSameRows(twinMirror.Rows, twin, where + " [twin's mirror]");
            // Reading the unwatched list only every fifth turn lets owed names cross several
            // steps, undos and redos before they are settled.
            if (turn % 5 == 0) ExpectSameRows(states[done], list, where);
            if (HasFailure()) return;
        }
    }
}
