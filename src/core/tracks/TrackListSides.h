#pragma once
// The sides of a published track list as one album: the positions A1..A6, B1..B6 (or 1..12)
// number the tracks across the sides, so the side recorded on its own keeps the album's
// numbers. Qt-free and pure.
#include <string>
#include <vector>

#include "tracks/TrackListText.h"

namespace sw {

// The side letter of a position ("B" of "B3", upper case), "" for a bare number.
std::string SideOfPosition(const std::string& position);

struct TListedAlbum {
    std::vector<TListedTrack> Tracks;  // the tracks of the recording
    int FirstTrack = 1;                // the album's number of the first of them
    int TrackTotal = 0;                // the album's tracks the list gives; 0: it does not say
    bool Numbered = false;             // the positions gave the numbers (else there were none)
};

// The listed tracks of side (a letter, any case; "" for all of them) with their numbering:
// with positions of sides, the tracks count across the sides in list order and the total is
// the whole list; with bare numbers, from the first number. Throws EUserError when
// the list holds no side of that letter. When every title taken reads "Artist - Title" (a
// compilation's list), each is taken apart so; one "Song - Live" among others is a title.
TListedAlbum ListedSide(const std::vector<TListedTrack>& tracks, const std::string& side);

}  // namespace sw
