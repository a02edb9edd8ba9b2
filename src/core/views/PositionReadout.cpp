/*
 * Turns a play position into the read-out's text: the mode decides which difference is shown and
 * under what prefix, and FormatTime writes the resulting number. The track modes first look up the
 * track that holds the position.
 */
#include "PositionReadout.h"

#include "tracks/TimeText.h"
#include "tracks/TrackList.h"

namespace sw {

namespace {

// a - b, wrapping at 32 bits when both are 32-bit positions.
uint64_t Difference(uint64_t a, uint64_t b) {
    return a <= UINT32_MAX && b <= UINT32_MAX ? uint32_t(uint32_t(a) - uint32_t(b)) : a - b;
}

}  // namespace

std::string PositionReadout(int mode, bool recording, uint64_t pos, uint64_t dataSize,
                            const TTrackList& tracks, const WAVEFORMATEX& format) {
    if (recording) return FormatTime(pos, format);
    std::string prefix;
    uint64_t p = pos;
    if (mode == pmRemaining) {
        prefix = "-";
        p = Difference(dataSize, p);
    } else if (mode >= pmTrackTime) {
        const int k = tracks.TrackIndexAt(p);
        if (k < 0) {
            prefix = "-- ";
        } else {
            const TTrackData& track = tracks.Row(size_t(k)).Data;
            p = Difference(p, track.Start);
            prefix = TwoDigits(k + 1) + " ";
            if (mode == pmTrackRemaining) {
                // p is by now the distance into the track: with a start of 1000, a length of 500
                // and pos 1200 it goes from 200 to 300 left.
                p = Difference(track.Length, p);
                prefix = TwoDigits(k + 1) + "-";
            }
        }
    }
    return prefix + FormatTime(p, format);
}

}  // namespace sw
