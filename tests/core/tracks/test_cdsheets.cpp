// The sheets for CD burners: CD-TEXT strings, the CD cue sheet's bytes for each way of
// leaving tracks out, the TOC file, the FILE name beside the sheet, and names that come back
// through both cue styles.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/Errors.h"
#include "support/WavBytes.h"
#include "core/tracks/CueLoadTesting.h"
#include "tracks/CdLayout.h"
#include "tracks/CdSheets.h"
#include "tracks/CueSheet.h"
#include "tracks/TrackList.h"

using namespace sw;

namespace {

// Checks the text handed to CD burning programs: cleaned-up CD-TEXT strings, the CD cue sheet, the
// TOC file and the file name written into them. Most tests take a list of four ten-second tracks,
// uncheck or rename some, and compare the resulting text with exact bytes, line ends included.
// Unchecked tracks are not written as tracks; their audio becomes the pregap of the next checked
// one. Two further groups load written sheets back through the cue reader and convert positions of
// other formats to CD frames. Times in the sheets read minutes, seconds and frames, 75 frames to a
// second.
constexpr uint32_t kSector = 2352;
const std::array<uint32_t, 8> kColors{1, 2, 3, 4, 5, 6, 7, 8};

// Four tracks of 10 seconds over 44100 Hz 16-bit stereo, named side01 .. side04, with the
// given rows (from 0) unchecked.
TTrackList FourTracks(std::initializer_list<size_t> unchecked) {
    std::string base = "side";
    TTrackList list;
    // 3000 sectors are 40 seconds, and the splits at 750, 1500 and 2250 cut them into four equal
    // tracks of 10 seconds.
    const uint32_t size = 3000 * kSector;
    list.Reset(base, size, kColors[0]);
    for (uint32_t s : {750u, 1500u, 2250u}) list.Split(s * kSector, kSector, size, base, kColors);
    for (size_t row : unchecked) list.SetChecked(row, false);
    return list;
}

// fixes is a set of bits, so a text that needs two changes carries both flags.
struct CdTextCase {
    std::string text;
    std::string written;
    unsigned fixes;
};

TEST(CdTextOf, EmptyQuotedAndLongTextsAreMade) {
    const std::string eighty(80, 'a');
    const CdTextCase cases[] = {
        {"Side one", "Side one", 0},
        {"", "Track 07", cfEmpty},
        {"12\" Mix \"B\"", "12' Mix 'B'", cfQuote},
        {eighty, eighty, 0},
        {eighty + "b", eighty, cfTooLong},
        // A character of ISO 8859-1 is one byte on the disc, whatever it takes in UTF-8.
        {std::string(79, 'a') + "\xC3\xA9", std::string(79, 'a') + "\xC3\xA9", 0},
        {eighty + "\xC3\xA9", eighty, cfTooLong},
        {"\"" + eighty, "'" + std::string(79, 'a'), cfQuote | cfTooLong},
        // Others become '?'; a backslash (which would end the string early) a slash.
        {"\xCE\xA9mega \xE6\x97\xA5\xE6\x9C\xAC\xE6\x97\xA5", "?mega ???", cfNotLatin1},
        {"AC\\DC \\", "AC/DC /", cfBackslash},
        {"bad \xFF byte", "bad ? byte", cfNotLatin1},
    };
    for (const CdTextCase& c : cases) {
        const TCdText t = CdTextOf(c.text, "Track 07");
        EXPECT_EQ(t.Text, c.written) << c.text;
        EXPECT_EQ(t.Fixes, c.fixes) << c.text;
    }
    EXPECT_EQ(CdTextOf("\xCE\xA9mega \xE6\x97\xA5\xE6\x9C\xAC\xE6\x97\xA5", "").Replaced,
              (std::vector<std::string>{"\xCE\xA9", "\xE6\x97\xA5", "\xE6\x9C\xAC"}));
}

struct CueCase {
    const char* what;
    std::vector<size_t> unchecked;
    std::string tracks;  // the lines after FILE
};

// GoogleTest finds this function through the parameter's type and uses it to label a case; without
// it the label would be a dump of the object's bytes.
void PrintTo(const CueCase& c, std::ostream* os) { *os << c.what; }

class CdCueSheetTextTest : public ::testing::TestWithParam<CueCase> {};

TEST_P(CdCueSheetTextTest, UncheckedTracksBecomePregaps) {
    const CueCase& c = GetParam();
    // Starts with all rows checked and unchecks them here, because FourTracks takes an
    // initializer_list and the case holds a vector.
    TTrackList list = FourTracks({});
    for (size_t row : c.unchecked) list.SetChecked(row, false);
    EXPECT_EQ(CdCueSheetText({"side.wav", "side", ""}, list, DefaultWaveFormat()),
              "TITLE \"side\"\r\nFILE \"side.wav\" WAVE\r\n" + c.tracks)
        << c.what;
}

// Track numbers count the checked tracks, so with row 1 unchecked side03 becomes track 02. Its
// INDEX 00 is where the gap begins, 10 seconds, and its INDEX 01 is its own start, 20 seconds. An
// unchecked last track leaves no line behind, as no checked track follows to take it as a pregap.
INSTANTIATE_TEST_SUITE_P(
    Layouts, CdCueSheetTextTest,
    ::testing::Values(
        CueCase{"all checked", {},
                "  TRACK 01 AUDIO\r\n    TITLE \"side01\"\r\n    INDEX 01 00:00:00\r\n"
                "  TRACK 02 AUDIO\r\n    TITLE \"side02\"\r\n    INDEX 01 00:10:00\r\n"
                "  TRACK 03 AUDIO\r\n    TITLE \"side03\"\r\n    INDEX 01 00:20:00\r\n"
                "  TRACK 04 AUDIO\r\n    TITLE \"side04\"\r\n    INDEX 01 00:30:00\r\n"},
        CueCase{"a gap between checked tracks is the next one's pregap", {1},
                "  TRACK 01 AUDIO\r\n    TITLE \"side01\"\r\n    INDEX 01 00:00:00\r\n"
                "  TRACK 02 AUDIO\r\n    TITLE \"side03\"\r\n    INDEX 00 00:10:00\r\n    INDEX 01 00:20:00\r\n"
                "  TRACK 03 AUDIO\r\n    TITLE \"side04\"\r\n    INDEX 01 00:30:00\r\n"},
        CueCase{"two unchecked in a row make one pregap", {1, 2},
                "  TRACK 01 AUDIO\r\n    TITLE \"side01\"\r\n    INDEX 01 00:00:00\r\n"
                "  TRACK 02 AUDIO\r\n    TITLE \"side04\"\r\n    INDEX 00 00:10:00\r\n    INDEX 01 00:30:00\r\n"},
        CueCase{"an unchecked first track is track 1's pregap from 00:00:00", {0},
                "  TRACK 01 AUDIO\r\n    TITLE \"side02\"\r\n    INDEX 00 00:00:00\r\n    INDEX 01 00:10:00\r\n"
                "  TRACK 02 AUDIO\r\n    TITLE \"side03\"\r\n    INDEX 01 00:20:00\r\n"
                "  TRACK 03 AUDIO\r\n    TITLE \"side04\"\r\n    INDEX 01 00:30:00\r\n"},
        CueCase{"an unchecked last track has no track of its own", {3},
                "  TRACK 01 AUDIO\r\n    TITLE \"side01\"\r\n    INDEX 01 00:00:00\r\n"
                "  TRACK 02 AUDIO\r\n    TITLE \"side02\"\r\n    INDEX 01 00:10:00\r\n"
                "  TRACK 03 AUDIO\r\n    TITLE \"side03\"\r\n    INDEX 01 00:20:00\r\n"},
        CueCase{"none checked", {0, 1, 2, 3}, ""}));

TEST(CdCueSheetText, TitlesAreMadeFitAndThePerformerComesWhenSet) {
    TTrackList list = FourTracks({});
    list.SetName(0, "12\" Mix");
    list.SetName(1, std::string(90, 'x'));
    list.SetName(2, "");
    const std::string text = CdCueSheetText({"/other/My Side.wav", "A \"B\"", "Band"}, list, DefaultWaveFormat());
    // Cuts the text before the second track, so the header lines and the first track are compared
    // exactly and the longer names are looked up separately below.
    EXPECT_EQ(text.substr(0, text.find("  TRACK 02")),
              "TITLE \"A 'B'\"\r\nPERFORMER \"Band\"\r\nFILE \"/other/My Side.wav\" WAVE\r\n"
              "  TRACK 01 AUDIO\r\n    TITLE \"12' Mix\"\r\n    INDEX 01 00:00:00\r\n");
    EXPECT_NE(text.find("    TITLE \"" + std::string(80, 'x') + "\"\r\n"), std::string::npos);
    // An empty name is replaced by one made from the track's number in the sheet, which is third
    // here.
    EXPECT_NE(text.find("  TRACK 03 AUDIO\r\n    TITLE \"Track 03\"\r\n"), std::string::npos);
    EXPECT_EQ(text.find("REM"), std::string::npos);

    // No disc title, no performer: neither line.
    EXPECT_TRUE(CdCueSheetText({"a.wav", "", ""}, list, DefaultWaveFormat()).starts_with("FILE \"a.wav\" WAVE\r\n"));
    // The FILE name stands between double quotes and must reach the file unchanged, so unlike a
    // title it cannot have its quotes swapped; both writers refuse it.
    EXPECT_THROW(CdCueSheetText({"a\"b.wav", "", ""}, list, DefaultWaveFormat()), EUserError);
    EXPECT_THROW(TocFileText({"a\"b.wav", "", ""}, list, DefaultWaveFormat()), EUserError);
}

TEST(TocFileText, TracksWithCdTextTheirPartOfTheFileAndPregaps) {
    const TTrackList list = FourTracks({0, 2});
    EXPECT_EQ(TocFileText({"side.wav", "side", ""}, list, DefaultWaveFormat()),
              "CD_DA\n\nCD_TEXT {\n  LANGUAGE_MAP {\n    0 : 9\n  }\n  LANGUAGE 0 {\n    TITLE \"side\"\n  }\n}\n"
              "\nTRACK AUDIO\nCD_TEXT {\n  LANGUAGE 0 {\n    TITLE \"side02\"\n  }\n}\n"
              "FILE \"side.wav\" 00:00:00 00:20:00\nSTART 00:10:00\n"
              "\nTRACK AUDIO\nCD_TEXT {\n  LANGUAGE 0 {\n    TITLE \"side04\"\n  }\n}\n"
              "FILE \"side.wav\" 00:20:00 00:20:00\nSTART 00:10:00\n");
    // Burners want a disc title when the tracks have one; the performer goes everywhere.
    const std::string toc = TocFileText({"side.wav", "", "Band"}, FourTracks({}), DefaultWaveFormat());
    EXPECT_NE(toc.find("    TITLE \"Untitled\"\n    PERFORMER \"Band\"\n"), std::string::npos);
    EXPECT_NE(toc.find("    TITLE \"side04\"\n    PERFORMER \"Band\"\n"), std::string::npos);
    EXPECT_NE(toc.find("FILE \"side.wav\" 00:10:00 00:10:00\n"), std::string::npos);

    // CD-TEXT in ISO 8859-1, as cdrdao puts the bytes on the disc; the last track ends on its
    // last whole sector.
    TTrackList named = FourTracks({});
    named.SetName(3, "Caf\xC3\xA9 \xCE\xA9");
    const std::string latin = TocFileText({"side.wav", "", ""}, named, DefaultWaveFormat());
    EXPECT_NE(latin.find("    TITLE \"Caf\xE9 ?\"\n"), std::string::npos) << latin;
    TTrackList partEnd;
    std::string base = "side";
    partEnd.Reset(base, 40 * 2352 + 1000, 0);
    partEnd.Split(10 * 2352, 2352, 40 * 2352 + 1000, base, {});
    const std::string whole = TocFileText({"side.wav", "", ""}, partEnd, DefaultWaveFormat());
    EXPECT_TRUE(whole.ends_with("FILE \"side.wav\" 00:00:10 00:00:30\n")) << whole;
}

// More checked tracks than a CD holds give neither a sheet nor a TOC, with the burn check's
// reason; unchecked tracks past the 99th do not count.
TEST(CdSheets, MoreThanNinetyNineCheckedTracksAreRefused) {
    const struct {
        size_t tracks, unchecked;
        bool refused;
    } rows[] = {{99, 0, false}, {100, 0, true}, {101, 2, false}, {150, 0, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.tracks) + " tracks, " + std::to_string(row.unchecked) + " unchecked");
        TTrackList list;
        std::string base = "side";
        const uint32_t size = uint32_t(row.tracks) * 300 * kSector;
        list.Reset(base, size, kColors[0]);
        for (uint32_t k = 1; k < row.tracks; ++k) list.Split(k * 300 * kSector, kSector, size, base, kColors);
        for (size_t k = 0; k < row.unchecked; ++k) list.SetChecked(row.tracks - 1 - 2 * k, false);
        const size_t checked = row.tracks - row.unchecked;
        for (const bool toc : {false, true}) {
            try {
                (toc ? TocFileText : CdCueSheetText)({"side.wav", "", ""}, list, DefaultWaveFormat());
                EXPECT_FALSE(row.refused) << (toc ? "TOC" : "sheet");
            } catch (const EUserError& e) {
                EXPECT_TRUE(row.refused) << e.what();
                EXPECT_EQ(std::string(e.what()), std::to_string(checked) + " tracks are checked; an audio CD holds at most 99.");
            }
        }
    }
}

TEST(CdFileName, BareBesideTheSheetAbsoluteElsewhere) {
    const std::string dir = swtest::TempDir() + "/cdname";
    std::filesystem::create_directories(dir + "/sub");
    // The expected absolute names are normalised too, so the comparison does not depend on how the
    // temporary folder is spelled.
    const std::string abs = std::filesystem::absolute(dir).lexically_normal().string();
    struct Case {
        std::string wav, sheet, name;
    };
    // Folders are compared after normalising: /sub/../x.cue lies in the same folder as the WAV
    // file, so the bare name is enough. From inside sub the bare name would point to the wrong
    // folder, so the full path is written.
    const Case cases[] = {
        {dir + "/My Side.wav", dir + "/x.cue", "My Side.wav"},
        {dir + "/./My Side.wav", dir + "/sub/../x.cue", "My Side.wav"},
        {dir + "/My Side.wav", dir + "/sub/x.cue", abs + "/My Side.wav"},
        {dir + "/sub/../My Side.wav", dir + "/sub/x.cue", abs + "/My Side.wav"},
    };
    for (const Case& c : cases) EXPECT_EQ(CdFileName(c.wav, c.sheet), c.name) << c.wav << " for " << c.sheet;
    std::filesystem::remove_all(dir);
}

// ---- names through both styles ----------------------------------------------------------

TEST(CueSheetNames, ComeBackThroughBothStyles) {
    // Row 1 keeps its automatic name, which shows that a written name comes back as a user's name
    // even if the list had made it itself.
    TTrackList list = FourTracks({});
    const std::string longName(300, 'n');
    list.SetName(0, "Intro; \xC3\xA9t\xC3\xA9");
    list.SetName(2, longName);
    list.SetName(3, "  spaced  ");
    struct Case {
        const char* style;
        std::string text;
        std::vector<std::string> names;
    };
    // The first name holds a semicolon, the character that starts the name in the editor's style,
    // and the last has blanks at both ends; both styles must bring these back unchanged.
    const Case cases[] = {
        // Our own style keeps every byte, a 300-byte name whole.
        {"editor", CueSheetText("/music/side.wav", list), {"Intro; \xC3\xA9t\xC3\xA9", "side02", longName, "  spaced  "}},
        // The CD style carries what CD-TEXT can.
        {"cd", CdCueSheetText({"side.wav", "side", ""}, list, DefaultWaveFormat()),
         {"Intro; \xC3\xA9t\xC3\xA9", "side02", std::string(80, 'n'), "  spaced  "}},
    };
    for (const Case& c : cases) {
        // The host's document has the path the editor style writes in full. The CD style writes
        // just side.wav, which resolves to the same path from the sheet's folder given to
        // LoadCueSheet.
        swtest::TListHost host("/music/side.wav", 3000);
        TMemorySource source(c.text);
        LoadCueSheet(source, host, "/music/side.cue");
        // Stops the test here if the count is off, since the loop below reads four rows by index.
        ASSERT_EQ(host.List.Count(), 4u) << c.style;
        for (size_t k = 0; k < 4; ++k) {
            EXPECT_EQ(host.List.Row(k).Data.Start, list.Row(k).Data.Start) << c.style << " row " << k;
            EXPECT_EQ(host.List.Row(k).Name, c.names[k]) << c.style << " row " << k;
            EXPECT_TRUE(host.List.Row(k).Data.UserNamed) << c.style << " row " << k;
        }
    }
}

}  // namespace

namespace {

// Positions in a document of another format and in CD audio, by their time: inside the data
// the start of the CD sector the time falls in, the end of the data at its time; the copy
// whole sectors. At 16000 or 8000 Hz a sector is no whole number of frames, and the minute
// must stay a minute of CD audio.
TEST(CdFramesAt, PositionsKeepTheirTime) {
    struct Case {
        WAVEFORMATEX format;
        uint32_t bytes, dataSize;
        uint64_t frames, copyFrames;
    };
    const WAVEFORMATEX hiRes{WAVE_FORMAT_PCM, 2, 96000, 576000, 6, 24, 0};
    const WAVEFORMATEX stereo16k{WAVE_FORMAT_PCM, 2, 16000, 64000, 4, 16, 0};  // 213 frames a sector
    const WAVEFORMATEX mono8k{WAVE_FORMAT_PCM, 1, 8000, 16000, 2, 16, 0};      // 106 frames a sector
    constexpr uint32_t kBig = 1u << 30;
    const Case cases[] = {
        {DefaultWaveFormat(), 2352 * 3, kBig, 588 * 3, 0},
        {DefaultWaveFormat(), 2352 * 3 + 4, kBig, 588 * 3, 0},
        {DefaultWaveFormat(), 2352 * 3 + 4, 2352 * 3 + 4, 588 * 3 + 1, 588 * 3},
        {hiRes, 7680 * 10, kBig, 5880, 0},
        {hiRes, 7680 * 10 + 640 * 6, kBig, 5880, 0},
        {hiRes, 7680 * 10 + 640 * 6, 7680 * 10 + 640 * 6, 5880 + 294, 5880},
        {hiRes, 7680 + 5, 7680 + 5, 588, 588},  // less than a frame
        {stereo16k, 60 * 64000, 60 * 64000, 2646000, 2646000},
        {stereo16k, 1000 * 852, kBig, 998 * 588, 0},  // 13.3125 s
        {mono8k, 60 * 16000, 60 * 16000, 2646000, 2646000},
        {mono8k, 212 * 7, kBig, 588 * 6, 0},  // 742 frames: 6.96 sectors
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.format.nSamplesPerSec) + " Hz, " + std::to_string(c.bytes) + " bytes");
        EXPECT_EQ(CdFramesAt(c.bytes, c.dataSize, c.format), c.frames);
        if (c.bytes == c.dataSize) {
            EXPECT_EQ(CdCopyFrames(c.dataSize, c.format), c.copyFrames);
        }
    }
}

// The sheet of a CD-format copy names the copy and gives its times: the document's sectors.
TEST(CdCueSheetText, ACopysSheetHasTheDocumentsSectors) {
    const WAVEFORMATEX hiRes{WAVE_FORMAT_PCM, 2, 96000, 576000, 6, 24, 0};
    std::string base = "side";
    TTrackList list;
    const uint32_t size = 1000 * 7680 + 3000;
    list.Reset(base, size, 0);
    list.Split(400 * 7680, 7680, size, base, {});
    const std::string text = CdCueSheetText({"side.cd.wav", "", "", true}, list, hiRes);
    EXPECT_EQ(text, "FILE \"side.cd.wav\" WAVE\r\n  TRACK 01 AUDIO\r\n    TITLE \"side01\"\r\n    INDEX 01 00:00:00\r\n"
                    "  TRACK 02 AUDIO\r\n    TITLE \"side02\"\r\n    INDEX 01 00:05:25\r\n");
    const std::string toc = TocFileText({"side.cd.wav", "", "", true}, list, hiRes);
    EXPECT_NE(toc.find("FILE \"side.cd.wav\" 00:00:00 00:05:25\n"), std::string::npos) << toc;
    // The copy ends on its last whole sector: 1000 of them.
    EXPECT_NE(toc.find("FILE \"side.cd.wav\" 00:05:25 00:08:00\n"), std::string::npos) << toc;
}

}  // namespace
