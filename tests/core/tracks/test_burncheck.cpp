// The burn check: each rule at its boundary, the order of the problems, and the read-out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tracks/BurnCheck.h"
#include "tracks/TrackList.h"

using namespace sw;

namespace {

// Builds track lists from lengths in sectors, runs CheckBurn on them and compares the texts and
// rows of the problems it returns. Tracks makes the list and Texts flattens the result, so a
// comparison catches a missing, extra or misplaced problem alike. The tests go from track and disc
// rules to formats, CD-format copies and CD-TEXT names, then to the order of problems and the
// one-line read-out. Lengths count 75 sectors to the second: 300 are the 4 second minimum and 4500
// a minute.
constexpr uint32_t kSector = 2352;
const std::array<uint32_t, 8> kColors{1, 2, 3, 4, 5, 6, 7, 8};
const WAVEFORMATEX kCd = DefaultWaveFormat();

// Tracks of the given lengths in sectors (the last may end in part of a sector: extraBytes),
// named t01, t02, ...; the rows in unchecked left out.
TTrackList Tracks(const std::vector<uint32_t>& sectors, std::vector<size_t> unchecked = {}, uint32_t extraBytes = 0,
                  uint32_t sectorBytes = kSector) {
    // A variable rather than a literal at the calls, since Reset and Split both work with the same
    // base name.
    std::string base = "t";
    uint32_t size = extraBytes;
    for (uint32_t s : sectors) size += s * sectorBytes;
    TTrackList list;
    list.Reset(base, size, kColors[0]);
    uint32_t at = 0;
    // Splits fall only between tracks, so the last length is never used as a position: the last
    // track takes what remains, extraBytes included. {300, 299, 300} gives 899 sectors split at
    // 300 and 599. Writing k + 1 on the left also keeps an empty vector from wrapping below zero.
    for (size_t k = 0; k + 1 < sectors.size(); ++k) {
        at += sectors[k];
        list.Split(at * sectorBytes, sectorBytes, size, base, kColors);
    }
    // Must follow the splits: the numbers are rows of the finished list, counted from 0.
    for (size_t row : unchecked) list.SetChecked(row, false);
    return list;
}

// Keeps the order of the problems, which the comparisons rely on.
std::vector<std::string> Texts(const TBurnCheck& check) {
    std::vector<std::string> texts;
    for (const TBurnProblem& p : check.Problems) texts.push_back(p.Text);
    return texts;
}

// One disc and what the check must say about it. The entries of problems and rows belong together
// by index; a row counts from 0, so "Track 02" is row 1, and -1 marks a problem of the whole disc.
struct RuleCase {
    const char* what;
    TTrackList tracks;
    int minutes;
    std::vector<std::string> problems;
    std::vector<int> rows;
};

TEST(CheckBurn, EachRuleAtItsBoundary) {
    const std::string shortTrack = "; a CD track needs at least 4 seconds.";
    // Parentheses matter here: 99 or 100 tracks of 300 sectors. Even 100 of them last only 6:40,
    // so the disc length rule stays out of the track count cases.
    std::vector<uint32_t> ninetyNine(99, 300), hundred(100, 300);
    // Times read minutes:seconds.sectors, so 299 sectors are 3 * 75 + 74, or 00:03.74. For the 74
    // minute limit, 333000 - 300 + 301 = 333001 sectors, one too many. Four extra bytes at 80
    // minutes count as a whole further sector, hence 80:00.01. The unchecked last track of 10
    // sectors gets one problem only, none for being short.
    const RuleCase cases[] = {
        {"one track of 4 seconds", Tracks({300}), 80, {}, {}},
        {"299 sectors", Tracks({300, 299, 300}), 80, {"Track 02 \"t02\" lasts 00:03.74" + shortTrack}, {1}},
        {"the last track is short too", Tracks({300, 1}), 80, {"Track 02 \"t02\" lasts 00:00.01" + shortTrack}, {1}},
        {"99 tracks", Tracks(ninetyNine), 80, {}, {}},
        {"100 tracks", Tracks(hundred), 80, {"100 tracks are checked; an audio CD holds at most 99."}, {-1}},
        {"100 rows, 99 checked", Tracks(hundred, {50}), 80, {}, {}},
        {"74 minutes exactly", Tracks({74 * 4500}), 74, {}, {}},
        {"74 minutes and a sector", Tracks({74 * 4500 - 300, 301}), 74,
         {"The disc would take 74:00.01, more than the 74 min disc holds."}, {-1}},
        {"80 minutes exactly", Tracks({80 * 4500}), 80, {}, {}},
        {"80 minutes and part of a sector", Tracks({80 * 4500}, {}, 4), 80,
         {"The disc would take 80:00.01, more than the 80 min disc holds."}, {-1}},
        {"an unchecked first and middle track still burn as pregaps", Tracks({80 * 4500 - 600, 300, 300}, {0, 1}), 80,
         {}, {}},
        {"no track checked", Tracks({300, 300}, {0, 1}), 80, {"No track is checked."}, {-1}},
        {"an unchecked last track", Tracks({300, 300, 10}, {2}), 80,
         {"Track 03 \"t03\" is unchecked after the last checked track: it would be burned as part of that track."},
         {2}},
        // A pregap is no part of its track's 4 seconds.
        {"a short track after a gap", Tracks({300, 300, 299}, {1}), 80,
         {"Track 03 \"t03\" lasts 00:03.74" + shortTrack}, {2}},
    };
    // Burns() is compared in both directions: true for the cases without a problem, false for the
    // others.
    for (const RuleCase& c : cases) {
        const TBurnCheck check = CheckBurn(kCd, c.tracks, "disc", c.minutes);
        EXPECT_EQ(Texts(check), c.problems) << c.what;
        std::vector<int> rows;
        for (const TBurnProblem& p : check.Problems) rows.push_back(p.Row);
        EXPECT_EQ(rows, c.rows) << c.what;
        EXPECT_EQ(check.Burns(), c.problems.empty()) << c.what;
    }
}

TEST(CheckBurn, EachFormatField) {
    struct Case {
        WAVEFORMATEX format;
        std::vector<std::string> problems;
    };
    // The fields are tag, channels, rate, bytes per second, block size, bits and extra size. The
    // rows with several faults also fix the order of the messages: the PCM tag comes before bits,
    // and rate before bits before channels.
    const Case cases[] = {
        {{WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0}, {}},
        {{WAVE_FORMAT_PCM, 2, 48000, 192000, 4, 16, 0}, {"The document is 48000 Hz; an audio CD needs 44100 Hz."}},
        {{WAVE_FORMAT_PCM, 2, 44100, 88200, 2, 8, 0}, {"The document has 8 bits per sample; an audio CD needs 16."}},
        {{WAVE_FORMAT_PCM, 1, 44100, 88200, 2, 16, 0}, {"The document has 1 channel; an audio CD needs 2 (stereo)."}},
        {{3, 2, 44100, 352800, 8, 32, 0},
         {"The document is not PCM audio; an audio CD needs 16-bit PCM.",
          "The document has 32 bits per sample; an audio CD needs 16."}},
        {{WAVE_FORMAT_PCM, 1, 22050, 22050, 1, 8, 0},
         {"The document is 22050 Hz; an audio CD needs 44100 Hz.",
          "The document has 8 bits per sample; an audio CD needs 16.",
          "The document has 1 channel; an audio CD needs 2 (stereo)."}},
    };
    for (const Case& c : cases) {
        // Ten seconds in the format's own sectors.
        const TTrackList tracks = Tracks({750}, {}, 0, SectorBytesOf(c.format));
        // The length is 750 sectors whatever the format, so no length problem mixes with the
        // format ones.
        const TBurnCheck check = CheckBurn(c.format, tracks, "disc", 80);
        EXPECT_EQ(Texts(check), c.problems) << c.format.nSamplesPerSec << " Hz " << c.format.wBitsPerSample << " bits";
        EXPECT_EQ(check.UsedSectors, 750u);
    }
}

// A document not in CD format burns from its CD-format copy: the copy's format and positions
// are checked (the same sectors), and without the copy the check says it is missing.
TEST(CheckBurn, ADocumentInAnotherFormatIsCheckedAsItsCdFormatCopy) {
    // 576000 bytes per second / 75 = 7680 bytes a sector, against 2352 in the copy. Sector counts
    // stay the same in both: 200 are 2 * 75 + 50, shown as 00:02.50.
    const WAVEFORMATEX hiRes{WAVE_FORMAT_PCM, 2, 96000, 576000, 6, 24, 0};
    // 200 and 400 sectors: the first too short for a CD track, in the copy as in the document.
    const TTrackList tracks = Tracks({200, 400}, {}, 0, SectorBytesOf(hiRes));
    const TBurnCheck copied = CheckBurn(hiRes, tracks, "disc", 80, {true, "disc.cd.wav"});
    EXPECT_EQ(Texts(copied), std::vector<std::string>{"Track 01 \"t01\" lasts 00:02.50; a CD track needs at least 4 seconds."});
    EXPECT_EQ(copied.UsedSectors, 600u);
    // Same tracks, but the flag now says the copy does not exist: the format problems return,
    // followed by the missing copy, and the short track still comes last.
    const TBurnCheck missing = CheckBurn(hiRes, tracks, "disc", 80, {false, "disc.cd.wav"});
    EXPECT_EQ(Texts(missing),
              (std::vector<std::string>{"The document is 96000 Hz; an audio CD needs 44100 Hz.",
                                        "The document has 24 bits per sample; an audio CD needs 16.",
                                        "There is no CD-format copy \"disc.cd.wav\"; saving a cue sheet for CD writing makes one.",
                                        "Track 01 \"t01\" lasts 00:02.50; a CD track needs at least 4 seconds."}));
}

// Names are quoted in the messages as they stand, before any change. Track 04, with exactly 80
// characters, is absent from the expected list: the cut starts at 81. In track 05 the accented
// letters are in ISO 8859-1, so just the other three characters are listed. When editing these
// strings, note that a hex escape runs on through any following hex digit; "\xA9mega" works
// because m is not one.
TEST(CheckBurn, NamesThatCdTextMustChange) {
    TTrackList tracks = Tracks({300, 300, 300, 300, 300, 300, 300});
    tracks.SetName(0, "12\" Mix");
    tracks.SetName(1, std::string(81, 'x'));
    tracks.SetName(2, "");
    tracks.SetName(3, std::string(80, 'y'));
    tracks.SetName(4, "\xCE\xA9mega \xE6\x97\xA5\xE6\x9C\xAC \xC3\xA9t\xC3\xA9");
    tracks.SetName(5, "Back\\");
    tracks.SetName(6, "\xCE\xA9");
    const TBurnCheck check = CheckBurn(kCd, tracks, "a \"b\"", 80);
    EXPECT_EQ(Texts(check),
              (std::vector<std::string>{
                  "The disc title \"a \"b\"\" must change for CD-TEXT: its double quotes become single ones.",
                  "Track 01 \"12\" Mix\": its name must change for CD-TEXT: its double quotes become single ones.",
                  "Track 02 \"" + std::string(81, 'x') + "\": its name must change for CD-TEXT: it is cut to 80 characters.",
                  "Track 03 \"\": its name must change for CD-TEXT: it is empty.",
                  "Track 05 \"\xCE\xA9mega \xE6\x97\xA5\xE6\x9C\xAC \xC3\xA9t\xC3\xA9\": its name must change for CD-TEXT: "
                  "\"\xCE\xA9\", \"\xE6\x97\xA5\", \"\xE6\x9C\xAC\" are not in ISO 8859-1 and become \"?\".",
                  "Track 06 \"Back\\\": its name must change for CD-TEXT: its backslashes become slashes.",
                  "Track 07 \"\xCE\xA9\": its name must change for CD-TEXT: \"\xCE\xA9\" is not in ISO 8859-1 and becomes \"?\"."}));
}

TEST(CheckBurn, DiscWideProblemsComeFirst) {
    // Mono 16-bit needs 88200 / 75 = 1176 bytes a sector. The channel count concerns the disc, row
    // 1 is short with 10 sectors, and row 2 is unchecked at the end.
    const TBurnCheck check =
        CheckBurn({WAVE_FORMAT_PCM, 1, 44100, 88200, 2, 16, 0}, Tracks({300, 10, 5}, {2}, 0, 1176), "d", 80);
    ASSERT_EQ(check.Problems.size(), 3u);
    EXPECT_EQ(check.Problems[0].Row, -1);
    EXPECT_EQ(check.Problems[1].Row, 1);
    EXPECT_EQ(check.Problems[2].Row, 2);
    // With several problems the read-out gives the first one's text alone, so their order decides
    // what it shows.
    EXPECT_EQ(BurnReadout(check), "The document has 1 channel; an audio CD needs 2 (stereo).");
}

TEST(BurnReadout, SaysWhatTheDiscUses) {
    struct Case {
        uint32_t sectors;
        int minutes;
        const char* text;
    };
    // The first case is 62:14 and 74 sectors: the rest of a second is dropped, not rounded up to
    // 62:15. Minutes are not padded (0:04), seconds are, and a disc filled exactly still fits.
    for (const Case& c : {Case{(62 * 60 + 14) * 75 + 74, 80, "fits 80 min: 62:14 used"},
                          Case{300, 74, "fits 74 min: 0:04 used"},
                          Case{80 * 4500, 80, "fits 80 min: 80:00 used"}}) {
        EXPECT_EQ(BurnReadout(CheckBurn(kCd, Tracks({c.sectors}), "d", c.minutes)), c.text);
    }
}

}  // namespace
