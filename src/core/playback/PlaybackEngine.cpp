#include "PlaybackEngine.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <pthread.h>

#include "playback/PlaybackArithmetic.h"

namespace sw {
namespace {

// Commanding thread to refill thread: the engine is ending.
constexpr uint32_t kEndRefills = 0x7FFF;

}  // namespace

TPlaybackEngine::TPlaybackEngine(TWaveDocument& doc, const TTrackList& tracks,
                                 TWaveBufferPool& buffers, TWaveSystem& system,
                                 TMessageTarget& notices, TPlaybackHost& host)
    : fDoc(doc), fTracks(tracks), fBuffers(buffers), fSystem(system), fNotices(notices), fHost(host) {
    fRefillThread = std::thread([this] { RefillThread(); });
}

TPlaybackEngine::~TPlaybackEngine() {
    // The queue has room for every notice of the pool many times over, so the message gets in.
    fDeviceNotices.PostMessage(kEndRefills, 0, 0);
    fRefillThread.join();
    if (!fWaveOut.IsOpen()) return;
    fWaveOut.Reset();
    for (int i = 0; i < TWaveBufferPool::size(); ++i) fWaveOut.UnprepareHeader(fBuffers[i]);
}

template <typename F>
void TPlaybackEngine::Command(F&& body) {
    if (fCommandDepth > 0) {
        body();
        return;
    }
    {
        const std::lock_guard lock(fLock);
        struct TDepth {
            int& Depth;
            ~TDepth() { --Depth; }
        } depth{++fCommandDepth};
        body();
    }
    // Taken first: the host may give the next command from inside a report.
    std::vector<TReport> reports;
    reports.swap(fReports);
    for (const TReport& r : reports) {
        switch (r.Kind) {
            case TReport::TKind::State: fHost.PlayStateChanged(r.State); break;
            case TReport::TKind::FastForward: fHost.FastForwardChanged(r.On); break;
            case TReport::TKind::Position: fHost.PlayPositionMoved(r.Position); break;
            case TReport::TKind::Error: fHost.PlaybackError(r.Message); break;
        }
    }
}

void TPlaybackEngine::RefillThread() {
    // A name to find it by in top -H and the benchmarks.
    pthread_setname_np(pthread_self(), kPlaybackThreadName);
    for (;;) {
        pollfd p{fDeviceNotices.Fd(), POLLIN, 0};
        if (::poll(&p, 1, -1) < 0 && errno != EINTR) return;
        const std::lock_guard lock(fLock);
        fDeviceNotices.ClearWakeup();
        if (!TakeNotices(true)) return;
    }
}

bool TPlaybackEngine::TakeNotices(bool refill) {
    TMessage message;
    while (fDeviceNotices.TryGet(message)) {
        if (message.Msg == kEndRefills) return false;
        if (message.Msg == MM_WOM_DONE) MMWomDone(reinterpret_cast<WAVEHDR*>(message.LParam), refill);
    }
    return true;
}

void TPlaybackEngine::MMWomDone(WAVEHDR* header, bool played) {
    if (fState == TPlayState::Stopped) return;  // Stop is collecting the headers
    QueueBuffer(header);
    // A command's reset returns the headers it refills at once; only buffers the device has
    // played tell where the sound is, or that it has run out.
    if (!played) return;
    fNotices.PostMessage(WM_PLAYPOS, fPlay, GetPlayPosition());
    for (int i = 0; i < TWaveBufferPool::size(); ++i)
        if (HeaderInQueue(fBuffers[i])) return;
    fNotices.PostMessage(WM_PLAYDONE, fPlay, 0);
}

void TPlaybackEngine::WaitForRefills() {
    const std::lock_guard lock(fLock);
    TakeNotices(true);
}

bool TPlaybackEngine::HandleMessage(const TMessage& message) {
    if (message.Msg != WM_PLAYPOS && message.Msg != WM_PLAYDONE) return false;
    // Posted before the play now running began (or after it was stopped): not about it.
    if (message.WParam != fPlay || fState == TPlayState::Stopped) return true;
    if (message.Msg == WM_PLAYPOS)
        fHost.PlayPositionMoved(uint64_t(message.LParam));
    else
        Stop();
    return true;
}

void TPlaybackEngine::Play(uint64_t markerPos, uint32_t deviceId) {
    Command([&] {
        switch (fState) {
            case TPlayState::Stopped: Start(markerPos, deviceId); break;
            case TPlayState::Playing: PlayFrom(markerPos); break;
            case TPlayState::Paused: Pause(); break;
        }
    });
}

void TPlaybackEngine::PlayStretch(uint64_t from, uint64_t to, uint32_t deviceId) {
    Command([&] {
        Stop();
        fPlayEnd = to;
        Start(from, deviceId);
        if (fState == TPlayState::Stopped) fPlayEnd = kWholeData;
    });
}

void TPlaybackEngine::Start(uint64_t markerPos, uint32_t deviceId) {
    if (fWaveOut.Open(fSystem, deviceId, fDoc.FFormat, fDeviceNotices) != MMSYSERR_NOERROR) return;
    int prepared = 0;
    while (prepared < TWaveBufferPool::size() &&
           fWaveOut.PrepareHeader(fBuffers[prepared]) == MMSYSERR_NOERROR)
        ++prepared;
    if (prepared == TWaveBufferPool::size()) {
        // Fixed for the play: the refill thread reads them, the document stays as it is.
        fPlayUnit = PlayUnitOf(fDoc.FFormat.nBlockAlign);
        fReadEnd = PlayDataEnd(fDoc.FDataOffset, std::min(fDoc.FDataSize, fPlayEnd));
        fPlayBase = AlignDown(markerPos, fPlayUnit);
        if (SeekData(fPlayBase)) {
            ++fPlay;
            QueueFreeBuffers();
            SetState(TPlayState::Playing);
            return;
        }
    }
    // Play consumes its own failure: the device goes and the state stays stopped.
    fWaveOut.Reset();
    TakeNotices(false);  // ignored: the state is not playing
    for (int i = 0; i < prepared; ++i) fWaveOut.UnprepareHeader(fBuffers[i]);
    if (fWaveOut.Close() != MMSYSERR_NOERROR) fWaveOut = TWaveOut();
}

bool TPlaybackEngine::SeekData(uint64_t position) {
    return fDoc.FWaveFile.Seek(int64_t(fDoc.FDataOffset) + int64_t(position)) != -1;
}

void TPlaybackEngine::QueueBuffer(WAVEHDR* header) {
    const int32_t n = ReadPlayBlock(fDoc.FWaveFile, fReadEnd, header->lpData,
                                    fFastForward ? fFastBuffer.get() : nullptr, fPlayUnit);
    if (n <= 0) return;  // the end of the data: the header stays with us
    header->dwBufferLength = uint32_t(n);
    fWaveOut.Write(header);
}

void TPlaybackEngine::QueueFreeBuffers() {
    for (int i = 0; i < TWaveBufferPool::size(); ++i)
        if (!HeaderInQueue(fBuffers[i])) QueueBuffer(fBuffers[i]);
}

uint64_t TPlaybackEngine::GetPlayPosition() {
    if (fState == TPlayState::Stopped) return 0;
    uint64_t played = 0;
    if (fWaveOut.GetPosition(played) != MMSYSERR_NOERROR) return 0;
    return PlayPositionOf(fPlayBase, played, fFastForward);
}

void TPlaybackEngine::PlayFrom(uint64_t position) {
    Command([&] {
        // Stopped, the buffers may be recording's: nothing is read into them.
        if (fState == TPlayState::Stopped) return;
        const uint64_t a = AlignDown(position, fDoc.FFormat.nBlockAlign);
        if (!SeekData(a)) {
            // The device goes on where it was, and so does the position it tells.
            Report({TReport::TKind::Error, {}, false, 0, "Seek failed on WAV file"});
            return;
        }
        fPlayBase = a;
        ++fPlay;
        fWaveOut.Reset();
        if (fState == TPlayState::Paused && fWaveOut.Pause() != MMSYSERR_NOERROR)
            SetState(TPlayState::Playing);
        // The headers the reset returned are refilled from the new position now. (A seek past
        // the end leaves playback running silent, as a drag beyond the strip may come back.)
        TakeNotices(false);
        QueueFreeBuffers();
        Report({TReport::TKind::Position, {}, false, GetPlayPosition(), {}});
    });
}

void TPlaybackEngine::Pause() {
    Command([&] {
        if (fState == TPlayState::Playing) {
            if (fWaveOut.Pause() == MMSYSERR_NOERROR) SetState(TPlayState::Paused);
        } else if (fState == TPlayState::Paused) {
            if (fWaveOut.Restart() == MMSYSERR_NOERROR) SetState(TPlayState::Playing);
        }
    });
}

void TPlaybackEngine::FastForward() {
    Command([&] {
        if (fState == TPlayState::Playing) SetFastForward(!fFastForward);
    });
}

void TPlaybackEngine::SetFastForward(bool on) {
    if (on == fFastForward) return;
    Report({TReport::TKind::FastForward, {}, on, 0, {}});
    if (on)
        fFastBuffer = std::make_unique<uint32_t[]>(FastBufferBytes / 4);
    else
        fFastBuffer.reset();
    const uint64_t a = AlignDown(GetPlayPosition(), fDoc.FFormat.nBlockAlign);
    fFastForward = on;
    SeekData(a);
    fPlayBase = a;
    ++fPlay;
    // The refill thread refills each returned header from a in the new mode.
    fWaveOut.Reset();
}

uint64_t TPlaybackEngine::TrackStart(int index) const {
    return index >= 0 && size_t(index) < fTracks.Count() ? fTracks.Row(size_t(index)).Data.Start : 0;
}

void TPlaybackEngine::Back() {
    Command([&] {
        if (fState != TPlayState::Playing) return;
        const uint64_t p = GetPlayPosition();
        const int at = fTracks.TrackIndexAt(p);
        const int i = BackTrackIndex(p, at, TrackStart(std::max(at, 0)), int(fTracks.Count()),
                                     fDoc.FFormat.nSamplesPerSec);
        if (i >= 0) PlayFrom(TrackStart(i));
    });
}

void TPlaybackEngine::Skip() {
    Command([&] {
        if (fState != TPlayState::Playing) return;
        const int i = SkipTrackIndex(fTracks.TrackIndexAt(GetPlayPosition()), int(fTracks.Count()));
        if (i >= 0) PlayFrom(TrackStart(i));
    });
}

void TPlaybackEngine::Stop() {
    Command([&] {
        if (fState == TPlayState::Stopped) return;
        // First, so that the headers the reset returns are not written again.
        SetState(TPlayState::Stopped);
        ++fPlay;
        fWaveOut.Reset();
        TakeNotices(false);
        for (int i = 0; i < TWaveBufferPool::size(); ++i) fWaveOut.UnprepareHeader(fBuffers[i]);
        // A device that will not close is let go all the same, so the next Play can open one.
        if (fWaveOut.Close() != MMSYSERR_NOERROR) fWaveOut = TWaveOut();
        SetFastForward(false);
        fPlayEnd = kWholeData;
    });
}

void TPlaybackEngine::SetState(TPlayState state) {
    if (state == fState) return;
    fState = state;
    Report({TReport::TKind::State, state, false, 0, {}});
}

}  // namespace sw
