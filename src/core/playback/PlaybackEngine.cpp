#include "PlaybackEngine.h"

#include <algorithm>

#include "platform/FlagScope.h"
#include "playback/PlaybackArithmetic.h"

namespace sw {

TPlaybackEngine::TPlaybackEngine(TWaveDocument& doc, const TTrackList& tracks,
                                 TWaveBufferPool& buffers, TWaveSystem& system,
                                 TMessageTarget& notices, TPlaybackHost& host)
    : fDoc(doc), fTracks(tracks), fBuffers(buffers), fSystem(system), fNotices(notices), fHost(host) {}

TPlaybackEngine::~TPlaybackEngine() {
    if (!fWaveOut.IsOpen()) return;
    fWaveOut.Reset();
    for (int i = 0; i < TWaveBufferPool::size(); ++i) fWaveOut.UnprepareHeader(fBuffers[i]);
}

void TPlaybackEngine::Play(uint32_t markerPos, uint32_t deviceId) {
    switch (fState) {
        case TPlayState::Stopped: Start(markerPos, deviceId); break;
        case TPlayState::Playing: PlayFrom(markerPos); break;
        case TPlayState::Paused: Pause(); break;
    }
}

void TPlaybackEngine::PlayStretch(uint32_t from, uint32_t to, uint32_t deviceId) {
    Stop();
    fPlayEnd = to;
    Start(from, deviceId);
    if (fState == TPlayState::Stopped) fPlayEnd = kWholeData;
}

void TPlaybackEngine::Start(uint32_t markerPos, uint32_t deviceId) {
    if (fWaveOut.Open(fSystem, deviceId, fDoc.FFormat, fNotices) != MMSYSERR_NOERROR) return;
    int prepared = 0;
    while (prepared < TWaveBufferPool::size() &&
           fWaveOut.PrepareHeader(fBuffers[prepared]) == MMSYSERR_NOERROR)
        ++prepared;
    if (prepared == TWaveBufferPool::size()) {
        fPlayBase = AlignDown(markerPos, PlayUnitOf(fDoc.FFormat.nBlockAlign));
        if (SeekData(fPlayBase)) {
            QueueFreeBuffers();
            SetState(TPlayState::Playing);
            return;
        }
    }
    // Play consumes its own failure: the device goes and the state stays stopped.
    fWaveOut.Reset();
    fHost.DeliverNotices();  // ignored: the state is not playing
    for (int i = 0; i < prepared; ++i) fWaveOut.UnprepareHeader(fBuffers[i]);
    if (fWaveOut.Close() != MMSYSERR_NOERROR) fWaveOut = TWaveOut();
}

bool TPlaybackEngine::SeekData(uint32_t position) {
    return fDoc.FWaveFile.Seek(int64_t(fDoc.FDataOffset) + position) != -1;
}

void TPlaybackEngine::QueueBuffer(WAVEHDR* header) {
    const int32_t n = ReadPlayBlock(fDoc.FWaveFile, PlayDataEnd(fDoc.FDataOffset, std::min(fDoc.FDataSize, fPlayEnd)),
                                    header->lpData, fFastForward ? fFastBuffer.get() : nullptr,
                                    PlayUnitOf(fDoc.FFormat.nBlockAlign));
    if (n <= 0) return;  // the end of the data: the header stays with us
    header->dwBufferLength = uint32_t(n);
    fWaveOut.Write(header);
}

void TPlaybackEngine::QueueFreeBuffers() {
    for (int i = 0; i < TWaveBufferPool::size(); ++i)
        if (!HeaderInQueue(fBuffers[i])) QueueBuffer(fBuffers[i]);
}

bool TPlaybackEngine::HandleMessage(const TMessage& message) {
    if (message.Msg != MM_WOM_DONE) return false;
    MMWomDone(reinterpret_cast<WAVEHDR*>(message.LParam));
    return true;
}

void TPlaybackEngine::MMWomDone(WAVEHDR* header) {
    if (fState == TPlayState::Stopped) return;  // Stop is collecting the headers
    QueueBuffer(header);
    fHost.PlayPositionMoved(GetPlayPosition());
    if (!fRefilling) StopWhenPlayedOut();
}

void TPlaybackEngine::StopWhenPlayedOut() {
    if (fState == TPlayState::Stopped) return;
    for (int i = 0; i < TWaveBufferPool::size(); ++i)
        if (HeaderInQueue(fBuffers[i])) return;
    Stop();
}

uint32_t TPlaybackEngine::GetPlayPosition() {
    if (fState == TPlayState::Stopped) return 0;
    uint32_t played = 0;
    if (fWaveOut.GetPosition(played) != MMSYSERR_NOERROR) return 0;
    return PlayPositionOf(fPlayBase, played, fFastForward);
}

void TPlaybackEngine::PlayFrom(uint32_t position) {
    // Stopped, the buffers may be recording's: nothing is read into them.
    if (fState == TPlayState::Stopped) return;
    const uint32_t a = AlignDown(position, fDoc.FFormat.nBlockAlign);
    fPlayBase = a;
    if (!SeekData(a)) {
        fHost.PlaybackError("Seek failed on WAV file");
        return;
    }
    // While the headers the reset returned are handed back one by one, the ones not yet
    // refilled must not look like the end of the data. (A seek past the end leaves playback
    // running silent, as a drag beyond the strip may come back.)
    TFlagScope refill(fRefilling);
    fWaveOut.Reset();
    if (fState == TPlayState::Paused && fWaveOut.Pause() != MMSYSERR_NOERROR)
        SetState(TPlayState::Playing);
    // The headers the reset returned are refilled from the new position now.
    fHost.DeliverNotices();
    QueueFreeBuffers();
}

void TPlaybackEngine::Pause() {
    if (fState == TPlayState::Playing) {
        if (fWaveOut.Pause() == MMSYSERR_NOERROR) SetState(TPlayState::Paused);
    } else if (fState == TPlayState::Paused) {
        if (fWaveOut.Restart() == MMSYSERR_NOERROR) SetState(TPlayState::Playing);
    }
}

void TPlaybackEngine::FastForward() {
    if (fState == TPlayState::Playing) SetFastForward(!fFastForward);
}

void TPlaybackEngine::SetFastForward(bool on) {
    if (on == fFastForward) return;
    fHost.FastForwardChanged(on);
    if (on)
        fFastBuffer = std::make_unique<uint32_t[]>(FastBufferBytes / 4);
    else
        fFastBuffer.reset();
    const uint32_t a = AlignDown(GetPlayPosition(), fDoc.FFormat.nBlockAlign);
    fFastForward = on;
    SeekData(a);
    fPlayBase = a;
    // Each returned header is refilled from a in the new mode as its notice arrives.
    fWaveOut.Reset();
}

uint32_t TPlaybackEngine::TrackStart(int index) const {
    return index >= 0 && size_t(index) < fTracks.Count() ? fTracks.Row(size_t(index)).Data.Start : 0;
}

void TPlaybackEngine::Back() {
    if (fState != TPlayState::Playing) return;
    const uint32_t p = GetPlayPosition();
    const int at = fTracks.TrackIndexAt(p);
    const int i = BackTrackIndex(p, at, TrackStart(std::max(at, 0)), int(fTracks.Count()),
                                 fDoc.FFormat.nSamplesPerSec);
    if (i >= 0) PlayFrom(TrackStart(i));
}

void TPlaybackEngine::Skip() {
    if (fState != TPlayState::Playing) return;
    const int i = SkipTrackIndex(fTracks.TrackIndexAt(GetPlayPosition()), int(fTracks.Count()));
    if (i >= 0) PlayFrom(TrackStart(i));
}

void TPlaybackEngine::Stop() {
    if (fState == TPlayState::Stopped) return;
    // First, so that the headers the reset returns are not written again.
    SetState(TPlayState::Stopped);
    fWaveOut.Reset();
    fHost.DeliverNotices();
    for (int i = 0; i < TWaveBufferPool::size(); ++i) fWaveOut.UnprepareHeader(fBuffers[i]);
    // A device that will not close is let go all the same, so the next Play can open one.
    if (fWaveOut.Close() != MMSYSERR_NOERROR) fWaveOut = TWaveOut();
    SetFastForward(false);
    fPlayEnd = kWholeData;
}

void TPlaybackEngine::SetState(TPlayState state) {
    if (state == fState) return;
    fState = state;
    fHost.PlayStateChanged(state);
}

}  // namespace sw
