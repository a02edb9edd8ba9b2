#pragma once
// The main window: owns the document, the track list, the view caches and the wave buffer
// pool, and forwards its commands to the subsystems. Window thread only.
#include <QAction>
#include <QMainWindow>
#include <QPixmap>
#include <array>
#include <memory>
#include <vector>

#include "session/AppState.h"
#include "OverviewStrip.h"
#include "Widgets.h"
#include "ZoomBar.h"
#include "ZoomedView.h"
#include "audio/WaveBufferPool.h"
#include "audio/WaveDocument.h"
#include "platform/MessageQueue.h"
#include "device/WaveDevice.h"
#include "recording/RecThd.h"
#include "platform/RemoteStop.h"
#include "tracks/TrackData.h"
#include "tracks/TrackList.h"

class QFileDialog;
class QMenu;
class QPushButton;
class QSplitter;
class QStatusBar;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace sw {

class TSettingsDialog;
class TAutoCutDlg;
class TAdjustFormatForm;
class TSelectDirDlg;
class TWindowMessages;
class TDlgRecord;
class TVolumeMeter;

class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    TMainForm();
    ~TMainForm() override;  // FormDestroy

    // The dialogs made at start-up after the main window.
    void SetSettingsDialog(TSettingsDialog* dialog) { fSettingsDialog = dialog; }
    void SetAutoCutDialog(TAutoCutDlg* dialog) { fAutoCutDlg = dialog; }
    TAutoCutDlg* AutoCutDialog() const { return fAutoCutDlg; }
    void SetAdjustFormatForm(TAdjustFormatForm* form) { fAdjustFormatForm = form; }
    TAdjustFormatForm* AdjustFormatForm() const { return fAdjustFormatForm; }
    void SetSelectDirDlg(TSelectDirDlg* dialog) { fSelectDirDlg = dialog; }
    TSelectDirDlg* SelectDirDlg() const { return fSelectDirDlg; }

    // Document (throw EUserError with the user's message, or EAbort for the user's Cancel).
    void OpenWaveFile(const QString& path);
    void CloseWaveFile();

    // Commands.
    void FileNew();
    void FileOpen();
    void FileExit();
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
    void ApplySettings();
    void SetFlatButtons(bool value);
    void ShowHint(const QString& longHint);

    // Read-outs.
    void SetPositionMode(int mode);
    void ShowPosition();
    void Total2Click(QAction* item);
    void lTimeDisplayClick();
    void ShowPlayPos(uint32_t pos);
    // A signed position, so that a sum that falls below zero is seen as negative.
    void SetMarker(int64_t pos);
    void SetZoomStart(int32_t sector);
    uint32_t MarkerPos() const { return FMarkerPos; }
    uint32_t PlayPos() const { return FPlayPos; }
    int32_t ZoomStart() const { return FZoomStart; }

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
    void CreateViewHandlers();  // connects the spin buttons to their handlers

    // Auto-split and cue sheets (tracks/AutoCutUI.cpp, tracks/CueSheetUI.cpp).
    void AutoSplit(int16_t lo, int16_t hi, int relpos, uint32_t minRun);
    void Savecuesheet1Click();
    void Loadcuesheet1Click();
    void CreateCueSheetDialogs();

    // The burn check (tracks/BurnCheckCommands.cpp): whether the checked tracks burn as one
    // audio CD of FDiscMinutes, in lBurnCheck and as the warning colour and tool tips of the
    // rows it finds fault with. Track changes schedule it; it runs once the events are done.
    void ScheduleBurnCheck();
    void ShowBurnCheck();

    // Fields.
    TAppState FState = asNone;
    uint32_t FDeviceID = WAVE_MAPPER;
    TWaveDocument Doc;  // FWaveFile, FFileName, FBaseName, FFormat, FSectorBytes, ...
    bool FModified = false;
    bool FConfirmChanges = false;
    int FRecPriority = 0;
    int FRecMode = 0;
    std::array<uint32_t, 8> FTrackColors{};  // 0x00RRGGBB
    int FPositionMode = 0;
    uint32_t FPlayPos = 0;
    uint32_t FMarkerPos = 0;
    int32_t FZoomStart = 0;  // sector in the zoomed view's column 0
    TTrackList Tracks;
    std::unique_ptr<TWaveBufferPool> FBuffers;
    int FDiscMinutes = 80;  // the disc the burn check measures against (a preference)
    bool FBurnCheckPending = false;

    // Playback (playback/Playback.cpp)
    void PlayFrom(uint32_t position);
    uint32_t GetPlayPosition();
    void QueueBuffer(WAVEHDR* header);
    void SetFastForward(bool on);
    void MMWomDone(WAVEHDR* header);
    // The audio backend (SPLICEWELL_AUDIO picks it), made on first use; recording uses it too.
    TWaveSystem& WaveSystem();
    // The window's device message queue, made on first use; messages go to WindowMessage.
    TWindowMessages& WindowMessages();
    void WindowMessage(const TMessage& message);
    // Stops as Stop does once the data has run out and every header is back.
    void StopWhenPlayedOut();
    std::shared_ptr<TWaveSystem> FWaveSystem;  // before FWaveOut: it outlives the device
    TWaveOut FWaveOut;                         // not open: none
    uint32_t FPlayBase = 0;
    bool FFastForward = false;
    std::unique_ptr<uint32_t[]> FFastBuffer;  // FastBufferBytes while fast forward is on
    bool FPlayRefilling = false;  // PlayFrom is refilling the headers the reset returned
    TWindowMessages* FWindowMessages = nullptr;  // a child object of the window

    // Recording (recording/Record.cpp)
    // The Record command's work (BtnRecordClick runs it).
    void StartRecording();
    // The dialog Record shows; until one is set, a TDlgRecord child of the window is used.
    void SetDlgRecord(TDlgRecord* dialog) { fDlgRecord = dialog; }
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
    void SetClipLed(bool value);
    void SetWarnLed(bool value);
    void SetSignalLed(bool value);
    void pbSignalLedPaint(QPainter& painter);
    void pbWarnLedPaint(QPainter& painter);
    void pbClipLedPaint(QPainter& painter);
    void pbClipLedClick();
    std::unique_ptr<TWaveRecordThd> FRecThread;  // before FWaveIn: the device goes first
    TRecSettings FRecSettings;
    TWaveIn FWaveIn;
    int32_t FRecSkipped = 0;
    int32_t FSweepPos = 0;
    bool FClipLed = false;
    bool FWarnLed = false;
    bool FSignalLed = false;
    QString FRecFileName;  // the dialog's file name text when the recording started
    TVolumeMeter* VolumeMeter1 = nullptr;
    TPaintBox* pbSignalLed = nullptr;
    TPaintBox* pbWarnLed = nullptr;
    TPaintBox* pbClipLed = nullptr;
    std::vector<QPixmap> LedImages;  // 0 clip off, 1 on, 2 warning off, 3 on, 4 signal off, 5 on
    std::unique_ptr<TRemoteStopListener> FRemoteStop;
    TDlgRecord* fDlgRecord = nullptr;
    // Ends a recording still running when the window goes, before the device and thread.
    struct TRecordingEnd {
        TMainForm* Form;
        ~TRecordingEnd();
    };
    TRecordingEnd fRecordingEnd{this};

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
    QAction* FileExitItem;
    QAction* Clearallsplits1;
    QAction* ChangeFormat1;
    QAction* ClearAllsplits2;  // in TrackPopupMenu
    QMenu* TrackPopupMenu;
    QMenu* pmPositionMode;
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
    QFileDialog* OpenDialog;
    QFileDialog* SaveCueDialog = nullptr;
    QFileDialog* OpenCueDialog = nullptr;
    QAction* Deletetracksplit1 = nullptr;
    QAction* Renametrack1 = nullptr;
    QAction* Checkall1 = nullptr;
    QAction* Uncheckall1 = nullptr;

    // The control or command a state-table row names.
    void ApplyStateRow(const TStateRow& row, bool on);
    bool StateRowFlag(const TStateRow& row) const;

protected:
    void closeEvent(QCloseEvent* event) override;  // FormClose
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();
    void CreateActions();
    void CreateMenus();
    void CreateControls();
    void RepaintViews();
    QObject* StateTargetObject(TStateTarget target) const;

    TSettingsDialog* fSettingsDialog = nullptr;
    TAutoCutDlg* fAutoCutDlg = nullptr;
    int fCheckedModeItem = 0;  // the pmPositionMode item whose radio check is set
    TAdjustFormatForm* fAdjustFormatForm = nullptr;
    TSelectDirDlg* fSelectDirDlg = nullptr;
    // Mirrors Tracks into TrackList (tracks/TrackListUI.cpp).
    std::unique_ptr<TTrackListObserver> fTrackListMirror;
    friend class TTrackListMirror;
};

}  // namespace sw
