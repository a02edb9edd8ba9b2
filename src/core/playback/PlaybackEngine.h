#pragma once
// The playback engine: plays the open document through an output device from a position,
// with pause, double-speed fast forward, Back and Skip between tracks, seeks and Stop, and
// stops by itself once the data has run out. Qt-free. One thread only (the window's, or a
// test's): the device posts its MM_WOM_DONE notices to a message queue, and whoever reads
// that queue hands them back through HandleMessage.
#include <cstdint>
#include <memory>

#include "audio/WaveBufferPool.h"
#include "audio/WaveDocument.h"
#include "device/WaveDevice.h"
#include "platform/MessageQueue.h"
#include "playback/PlaybackHost.h"
#include "tracks/TrackList.h"

namespace sw {

class TPlaybackEngine {
public:
    // Everything given must outlive the engine. The engine reads doc (its file, format and
    // data chunk) and tracks (for Back and Skip), uses buffers only between Play and Stop
    // (recording shares them), and opens its devices from system with notices posted to
    // notices.
    TPlaybackEngine(TWaveDocument& doc, const TTrackList& tracks, TWaveBufferPool& buffers,
                    TWaveSystem& system, TMessageTarget& notices, TPlaybackHost& host);
    // Lets a still open device go without reporting anything; buffers must still exist.
    ~TPlaybackEngine();
    TPlaybackEngine(const TPlaybackEngine&) = delete;
    TPlaybackEngine& operator=(const TPlaybackEngine&) = delete;

    TPlayState State() const { return fState; }
    bool FastForwardOn() const { return fFastForward; }
    // The data byte at which the device's stream began (its position counts from there).
    uint32_t PlayBase() const { return fPlayBase; }
    // Open exactly while playing or paused.
    const TWaveOut& Device() const { return fWaveOut; }

    // Stopped: starts at markerPos rounded down to 4 bytes on device deviceId (a device
    // that fails leaves it stopped, with nothing reported); playing: PlayFrom(markerPos);
    // paused: resumes.
    void Play(uint32_t markerPos, uint32_t deviceId = WAVE_MAPPER);
    // Whatever plays stops; then plays the data from `from` (rounded down to 4 bytes) up to
    // `to` and stops by itself there, as at the data's end. Seeks keep that end; a later Play
    // from stopped plays to the data's end again.
    void PlayStretch(uint32_t from, uint32_t to, uint32_t deviceId = WAVE_MAPPER);
    // Playing: pauses; paused: resumes. A failing device call changes nothing.
    void Pause();
    // Playing: switches fast forward over, going on from the position heard.
    void FastForward();
    // Playing: to the start of the track heard, or of the one before when the position is
    // less than nSamplesPerSec bytes (the sample rate taken as bytes) past that start.
    void Back();
    // Playing: to the start of the next track, if there is one.
    void Skip();
    // Playing or paused: hands every buffer back and lets the device go.
    void Stop();
    // Playing or paused: moves playback to position rounded down to a whole block; a
    // paused device stays paused there.
    void PlayFrom(uint32_t position);
    // The data byte being heard; 0 when stopped or when the device cannot tell.
    uint32_t GetPlayPosition();

    // MM_WOM_DONE goes to MMWomDone; false for any other message (not the engine's).
    bool HandleMessage(const TMessage& message);
    // The device is done with header: refilled and written again while playing or paused.
    void MMWomDone(WAVEHDR* header);

private:
    void Start(uint32_t markerPos, uint32_t deviceId);
    void QueueBuffer(WAVEHDR* header);
    void QueueFreeBuffers();
    void SetFastForward(bool on);
    void SetState(TPlayState state);
    void StopWhenPlayedOut();
    bool SeekData(uint32_t position);
    uint32_t TrackStart(int index) const;

    TWaveDocument& fDoc;
    const TTrackList& fTracks;
    TWaveBufferPool& fBuffers;
    TWaveSystem& fSystem;
    TMessageTarget& fNotices;
    TPlaybackHost& fHost;

    TPlayState fState = TPlayState::Stopped;
    TWaveOut fWaveOut;  // FWaveOut
    uint32_t fPlayBase = 0;
    bool fFastForward = false;
    std::unique_ptr<uint32_t[]> fFastBuffer;  // FastBufferBytes while fast forward is on
    bool fRefilling = false;  // PlayFrom is refilling the headers its reset returned
    static constexpr uint32_t kWholeData = UINT32_MAX;
    uint32_t fPlayEnd = kWholeData;  // data byte at which playback stops by itself
};

}  // namespace sw
