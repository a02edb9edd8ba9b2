// The main window's playback commands, forwarded to the engine. Window thread only: the
// engine refills the device on its own thread and posts what the window shows (the position,
// the end of the data) to the window's message queue (WindowMessages).
#include "mainwindow/Main.h"
#include "platform/AppServices.h"
#include "platform/WindowMessages.h"

namespace sw {
namespace {

bool IsPlaying(TAppState state) { return state == asPlaying || state == asPaused; }

// The window's side of the engine's reports: its state, the fast forward check mark, the
// play line and read-out, and the error box.
class TWindowPlaybackHost final : public TPlaybackHost {
public:
    explicit TWindowPlaybackHost(TMainForm& form) : fForm(form) {}

    void PlayStateChanged(TPlayState state) override {
        switch (state) {
            case TPlayState::Stopped: fForm.SetState(asStopped); break;
            case TPlayState::Playing: fForm.SetState(asPlaying); break;
            case TPlayState::Paused: fForm.SetState(asPaused); break;
        }
    }
    void FastForwardChanged(bool on) override { fForm.FastForward->setChecked(on); }
    void PlayPositionMoved(uint32_t position) override { fForm.ShowPlayPos(position); }
    void PlaybackError(const std::string& message) override {
        ShowException(&fForm, EUserError(message));
    }

private:
    TMainForm& fForm;
};

}  // namespace

TWaveSystem& TMainForm::WaveSystem() {
    if (!FWaveSystem) FWaveSystem = CreateWaveSystem();
    return *FWaveSystem;
}

void TMainForm::StartWaveSystem() {
    if (FWaveSystem) return;
    try {
        FWaveSystem = CreateWaveSystem();
    } catch (const std::exception&) {
    }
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
            case WM_PLAYPOS:
            case WM_PLAYDONE: Playback().HandleMessage(message); break;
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

TPlaybackEngine& TMainForm::Playback() {
    if (!fPlayback) {
        fPlaybackHost = std::make_unique<TWindowPlaybackHost>(*this);
        fPlayback = std::make_unique<TPlaybackEngine>(fSession.PlaybackDocument(), fSession.Tracks(), *FBuffers, WaveSystem(),
                                                      WindowMessages().Target(), *fPlaybackHost);
    }
    return *fPlayback;
}

void TMainForm::BtnPlayClick() {
    if (FState >= asStopped && FState <= asPaused) Playback().Play(fSession.Marker(), FDeviceID);
}

uint32_t TMainForm::GetPlayPosition() { return Playback().GetPlayPosition(); }

void TMainForm::PlayFrom(uint32_t position) {
    Playback().PlayFrom(position);
    Play->setChecked(IsPlaying(FState));
}

void TMainForm::BtnPauseClick() { Playback().Pause(); }

void TMainForm::BtnFastClick() {
    Playback().FastForward();
    // Where the command does nothing, the click's check mark goes back to the engine's.
    FastForward->setChecked(Playback().FastForwardOn());
}

void TMainForm::BtnBackClick() { Playback().Back(); }

void TMainForm::BtnSkipClick() { Playback().Skip(); }

void TMainForm::BtnStopClick() {
    if (FState < asStopped) return;
    const TAppState old = FState;
    SetState(asStopped);
    if (IsPlaying(old)) Playback().Stop();
    if (old == asRecording) StopRecording();
}

}  // namespace sw
