#pragma once
// The main window: owns the editing session (document, track list, marker), the view caches
// and the wave buffer pool, and forwards its commands to the session and the subsystems; it is
// the session's host (questions, progress, repaints). Window thread only.
#include <QAction>
#include <QMainWindow>
#include <QPixmap>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "session/AppState.h"
#include "MadeOnFirstUse.h"
#include "views/OverviewStrip.h"
#include "Widgets.h"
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
#include "playback/PlaybackEngine.h"
#include "platform/SettingsStore.h"
#include "prefs/Preferences.h"
#include "prefs/RecentFiles.h"
#include "prefs/WindowPlacement.h"
#include "tracks/TrackData.h"
#include "tracks/RelativeSplit.h"
#include "tracks/TrackList.h"
#include "views/ViewModel.h"

class QBoxLayout;
class QFileDialog;
class QMenu;
class QPushButton;
class QSplitter;
class QStatusBar;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace sw {

class TFirstFrameWork;
class TLoadingDlg;
class TSettingsDialog;
class TTrackListRepaintLock;
class TAutoCutDlg;
class TTrackListDlg;
class TAdjustFormatForm;
class TSelectDirDlg;
class TWindowMessages;
class TDlgRecord;
class TVolumeMeter;
class TReviewBar;
class TReviewPass;

class TMainForm : public QMainWindow, private TSessionHost, private TRecorderHost, private TViewRequests {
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
    void SetAutoCutDialog(TAutoCutDlg* dialog) { fAutoCutDlg.Set(dialog); }
    void SetAutoCutDialogMaker(std::function<TAutoCutDlg*()> make) { fAutoCutDlg.SetMaker(std::move(make)); }
    TAutoCutDlg* AutoCutDialog() const { return fAutoCutDlg.Get(); }
    void SetAdjustFormatForm(TAdjustFormatForm* form) { fAdjustFormatForm.Set(form); }
    void SetAdjustFormatFormMaker(std::function<TAdjustFormatForm*()> make) {
        fAdjustFormatForm.SetMaker(std::move(make));
    }
    TAdjustFormatForm* AdjustFormatForm() const { return fAdjustFormatForm.Get(); }
    TEditorSession& Session() { return fSession; }
    const TEditorSession& Session() const { return fSession; }
    void SetSelectDirDlg(TSelectDirDlg* dialog) { fSelectDirDlg.Set(dialog); }
    void SetSelectDirDlgMaker(std::function<TSelectDirDlg*()> make) { fSelectDirDlg.SetMaker(std::move(make)); }
    TSelectDirDlg* SelectDirDlg() const { return fSelectDirDlg.Get(); }

    // Document (throw EUserError with the user's message, or EAbort for the user's Cancel).
    void OpenWaveFile(const QString& path);
    // The next opening takes its document from ahead when ahead read the same file.
    void SetOpenAhead(std::unique_ptr<TOpenAhead> ahead) { fSession.SetOpenAhead(std::move(ahead)); }
    void CloseWaveFile();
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
    bool ShuttingDown() const { return fShutdown; }
    void HelpContents1Click();
    void HelpAbout();
    void Preferences1Click();
    void FileSave();          // output/FileSave.cpp
    void ChangeFormat1Click();  // output/FileSave.cpp
    void BtnRecordClick();
    void BtnPlayClick();
    void BtnStopClick();
    void BtnFastClick();
    void BtnPauseClick();
    void BtnBackClick();
    void BtnSkipClick();
    void BtnAutoSplitClick();
    void BtnSplitClick();

    void SetState(TAppState state);
    TAppState State() const { return FState; }
    // Takes prefs as the settings the window works with (read from the store at start-up,
    // the Preferences dialog's on OK); without an argument, the dialog's values, when there
    // is a dialog.
    void ApplySettings(const TPreferences& prefs);
    void ApplySettings();
    const TPreferences& Settings() const { return fSettings; }
    void SetFlatButtons(bool value);
    void ShowHint(const QString& longHint);

    // Read-outs.
    void SetPositionMode(int mode);
    int PositionMode() const { return FPositionMode; }
    void ShowPosition();
    void Total2Click(QAction* item);
    void lTimeDisplayClick();
    void ShowPlayPos(uint32_t pos);
    // A signed position, so that a sum that falls below zero is seen as negative.
    void SetMarker(int64_t pos);
    void SetZoomStart(int32_t sector);
    // The zoomed view's scale (views/ZoomScale.h), 0 by default and for every new document.
    // ZoomBy steps it finer (-1) or coarser (+1), keeping what lies under view column
    // anchorColumn where it is (-1: the marker's column when it shows, else the middle).
    int ZoomLevel() const { return fViews.ZoomLevel(); }
    void SetZoomLevel(int level, int32_t zoomStart);
    void ZoomBy(int step, int64_t anchorColumn = -1);
    // Moves the zoom start so the marker shows, centred, when it lies outside the view.
    void ShowMarkerInZoom();
    uint32_t MarkerPos() const { return fSession.Marker(); }
    uint32_t PlayPos() const { return fViews.PlayPos(); }
    int32_t ZoomStart() const { return fViews.ZoomStart(); }
    // What the three views share: zoom, play position, marker (views/ViewModel.h).
    const TViewModel& Views() const { return fViews; }

    // Track list (tracks/TrackListUI.cpp).
    void ResetTracks();
    void ClearTracks();
    void SplitAt(uint32_t pos);
    int TrackIndexAt(uint32_t pos) const;
    const TTrackData* TrackAt(int row) const;
    uint32_t TrackColor(int index) const;
    uint32_t CheckedLength() const;
    void ShowCheckedLength();
    bool NotEditingTrackName() const;
    bool TrackNameEditorOpen() const;
    void CheckAllTracks(bool value);
    void Deletetracksplit1Click();
    void Renametrack1Click();
    void Clearallsplits1Click();
    void Checkall1Click();
    void Uncheckall1Click();
    void TrackPopupMenuPopup();
    void TrackListDblClick();
    void CreateTrackListControls();  // the pop-up items and the list's events

    // Views (mainwindow/Views.cpp); pbTimeRange, WaveBar and pbWave paint and take the
    // mouse themselves.
    void BuildOverviewCache();
    void BuildZoomCache();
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
    void UpdateUndoCommands();

    // The review pass (tracks/ReviewCommands.cpp): TReviewBar's keys land here.
    void ReviewSplits1Click();
    bool Reviewing() const;
    void ReviewAccept();
    void ReviewBack();
    void ReviewMove(int64_t sectors);
    void ReviewDelete();
    void EndReview();
    void UpdateReviewCommand();
    void CreateViewHandlers();  // connects the spin buttons and the views to their handlers

    // Auto-split and cue sheets (tracks/AutoCutUI.cpp, tracks/CueSheetUI.cpp).
    void AutoSplit(int16_t lo, int16_t hi, int relpos, uint32_t minRun);
    // Splits at the gaps found relative to the noise floor, and returns what was found.
    TRelativeSplitPlan AutoSplitRelative(const TRelativeSplitOptions& options);
    void Savecuesheet1Click();
    void Loadcuesheet1Click();
    // File > Import track list (tracks/TrackListImportCommand.cpp): splits and names the
    // tracks as a pasted track list guides, through the session.
    void Importtracklist1Click();
    TTrackListDlg* TrackListDialog();
    void CreateCueSheetDialogs();

    // The burn check (tracks/BurnCheckCommands.cpp): whether the checked tracks burn as one
    // audio CD of the session's disc, in lBurnCheck and as the warning colour and tool tips of the
    // rows it finds fault with. Track changes schedule it; it runs once the events are done.
    void ScheduleBurnCheck();
    void ShowBurnCheck();

    // Fields.
    TAppState FState = asNone;
    uint32_t FDeviceID = WAVE_MAPPER;

private:
    TEditorSession fSession{*this};
    TViewModel fViews;  // FZoomStart, FPlayPos and the marker as the views show it

public:
    int FRecPriority = 0;
    int FRecMode = 0;
    int FPositionMode = 0;
    std::unique_ptr<TWaveBufferPool> FBuffers;
    bool FBurnCheckPending = false;
    int FReviewSeconds = 3;            // the review pass plays this much each side of a split
    bool FReviewDoubtfulOnly = false;  // ... and only the doubtful ones when there are any

    // Playback (playback/PlaybackCommands.cpp): the handlers forward to the engine.
    // The engine, made on first use; what it reports lands on the window's controls.
    TPlaybackEngine& Playback();
    void PlayFrom(uint32_t position);
    uint32_t GetPlayPosition();
    // The audio backend (SPLICEWELL_AUDIO picks it), made on first use; recording uses it too.
    TWaveSystem& WaveSystem();
    // Makes it ahead of its first use, so that it starts meanwhile; a name it refuses is
    // reported when WaveSystem makes it again.
    void StartWaveSystem();
    // The window's device message queue, made on first use; messages go to WindowMessage.
    TWindowMessages& WindowMessages();
    void WindowMessage(const TMessage& message);
    std::shared_ptr<TWaveSystem> FWaveSystem;  // before the engine: it outlives the device
    TWindowMessages* FWindowMessages = nullptr;  // a child object of the window
    std::unique_ptr<TPlaybackHost> fPlaybackHost;
    std::unique_ptr<TPlaybackEngine> fPlayback;

    // Recording (recording/RecordCommands.cpp)
    // The Record command's work (BtnRecordClick runs it).
    void StartRecording();
    // The dialog Record shows; until one is set, a TDlgRecord child of the window is used,
    // or else the one make builds on first use (it asks the sound system for its devices,
    // which the start should not wait for).
    void SetDlgRecord(TDlgRecord* dialog) { fDlgRecord = dialog; }
    void SetDlgRecordMaker(std::function<TDlgRecord*()> make) { fMakeDlgRecord = std::move(make); }
    TDlgRecord* DlgRecord() const;
    // The meter and the three lights in VolumePanel and the remote stop listener; made once.
    void CreateRecordingControls();
    // Stop's recording side; BtnStopClick calls it when the old state was asRecording.
    void StopRecording();
    void MMWimOpen(const TMessage& message);
    void MMWimClose(const TMessage& message);
    void MMWimData(const TMessage& message);
    void WMRecLevel(uintptr_t wParam, uintptr_t lParam);
    void WMRecStarted(uintptr_t lParam);
    void WMRemoteStop();
    uint32_t GetRecordPosition();
    void pbSignalLedPaint(QPainter& painter);
    void pbWarnLedPaint(QPainter& painter);
    void pbClipLedPaint(QPainter& painter);
    void pbClipLedClick();
    // After FWaveSystem, which its device uses; stopped before FBuffers goes.
    TRecorder Recorder{*this};
    TVolumeMeter* VolumeMeter1 = nullptr;
    TPaintBox* pbSignalLed = nullptr;
    TPaintBox* pbWarnLed = nullptr;
    TPaintBox* pbClipLed = nullptr;
    std::vector<QPixmap> LedImages;  // 0 clip off, 1 on, 2 warning off, 3 on, 4 signal off, 5 on
    std::unique_ptr<TRemoteStopListener> FRemoteStop;
    TDlgRecord* fDlgRecord = nullptr;
    std::function<TDlgRecord*()> fMakeDlgRecord;

    // Commands (actions shared by menu and tool bar).
    QAction* FileNewAction;
    QAction* FileOpenAction;
    QAction* FileSaveAction;
    QAction* RecordAction;
    QAction* Play;
    QAction* Stop;
    QAction* FastForward;
    QAction* Pause;
    QAction* Back;
    QAction* Skip;
    QAction* AutoSplitAction;
    QAction* HelpContents;
    QAction* About;
    QAction* Preferences;
    std::vector<QIcon> AtionImageList;

    // Menu items without an action.
    QAction* Savecuesheet1;
    QAction* Loadcuesheet1;
    QAction* Importtracklist1;
    QAction* FileExitItem;
    QAction* Clearallsplits1;
    QAction* ChangeFormat1;
    QAction* ClearAllsplits2;  // in TrackPopupMenu
    QMenu* TrackPopupMenu;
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
    QTreeWidget* TrackList;
    QStatusBar* StatusLine;
    QLabel* lBurnCheck = nullptr;  // in StatusLine: "fits 80 min: 62:14 used" or the first problem
    // The file dialogs are made on first use: each costs the start several milliseconds.
    QFileDialog* OpenDialog();
    QFileDialog* SaveCueDialog();
    QFileDialog* OpenCueDialog();
    QAction* ReviewSplits1 = nullptr;
    TReviewBar* ReviewBar = nullptr;
    QAction* Undo1 = nullptr;
    QAction* Redo1 = nullptr;
    QMenu* EditMenu = nullptr;
    QAction* Deletetracksplit1 = nullptr;
    QAction* Renametrack1 = nullptr;
    QAction* Checkall1 = nullptr;
    QAction* Uncheckall1 = nullptr;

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
    void CreateReviewControls(QMenu* splitMenu);
    void CreateReviewBar(QBoxLayout* viewLayout, int index);
    void ShowReviewSplit();
    void AfterReviewEdit();
    std::unique_ptr<TReviewPass> fReview;  // while the review runs
    void AfterUndoOrRedo();
    void KeepRecent(const std::string& path);
    void WriteRecent();
    void RepaintViews();
    QObject* StateTargetObject(TStateTarget target) const;

    // TSessionHost.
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
    void PlacePlayPos(uint32_t pos) override;
    // The part of ShutdownRequested that waits until no job and no dialog is left.
    void FinishShutdown();

    // The recorder's reports (recording/RecordCommands.cpp).
    TMessageTarget& RecorderMessages() override;
    void DrainRecorderMessages() override;
    void RecordingStarted() override;
    void ShowLevel(int16_t peak) override;
    void ShowLights(const TRecLights& lights) override;
    TSweepArea SweepArea() override;
    void ShowSweep(int32_t previous, int32_t column, const TViewColumn& value) override;
    void ShowRecordedBytes(uint32_t bytes) override;
    void ShowRecordedSplits(const std::vector<uint32_t>& positions) override;
    void ShowSweepMarks(const std::vector<int32_t>& columns) override;
    void StopRequested() override;
    void RecordingStopped() override;
    void OpenRecording(const std::string& path) override;
    void SideEnded(const std::string& text) override;
    void ShowError(const std::string& text) override;
    bool ConfirmReplace(const std::string& name) override;

    TMadeOnFirstUse<TSettingsDialog> fSettingsDialog;
    TPreferences fSettings;  // the ones applied last
    TFirstFrameWork* fFirstFrame = nullptr;  // a child of the window while the start-up holds work
    TMadeOnFirstUse<TAutoCutDlg> fAutoCutDlg;
    std::string fRecordingName;     // the file the recording running goes to ("" none)
    uint32_t fRecordedBytes = 0;    // its length the track list shows
    TTrackListDlg* fTrackListDlg = nullptr;  // a child of the window, made on first use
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
    TMadeOnFirstUse<TAdjustFormatForm> fAdjustFormatForm;
    QFileDialog* fOpenDialog = nullptr;
    QFileDialog* fSaveCueDialog = nullptr;
    QFileDialog* fOpenCueDialog = nullptr;
    TMadeOnFirstUse<TSelectDirDlg> fSelectDirDlg;
    // Mirrors Tracks into TrackList (tracks/TrackListUI.cpp).
    std::unique_ptr<TTrackListObserver> fTrackListMirror;
    friend class TTrackListMirror;
    // The repaint suspensions of the session's open update batches, innermost last.
    std::vector<std::unique_ptr<TTrackListRepaintLock>> fListUpdates;
};

}  // namespace sw
