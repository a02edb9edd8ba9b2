// The window's side of the three waveform views: the marker, the play line and the zoom
// start they share, the marker's spin buttons and the S key. The views paint and take the
// mouse themselves (OverviewStrip, ZoomBar, ZoomedView). Window thread only.
#include <QKeyEvent>
#include <QWindow>

#include "Main.h"
#include "ViewDrawing.h"
#include "platform/AppServices.h"
#include "tracks/TimeText.h"

namespace sw {

void TMainForm::CreateViewHandlers() {
    connect(SpinButton1, &TSpinButton::UpClick, this, [this] { SpinButton1UpClick(); });
    connect(SpinButton1, &TSpinButton::DownClick, this, [this] { SpinButton1DownClick(); });
}

void TMainForm::BuildOverviewCache() { pbTimeRange->BuildOverviewCache(); }

void TMainForm::BuildZoomCache() { pbWave->BuildZoomCache(); }

void TMainForm::RedrawZoomColumn(int column, QColor color) {
    pbWave->RedrawZoomColumn(column, color);
}

void TMainForm::ShowPlayPos(uint32_t pos) {
    if (Doc.FDataSize != 0) pbTimeRange->MovePlayLine(FPlayPos, pos, Doc.FDataSize);
    FPlayPos = pos;
    ShowPosition();
}

void TMainForm::SetZoomStart(int32_t sector) {
    if (sector == FZoomStart) return;
    FZoomStart = sector;
    pbWave->BuildZoomCache();
    WaveBar->update();
    pbWave->update();
}

void TMainForm::SetMarker(int64_t pos) { fSession.SetMarker(pos); }

void TMainForm::ShowMarker(uint32_t previous) {
    lMarkerPos->setText(QString::fromStdString(FormatTime(FMarkerPos, Doc.FFormat)));
    if (previous != FMarkerPos) {
        const int64_t oldColumn = ZoomColumnOf(previous, Doc.FSectorBytes, FZoomStart);
        if (IsColumnOf(oldColumn, pbWave)) pbWave->RedrawZoomColumn(int(oldColumn), Qt::black);
    }
    UpdateColumn(pbWave, ZoomColumnOf(FMarkerPos, Doc.FSectorBytes, FZoomStart));
}

void TMainForm::SpinButton1UpClick() { SetMarker(int64_t(FMarkerPos) + Doc.FSectorBytes); }

void TMainForm::SpinButton1DownClick() { SetMarker(int64_t(FMarkerPos) - Doc.FSectorBytes); }

// S splits at the play position (while recording, at what is recorded now), whatever
// modifiers are held; every other key passes on.
void TMainForm::FormKeyUp(QKeyEvent* event) {
    if (event->key() == Qt::Key_S && NotEditingTrackName()) {
        if (FState != asRecording) SetMarker(FPlayPos);
        RunReportingErrors(this, [this] { BtnSplitClick(); });
        event->accept();
        return;
    }
    event->ignore();
}

void TMainForm::keyReleaseEvent(QKeyEvent* event) {
    FormKeyUp(event);
    if (!event->isAccepted()) QMainWindow::keyReleaseEvent(event);
}

void TMainForm::showEvent(QShowEvent* event) {
    // The window sees each key release before the control with the focus does. Installing
    // again on a later show changes nothing.
    if (QWindow* window = windowHandle()) window->installEventFilter(this);
    QMainWindow::showEvent(event);
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyRelease && watched == windowHandle()) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->isAutoRepeat()) return false;  // a held key is released once
        const bool accepted = key->isAccepted();
        FormKeyUp(key);
        if (key->isAccepted()) return true;
        key->setAccepted(accepted);
    }
    return QMainWindow::eventFilter(watched, event);
}

}  // namespace sw
