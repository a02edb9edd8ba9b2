#pragma once
// One command as the undo history keeps it: its caption and what it changed.
#include <memory>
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
    // The album's fields before and after; none for a step that left them (most steps, which
    // then carry no copy of them).
    struct TAlbumChange {
        TAlbum Before, After;
    };
    std::shared_ptr<TAlbumChange> Album;
    bool Empty() const { return Tracks.Empty() && !FormatChanged && !Album; }
};

}  // namespace sw
