#pragma once
// What the playback engine reports to the one who drives it (the editor's window, a test).
// Called on the engine's thread, from inside the engine's calls.
#include <cstdint>
#include <string>

namespace sw {

enum class TPlayState : uint8_t { Stopped, Playing, Paused };

class TPlaybackHost {
public:
    virtual ~TPlaybackHost() = default;
    // At each change: Play, Pause and resume, Stop, and the stop by itself once the data has
    // run out and every buffer is back.
    virtual void PlayStateChanged(TPlayState state) = 0;
    virtual void FastForwardChanged(bool on) = 0;
    // A buffer came back: position is the data byte being heard now.
    virtual void PlayPositionMoved(uint32_t position) = 0;
    // A command failed with the user's message ("Seek failed on WAV file").
    virtual void PlaybackError(const std::string& message) = 0;
    // Hands every device notice waiting now to the engine's HandleMessage, in order, along
    // with whatever else waits in the same queue. PlayFrom and Stop call it after a reset.
    virtual void DeliverNotices() = 0;
};

}  // namespace sw
