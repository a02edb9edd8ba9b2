#pragma once
// One row of the track list.
#include <string>

#include "tracks/TrackData.h"

namespace sw {

// The record, the caption, the check box and the two time texts, which are copies rewritten
// only when Start or Length changes (the cue sheet writer reads "Start" back).
struct TTrackRow {
    TTrackData Data;
    std::string Name;
    bool Checked = true;
    std::string StartText;
    std::string TimeText;
    friend bool operator==(const TTrackRow&, const TTrackRow&) = default;
};

}  // namespace sw
