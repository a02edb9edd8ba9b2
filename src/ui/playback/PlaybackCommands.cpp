// The main window's playback commands. Window thread only: the output device's
// notifications arrive through the window's message queue (WindowMessages).
#include "mainwindow/Main.h"
#include "platform/AppServices.h"
#include "playback/PlaybackEngine.h"
#include "platform/WindowMessages.h"

namespace sw {
namespace {

// Marks PlayFrom's refill: while the headers its reset returned are handed back one by one,
// the ones not yet refilled must not look like the end of the data. (A seek past the end
// leaves playback running silent, as a drag beyond the strip may come back.)
class TRefillScope {
public:
    explicit TRefillScope(bool& flag) : fFlag(flag), fOld(flag) { fFlag = true; }
    ~TRefillScope() { fFlag = fOld; }
    TRefillScope(const TRefillScope&) = delete;
    TRefillScope& operator=(const TRefillScope&) = delete;

private:
    bool& fFlag;
    bool fOld;
};

bool IsPlaying(TAppState state) { return state == asPlaying || state == asPaused; }

}  // namespace

TWaveSystem& TMainForm::WaveSystem() {
    if (!FWaveSystem) FWaveSystem = CreateWaveSystem();
    return *FWaveSystem;
}

TWindowMessages& TMainForm::WindowMessages() {
    if (!FWindowMessages)
        FWindowMessages = new TWindowMessages(this, [this](const TMessage& m) { WindowMessage(m); });
    return *FWindowMessages;
}

void TMainForm::WindowMessage(const TMessage& message) {
    // The event loop is no place for an exception: show it as any command's error.
    RunReportingErrors(this, [&] {
        switch (message.Msg) {
            case MM_WOM_DONE: MMWomDone(reinterpret_cast<WAVEHDR*>(message.LParam)); break;
            // Recording (recording/Record.cpp).
            case MM_WIM_OPEN: MMWimOpen(message); break;
            case MM_WIM_CLOSE: MMWimClose(message); break;
            case MM_WIM_DATA: MMWimData(message); break;
            case WM_RECLEVEL: WMRecLevel(message.WParam, message.LParam); break;
            case WM_RECSTARTED: WMRecStarted(message.LParam); break;
            case WM_REMOTESTOP: WMRemoteStop(); break;
            default: break;
        }
    });
}

void TMainForm::BtnPlayClick() {
    switch (FState) {
        case asStopped: break;
        case asPlaying: PlayFrom(FMarkerPos); return;
        case asPaused: BtnPauseClick(); return;
        default: return;
    }
    if (FWaveOut.Open(WaveSystem(), FDeviceID, Doc.FFormat, WindowMessages().Target()) !=
        MMSYSERR_NOERROR)
        return;
    int prepared = 0;
    try {
        for (; prepared < TWaveBufferPool::size(); ++prepared) {
            const MMRESULT r = FWaveOut.PrepareHeader((*FBuffers)[prepared]);
            if (r != MMSYSERR_NOERROR) throw TWaveOutException(r);
        }
        FPlayBase = FMarkerPos & ~3u;
        if (Doc.FWaveFile.Seek(int64_t(Doc.FDataOffset) + FPlayBase) == -1)
            throw EUserError("Seek failed on WAV file");
        for (int i = 0; i < TWaveBufferPool::size(); ++i)
            if (!HeaderInQueue((*FBuffers)[i])) QueueBuffer((*FBuffers)[i]);
    } catch (const std::exception&) {
        // Play consumes its own failure: the device goes and the state stays stopped.
        FWaveOut.Reset();
        WindowMessages().Drain();  // ignored: the state is not playing
        for (int i = 0; i < prepared; ++i) FWaveOut.UnprepareHeader((*FBuffers)[i]);
        if (FWaveOut.Close() != MMSYSERR_NOERROR) FWaveOut = TWaveOut();
        return;
    }
    SetState(asPlaying);
}

void TMainForm::QueueBuffer(WAVEHDR* header) {
    const int32_t n = ReadPlayBlock(Doc.FWaveFile, PlayDataEnd(Doc.FDataOffset, Doc.FDataSize),
                                    header->lpData, FFastForward ? FFastBuffer.get() : nullptr);
    if (n <= 0) return;  // the end of the data: the header stays with us
    header->dwBufferLength = uint32_t(n);
    FWaveOut.Write(header);
}

void TMainForm::MMWomDone(WAVEHDR* header) {
    if (!IsPlaying(FState)) return;  // Stop is collecting the headers
    QueueBuffer(header);
    ShowPlayPos(GetPlayPosition());
    if (!FPlayRefilling) StopWhenPlayedOut();
}

void TMainForm::StopWhenPlayedOut() {
    if (!IsPlaying(FState)) return;
    for (int i = 0; i < TWaveBufferPool::size(); ++i)
        if (HeaderInQueue((*FBuffers)[i])) return;
    BtnStopClick();
}

uint32_t TMainForm::GetPlayPosition() {
    if (FState <= asStopped) return 0;
    uint32_t played = 0;
    if (FWaveOut.GetPosition(played) != MMSYSERR_NOERROR) return 0;
    return PlayPositionOf(FPlayBase, played, FFastForward);
}

void TMainForm::PlayFrom(uint32_t position) {
    const uint32_t a = AlignDown(position, Doc.FFormat.nBlockAlign);
    FPlayBase = a;
    if (Doc.FWaveFile.Seek(int64_t(Doc.FDataOffset) + a) == -1)
        throw EUserError("Seek failed on WAV file");
    {
        TRefillScope refill(FPlayRefilling);
        FWaveOut.Reset();
        if (FState == asPaused && FWaveOut.Pause() != MMSYSERR_NOERROR) SetState(asPlaying);
        // The headers the reset returned are refilled from the new position now.
        WindowMessages().Drain();
        for (int i = 0; i < TWaveBufferPool::size(); ++i)
            if (!HeaderInQueue((*FBuffers)[i])) QueueBuffer((*FBuffers)[i]);
        Play->setChecked(IsPlaying(FState));
    }
}

void TMainForm::BtnPauseClick() {
    if (FState == asPlaying) {
        if (FWaveOut.Pause() == MMSYSERR_NOERROR) SetState(asPaused);
    } else if (FState == asPaused) {
        if (FWaveOut.Restart() == MMSYSERR_NOERROR) SetState(asPlaying);
    }
}

void TMainForm::BtnFastClick() {
    if (FState == asPlaying)
        SetFastForward(!FFastForward);
    else
        FastForward->setChecked(FFastForward);
}

void TMainForm::SetFastForward(bool on) {
    if (on == FFastForward) return;
    FastForward->setChecked(on);
    if (on)
        FFastBuffer = std::make_unique<uint32_t[]>(FastBufferBytes / 4);
    else
        FFastBuffer.reset();
    const uint32_t p = GetPlayPosition();
    const uint32_t a = AlignDown(p, Doc.FFormat.nBlockAlign);
    FFastForward = on;
    Doc.FWaveFile.Seek(int64_t(Doc.FDataOffset) + a);
    FPlayBase = a;
    // Each returned header is refilled from a in the new mode as its notice arrives.
    FWaveOut.Reset();
}

void TMainForm::BtnBackClick() {
    if (FState != asPlaying) return;
    const uint32_t p = GetPlayPosition();
    const int at = TrackIndexAt(p);
    const int count = int(Tracks.Count());
    const TTrackData* track = TrackAt(std::max(at, 0));
    const int i = BackTrackIndex(p, at, track ? track->Start : 0, count,
                                 Doc.FFormat.nSamplesPerSec);
    if (i >= 0) PlayFrom(TrackAt(i)->Start);
}

void TMainForm::BtnSkipClick() {
    if (FState != asPlaying) return;
    const int i = SkipTrackIndex(TrackIndexAt(GetPlayPosition()), int(Tracks.Count()));
    if (i >= 0) PlayFrom(TrackAt(i)->Start);
}

void TMainForm::BtnStopClick() {
    if (FState < asStopped) return;
    const TAppState old = FState;
    // First, so that the headers the reset returns are not written again.
    SetState(asStopped);
    if (IsPlaying(old)) {
        FWaveOut.Reset();
        WindowMessages().Drain();
        for (int i = 0; i < TWaveBufferPool::size(); ++i) FWaveOut.UnprepareHeader((*FBuffers)[i]);
        // A device that will not close is let go all the same, so the next Play can open one.
        if (FWaveOut.Close() != MMSYSERR_NOERROR) FWaveOut = TWaveOut();
        SetFastForward(false);
    }
    if (old == asRecording) StopRecording();
}

}  // namespace sw
