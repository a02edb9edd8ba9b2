// The main window's side of recording: the Record command, the device notifications of the
// "Window" mode, the thread's reports (meter, lights, sweep, read-out) and Stop's recording
// side. Window thread only; the file is written by the recording thread in every mode.
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QRadialGradient>
#include <QSocketNotifier>

#include "mainwindow/Main.h"
#include "platform/AppServices.h"
#include "platform/Priority.h"
#include "platform/WindowMessages.h"
#include "recording/RecordFrm.h"
#include "recording/VolumeMeter.h"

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

constexpr int kModeWindow = 0;
constexpr int kModeIndirectThread = 1;
constexpr int kModeDirectThread = 2;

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
    return fDlgRecord ? fDlgRecord : findChild<TDlgRecord*>();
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

    // A refused listener costs only the outside stop request; the editor works without it.
    try {
        FRemoteStop = std::make_unique<TRemoteStopListener>();
        auto* notifier = new QSocketNotifier(FRemoteStop->Fd(), QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this, [this] {
            if (FRemoteStop && FRemoteStop->TakeRequest())
                WindowMessages().Target().PostMessage(WM_REMOTESTOP, 0, 0);
        });
    } catch (const std::exception&) {
        FRemoteStop.reset();
    }
}

void TMainForm::StartRecording() {
    CreateRecordingControls();
    if (FState == asRecording) return;  // recording goes on
    TRecordCheckGuard checkMark(RecordAction, FState);
    TDlgRecord* dialog = DlgRecord();
    if (!dialog) throw EUserError("The Recording Properties dialog is missing");
    if (dialog->exec() != QDialog::Accepted) return;
    try {
        CloseWaveFile();
    } catch (const EAbort&) {
        return;  // the user kept the document
    }
    dialog->GetSettings(FRecSettings);
    dialog->GetFormat(Doc.FFormat);
    FRecFileName = dialog->eFilename->text();

    FRecThread = std::make_unique<TWaveRecordThd>(WindowMessages().Target(), FRecFileName.toStdString(),
                                                  Doc.FFormat, FRecSettings);
    FRecThread->SetDevice(&FWaveIn);
    TWaveCallback callback;
    switch (FRecMode) {
        case kModeWindow: callback = TWaveCallback::Window(WindowMessages().Target()); break;
        case kModeIndirectThread:
            callback = TWaveCallback::Function(&WaveInCallback, FRecThread->ThreadID());
            break;
        case kModeDirectThread: callback = TWaveCallback::Thread(FRecThread->Queue()); break;
        default:
            FRecThread.reset();
            throw EUserError("Internal error: Unknown CALLBACK mode");
    }
    const MMRESULT opened = FWaveIn.Open(WaveSystem(), uint32_t(FRecSettings.DeviceID), Doc.FFormat, callback);
    if (opened != MMSYSERR_NOERROR) {
        // The thread finishes the file it made, which holds no audio.
        FRecThread.reset();
        throw TWaveInException(opened);
    }
    for (int i = 0; i < TWaveBufferPool::size(); ++i) {
        WAVEHDR* header = (*FBuffers)[i];
        header->dwBufferLength = WaveBufferBytes;
        header->dwFlags = 0;
        header->dwLoops = 0;
        FWaveIn.PrepareHeader(header);
        if (FWaveIn.AddBuffer(header) != MMSYSERR_NOERROR)
            ShowErrorBox(this, "Unable to add wave data blocks");
    }
    SetClipLed(false);
    SetSignalLed(false);
    SetWarnLed(false);
    FRecSkipped = 0;
    ShowPlayPos(0);
    SetState(asRecording);
    FSweepPos = 0;
    BuildOverviewCache();
    BuildZoomCache();
    pbWave->update();
    FWaveIn.Start();
    if (FRecPriority > 0) SetProcessPriority(FRecPriority);
}

void TMainForm::StopRecording() {
    if (!FRecThread) return;
    if (FRecPriority > 0) SetProcessPriority(0);
    FRecThread->FStopping = true;
    FWaveIn.Reset();
    // The buffers the reset returned are on their way through the window's queue in the
    // "Window" mode: hand them on now, while there is a thread to write them.
    if (FRecMode == kModeWindow) WindowMessages().Drain();
    for (int i = 0; i < TWaveBufferPool::size(); ++i) FWaveIn.UnprepareHeader((*FBuffers)[i]);
    const bool closed = FWaveIn.Close() == MMSYSERR_NOERROR;
    // Also after the device's close notice: a device that never sends one cannot leave us
    // waiting, and a stop queued behind the close is never read.
    const bool posted = FRecThread->PostStop();
    if (!closed) ShowErrorBox(this, "Cannot close wavein?");
    if (!posted) ShowErrorBox(this, kZombieThreadText);
    FRecThread->WaitFor();
    const bool writeFailed = FRecThread->WriteFailed();
    // A device that would not close is let go now that no thread reads its buffers.
    if (!closed) FWaveIn = TWaveIn();
    FRecThread.reset();
    for (int i = 0; i < 4; ++i)
        if (PositionModeItems[size_t(i)]->isChecked()) SetPositionMode(i);
    SetState(asEmpty);
    if (writeFailed) ShowErrorBox(this, kRecordingWriteFailedText);
    if (FRecSettings.ToFile && !FRecFileName.isEmpty()) OpenWaveFile(FRecFileName);
}

TMainForm::TRecordingEnd::~TRecordingEnd() {
    TMainForm& f = *Form;
    if (!f.FRecThread) return;
    f.FRecThread->FStopping = true;
    f.FWaveIn.Reset();
    f.FWaveIn = TWaveIn();
    f.FRecThread->PostStop();
    f.FRecThread.reset();
    if (f.FRecPriority > 0) SetProcessPriority(0);
}

void TMainForm::MMWimOpen(const TMessage& message) {
    if (FRecThread) FRecThread->Queue().PostMessage(message.Msg, message.WParam, message.LParam);
}

void TMainForm::MMWimClose(const TMessage& message) {
    if (FRecThread) FRecThread->Queue().PostMessage(message.Msg, message.WParam, message.LParam);
}

void TMainForm::MMWimData(const TMessage& message) {
    if (FRecThread) FRecThread->Queue().PostMessage(message.Msg, message.WParam, message.LParam);
}

void TMainForm::WMRecStarted(uintptr_t lParam) { FRecSkipped = int32_t(lParam); }

void TMainForm::WMRecLevel(uintptr_t wParam, uintptr_t lParam) {
    if (FState != asRecording) return;
    const int16_t min = PeakMin(uint32_t(lParam));
    const int16_t max = PeakMax(uint32_t(lParam));
    if (VolumeMeter1) VolumeMeter1->SetVolume(max);
    if (min == -32768 || max == 32767) SetClipLed(true);
    SetWarnLed(min < -FRecSettings.LoudLevel || max > FRecSettings.LoudLevel);
    SetSignalLed((wParam & kRecFlagSignal) != 0);
    if (!pbWave->ZoomCache().empty() && pbWave->ZoomWidth() > 0) {
        const int32_t previous = FSweepPos;
        if (++FSweepPos >= int32_t(pbWave->ZoomWidth())) FSweepPos = 0;
        const int32_t half = pbWave->height() / 2;
        pbWave->SetZoomColumn(size_t(FSweepPos), {half + int32_t(min) * half / 32768,
                                                  half + ((int32_t(max) * half) >> 15)});
        RedrawZoomColumn(previous, Qt::black);
        RedrawZoomColumn(FSweepPos, Qt::white);
    }
    if (wParam & kRecFlagWritten) ShowPlayPos(GetRecordPosition() - uint32_t(FRecSkipped));
    if (wParam & kRecFlagStop) BtnStopClick();
}

void TMainForm::WMRemoteStop() { BtnStopClick(); }

uint32_t TMainForm::GetRecordPosition() {
    if (FState != asRecording) return 0;
    uint32_t bytes = 0;
    return FWaveIn.GetPosition(bytes) == MMSYSERR_NOERROR ? bytes : 0;
}

void TMainForm::SetClipLed(bool value) {
    if (value == FClipLed) return;
    FClipLed = value;
    if (pbClipLed) pbClipLed->update();
}

void TMainForm::SetWarnLed(bool value) {
    if (value == FWarnLed) return;
    FWarnLed = value;
    if (pbWarnLed) pbWarnLed->update();
}

void TMainForm::SetSignalLed(bool value) {
    if (value == FSignalLed) return;
    FSignalLed = value;
    if (pbSignalLed) pbSignalLed->update();
}

void TMainForm::pbSignalLedPaint(QPainter& painter) {
    painter.drawPixmap(0, 0, LedImages[size_t(4 + FSignalLed)]);
}

void TMainForm::pbWarnLedPaint(QPainter& painter) {
    painter.drawPixmap(0, 0, LedImages[size_t(2 + FWarnLed)]);
}

void TMainForm::pbClipLedPaint(QPainter& painter) {
    painter.drawPixmap(0, 0, LedImages[size_t(0 + FClipLed)]);
}

void TMainForm::pbClipLedClick() { SetClipLed(false); }

}  // namespace sw
