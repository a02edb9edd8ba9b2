// A published track list's sides as one album: the numbers its positions give the recorded
// side, and the artists of a compilation's "Artist - Title" lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Errors.h"
#include "tracks/TrackListSides.h"

using namespace sw;

namespace {

// The check is EXPECT and not ASSERT because gtest's fatal macros return no value and so don't
// compile in a function that returns a vector.
std::vector<TListedTrack> Listed(const std::string& text) {
    const TParsedTrackList list = ParseTrackList(text);
    EXPECT_TRUE(list.Ok());
    return list.Tracks;
}

std::vector<std::string> Names(const TListedAlbum& album) {
    std::vector<std::string> names;
    for (const TListedTrack& t : album.Tracks) names.push_back(t.Name);
    return names;
}

TEST(ListedSide, PositionsNumberTheTracksAsOneAlbum) {
    const std::string twoSides = "A1 One 3:00\nA2 Two 3:00\nA3 Three 3:00\nB1 Four 3:00\nB2 Five 3:00\n";
    struct Case {
        const char* what;
        std::string list;
        std::string side;
        std::vector<std::string> names;
        // Side B starts at 4, after the three tracks of side A, and its total stays 5 though it
        // returns two tracks. The total is 0 where the positions name no side.
        int first, total;
        // A list without positions also gets 1 as its first track, so this flag tells it from one
        // whose positions start there.
        bool numbered;
    };
    const Case cases[] = {
        {"both sides", twoSides, "", {"One", "Two", "Three", "Four", "Five"}, 1, 5, true},
        {"side B follows side A", twoSides, "B", {"Four", "Five"}, 4, 5, true},
        {"a side in lower case", twoSides, "a", {"One", "Two", "Three"}, 1, 5, true},
        {"bare numbers from 7", "7. Seven 3:00\n8. Eight 3:00\n", "", {"Seven", "Eight"}, 7, 0, true},
        {"no positions", "One 3:00\nTwo 3:00\n", "", {"One", "Two"}, 1, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TListedAlbum album = ListedSide(Listed(c.list), c.side);
        EXPECT_EQ(Names(album), c.names);
        EXPECT_EQ(album.FirstTrack, c.first);
        EXPECT_EQ(album.TrackTotal, c.total);
        EXPECT_EQ(album.Numbered, c.numbered);
    }
    // A side the list doesn't have is an error, not an empty album. Bare numbers name no side, so
    // even A throws.
    EXPECT_THROW(ListedSide(Listed(twoSides), "C"), EUserError);
    EXPECT_THROW(ListedSide(Listed("1. One 3:00\n2. Two 3:00\n"), "A"), EUserError);
}

TEST(ListedSide, ACompilationsLinesGiveEachTrackItsArtist) {
    struct Case {
        const char* what;
        std::string list;
        std::string side;
        std::vector<std::string> artists, names;
    };
    // Lines are split only if each line of the chosen side has a dash. Other has none, so Song -
    // Live stays whole and both artists are empty. For side B, Own on side A doesn't count, and
    // Guest - Duet is split.
    const Case cases[] = {
        {"every line", "A1 The Kinks - Lola 4:01\nA2 Yes – Roundabout 8:30\n", "", {"The Kinks", "Yes"},
         {"Lola", "Roundabout"}},
        {"one title with a dash stays whole", "1. Song - Live 3:00\n2. Other 3:00\n", "", {"", ""},
         {"Song - Live", "Other"}},
        {"the side's lines alone", "A1 Own 3:00\nB1 Guest - Duet 3:00\n", "B", {"Guest"}, {"Duet"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TListedAlbum album = ListedSide(Listed(c.list), c.side);
        std::vector<std::string> artists;
        for (const TListedTrack& t : album.Tracks) artists.push_back(t.Artist);
        EXPECT_EQ(artists, c.artists);
        EXPECT_EQ(Names(album), c.names);
    }
}

}  // namespace
