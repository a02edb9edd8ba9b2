#include "tracks/TrackListSides.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "platform/Errors.h"
#include "tracks/AlbumTags.h"

namespace sw {
namespace {

std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

std::string Upper(std::string text) {
    for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The number of a bare numeric position, 0 for another.
int NumberOf(const std::string& position) {
    if (position.empty() || position.size() > 3 ||
        !std::all_of(position.begin(), position.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return 0;
    return std::stoi(position);
}

// Where "Artist - Title" divides (the dash with blanks around it, or an en dash), npos for none.
std::pair<size_t, size_t> ArtistDash(std::string_view name) {
    for (std::string_view dash : {std::string_view(" - "), std::string_view(" \xE2\x80\x93 ")}) {
        const size_t at = name.find(dash);
        if (at != std::string_view::npos && at > 0 && at + dash.size() < name.size()) return {at, dash.size()};
    }
    return {std::string_view::npos, 0};
}

// Only a list whose every title holds the dash is a compilation's: one "Song - Live" among
// others is a title.
void SplitArtists(std::vector<TListedTrack>& tracks) {
    if (tracks.empty()) return;
    for (const TListedTrack& track : tracks)
        if (ArtistDash(track.Name).first == std::string_view::npos) return;
    for (TListedTrack& track : tracks) {
        const auto [at, size] = ArtistDash(track.Name);
        track.Artist = std::string(TrimBlanks(std::string_view(track.Name).substr(0, at)));
        track.Name = std::string(TrimBlanks(std::string_view(track.Name).substr(at + size)));
    }
}

}  // namespace

std::string SideOfPosition(const std::string& position) {
    size_t letters = 0;
    while (letters < position.size() && std::isalpha(static_cast<unsigned char>(position[letters]))) ++letters;
    return Upper(position.substr(0, letters));
}

TListedAlbum ListedSide(const std::vector<TListedTrack>& tracks, const std::string& side) {
    TListedAlbum album;
    const bool sides = !tracks.empty() && std::all_of(tracks.begin(), tracks.end(), [](const TListedTrack& t) {
        return !SideOfPosition(t.Position).empty();
    });
    if (!side.empty()) {
        const std::string wanted = Upper(side);
        auto first = std::find_if(tracks.begin(), tracks.end(),
                                  [&](const TListedTrack& t) { return SideOfPosition(t.Position) == wanted; });
        if (!sides || first == tracks.end()) throw EUserError("The track list holds no side " + wanted + ".");
        for (auto t = first; t != tracks.end() && SideOfPosition(t->Position) == wanted; ++t)
            album.Tracks.push_back(*t);
        album.FirstTrack = int(first - tracks.begin()) + 1;
        album.TrackTotal = int(tracks.size());
        album.Numbered = true;
        SplitArtists(album.Tracks);
        return album;
    }
    album.Tracks = tracks;
    if (sides) {
        album.TrackTotal = int(tracks.size());
        album.Numbered = true;
    } else if (!tracks.empty()) {
        // A list that starts past 1 is a later side: how many follow it, it does not say.
        const int first = NumberOf(tracks.front().Position);
        if (first >= 1 && first <= kMaxTrackNumber) {
            album.FirstTrack = first;
            album.Numbered = true;
        }
    }
    SplitArtists(album.Tracks);
    return album;
}

}  // namespace sw
