// Reading a published track list: the line forms of sleeves and databases, headings passed
// over, and every unreadable line reported with its number.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tracks/TrackListText.h"

using namespace sw;

namespace {

// Feeds published track list text to ParseTrackList and checks both halves of the result: the
// tracks read, with position, name, length and source line, and the errors for lines that could
// not be read. One table holds single lines that must parse, another holds texts for which Ok()
// must be false. The plain tests between them cover whole lists, where the reading of one line can
// depend on its neighbours.
struct TLineCase {
    const char* what;
    const char* line;
    const char* position;
    const char* name;
    // The whole length in seconds, hours included: 1:02:03 is 3600 + 120 + 3 = 3723.
    uint32_t seconds;
};

class TrackLineTest : public ::testing::TestWithParam<TLineCase> {};

TEST_P(TrackLineTest, GivesPositionNameAndLength) {
    const TLineCase& c = GetParam();
    const TParsedTrackList list = ParseTrackList(c.line);
    // The streamed message is evaluated only on failure, so front() is never called on an empty
    // error list.
    ASSERT_TRUE(list.Errors.empty()) << c.what << ": " << TrackListErrorText(list.Errors.front());
    // Fatal, because the checks below index Tracks[0].
    ASSERT_EQ(list.Tracks.size(), 1u) << c.what;
    EXPECT_EQ(list.Tracks[0].Position, c.position) << c.what;
    EXPECT_EQ(list.Tracks[0].Name, c.name) << c.what;
    EXPECT_EQ(list.Tracks[0].Seconds, c.seconds) << c.what;
    EXPECT_EQ(list.Tracks[0].Line, 1u) << c.what;
}

// Some rows pull against each other: "7.Morning" gives up its number as a position, while "99 Red
// Kites" and "1969 (Remastered)" keep theirs in the title. Where a \x escape is followed by a hex
// digit, as in "\xA0" "5:00" or "\xBF" "A1", the literal is split; joined, the escape would
// swallow that digit.
INSTANTIATE_TEST_SUITE_P(
    Forms, TrackLineTest,
    ::testing::Values(
        TLineCase{"side letter and number", "A1 Stairway Down 3:45", "A1", "Stairway Down", 225},
        TLineCase{"number with a dot, length in brackets", "1. Stairway Down (3:45)", "1", "Stairway Down", 225},
        TLineCase{"title, dash, length", "Stairway Down - 3:45", "", "Stairway Down", 225},
        TLineCase{"tab-separated columns", "01\tStairway Down\t3:45", "01", "Stairway Down", 225},
        TLineCase{"database columns with the artist", "B2\tThe Quiet Ones \xE2\x80\x93 Harbour Lights\t4:02", "B2",
                  "The Quiet Ones \xE2\x80\x93 Harbour Lights", 242},
        TLineCase{"en dash before the length", "Harbour Lights \xE2\x80\x93 4:02", "", "Harbour Lights", 242},
        TLineCase{"quoted title, wiki style", "3. \"Harbour Lights\" \xE2\x80\x93 4:02", "3", "Harbour Lights", 242},
        TLineCase{"curly quotes", "\xE2\x80\x9CHarbour Lights\xE2\x80\x9D 4:02", "", "Harbour Lights", 242},
        TLineCase{"hours", "A1 Side-Long Suite 1:02:03", "A1", "Side-Long Suite", 3723},
        TLineCase{"minutes above an hour", "Side-Long Suite 72:10", "", "Side-Long Suite", 4330},
        TLineCase{"square brackets", "2) Morning [5:00]", "2", "Morning", 300},
        TLineCase{"dot leaders", "Morning ........ 5:00", "", "Morning", 300},
        TLineCase{"bar between columns", "4 | Morning | 5:00", "4", "Morning", 300},
        TLineCase{"lower-case side", "b3 Morning 5:00", "b3", "Morning", 300},
        TLineCase{"number glued to the title", "7.Morning 5:00", "7", "Morning", 300},
        TLineCase{"CR LF and blanks around", "  A2   Morning   5:00  \r\n", "A2", "Morning", 300},
        TLineCase{"no-break spaces", "A2\xC2\xA0Morning\xC2\xA0" "5:00", "A2", "Morning", 300},
        TLineCase{"a number in the title is kept", "Symphony No. 5 - 12:30", "", "Symphony No. 5", 750},
        TLineCase{"a title that starts with a number", "99 Red Kites 3:52", "", "99 Red Kites", 232},
        TLineCase{"a side word in the title", "A Day at the Races 3:10", "", "A Day at the Races", 190},
        TLineCase{"brackets in the title", "Morning (Live) 5:00", "", "Morning (Live)", 300},
        TLineCase{"a year is no position", "1969 (Remastered) 3:00", "", "1969 (Remastered)", 180},
        TLineCase{"byte-order mark", "\xEF\xBB\xBF" "A1 Morning 5:00", "A1", "Morning", 300}));

TEST(TrackListText, ReadsAWholeSleeveWithHeadingsAndTotals) {
    const TParsedTrackList list = ParseTrackList(
        "Tracklist\n"
        "\n"
        "Side A\n"
        "No.\tTitle\tLength\n"
        "A1\tOpening\t3:01\n"
        "A2\tSecond Song\t4:30\n"
        "Side B:\n"
        "B1\tThird (Reprise)\t10:00\n"
        "Total length: 17:31\n");
    // Ok() can be false with no errors at all, as for a text of headings alone, so the message
    // checks for an empty list before calling front().
    ASSERT_TRUE(list.Ok()) << (list.Errors.empty() ? "" : TrackListErrorText(list.Errors.front()));
    ASSERT_EQ(list.Tracks.size(), 3u);
    EXPECT_EQ(list.Tracks[0].Name, "Opening");
    EXPECT_EQ(list.Tracks[1].Position, "A2");
    EXPECT_EQ(list.Tracks[2].Name, "Third (Reprise)");
    EXPECT_EQ(list.Tracks[2].Line, 8u);
    // 181 + 270 + 600 = 1051 seconds, the 17:31 that the sleeve's own total gives.
    EXPECT_EQ(ListedSeconds(list.Tracks), 181u + 270u + 600u);
}

// Bare numbers that count the lines are positions; before one title alone they are its words.
TEST(TrackListText, BareNumbersArePositionsWhenTheyCountTheLines) {
    // The run starts at 9, so the count need not begin at 1; it is enough that 9, 10, 11 go up
    // line by line.
    const TParsedTrackList numbered = ParseTrackList("9 Opening 3:01\n10 Second Song 4:30\n11 Last 2:00\n");
    ASSERT_TRUE(numbered.Ok());
    EXPECT_EQ(numbered.Tracks[0].Name, "Opening");
    EXPECT_EQ(numbered.Tracks[2].Position, "11");
    EXPECT_EQ(numbered.Tracks[2].Name, "Last");
    // 99 followed by 7 does not count up, so both numbers stay in their titles.
    const TParsedTrackList titles = ParseTrackList("99 Red Kites 3:01\n7 Seconds 4:30\n");
    ASSERT_TRUE(titles.Ok());
    EXPECT_EQ(titles.Tracks[0].Name, "99 Red Kites");
    EXPECT_EQ(titles.Tracks[1].Name, "7 Seconds");
    // Only one of the two lines has a number, which makes no count: 7 stays in the name and the
    // position is empty.
    const TParsedTrackList mixed = ParseTrackList("Opening 3:01\n7 Seconds 4:30\n");
    ASSERT_TRUE(mixed.Ok());
    EXPECT_EQ(mixed.Tracks[1].Name, "7 Seconds");
    EXPECT_EQ(mixed.Tracks[1].Position, "");
}

struct TBrokenCase {
    const char* what;
    // A std::string rather than a const char*, so that the NUL row can pass its length of 14 and
    // keep the text after the zero byte.
    std::string text;
    std::vector<size_t> errorLines;
    // Runs parallel to errorLines and must have as many entries, since the test indexes both with
    // the same k.
    std::vector<const char*> messages;  // each a part of the matching error's text
    size_t tracks;                      // the lines that were read
};

class BrokenTrackListTest : public ::testing::TestWithParam<TBrokenCase> {};

TEST_P(BrokenTrackListTest, ReportsEachUnreadableLineByNumber) {
    const TBrokenCase& c = GetParam();
    const TParsedTrackList list = ParseTrackList(c.text);
    // Fatal, so that the loop below never indexes past the errors found.
    ASSERT_EQ(list.Errors.size(), c.errorLines.size()) << c.what;
    for (size_t k = 0; k < c.errorLines.size(); ++k) {
        EXPECT_EQ(list.Errors[k].Line, c.errorLines[k]) << c.what;
        const std::string text = TrackListErrorText(list.Errors[k]);
        EXPECT_EQ(text.rfind("Line " + std::to_string(c.errorLines[k]) + ": ", 0), 0u) << c.what << ": " << text;
        EXPECT_NE(text.find(c.messages[k]), std::string::npos) << c.what << ": " << text;
    }
    EXPECT_EQ(list.Tracks.size(), c.tracks) << c.what;
    EXPECT_FALSE(list.Ok()) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, BrokenTrackListTest,
    ::testing::Values(
        TBrokenCase{"no length", "A1 Opening 3:01\nA2 Second Song\nA3 Last 2:00\n", {2}, {"no length"}, 2},
        TBrokenCase{"seconds above 59", "Opening 3:01\nSecond 4:75\n", {2}, {"seconds of 4:75"}, 1},
        TBrokenCase{"minutes above 59 with hours", "Suite 1:75:00\n", {1}, {"minutes of 1:75:00"}, 0},
        TBrokenCase{"zero length", "Opening 0:00\n", {1}, {"zero"}, 0},
        TBrokenCase{"length without a title", "A1 3:01\nA2 Fine 2:00\n", {1}, {"no title"}, 1},
        TBrokenCase{"one-digit seconds", "Opening 3:1\n", {1}, {"no length"}, 0},
        TBrokenCase{"length glued to a word", "Opening3:01\n", {1}, {"no length"}, 0},
        TBrokenCase{"unclosed bracket", "Opening (3:01\n", {1}, {"no length"}, 0},
        TBrokenCase{"several, in line order", "\nIntro\nOpening 3:01\n\nSecond 9:99\nOutro\n", {2, 5, 6},
                    {"\"Intro\"", "seconds", "\"Outro\""}, 1},
        TBrokenCase{"a NUL byte", std::string("Open\0ing 3:01\n", 14), {1}, {"NUL"}, 0},
        TBrokenCase{"nothing but headings", "Side A\nTracklist\n", {}, {}, 0}));

}  // namespace
