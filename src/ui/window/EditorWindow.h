#pragma once
// What the main window gives the command objects of the ui folders (playback, output ...): the
// session, the program's state and the services they share. A command object knows this
// interface, never TMainForm, so no folder below the main window includes it. Window thread
// only.
#include <cstdint>
#include <string>

#include "session/AppState.h"
#include "restore/ClickRepairer.h"
#include "session/SessionHost.h"
#include "tracks/LiveSplitFinder.h"

class QLabel;
class QString;
class QTreeView;
class QWidget;

namespace sw {

class TEditorSession;
class TWaveBufferPool;
class TWaveSystem;
class TWindowMessages;
class TOverviewStrip;
class TZoomedView;
class TViewModel;

class TEditorWindow {
public:
    // The window itself: the parent of the commands' actions, dialogs and error boxes.
    virtual QWidget* Widget() = 0;
    virtual TEditorSession& Session() = 0;
    virtual TAppState State() const = 0;
    virtual void SetState(TAppState state) = 0;
    // The play line and the Position read-out at byte position pos.
    virtual void ShowPlayPos(uint64_t pos) = 0;
    // Shared by playback and recording: the audio backend, the window's device message queue
    // (its messages go back to the command objects through the window), the wave buffers and
    // the output device.
    virtual TWaveSystem& WaveSystem() = 0;
    virtual TWindowMessages& WindowMessages() = 0;
    virtual TWaveBufferPool& Buffers() = 0;
    virtual uint32_t DeviceID() const = 0;
    // The Stop command, and its recording side.
    virtual void BtnStopClick() = 0;
    virtual void StopRecording() = 0;

    // The document (throw EUserError with the user's message, or EAbort for the user's Cancel).
    virtual void OpenWaveFile(const QString& path) = 0;
    virtual void CloseWaveFile() = 0;
    // A question titled "Confirm", as the session asks it.
    virtual TSessionAnswer Ask(const std::string& question, unsigned answers, TSessionAnswer byDefault) = 0;
    // A line in the status bar; the session's note there (cleared when a reading ends).
    virtual void ShowHint(const QString& text) = 0;
    virtual void ShowStatus(const std::string& text) = 0;

    // For recording: the zoomed view (the sweep is drawn there), the view caches, the panel
    // that holds the meter and the lamps, the Position read-out's mode from before the
    // recording, the auto-split the user last chose, whether the program is ending and where
    // unsaved splits are kept then.
    virtual TZoomedView& ZoomedView() = 0;
    virtual void BuildOverviewCache() = 0;
    virtual void BuildZoomCache() = 0;
    virtual QWidget* RecordingPanel() = 0;
    virtual void RestorePositionMode() = 0;
    virtual TLiveSplitRule LiveSplitRule() = 0;
    virtual bool ShuttingDown() const = 0;
    virtual const std::string& UnsavedSplitsFolder() const = 0;

    // For the track commands: the list view they keep as the tracks' mirror, the read-outs
    // of the checked length and the burn check, the overview strip, the zoom start, the Edit
    // menu's Undo and Redo, and a repaint of the three views.
    virtual QTreeView* TrackListView() = 0;
    virtual QLabel* ExtraReadout() = 0;
    virtual QLabel* BurnCheckReadout() = 0;
    virtual TOverviewStrip& OverviewStrip() = 0;
    virtual void SetZoomStart(int32_t sector) = 0;
    virtual void SetZoomLevel(int level, int32_t zoomStart) = 0;
    virtual void UpdateUndoCommands() = 0;
    virtual void RepaintViews() = 0;
    // The zoomed view moved to show the marker, when it does not; a count of the documents
    // opened so far, which tells one from the next (even of the same file); the folder of the
    // newest recent document that is there, empty for none.
    virtual void ShowMarkerInZoom() = 0;
    virtual uint64_t DocumentsOpened() const = 0;
    virtual QString LastDocumentFolder() const = 0;

    // For the repair heard before writing: the zoom, play position and marker the views
    // share, the click strength chosen in Select Output, and the word that it may have changed.
    virtual TViewModel& ViewModel() = 0;
    virtual TClickStrength RepairStrength() = 0;
    virtual void RepairStrengthChanged() = 0;

protected:
    ~TEditorWindow() = default;
};

}  // namespace sw
