#pragma once
// The main window: owns the editing session (document, track list, marker), the views' model,
// the wave buffer pool and the command objects of the ui folders (playback, output, recording),
// whose actions it lays out in its menus and tool bar; it is the session's host (questions,
// progress, repaints) and, as TEditorWindow, the command objects' window. Window thread only.
#include <QAction>
#include <QMainWindow>
#include <QPixmap>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "session/AppState.h"
#include "platform/MadeOnFirstUse.h"
#include "views/OverviewStrip.h"
#include "platform/Widgets.h"
#include "views/ZoomBar.h"
#include "views/ZoomedView.h"
#include "audio/WaveBufferPool.h"
#include "audio/WaveDocument.h"
#include "platform/MessageQueue.h"
#include "device/WaveDevice.h"
#include "recording/Recorder.h"
#include "session/EditorSession.h"
#include "session/KeptSplits.h"
#include "platform/RemoteStop.h"
#include "output/OutputCommands.h"
#include "playback/PlaybackCommands.h"
#include "playback/PlaybackEngine.h"
#include "recording/RecordCommands.h"
#include "tracks/TrackCommands.h"
#include "platform/SettingsStore.h"
#include "prefs/Preferences.h"
#include "prefs/RecentFiles.h"
#include "prefs/WindowPlacement.h"
#include "tracks/TrackData.h"
#include "tracks/RelativeSplit.h"
#include "tracks/TrackList.h"
#include "views/ViewModel.h"
#include "window/EditorWindow.h"

class QFileDialog;
class QMenu;
class QPushButton;
class QSplitter;
class QStatusBar;
class QToolBar;
class QTreeView;

namespace sw {

class TFirstFrameWork;
class TLoadingDlg;
class TSettingsDialog;
class TTrackListRepaintLock;
class TTimeRulerBar;
class TWindowMessages;

class TMainForm : public QMainWindow, private TSessionHost, private TViewRequests, private TEditorWindow {
    Q_OBJECT
public:
    TMainForm();
    ~TMainForm() override;  // FormDestroy

    // The size, position and splitter positions kept in store when they fit a present screen,
    // else a size that suits the primary screen; kept there again when the window closes
    // (mainwindow/Placement.cpp).
    void RestorePlacement(const TSettingsStore& store);
    TWindowPlacement Placement() const;

    // The start-up holds back what the first frame does not need until that frame is shown
    // (mainwindow/FirstFrameWork.h); AfterFirstFrame runs job then, or at once when nothing
    // is held back; FinishFirstFrame runs what is held back now.
    void HoldUntilFirstFrame();
    void AfterFirstFrame(std::function<void()> job);
    void FinishFirstFrame();

    // The dialogs are made on first use, by the makers the start-up gives (a dialog set here
    // takes the made one's place).
    void SetSettingsDialog(TSettingsDialog* dialog) { fSettingsDialog.Set(dialog); }
    void SetSettingsDialogMaker(std::function<TSettingsDialog*()> make) {
        fSettingsDialog.SetMaker(std::move(make));
    }
    TSettingsDialog* SettingsDialog() const { return fSettingsDialog.Get(); }
    TEditorSession& Session() override { return fSession; }
    const TEditorSession& Session() const { return fSession; }
    // The command objects of the ui folders, each with its actions and dialogs.
    TPlaybackCommands& PlaybackCommands() { return fPlaybackCommands; }
    TOutputCommands& OutputCommands() { return fOutputCommands; }
    TRecordCommands& RecordCommands() { return fRecordCommands; }
    TTrackCommands& TrackCommands() { return fTrackCommands; }

    // Document (throw EUserError with the user's message, or EAbort for the user's Cancel).
    void OpenWaveFile(const QString& path) override;
    // The next opening takes its document from ahead when ahead read the same file.
    void SetOpenAhead(std::unique_ptr<TOpenAhead> ahead) { fSession.SetOpenAhead(std::move(ahead)); }
    void CloseWaveFile() override;
    // A WAV file opens, a cue sheet loads as Load cue sheet does (mainwindow/OpenCommands.cpp).
    void OpenDocument(const QString& path);
    // Files dropped on the window: the first WAV file, else the first cue sheet, else the
    // first file through the open path (whose error says why not); the status line names
    // the files left unopened. Errors in the standard error box.
    void OpenDroppedFiles(const QStringList& paths);

    // File > Open recent: kept in store from now on; until then nothing is kept.
    void SetRecentStore(const TSettingsStore& store);
    const TRecentFiles& RecentFiles() const { return fRecent; }
    // The submenu as it shows: missing files greyed, and an item that removes them.
    void RebuildRecentMenu();
    void RemoveMissingRecentFiles();

    // Commands.
    void FileNew();
    void FileOpen();
    void FileExit();
    // A request from outside to end the program (a signal, the session manager): closes the
    // window as Exit does, without asking. A recording is stopped and its file finished first,
    // a running reading or export aborted as Abort does; open dialogs are cancelled.
    void ShutdownRequested();
    bool ShuttingDown() const override { return fShutdown; }
    void HelpContents1Click();
    void HelpAbout();
    void Preferences1Click();
    // Stop (playback/PlaybackCommands.cpp).
    void BtnStopClick() override { fPlaybackCommands.BtnStopClick(); }

    void SetState(TAppState state) override;
    TAppState State() const override { return FState; }
    // Takes prefs as the settings the window works with (read from the store at start-up,
    // the Preferences dialog's on OK); without an argument, the dialog's values, when there
    // is a dialog.
    void ApplySettings(const TPreferences& prefs);
    void ApplySettings();
    const TPreferences& Settings() const { return fSettings; }
    void SetFlatButtons(bool value);
    void ShowHint(const QString& longHint) override;

    // Read-outs.
    void SetPositionMode(int mode);
    int PositionMode() const { return FPositionMode; }
    void ShowPosition();
    void Total2Click(QAction* item);
    void lTimeDisplayClick();
    void ShowPlayPos(uint64_t pos) override;
    // A signed position, so that a sum that falls below zero is seen as negative.
    void SetMarker(int64_t pos);
    void SetZoomStart(int32_t sector) override;
    // The zoomed view's scale (views/ZoomScale.h), 0 by default and for every new document.
    // ZoomBy steps it finer (-1) or coarser (+1), keeping what lies under view column
    // anchorColumn where it is (-1: the marker's column when it shows, else the middle).
    int ZoomLevel() const { return fViews.ZoomLevel(); }
    void SetZoomLevel(int level, int32_t zoomStart) override;
    void ZoomBy(int step, int64_t anchorColumn = -1);
    // Moves the zoom start so the marker shows, centred, when it lies outside the view.
    void ShowMarkerInZoom() override;
    uint64_t MarkerPos() const { return fSession.Marker(); }
    uint64_t PlayPos() const { return fViews.PlayPos(); }
    int32_t ZoomStart() const { return fViews.ZoomStart(); }
    // What the three views share: zoom, play position, marker (views/ViewModel.h).
    const TViewModel& Views() const { return fViews; }

    // Views (mainwindow/Views.cpp); pbTimeRange, WaveBar and pbWave paint and take the
    // mouse themselves.
    void BuildOverviewCache() override;
    void BuildZoomCache() override;
    void RedrawZoomColumn(int column, QColor color);
    void SpinButton1UpClick();
    void SpinButton1DownClick();
    void FormKeyUp(QKeyEvent* event);
    // The keys that move the marker and the play position (Left/Right a sector, with Shift a
    // second, with Ctrl to the previous or next split; Home, End) and zoom (+, -). True when
    // the key was one of them.
    bool FormKeyDown(QKeyEvent* event);

    // Edit menu (mainwindow/EditCommands.cpp): Undo and Redo with the captions of their steps,
    // off while recording and while a track name is being edited.
    void Undo1Click();
    void Redo1Click();
    void UpdateUndoCommands() override;

    void CreateViewHandlers();  // connects the spin buttons and the views to their handlers

    // Fields.
    TAppState FState = asNone;
    uint32_t FDeviceID = WAVE_MAPPER;

private:
    TEditorSession fSession{*this};
    TViewModel fViews;  // FZoomStart, FPlayPos and the marker as the views show it

public:
    int FRecPriority = 0;
    int FPositionMode = 0;
    std::unique_ptr<TWaveBufferPool> FBuffers;

    // The audio backend (SPLICEWELL_AUDIO picks it), made on first use; playback and recording
    // use it.
    TWaveSystem& WaveSystem() override;
    // Makes it ahead of its first use, so that it starts meanwhile; a name it refuses is
    // reported when WaveSystem makes it again.
    void StartWaveSystem();
    // The window's device message queue, made on first use; messages go to WindowMessage,
    // which hands them to playback and recording.
    TWindowMessages& WindowMessages() override;
    void WindowMessage(const TMessage& message);
    std::shared_ptr<TWaveSystem> FWaveSystem;  // before the engine: it outlives the device
    TWindowMessages* FWindowMessages = nullptr;  // a child object of the window

private:
    // The command objects, after FWaveSystem, which their devices use; the recorder is
    // stopped before FBuffers goes.
    TPlaybackCommands fPlaybackCommands{*this};
    TOutputCommands fOutputCommands{*this};
    TRecordCommands fRecordCommands{*this};
    TTrackCommands fTrackCommands{*this, fPlaybackCommands, fRecordCommands};

public:
    // Commands (actions shared by menu and tool bar).
    QAction* FileNewAction;
    QAction* FileOpenAction;
    QAction* HelpContents;
    QAction* About;
    QAction* Preferences;
    std::vector<QIcon> AtionImageList;

    // Menu items without an action.
    QAction* FileExitItem;
    QMenu* pmPositionMode;
    QMenu* FileMenu = nullptr;
    QMenu* OpenRecentMenu = nullptr;
    std::array<QAction*, 4> PositionModeItems{};  // Total2, Remaining1, Track2, Trackremaining1

    // Controls.
    QToolBar* ToolBar1;
    QFrame* TimeDragPanel;
    TOverviewStrip* pbTimeRange;
    QFrame* Panel4;
    TZoomBar* WaveBar;
    QFrame* PanelRuler = nullptr;
    TTimeRulerBar* TimeRuler = nullptr;
    QFrame* Panel2;
    TZoomedView* pbWave;
    QWidget* Panel1;
    TReadout* Panel5;  // lMarkerPos, Label2
    QLabel* lMarkerPos;
    QLabel* Label2;
    TSpinButton* SpinButton1;
    QPushButton* BtnSplit;
    TReadout* Panel6;  // lPosition, lTimeDisplay
    QLabel* lPosition;
    QLabel* lTimeDisplay;
    TReadout* pExtra;  // lExtra, lDesExtra
    QLabel* lExtra;
    QLabel* lDesExtra;
    QWidget* VolumePanel;
    QSplitter* Splitter2;
    QTreeView* TrackList;
    QStatusBar* StatusLine;
    QLabel* lBurnCheck = nullptr;  // in StatusLine: "fits 80 min: 62:14 used" or the first problem
    QLabel* lZoomLevel = nullptr;  // in StatusLine: "1 sector/px"
    // The file dialogs are made on first use: each costs the start several milliseconds.
    QFileDialog* OpenDialog();
    QAction* Undo1 = nullptr;
    QAction* Redo1 = nullptr;
    QMenu* EditMenu = nullptr;

    // The control or command a state-table row names.
    void ApplyStateRow(const TStateRow& row, bool on);
    bool StateRowFlag(const TStateRow& row) const;

protected:
    void closeEvent(QCloseEvent* event) override;  // FormClose
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();
    void CreateActions();
    void CreateMenus();
    void CreateControls();
    void CreateOpenCommands();  // drops and the recent list (mainwindow/OpenCommands.cpp)
    QMenu* CreateEditMenu();    // mainwindow/EditCommands.cpp
    void AfterUndoOrRedo();
    void KeepRecent(const std::string& path);
    // The folder of the newest recent document whose folder is there; empty for none.
    QString LastDocumentFolder() const override;
    uint64_t DocumentsOpened() const override { return fDocumentsOpened; }
    void WriteRecent();
    void RepaintViews() override;
    QObject* StateTargetObject(TStateTarget target) const;

    // TEditorWindow, as the command objects see the window.
    QWidget* Widget() override { return this; }
    TWaveBufferPool& Buffers() override { return *FBuffers; }
    uint32_t DeviceID() const override { return FDeviceID; }
    void StopRecording() override;
    TZoomedView& ZoomedView() override { return *pbWave; }
    TOverviewStrip& OverviewStrip() override { return *pbTimeRange; }
    QWidget* RecordingPanel() override { return VolumePanel; }
    void RestorePositionMode() override { SetPositionMode(fCheckedModeItem); }
    TLiveSplitRule LiveSplitRule() override;
    const std::string& UnsavedSplitsFolder() const override { return fKeptSplitsFolder; }
    QTreeView* TrackListView() override { return TrackList; }
    QLabel* ExtraReadout() override { return lExtra; }
    QLabel* BurnCheckReadout() override { return lBurnCheck; }
    TViewModel& ViewModel() override { return fViews; }
    TClickStrength RepairStrength() override { return fOutputCommands.RepairStrength(); }
    void RepairStrengthChanged() override { fPlaybackCommands.Repair.StrengthChanged(); }

    // TSessionHost (Ask and ShowStatus serve the command objects too).
    TSessionAnswer Ask(const std::string& question, unsigned answers, TSessionAnswer byDefault) override;
    void ShowStatus(const std::string& text) override;
    void Warn(const std::string& message) override;
    void RunReading(const std::function<void(TProgress&)>& job) override;
    void RunExport(const std::function<void(TExportProgress&)>& job) override;
    void Changed(TSessionChange change) override;
    // "Splicewell Editor - NAME", with "*" after the name while there are unsaved changes.
    void ShowCaption();
    QString fCaptionName;  // the open document's file name; empty: none
    // The session moved the marker: its read-out, and the views through their model.
    void ShowMarker();
    void ShowMarkerTime();
    // TViewRequests: the views' clicks and drags.
    void PlaceMarker(int64_t pos) override;
    void PlacePlayPos(uint64_t pos) override;
    // The part of ShutdownRequested that waits until no job and no dialog is left.
    void FinishShutdown();

    TMadeOnFirstUse<TSettingsDialog> fSettingsDialog;
    TPreferences fSettings;  // the ones applied last
    TFirstFrameWork* fFirstFrame = nullptr;  // a child of the window while the start-up holds work
    uint64_t fDocumentsOpened = 0;  // tells one document from the next, even of the same file
    TLoadingDlg* fRunningJob = nullptr;  // the progress box of the reading or export under way
    bool fShutdown = false;
    QString fSessionStatus;  // the session's last note in the status line
    std::optional<TSettingsStore> fRecentStore;
    std::optional<TSettingsStore> fPlacementStore;
    void KeepPlacement();
    TRecentFiles fRecent;
    bool fShutdownClosed = false;
    // Where a shutdown keeps unsaved splits, and opening offers them back.
    std::string fKeptSplitsFolder = KeptSplitsFolder();
    int fCheckedModeItem = 0;  // the pmPositionMode item whose radio check is set
    QFileDialog* fOpenDialog = nullptr;
    // The repaint suspensions of the session's open update batches, innermost last.
    std::vector<std::unique_ptr<TTrackListRepaintLock>> fListUpdates;
};

}  // namespace sw
