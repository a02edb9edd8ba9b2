#pragma once
// The main window: owns the document, the track list, the view caches and the wave buffer
// pool, and forwards its commands to the subsystems. Window thread only.
#include <QAction>
#include <QMainWindow>
#include <array>
#include <memory>
#include <vector>

#include "AppState.h"
#include "Widgets.h"
#include "audio/WaveBufferPool.h"
#include "audio/WaveDocument.h"
#include "tracks/TrackData.h"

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

class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    TMainForm();
    ~TMainForm() override;  // FormDestroy

    // The dialogs made at start-up after the main window.
    void SetSettingsDialog(TSettingsDialog* dialog) { fSettingsDialog = dialog; }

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
    void FileSave();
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
    void SetMarker(uint32_t pos);
    void SetZoomStart(uint32_t pos);

    // Track list.
    void ResetTracks();
    void ClearTracks();
    int TrackIndexAt(uint32_t pos) const;
    const TTrackData* TrackAt(int row) const;
    uint32_t CheckedLength() const;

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
    uint32_t FZoomStart = 0;
    bool FWaveDragging = false;
    std::unique_ptr<TWaveBufferPool> FBuffers;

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
    TPaintBox* pbTimeRange;
    QFrame* Panel4;
    TPaintBox* WaveBar;
    QFrame* Panel2;
    TPaintBox* pbWave;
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
    QFileDialog* OpenDialog;

    // The control or command a state-table row names.
    void ApplyStateRow(const TStateRow& row, bool on);
    bool StateRowFlag(const TStateRow& row) const;

protected:
    void closeEvent(QCloseEvent* event) override;  // FormClose
    bool event(QEvent* event) override;

private:
    void FormCreate();
    void CreateActions();
    void CreateMenus();
    void CreateControls();
    void RepaintViews();
    QObject* StateTargetObject(TStateTarget target) const;

    TSettingsDialog* fSettingsDialog = nullptr;
    std::vector<std::unique_ptr<TTrackData>> fTrackData;  // row i's record
};

}  // namespace sw
