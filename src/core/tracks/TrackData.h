#pragma once
// The record attached to each row of the track list.
#include <cstdint>

namespace sw {

struct TTrackData {
    uint64_t Start = 0;   // byte offset into the data chunk
    uint64_t Length = 0;  // bytes
    uint32_t Color = 0;   // 0x00RRGGBB
    bool UserNamed = false;
    // The split that starts this row is worth a listen: a guide placed it without a clear gap.
    // Moving the split or accepting it in the review clears it.
    bool Doubtful = false;
    friend bool operator==(const TTrackData&, const TTrackData&) = default;
};

}  // namespace sw
