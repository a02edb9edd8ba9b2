#pragma once
// One row of the track list.
#include <memory>
#include <string>

#include "tracks/TrackData.h"
#include "tracks/TrackTags.h"

namespace sw {

// The record, the caption, the check box and the two time texts, which are copies rewritten
// only when Start or Length changes (the cue sheet writer reads "Start" back).
struct TTrackRow {
    TTrackData Data;
    std::string Name;
    bool Checked = true;
    std::string StartText;
    std::string TimeText;
    // The artist and sheet fields, shared and never changed in place: most rows have none, and
    // a split or an undo record copies rows.
    std::shared_ptr<const TTrackTags> SharedTags;
    const TTrackTags& Tags() const {
        static const TTrackTags kNone;
        return SharedTags ? *SharedTags : kNone;
    }
    // Rows are equal by what they hold, the fields too, not by where the fields are kept.
    friend bool operator==(const TTrackRow& a, const TTrackRow& b) {
        return a.Data == b.Data && a.Name == b.Name && a.Checked == b.Checked && a.StartText == b.StartText &&
               a.TimeText == b.TimeText && a.Tags() == b.Tags();
    }
};

}  // namespace sw
