#pragma once
// One command as the undo history keeps it: its caption and what it changed.
#include <string>

#include "platform/WinTypes.h"
#include "tracks/AlbumTags.h"
#include "tracks/TrackEdits.h"

namespace sw {

struct TUndoStep {
    std::string Caption;  // "Split at 12:31.40": the menu says "Undo " before it
    TTrackEdits Tracks;
    // Change Format: the document's format before and after.
    bool FormatChanged = false;
    WAVEFORMATEX FormatBefore{};
    WAVEFORMATEX FormatAfter{};
    // The album's fields before and after.
    bool AlbumChanged = false;
    TAlbum AlbumBefore;
    TAlbum AlbumAfter;
    bool Empty() const { return Tracks.Empty() && !FormatChanged && !AlbumChanged; }
};

}  // namespace sw
