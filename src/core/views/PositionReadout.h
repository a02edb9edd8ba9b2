#pragma once
// The text of the Position read-out for each of its modes. Qt-free.
#include <cstdint>
#include <string>

#include "platform/WinTypes.h"

namespace sw {

class TTrackList;

// The read-out's modes in the order its title cycles through them; the recording mode is
// only ever set by a recording.
enum TPositionMode : int {
    pmElapsed = 0,
    pmRemaining = 1,
    pmTrackTime = 2,
    pmTrackRemaining = 3,
    pmRecording = 4,
};

// The read-out for play position `pos`. While recording it is the elapsed time whatever the
// mode; otherwise "-" before the time left, or the track's two-digit number before the time
// into its track (" ") or left in it ("-"), "-- " and the plain time outside every track.
// Any mode from pmTrackTime on that is not pmTrackRemaining counts as track time. Unsigned
// 32-bit differences between positions below 2^32, so a position past the end wraps as the
// read-out did; 64-bit ones past it.
std::string PositionReadout(int mode, bool recording, uint64_t pos, uint64_t dataSize,
                            const TTrackList& tracks, const WAVEFORMATEX& format);

}  // namespace sw
