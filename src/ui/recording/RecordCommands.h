#pragma once
// The Record command and the window's side of recording: the action, the Recording Properties
// dialog, the meter and the three lamps in the window's recording panel, the remote stop
// listener, and the recorder's host, which draws the sweep and the tracks so far from the
// recorder's reports. Window thread only; the file is written by the recording thread in every
// mode.
#include <QAction>
#include <QPixmap>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/MessageQueue.h"
#include "platform/RemoteStop.h"
#include "recording/Recorder.h"

class QPainter;

namespace sw {

class TDlgRecord;
class TEditorWindow;
class TPaintBox;
class TVolumeMeter;

class TRecordCommands final : private TRecorderHost {
public:
    explicit TRecordCommands(TEditorWindow& window);
    ~TRecordCommands() override;
    TRecordCommands(const TRecordCommands&) = delete;
    TRecordCommands& operator=(const TRecordCommands&) = delete;

    // RecordAction (menu and tool bar), made once.
    void CreateActions();
    // The meter and the three lights in the window's recording panel and the remote stop
    // listener; made once.
    void CreateRecordingControls();

    void BtnRecordClick();
    // The Record command's work (BtnRecordClick runs it).
    void StartRecording();
    // Stop's recording side; the Stop command calls it when the old state was asRecording.
    void StopRecording();

    // The dialog Record shows; until one is set, a TDlgRecord child of the window is used,
    // or else the one make builds on first use (it asks the sound system for its devices,
    // which the start should not wait for).
    void SetDlgRecord(TDlgRecord* dialog) { fDlgRecord = dialog; }
    void SetDlgRecordMaker(std::function<TDlgRecord*()> make) { fMakeDlgRecord = std::move(make); }
    TDlgRecord* DlgRecord() const;

    // The window's device messages of recording.
    void MMWimOpen(const TMessage& message);
    void MMWimClose(const TMessage& message);
    void MMWimData(const TMessage& message);
    void WMRecLevel(uintptr_t wParam, uintptr_t lParam);
    void WMRecStarted(uintptr_t lParam);
    void WMRemoteStop();
    uint64_t GetRecordPosition();
    void pbSignalLedPaint(QPainter& painter);
    void pbWarnLedPaint(QPainter& painter);
    void pbClipLedPaint(QPainter& painter);
    void pbClipLedClick();

    QAction* RecordAction = nullptr;
    int FRecMode = 0;  // the recording thread's mode (Preferences)
    TRecorder Recorder{*this};
    TVolumeMeter* VolumeMeter1 = nullptr;
    TPaintBox* pbSignalLed = nullptr;
    TPaintBox* pbWarnLed = nullptr;
    TPaintBox* pbClipLed = nullptr;
    std::vector<QPixmap> LedImages;  // 0 clip off, 1 on, 2 warning off, 3 on, 4 signal off, 5 on
    std::unique_ptr<TRemoteStopListener> FRemoteStop;

private:
    // TRecorderHost.
    TMessageTarget& RecorderMessages() override;
    void DrainRecorderMessages() override;
    void RecordingStarted() override;
    void ShowLevel(int16_t peak) override;
    void ShowLights(const TRecLights& lights) override;
    TSweepArea SweepArea() override;
    void ShowSweep(int32_t previous, int32_t column, const TViewColumn& value) override;
    void ShowRecordedBytes(uint64_t bytes) override;
    void ShowRecordedSplits(const std::vector<uint64_t>& positions) override;
    void ShowSweepMarks(const std::vector<int32_t>& columns) override;
    void StopRequested() override;
    void RecordingStopped() override;
    void OpenRecording(const std::string& path) override;
    void SideEnded(const std::string& text) override;
    void ShowError(const std::string& text) override;
    bool ConfirmReplace(const std::string& name) override;

    TEditorWindow& fWindow;
    TDlgRecord* fDlgRecord = nullptr;
    std::function<TDlgRecord*()> fMakeDlgRecord;
    std::string fRecordingName;   // the file the recording running goes to ("" none)
    uint64_t fRecordedBytes = 0;  // its length the track list shows
};

}  // namespace sw
