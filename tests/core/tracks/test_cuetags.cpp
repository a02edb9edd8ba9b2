// The album's and the tracks' fields through cue sheets: a sheet with every disc and track
// field comes back field for field through both styles, the program's own style keeps any
// one-line text exactly, and a text never passes for a FILE or INDEX line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/tracks/CueLoadTesting.h"
#include "tracks/CdSheets.h"
#include "tracks/CueSheet.h"
#include "tracks/CueTags.h"

using namespace sw;
using namespace swtest;

namespace {

// What a sheet left in host: the album, and each row's start, name and fields.
struct TLoaded {
    TAlbum Album;
    // Byte offsets into the audio, not sectors: INDEX 01 00:08:00 is 8 * 75 = 600 sectors of 2352
    // bytes, so the start is 1411200.
    std::vector<uint32_t> Starts;
    // Starts, Names and Tags run in parallel: index k is the same row in all three.
    std::vector<std::string> Names;
    std::vector<TTrackTags> Tags;
};

// Each call loads into a host of its own, so nothing from a sheet loaded before can show up in the
// result.
TLoaded Load(const std::string& text) {
    TListHost host("/music/side.wav", 3000);
    TMemorySource source(text);
    LoadCueSheet(source, host, "/music/side.cue");
    TLoaded loaded{host.Album, {}, {}, {}};
    for (size_t k = 0; k < host.List.Count(); ++k) {
        loaded.Starts.push_back(host.List.Row(k).Data.Start);
        loaded.Names.push_back(host.List.Row(k).Name);
        loaded.Tags.push_back(host.List.Row(k).Tags());
    }
    return loaded;
}

// Both styles of what Load read, read back.
std::pair<TLoaded, TLoaded> SavedAndLoaded(const std::string& text) {
    // The sheet is loaded here again because both writers need the track list itself, which
    // TLoaded does not keep.
    TListHost host("/music/side.wav", 3000);
    TMemorySource source(text);
    LoadCueSheet(source, host, "/music/side.cue");
    const std::string editor = CueSheetText("side.wav", host.List, host.Album);
    TCdDisc disc{"side.wav", host.Album.Title, host.Album.Artist, false};
    // The disc only points at the album, so host has to live until the CD style's text is made.
    disc.Album = &host.Album;
    const std::string cd = CdCueSheetText(disc, host.List, DefaultWaveFormat());
    // The program's own style comes first and the CD style second; the caller unpacks the pair in
    // that order.
    return {Load(editor), Load(cd)};
}

// Mixes quoted and bare values, and has two REM names without a field of their own, DISCID and
// COMPOSER. Track 2 repeats the album's performer on purpose.
const std::string kEveryField =
    "REM GENRE \"Progressive Rock\"\r\n"
    "REM DATE 1979\r\n"
    "REM DISCID 8A0B2C0D\r\n"
    "REM COMMENT \"ExactAudioCopy v1.0b3\"\r\n"
    "REM DISCNUMBER 1\r\n"
    "REM TOTALDISCS 2\r\n"
    "CATALOG 0724354771623\r\n"
    "PERFORMER \"The Band\"\r\n"
    "SONGWRITER \"Writer\"\r\n"
    "TITLE \"The Album\"\r\n"
    "FILE \"side.wav\" WAVE\r\n"
    "  TRACK 01 AUDIO\r\n"
    "    FLAGS DCP PRE\r\n"
    "    TITLE \"One\"\r\n"
    "    PERFORMER \"Guest\"\r\n"
    "    SONGWRITER \"Someone\"\r\n"
    "    ISRC GBAYE7900001\r\n"
    "    REM COMPOSER \"Composer X\"\r\n"
    "    REM DATE 1978\r\n"
    "    INDEX 01 00:00:00\r\n"
    "  TRACK 02 AUDIO\r\n"
    "    TITLE \"Two\"\r\n"
    "    PERFORMER \"The Band\"\r\n"
    "    REM GENRE Jazz\r\n"
    "    REM COMMENT \"live take\"\r\n"
    "    INDEX 01 00:08:00\r\n";

TEST(CueTags, EveryDiscAndTrackFieldIsReadAndComesBackThroughBothStyles) {
    const TLoaded read = Load(kEveryField);
    TAlbum album;
    album.Title = "The Album";
    album.Artist = "The Band";
    album.Songwriter = "Writer";
    album.Date = "1979";
    album.Genre = "Progressive Rock";
    album.Comment = "ExactAudioCopy v1.0b3";
    album.DiscNumber = 1;
    album.DiscTotal = 2;
    album.Catalog = "0724354771623";
    // A REM without a field of its own is kept as the text after "REM ", so a writer can put it
    // back.
    album.OtherRem = {"DISCID 8A0B2C0D"};
    EXPECT_EQ(read.Album, album);
    TTrackTags one;
    one.Artist = "Guest";
    one.Songwriter = "Someone";
    one.Isrc = "GBAYE7900001";
    one.Flags = "DCP PRE";
    one.Date = "1978";
    // Here the quotes belong to the kept text, unlike in the fields above, which hold the bare
    // value.
    one.OtherRem = {"COMPOSER \"Composer X\""};
    TTrackTags two;
    // The same as the album's artist, yet still expected in the track's own tags: a loader that
    // dropped it as a repetition would fail here.
    two.Artist = "The Band";
    two.Genre = "Jazz";
    two.Comment = "live take";
    EXPECT_EQ(read.Tags, (std::vector<TTrackTags>{one, two}));
    EXPECT_EQ(read.Names, (std::vector<std::string>{"One", "Two"}));

    const auto [editor, cd] = SavedAndLoaded(kEveryField);
    // The texts read back are compared with the first reading, which the literals above have
    // already pinned down, so a difference here comes from writing or rereading.
    for (const TLoaded* back : {&editor, &cd}) {
        SCOPED_TRACE(back == &editor ? "editor style" : "CD style");
        EXPECT_EQ(back->Album, read.Album);
        EXPECT_EQ(back->Tags, read.Tags);
        EXPECT_EQ(back->Names, read.Names);
        EXPECT_EQ(back->Starts, read.Starts);
    }
}

TEST(CueTags, TheProgramsOwnStyleKeepsAnyOneLineTextAndNumbering) {
    struct Case {
        const char* what;
        std::string text;
    };
    const Case cases[] = {
        {"inner quotes", "He said \"no\""},
        {"outer quotes", "\"quoted\""},
        {"outer blanks", "  padded  "},
        {"an INDEX line", "INDEX 01 00:05:00"},
        {"a FILE line", "FILE x.wav WAVE"},
        {"non-ASCII", "Ωmega 日本"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TListHost host("/music/side.wav", 3000);
        host.ResetTracks();
        // A whole number of sectors, which a cue time in minutes, seconds and 75ths can state
        // without rounding.
        host.SplitAt(600 * 2352);
        TTrackTags tags;
        tags.Artist = c.text;
        tags.Comment = c.text;
        // Row 0 gets no tags, so the empty entry expected for it below also shows that neither the
        // other track's text nor the album's artist spills into it.
        host.List.SetTags(1, tags);
        TAlbum album;
        album.Title = album.Artist = album.Comment = c.text;
        // Neither number can be mistaken for a default or a count: FirstTrack is 1 when no sheet
        // sets it, and the list has 2 rows, not 12.
        album.FirstTrack = 7;
        album.TrackTotal = 12;
        const TLoaded back = Load(CueSheetText("side.wav", host.List, album));
        EXPECT_EQ(back.Album, album);
        EXPECT_EQ(back.Starts, (std::vector<uint32_t>{0, 600 * 2352}));
        EXPECT_EQ(back.Tags, (std::vector<TTrackTags>{{}, tags}));
    }
}

TEST(CueTags, OlderSheetsLoadAsBeforeWithAnEmptyAlbum) {
    // These sheets have no TITLE lines: the track's name stands after the semicolon on the TRACK
    // line, and the FILE name has no quotes.
    const TLoaded back = Load("FILE side.wav WAVE\r\n  TRACK 01 AUDIO   ;Intro\r\n    INDEX 01 00:00:00\r\n"
                              "  TRACK 02 AUDIO   ;Song\r\n    INDEX 01 00:10:00\r\n");
    EXPECT_TRUE(back.Album.Empty());
    EXPECT_EQ(back.Names, (std::vector<std::string>{"Intro", "Song"}));
    EXPECT_EQ(back.Tags, (std::vector<TTrackTags>{{}, {}}));
}

TEST(CueTags, FieldsOutOfRangeAreKeptAsTheyStood) {
    const TLoaded back = Load("REM DISCNUMBER 0\r\nREM FIRSTTRACK many\r\nFILE side.wav WAVE\r\n"
                              "  TRACK 01 AUDIO\r\n    INDEX 01 00:00:00\r\n");
    // The 0 alone would not tell a refused value from an accepted one; the OtherRem check below
    // does.
    EXPECT_EQ(back.Album.DiscNumber, 0);
    EXPECT_EQ(back.Album.FirstTrack, 1);
    // Both lines are kept whole and in the sheet's order, so a value that does not fit its field
    // is not lost.
    EXPECT_EQ(back.Album.OtherRem, (std::vector<std::string>{"DISCNUMBER 0", "FIRSTTRACK many"}));
}

TEST(CueTags, TheCdStyleWritesWhatBurnersRead) {
    TListHost host("/music/side.wav", 3000);
    host.ResetTracks();
    host.SplitAt(600 * 2352);
    TTrackTags guest;
    // A double quote inside a quoted cue string would end it early, so the CD style writes 'G' in
    // its place, where the program's own style has to keep the text exactly.
    guest.Artist = "Guest \"G\"";
    guest.Flags = "DCP";
    guest.Isrc = "GBAYE7900001";
    host.List.SetTags(1, guest);
    TAlbum album;
    album.Title = "Album";
    album.Artist = "Band";
    album.Date = "1979";
    album.Genre = "Progressive Rock";
    TCdDisc disc{"side.wav", album.Title, album.Artist, false};
    disc.Album = &album;
    const std::string cd = CdCueSheetText(disc, host.List, DefaultWaveFormat());
    // Compared as a whole, so the order of the lines counts too. Track 1 has no artist of its own
    // and gets the disc's, Band, while track 2 keeps its guest.
    EXPECT_EQ(cd,
              "TITLE \"Album\"\r\nPERFORMER \"Band\"\r\nREM DATE 1979\r\nREM GENRE \"Progressive Rock\"\r\n"
              "FILE \"side.wav\" WAVE\r\n"
              "  TRACK 01 AUDIO\r\n    TITLE \"doc01\"\r\n    PERFORMER \"Band\"\r\n    INDEX 01 00:00:00\r\n"
              "  TRACK 02 AUDIO\r\n    TITLE \"doc02\"\r\n    PERFORMER \"Guest 'G'\"\r\n    FLAGS DCP\r\n"
              "    ISRC GBAYE7900001\r\n    INDEX 01 00:08:00\r\n");
    const std::string toc = TocFileText(disc, host.List, DefaultWaveFormat());
    EXPECT_NE(toc.find("  LANGUAGE 0 {\n    TITLE \"Album\"\n    PERFORMER \"Band\"\n  }\n"), std::string::npos) << toc;
    // The flag DCP from the cue sheet becomes the line COPY in the TOC file, ahead of the ISRC,
    // and the inner quotes are replaced here as well. Only these parts are searched for, which
    // leaves the rest of the layout open.
    EXPECT_NE(toc.find("TRACK AUDIO\nCOPY\nISRC \"GBAYE7900001\"\nCD_TEXT {\n  LANGUAGE 0 {\n    TITLE \"doc02\"\n"
                       "    PERFORMER \"Guest 'G'\"\n"),
              std::string::npos)
        << toc;
}

}  // namespace
