// The Record command: its dialog, the meter, the lamps and the sweep drawn from the recorder's
// reports, and the handlers that forward to the recorder.
#include "recording/RecordCommands.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QRadialGradient>
#include <QStatusBar>
#include <QSocketNotifier>

#include "platform/AppServices.h"
#include "platform/CommandAction.h"
#include "platform/WindowMessages.h"
#include "platform/Widgets.h"
#include "recording/RecordFrm.h"
#include "recording/VolumeMeter.h"
#include "session/EditorSession.h"
#include "session/KeptSplits.h"
#include "views/ZoomedView.h"
#include "window/EditorWindow.h"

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
    TRecordCheckGuard(QAction* action, const TEditorWindow& window) : fAction(action), fWindow(window) {}
    ~TRecordCheckGuard() {
        if (fWindow.State() != asRecording) fAction->setChecked(false);
    }
    TRecordCheckGuard(const TRecordCheckGuard&) = delete;
    TRecordCheckGuard& operator=(const TRecordCheckGuard&) = delete;

private:
    QAction* fAction;
    const TEditorWindow& fWindow;
};

}  // namespace

TRecordCommands::TRecordCommands(TEditorWindow& window) : fWindow(window) {}

TRecordCommands::~TRecordCommands() = default;

void TRecordCommands::CreateActions() {
    RecordAction = MakeCommandAction(fWindow.Widget(),
                                     {"RecordAction", "PlayControl", "&Record", "Record|Record audio using your soundcard",
                                      QKeySequence("Ctrl+R"), 3, true},
                                     [this] { BtnRecordClick(); });
}

TDlgRecord* TRecordCommands::DlgRecord() const {
    if (fDlgRecord) return fDlgRecord;
    if (auto* child = fWindow.Widget()->findChild<TDlgRecord*>()) return child;
    return fMakeDlgRecord ? fMakeDlgRecord() : nullptr;
}

void TRecordCommands::CreateRecordingControls() {
    if (VolumeMeter1) return;
    LedImages = MakeLedImages();
    QWidget* VolumePanel = fWindow.RecordingPanel();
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
        auto* notifier = new QSocketNotifier(FRemoteStop->Fd(), QSocketNotifier::Read, fWindow.Widget());
        QObject::connect(notifier, &QSocketNotifier::activated, fWindow.Widget(), [this] {
            if (FRemoteStop && FRemoteStop->TakeRequest())
                fWindow.WindowMessages().Target().PostMessage(WM_REMOTESTOP, 0, 0);
        });
    } catch (const std::exception& error) {
        FRemoteStop.reset();
        fWindow.ShowHint(QString::fromStdString(error.what()));
    }
}

void TRecordCommands::BtnRecordClick() { StartRecording(); }

void TRecordCommands::StartRecording() {
    CreateRecordingControls();
    if (fWindow.State() == asRecording) return;  // recording goes on
    TRecordCheckGuard checkMark(RecordAction, fWindow);
    TDlgRecord* dialog = DlgRecord();
    if (!dialog) throw EUserError("The Recording Properties dialog is missing");
    // Asked while the document is still open: a No keeps it, and its own file is refused
    // with the dialog still open for another name.
    dialog->SetTargetCheck([this, dialog] {
        TRecSettings settings;
        dialog->GetSettings(settings);
        return Recorder.CheckTarget(dialog->eFilename->text().toStdString(), settings,
                                    fWindow.Session().Doc().FFileName);
    });
    if (dialog->exec() != QDialog::Accepted) return;
    TRecSettings settings;
    dialog->GetSettings(settings);
    const std::string fileName = dialog->eFilename->text().toStdString();
    TEditorSession& session = fWindow.Session();
    try {
        fWindow.CloseWaveFile();
    } catch (const EAbort&) {
        return;  // the user kept the document
    }
    WAVEFORMATEX format = session.Doc().FFormat;
    dialog->GetFormat(format);
    session.SetRecordingFormat(format);
    // The gaps are found as the side plays, with the auto-split the user last chose.
    Recorder.SetLiveSplit(fWindow.LiveSplitRule());
    fRecordingName = settings.ToFile ? fileName : std::string();
    fRecordedBytes = 0;
    Recorder.Start(fWindow.WaveSystem(), fWindow.Buffers(), fileName, session.Doc().FFormat, settings, FRecMode);
}

void TRecordCommands::StopRecording() { Recorder.Stop(); }

void TRecordCommands::MMWimOpen(const TMessage& message) { Recorder.ForwardDeviceMessage(message); }

void TRecordCommands::MMWimClose(const TMessage& message) { Recorder.ForwardDeviceMessage(message); }

void TRecordCommands::MMWimData(const TMessage& message) { Recorder.ForwardDeviceMessage(message); }

void TRecordCommands::WMRecStarted(uintptr_t lParam) { Recorder.RecStarted(lParam); }

void TRecordCommands::WMRecLevel(uintptr_t wParam, uintptr_t lParam) { Recorder.RecLevel(wParam, lParam); }

void TRecordCommands::WMRemoteStop() { fWindow.BtnStopClick(); }

uint64_t TRecordCommands::GetRecordPosition() { return Recorder.GetRecordPosition(); }

void TRecordCommands::pbSignalLedPaint(QPainter& painter) {
    painter.drawPixmap(0, 0, LedImages[size_t(4 + Recorder.Lights().Signal)]);
}

void TRecordCommands::pbWarnLedPaint(QPainter& painter) {
    painter.drawPixmap(0, 0, LedImages[size_t(2 + Recorder.Lights().Warn)]);
}

void TRecordCommands::pbClipLedPaint(QPainter& painter) {
    painter.drawPixmap(0, 0, LedImages[size_t(0 + Recorder.Lights().Clip)]);
}

void TRecordCommands::pbClipLedClick() { Recorder.SetClipLed(false); }

// ---- the recorder's reports ----------------------------------------------------------------

TMessageTarget& TRecordCommands::RecorderMessages() { return fWindow.WindowMessages().Target(); }

void TRecordCommands::DrainRecorderMessages() { fWindow.WindowMessages().Drain(); }

void TRecordCommands::RecordingStarted() {
    fWindow.ShowPlayPos(0);
    fWindow.SetState(asRecording);
    fWindow.BuildOverviewCache();
    fWindow.BuildZoomCache();
    fWindow.ZoomedView().update();
}

void TRecordCommands::ShowLevel(int16_t peak) {
    if (VolumeMeter1) VolumeMeter1->SetVolume(peak);
}

void TRecordCommands::ShowLights(const TRecLights&) {
    for (TPaintBox* lamp : {pbSignalLed, pbWarnLed, pbClipLed})
        if (lamp) lamp->update();
}

TSweepArea TRecordCommands::SweepArea() {
    const TZoomedView& pbWave = fWindow.ZoomedView();
    return {pbWave.ZoomCache().empty() ? 0 : int32_t(pbWave.ZoomWidth()), pbWave.height()};
}

void TRecordCommands::ShowSweep(int32_t previous, int32_t column, const TViewColumn& value) {
    TZoomedView& pbWave = fWindow.ZoomedView();
    pbWave.SetZoomColumn(size_t(column), value);
    pbWave.RedrawZoomColumn(previous, Qt::black);
    pbWave.RedrawZoomColumn(column, Qt::white);
}

void TRecordCommands::ShowRecordedBytes(uint64_t bytes) {
    fWindow.ShowPlayPos(bytes);
    fRecordedBytes = bytes;
    TEditorSession& session = fWindow.Session();
    session.ShowRecordingTracks(fRecordingName, session.Doc().FFormat, Recorder.Splits(), bytes);
}

void TRecordCommands::ShowRecordedSplits(const std::vector<uint64_t>& positions) {
    TEditorSession& session = fWindow.Session();
    if (fWindow.State() == asRecording)
        session.ShowRecordingTracks(fRecordingName, session.Doc().FFormat, positions, fRecordedBytes);
}

void TRecordCommands::ShowSweepMarks(const std::vector<int32_t>& columns) {
    fWindow.ZoomedView().SetSweepMarks(columns);
}

void TRecordCommands::StopRequested() { fWindow.BtnStopClick(); }

void TRecordCommands::RecordingStopped() {
    // The read-out goes back to the mode it showed before the recording.
    fWindow.RestorePositionMode();
    fWindow.SetState(asEmpty);
    fWindow.ZoomedView().ClearZoomCache();  // the trace, its sweep line and marks go with the recording
    fWindow.Session().EndRecordingTracks();
    // No document until the recording is opened (in test mode none is): the views and the
    // read-out start over, as after a close.
    fWindow.ShowPlayPos(0);
    fWindow.SetZoomLevel(0, 0);
    fWindow.RepaintViews();
}

void TRecordCommands::OpenRecording(const std::string& path) {
    // The program ends: the finished file is enough, with its splits kept for its next opening.
    if (fWindow.ShuttingDown()) {
        KeepRecordingSplits(path, Recorder.Splits(), fWindow.UnsavedSplitsFolder());
        return;
    }
    fWindow.OpenWaveFile(QString::fromStdString(path));
    TEditorSession& session = fWindow.Session();
    if (session.HasDocument() && session.Doc().FFileName == path) session.PlaceSplits(Recorder.Splits());
}

// On the status line, where it waits for a user who may have walked away; no box holds up
// the opening of the recording.
void TRecordCommands::SideEnded(const std::string& text) {
    fWindow.ShowHint(QString::fromStdString(text));
    // The next side goes into a file of its own: the dialog proposes its name.
    if (!fRecordingName.empty())
        if (TDlgRecord* dialog = DlgRecord())
            dialog->eFilename->setText(QString::fromStdString(NextSideFileName(fRecordingName)));
}

void TRecordCommands::ShowError(const std::string& text) { ShowErrorBox(fWindow.Widget(), QString::fromStdString(text)); }

bool TRecordCommands::ConfirmReplace(const std::string& name) {
    return fWindow.Ask(ReplaceRecordingQuestion(name), saYes | saNo, saNo) == saYes;
}

}  // namespace sw
