#pragma once
// A published track list as people copy it from a record's sleeve or a music database: one
// track a line, an optional position ("A1", "1.", "01"), the title and its length at the end
// ("3:45", "(3:45)", "- 3:45", h:mm:ss). Qt-free and pure; any thread.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sw {

struct TListedTrack {
    std::string Position;  // as written ("A1", "3"), "" when the line has none
    std::string Name;
    std::string Artist;    // a compilation's "Artist - Title" (ListedSide); "" otherwise
    uint32_t Seconds = 0;  // the length the list gives, above 0
    size_t Line = 0;       // from 1
};

// A line that is neither a track, nor blank, nor a heading.
struct TTrackListError {
    size_t Line = 0;  // from 1
    std::string Message;
};

struct TParsedTrackList {
    std::vector<TListedTrack> Tracks;
    std::vector<TTrackListError> Errors;  // in line order
    bool Ok() const { return Errors.empty() && !Tracks.empty(); }
};

// Every line of text, CR LF or LF ended, UTF-8 (a leading byte-order mark is skipped). Blank
// lines, headings ("Side A", "Tracklist", "No. Title Length") and total lines ("Total time
// 42:10") are passed over; every other line is a track or an error.
TParsedTrackList ParseTrackList(std::string_view text);

// "Line 4: ..." for the user.
std::string TrackListErrorText(const TTrackListError& error);

// The sum of the tracks' lengths in seconds.
uint64_t ListedSeconds(const std::vector<TListedTrack>& tracks);

}  // namespace sw
