// The playback commands, forwarded to the engine. Window thread only: the engine refills the
// device on its own thread and posts what the window shows (the position, the end of the
// data) to the window's message queue.
#include "playback/PlaybackCommands.h"

#include "platform/AppServices.h"
#include "platform/CommandAction.h"
#include "platform/WindowMessages.h"
#include "session/EditorSession.h"
#include "window/EditorWindow.h"

namespace sw {
namespace {

// Paused counts as playing: the engine still has a playback that Stop must end.
bool IsPlaying(TAppState state) { return state == asPlaying || state == asPaused; }

// The window's side of the engine's reports: its state, the fast forward check mark, the
// play line and read-out, and the error box.
class TWindowPlaybackHost final : public TPlaybackHost {
public:
    TWindowPlaybackHost(TEditorWindow& window, TPlaybackCommands& commands) : fWindow(window), fCommands(commands) {}

    // The window's state is set before the read-out is refreshed, because ShowIndicator reads it
    // back to choose its text and colour.
    void PlayStateChanged(TPlayState state) override {
        switch (state) {
            case TPlayState::Stopped: fWindow.SetState(asStopped); break;
            case TPlayState::Playing: fWindow.SetState(asPlaying); break;
            case TPlayState::Paused: fWindow.SetState(asPaused); break;
        }
        fCommands.Repair.ShowIndicator();
    }
    void FastForwardChanged(bool on) override { fCommands.FastForward->setChecked(on); }
    // The read-out is refreshed with each position because playback may just have passed the point
    // where the repair switches on or off.
    void PlayPositionMoved(uint64_t position) override {
        fWindow.ShowPlayPos(position);
        fCommands.Repair.ShowIndicator();
    }
    void PlaybackError(const std::string& message) override {
        ShowException(fWindow.Widget(), EUserError(message));
    }

private:
    TEditorWindow& fWindow;
    TPlaybackCommands& fCommands;
};

}  // namespace

TPlaybackCommands::TPlaybackCommands(TEditorWindow& window) : fWindow(window) {}

// Members go in reverse order, so the engine is destroyed before the host it was given to report
// to. Keep fPlaybackHost declared above fPlayback.
TPlaybackCommands::~TPlaybackCommands() = default;

// The action pointers are null until this runs, and PlayFrom, BtnFastClick and the host's
// FastForwardChanged use them directly, so it has to come before playback is used.
void TPlaybackCommands::CreateActions() {
    QWidget* window = fWindow.Widget();
    Play = MakeCommandAction(window, {"Play", "PlayControl", "&Play", "Play|Start playback", QKeySequence("F2"), 4, true},
                             [this] { BtnPlayClick(); });
    Stop = MakeCommandAction(window,
                             {"Stop", "PlayControl", "&Stop", "Stop|Stop playback or recording", QKeySequence("F10"), 5, false},
                             [this] { BtnStopClick(); });
    FastForward = MakeCommandAction(window, {"FastForward", "PlayControl", "FastForward", nullptr, QKeySequence("F3"), 6, true},
                                    [this] { BtnFastClick(); });
    Pause = MakeCommandAction(window, {"Pause", "PlayControl", "P&ause", "Pause|", QKeySequence("F4"), 7, true},
                              [this] { BtnPauseClick(); });
    Back = MakeCommandAction(window, {"Back", "PlayControl", "&Back", "Back|Move to previous track", QKeySequence("F5"), 9, false},
                             [this] { BtnBackClick(); });
    Skip = MakeCommandAction(window, {"Skip", "PlayControl", "S&kip", "Skip|Go to next track", QKeySequence("F6"), 8, false},
                             [this] { BtnSkipClick(); });
    Repair.CreateActions();
}

// The host is made first because the engine's constructor takes it. Should that constructor throw,
// fPlayback stays empty and the next call starts again with a new host.
TPlaybackEngine& TPlaybackCommands::Playback() {
    if (!fPlayback) {
        fPlaybackHost = std::make_unique<TWindowPlaybackHost>(fWindow, *this);
        TEditorSession& session = fWindow.Session();
        fPlayback = std::make_unique<TPlaybackEngine>(session.PlaybackDocument(), session.Tracks(), fWindow.Buffers(),
                                                      fWindow.WaveSystem(), fWindow.WindowMessages().Target(),
                                                      *fPlaybackHost);
    }
    return *fPlayback;
}

void TPlaybackCommands::BtnPlayClick() {
    const TAppState state = fWindow.State();
    // The range test relies on the order of TAppState: a state below asStopped or above asPaused
    // makes the click do nothing.
    if (state >= asStopped && state <= asPaused) Playback().Play(fWindow.Session().Marker(), fWindow.DeviceID());
}

uint64_t TPlaybackCommands::GetPlayPosition() { return Playback().GetPlayPosition(); }

void TPlaybackCommands::PlayFrom(uint64_t position) {
    Playback().PlayFrom(position);
    // The check follows the window's state as it is after the engine call, rather than assuming
    // that playback started.
    Play->setChecked(IsPlaying(fWindow.State()));
}

void TPlaybackCommands::BtnPauseClick() { Playback().Pause(); }

void TPlaybackCommands::BtnFastClick() {
    Playback().FastForward();
    // Where the command does nothing, the click's check mark goes back to the engine's.
    FastForward->setChecked(Playback().FastForwardOn());
}

void TPlaybackCommands::BtnBackClick() { Playback().Back(); }

void TPlaybackCommands::BtnSkipClick() { Playback().Skip(); }

void TPlaybackCommands::BtnStopClick() {
    // The state being left is kept because SetState replaces it and the two tests below need it.
    // From asPaused the engine is stopped; from asRecording only StopRecording runs, and no engine
    // is made just to be stopped.
    const TAppState old = fWindow.State();
    if (old < asStopped) return;
    fWindow.SetState(asStopped);
    if (IsPlaying(old)) Playback().Stop();
    if (old == asRecording) fWindow.StopRecording();
}

}  // namespace sw
