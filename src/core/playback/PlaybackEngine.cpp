#include "PlaybackEngine.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <pthread.h>

#include "playback/PlaybackArithmetic.h"

namespace sw {
namespace {

// Commanding thread to refill thread: the engine is ending; the free buffers are to be
// filled with the repaired sound (which the commanding thread leaves to it).
constexpr uint32_t kEndRefills = 0x7FFF;
constexpr uint32_t kFillFree = 0x7FFE;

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
        // A command taking its notices refills the free buffers itself, or asks again.
        if (message.Msg == kFillFree && refill && fState != TPlayState::Stopped) QueueFreeBuffers();
    }
    return true;
}

void TPlaybackEngine::MMWomDone(WAVEHDR* header, bool played) {
    if (fState == TPlayState::Stopped) return;  // Stop is collecting the headers
    // A command's reset: the repair is the refill thread's (the command asks it to fill them).
    if (!played && fPreview) return;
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
        if (fPreviewStrength)
            MakePreview(*fPreviewStrength);
        else
            fPreview.reset();
        if (SeekData(fPlayBase)) {
            ++fPlay;
            RefillFreeBuffers();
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
    if (fDoc.FWaveFile.Seek(int64_t(fDoc.FDataOffset) + int64_t(position)) == -1) return false;
    // Everything queued from here on is in the mode now chosen.
    fSwitchAt = 0;
    fRepairedBelowSwitch = fPreview != nullptr;
    if (fPreview) fPreview->Seek(position);
    return true;
}

void TPlaybackEngine::MakePreview(TClickStrength strength) {
    TSampleLayout layout;
    if (!SampleLayoutOf(fDoc.FFormat, layout)) {
        fPreview.reset();
        return;
    }
    const TWaveDocument& doc = fDoc;
    fPreview = std::make_unique<TRepairPreview>(
        layout, strength, doc.FDataSize, [&doc](uint8_t* buffer, size_t count, uint64_t position) {
            int error = 0;
            return doc.FWaveFile.ReadAt(buffer, count, int64_t(doc.FDataOffset) + int64_t(position), &error);
        });
    GiveTrackStarts();
}

void TPlaybackEngine::GiveTrackStarts() {
    if (!fPreview) return;
    std::vector<uint64_t> starts;
    starts.reserve(fTracks.Count());
    for (size_t k = 0; k < fTracks.Count(); ++k) starts.push_back(fTracks.Row(k).Data.Start);
    fPreview->SetTrackStarts(std::move(starts));
}

void TPlaybackEngine::SetRepairPreview(std::optional<TClickStrength> strength) {
    Command([&] {
        if (strength == fPreviewStrength) return;
        fPreviewStrength = strength;
        if (fState == TPlayState::Stopped) return;  // the next Start makes it
        // First the switch at the next byte queued (the file's position, in either mode), so
        // the sound goes on without a break should the device not tell where it is heard.
        const int64_t next = fDoc.FWaveFile.Position() - int64_t(fDoc.FDataOffset);
        fRepairedBelowSwitch = fPreview != nullptr;
        fSwitchAt = uint64_t(std::max<int64_t>(next, 0));
        if (strength) {
            MakePreview(*strength);
            if (fPreview) fPreview->Seek(fSwitchAt);
        } else {
            fPreview.reset();
        }
        // Then heard at once: what the device holds goes, and it is refilled from the byte
        // being heard in the new mode, as a seek there does. Not once all is heard: a refill
        // past the end would never bring the stop by itself.
        uint64_t played = 0;
        if (fWaveOut.GetPosition(played) != MMSYSERR_NOERROR) return;
        const uint64_t heard = PlayPositionOf(fPlayBase, played, fFastForward);
        if (fDoc.FDataOffset + heard < fReadEnd) PlayFrom(heard);
    });
}

bool TPlaybackEngine::RepairedAt(uint64_t position) const {
    if (fState == TPlayState::Stopped) return fPreviewStrength.has_value();
    return position >= fSwitchAt ? fPreview != nullptr : fRepairedBelowSwitch;
}

void TPlaybackEngine::QueueBuffer(WAVEHDR* header) {
    uint32_t* fast = fFastForward ? fFastBuffer.get() : nullptr;
    int32_t n = 0;
    if (fPreview) {
        const uint64_t at = fDoc.FDataOffset + fPreview->Position();
        n = at >= fReadEnd ? 0
                           : ReadPlayBlock(
                                 [this](void* buffer, int32_t count) {
                                     return int32_t(fPreview->Read(static_cast<uint8_t*>(buffer), size_t(count)));
                                 },
                                 fReadEnd - at, header->lpData, fast, fPlayUnit);
        // The file's position follows, so the recording's sound goes on from there when the
        // preview is switched off.
        fDoc.FWaveFile.Seek(int64_t(fDoc.FDataOffset) + int64_t(fPreview->Position()));
    } else {
        n = ReadPlayBlock(fDoc.FWaveFile, fReadEnd, header->lpData, fast, fPlayUnit);
    }
    if (n <= 0) return;  // the end of the data: the header stays with us
    header->dwBufferLength = uint32_t(n);
    fWaveOut.Write(header);
}

void TPlaybackEngine::QueueFreeBuffers() {
    for (int i = 0; i < TWaveBufferPool::size(); ++i)
        if (!HeaderInQueue(fBuffers[i])) QueueBuffer(fBuffers[i]);
}

void TPlaybackEngine::RefillFreeBuffers() {
    if (fPreview)
        fDeviceNotices.PostMessage(kFillFree, 0, 0);
    else
        QueueFreeBuffers();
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
        GiveTrackStarts();  // splits made while playing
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
        RefillFreeBuffers();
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
        fPreview.reset();  // the next play may be of another document
    });
}

void TPlaybackEngine::SetState(TPlayState state) {
    if (state == fState) return;
    fState = state;
    Report({TReport::TKind::State, state, false, 0, {}});
}

}  // namespace sw
