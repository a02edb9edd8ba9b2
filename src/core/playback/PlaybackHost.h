#pragma once
// What the playback engine reports to the one who drives it (the editor's window, a test).
// Called on the commanding thread only: from inside the engine's commands, once the engine
// has let go of its own thread, and from TPlaybackEngine::HandleMessage.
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
    // A buffer came back, or a seek moved playback: position is the data byte being heard
    // then.
    virtual void PlayPositionMoved(uint64_t position) = 0;
    // A command failed with the user's message ("Seek failed on WAV file").
    virtual void PlaybackError(const std::string& message) = 0;
};

}  // namespace sw
