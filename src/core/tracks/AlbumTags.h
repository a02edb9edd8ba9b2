#pragma once
// The album a document's tracks belong to: what a music library files them under, the first
// track number of a side that continues another, and what a cue sheet holds for the disc.
// Qt-free and pure.
#include <string>
#include <string_view>
#include <vector>

namespace sw {

struct TAlbum {
    std::string Title;
    std::string Artist;  // the album artist; each track's own artist defaults to it
    std::string Songwriter;
    std::string Date;
    std::string Genre;
    std::string Comment;
    int DiscNumber = 0;  // 0: not given
    int DiscTotal = 0;   // 0: not given
    // The first checked track's number: a side B that follows a side A of six starts at 7.
    int FirstTrack = 1;
    // The album's number of tracks; 0: the last track's number.
    int TrackTotal = 0;
    std::string CoverPath;  // empty: the image found beside the recording, if any
    std::string Catalog;    // CATALOG, as read
    // Other disc-level REM lines, each as it stood after "REM ".
    std::vector<std::string> OtherRem;

    bool Empty() const { return *this == TAlbum{}; }
    bool operator==(const TAlbum&) const = default;
};

constexpr int kMaxTrackNumber = 999;
constexpr int kMaxDiscNumber = 999;

// A value for a field that is one line: line ends and other control bytes become blanks.
std::string TagLine(std::string_view text);

// The fields the sheet gave (non-empty texts, numbers other than their defaults) replace
// those of into; the others stay.
void MergeAlbum(TAlbum& into, const TAlbum& read);

// "N/M" or "N" as disc number and total. False, changing nothing, for anything else or a
// number outside 1..kMaxDiscNumber or a total below the number.
bool ParseDiscText(std::string_view text, int& number, int& total);

// The number of the checked track k (from 0) and the total the tags give, for checked tracks.
int TrackNumberOf(const TAlbum& album, size_t k);
int TrackTotalOf(const TAlbum& album, size_t checked);

}  // namespace sw
