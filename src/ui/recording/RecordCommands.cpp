// The main window's side of recording: the Record command's dialog, the meter, the lamps and
// the sweep drawn from the recorder's reports, and the handlers that forward to the recorder.
// Window thread only; the file is written by the recording thread in every mode.
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QRadialGradient>
#include <QStatusBar>
#include <QSocketNotifier>

#include "mainwindow/Main.h"
#include "platform/AppServices.h"
#include "platform/WindowMessages.h"
#include "recording/RecordFrm.h"
#include "recording/VolumeMeter.h"
#include "session/KeptSplits.h"
#include "tracks/AutoCutDlg.h"

namespace sw {

namespace {

constexpr int kLedSize = 16;

// One lamp: a round light with a dark rim, lit or dim.
QPixmap LedImage(QColor color, bool on) {
    QPixmap image(kLedSize, kLedSize);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor body = on ? color : color.darker(400);
    QRadialGradient shine(QPointF(6, 5), 9);
    shine.setColorAt(0, on ? body.lighter(170) : body.lighter(130));
    shine.setColorAt(1, body);
    p.setPen(QPen(QColor(40, 40, 40), 1));
    p.setBrush(shine);
    p.drawEllipse(QRectF(1.5, 1.5, kLedSize - 3, kLedSize - 3));
    return image;
}

std::vector<QPixmap> MakeLedImages() {
    return {LedImage(Qt::red, false),    LedImage(Qt::red, true),
            LedImage(Qt::yellow, false), LedImage(Qt::yellow, true),
            LedImage(QColor(0, 255, 0), false), LedImage(QColor(0, 255, 0), true)};
}

TPaintBox* MakeLed(QWidget* parent, const char* name, const char* hint) {
    auto* box = new TPaintBox(parent);
    box->setObjectName(name);
    box->setFixedSize(kLedSize, kLedSize);
    SetHint(box, hint);
    return box;
}

// Clears the Record check mark unless the recording got going.
class TRecordCheckGuard {
public:
    TRecordCheckGuard(QAction* action, const TAppState& state) : fAction(action), fState(state) {}
    ~TRecordCheckGuard() {
        if (fState != asRecording) fAction->setChecked(false);
    }
    TRecordCheckGuard(const TRecordCheckGuard&) = delete;
    TRecordCheckGuard& operator=(const TRecordCheckGuard&) = delete;

private:
    QAction* fAction;
    const TAppState& fState;
};

}  // namespace

TDlgRecord* TMainForm::DlgRecord() const {
    if (fDlgRecord) return fDlgRecord;
    if (auto* child = findChild<TDlgRecord*>()) return child;
    return fMakeDlgRecord ? fMakeDlgRecord() : nullptr;
}

void TMainForm::CreateRecordingControls() {
    if (VolumeMeter1) return;
    LedImages = MakeLedImages();
    auto* layout = new QHBoxLayout(VolumePanel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    VolumeMeter1 = new TVolumeMeter(VolumePanel);
    VolumeMeter1->setObjectName("VolumeMeter1");
    VolumeMeter1->SetBackColor(Qt::black);
    VolumeMeter1->SetBarColor(QColor(0, 128, 0));
    VolumeMeter1->SetPeakColor(QColor(0, 255, 0));
    VolumeMeter1->SetBorderSize(3);
    VolumeMeter1->SetVolume(5000);
    VolumeMeter1->setMinimumSize(219, 16);
    VolumeMeter1->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    layout->addWidget(VolumeMeter1, 1);
    pbSignalLed = MakeLed(VolumePanel, "pbSignalLed", "Signal Indicator|");
    pbWarnLed = MakeLed(VolumePanel, "pbWarnLed", "Clip warning indicator|");
    pbClipLed = MakeLed(VolumePanel, "pbClipLed", "Clip indicator|");
    pbSignalLed->OnPaint = [this](QPainter& p) { pbSignalLedPaint(p); };
    pbWarnLed->OnPaint = [this](QPainter& p) { pbWarnLedPaint(p); };
    pbClipLed->OnPaint = [this](QPainter& p) { pbClipLedPaint(p); };
    pbClipLed->OnMouseUp = [this](QMouseEvent*) { pbClipLedClick(); };
    layout->addWidget(pbSignalLed);
    layout->addWidget(pbWarnLed);
    layout->addWidget(pbClipLed);

    // A refused listener costs only the outside stop request; the editor works without it,
    // and says so once, since a stranger may have taken the folder.
    try {
        FRemoteStop = std::make_unique<TRemoteStopListener>();
        auto* notifier = new QSocketNotifier(FRemoteStop->Fd(), QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this, [this] {
            if (FRemoteStop && FRemoteStop->TakeRequest())
                WindowMessages().Target().PostMessage(WM_REMOTESTOP, 0, 0);
        });
    } catch (const std::exception& error) {
        FRemoteStop.reset();
        StatusLine->showMessage(QString::fromStdString(error.what()));
    }
}

void TMainForm::StartRecording() {
    CreateRecordingControls();
    if (FState == asRecording) return;  // recording goes on
    TRecordCheckGuard checkMark(RecordAction, FState);
    TDlgRecord* dialog = DlgRecord();
    if (!dialog) throw EUserError("The Recording Properties dialog is missing");
    if (dialog->exec() != QDialog::Accepted) return;
    TRecSettings settings;
    dialog->GetSettings(settings);
    const std::string fileName = dialog->eFilename->text().toStdString();
    // Asked while the document is still open: a No keeps it, and its own file is refused.
    if (!Recorder.CheckTarget(fileName, settings, fSession.Doc().FFileName)) return;
    try {
        CloseWaveFile();
    } catch (const EAbort&) {
        return;  // the user kept the document
    }
    WAVEFORMATEX format = fSession.Doc().FFormat;
    dialog->GetFormat(format);
    fSession.SetRecordingFormat(format);
    // The gaps are found as the side plays, with the auto-split the user last chose.
    const TAutoCutDlg* autoCut = AutoCutDialog();
    Recorder.SetLiveSplit(autoCut ? autoCut->LiveSplitRule() : TLiveSplitRule{});
    fRecordingName = settings.ToFile ? fileName : std::string();
    fRecordedBytes = 0;
    Recorder.Start(WaveSystem(), *FBuffers, fileName, fSession.Doc().FFormat, settings, FRecMode);
}

void TMainForm::StopRecording() { Recorder.Stop(); }

void TMainForm::MMWimOpen(const TMessage& message) { Recorder.ForwardDeviceMessage(message); }

void TMainForm::MMWimClose(const TMessage& message) { Recorder.ForwardDeviceMessage(message); }

void TMainForm::MMWimData(const TMessage& message) { Recorder.ForwardDeviceMessage(message); }

void TMainForm::WMRecStarted(uintptr_t lParam) { Recorder.RecStarted(lParam); }

void TMainForm::WMRecLevel(uintptr_t wParam, uintptr_t lParam) { Recorder.RecLevel(wParam, lParam); }

void TMainForm::WMRemoteStop() { BtnStopClick(); }

uint32_t TMainForm::GetRecordPosition() { return Recorder.GetRecordPosition(); }

void TMainForm::pbSignalLedPaint(QPainter& painter) {
    painter.drawPixmap(0, 0, LedImages[size_t(4 + Recorder.Lights().Signal)]);
}

void TMainForm::pbWarnLedPaint(QPainter& painter) {
    painter.drawPixmap(0, 0, LedImages[size_t(2 + Recorder.Lights().Warn)]);
}

void TMainForm::pbClipLedPaint(QPainter& painter) {
    painter.drawPixmap(0, 0, LedImages[size_t(0 + Recorder.Lights().Clip)]);
}

void TMainForm::pbClipLedClick() { Recorder.SetClipLed(false); }

// ---- the recorder's reports ----------------------------------------------------------------

TMessageTarget& TMainForm::RecorderMessages() { return WindowMessages().Target(); }

void TMainForm::DrainRecorderMessages() { WindowMessages().Drain(); }

void TMainForm::RecordingStarted() {
    ShowPlayPos(0);
    SetState(asRecording);
    BuildOverviewCache();
    BuildZoomCache();
    pbWave->update();
}

void TMainForm::ShowLevel(int16_t peak) {
    if (VolumeMeter1) VolumeMeter1->SetVolume(peak);
}

void TMainForm::ShowLights(const TRecLights&) {
    for (TPaintBox* lamp : {pbSignalLed, pbWarnLed, pbClipLed})
        if (lamp) lamp->update();
}

TSweepArea TMainForm::SweepArea() {
    return {pbWave->ZoomCache().empty() ? 0 : int32_t(pbWave->ZoomWidth()), pbWave->height()};
}

void TMainForm::ShowSweep(int32_t previous, int32_t column, const TViewColumn& value) {
    pbWave->SetZoomColumn(size_t(column), value);
    RedrawZoomColumn(previous, Qt::black);
    RedrawZoomColumn(column, Qt::white);
}

void TMainForm::ShowRecordedBytes(uint32_t bytes) {
    ShowPlayPos(bytes);
    fRecordedBytes = bytes;
    fSession.ShowRecordingTracks(fRecordingName, fSession.Doc().FFormat, Recorder.Splits(), bytes);
}

void TMainForm::ShowRecordedSplits(const std::vector<uint32_t>& positions) {
    if (FState == asRecording) fSession.ShowRecordingTracks(fRecordingName, fSession.Doc().FFormat, positions, fRecordedBytes);
}

void TMainForm::ShowSweepMarks(const std::vector<int32_t>& columns) { pbWave->SetSweepMarks(columns); }

void TMainForm::StopRequested() { BtnStopClick(); }

void TMainForm::RecordingStopped() {
    // The read-out goes back to the mode it showed before the recording.
    SetPositionMode(fCheckedModeItem);
    SetState(asEmpty);
    pbWave->ClearZoomCache();  // the trace, its sweep line and marks go with the recording
    fSession.EndRecordingTracks();
}

void TMainForm::OpenRecording(const std::string& path) {
    // The program ends: the finished file is enough, with its splits kept for its next opening.
    if (fShutdown) {
        KeepRecordingSplits(path, Recorder.Splits(), fKeptSplitsFolder);
        return;
    }
    OpenWaveFile(QString::fromStdString(path));
    if (fSession.HasDocument() && fSession.Doc().FFileName == path) fSession.PlaceSplits(Recorder.Splits());
}

// On the status line, where it waits for a user who may have walked away; no box holds up
// the opening of the recording.
void TMainForm::SideEnded(const std::string& text) { StatusLine->showMessage(QString::fromStdString(text)); }

void TMainForm::ShowError(const std::string& text) { ShowErrorBox(this, QString::fromStdString(text)); }

bool TMainForm::ConfirmReplace(const std::string& name) {
    return Ask(ReplaceRecordingQuestion(name), saYes | saNo, saNo) == saYes;
}

}  // namespace sw
