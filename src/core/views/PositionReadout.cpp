/*
 * Picks a prefix and a byte count by mode, then lets FormatTime turn the count into text.
 */
#include "PositionReadout.h"

#include "tracks/TimeText.h"
#include "tracks/TrackList.h"

namespace sw {

std::string PositionReadout(int mode, bool recording, uint32_t pos, uint32_t dataSize,
                            const TTrackList& tracks, const WAVEFORMATEX& format) {
    if (recording) return FormatTime(pos, format);
    std::string prefix;
    uint32_t p = pos;
    if (mode == pmRemaining) {
        prefix = "-";
        p = dataSize - p;
    } else if (mode >= pmTrackTime) {
        // A negative index means no track holds the position, so p stays the whole position.
        const int k = tracks.TrackIndexAt(p);
        if (k < 0) {
            prefix = "-- ";
        } else {
            const TTrackData& track = tracks.Row(size_t(k)).Data;
            p -= track.Start;
            prefix = TwoDigits(k + 1) + " ";
            if (mode == pmTrackRemaining) {
                // p already counts from the track's start: 300 bytes into a Length of 1000 leaves
                // 700.
                p = track.Length - p;
                prefix = TwoDigits(k + 1) + "-";
            }
        }
    }
    return prefix + FormatTime(p, format);
}

}  // namespace sw
