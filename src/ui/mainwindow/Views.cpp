// The window's side of the three waveform views: the marker, the play line, the zoom start
// and level they share, the marker's spin buttons, the S key and the keys that move the
// marker and zoom. The views paint and take the
// mouse themselves (OverviewStrip, ZoomBar, ZoomedView). Window thread only.
#include <QApplication>
#include <QKeyEvent>
#include <QMenuBar>
#include <QWindow>

#include "Main.h"
#include "ViewDrawing.h"
#include "platform/AppServices.h"
#include "tracks/TimeText.h"
#include "TimeRulerBar.h"
#include "views/TimeRuler.h"
#include "views/ZoomScale.h"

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
    pbWave->MovePlayLine(FPlayPos, pos);
    FPlayPos = pos;
    ShowPosition();
}

void TMainForm::SetZoomStart(int32_t sector) {
    if (sector == FZoomStart) return;
    FZoomStart = sector;
    pbWave->BuildZoomCache();
    WaveBar->update();
    TimeRuler->update();
    pbWave->update();
}

void TMainForm::SetZoomLevel(int level, int32_t zoomStart) {
    if (level == FZoomLevel && zoomStart == FZoomStart) return;
    FZoomLevel = level;
    FZoomStart = zoomStart;
    pbWave->BuildZoomCache();
    WaveBar->update();
    TimeRuler->update();
    pbWave->update();
    ShowZoomLevel();
}

void TMainForm::ShowZoomLevel() {
    lZoomLevel->setText(Doc.IsOpen() ? QString::fromStdString(ZoomLevelText(FZoomLevel)) : QString());
}

void TMainForm::ZoomBy(int step, int64_t anchorColumn) {
    if (FState < asStopped || FState == asRecording || Doc.FSectorBytes == 0) return;
    const uint32_t frames = Doc.FFormat.nBlockAlign == 0 ? 0 : Doc.FSectorBytes / Doc.FFormat.nBlockAlign;
    const int level = StepZoomLevel(FZoomLevel, step, ZoomMinLevel(frames));
    if (level == FZoomLevel) return;
    int64_t anchorPos = 0;
    if (anchorColumn < 0) {
        const int64_t markerColumn = ZoomColumnAt(FMarkerPos, Doc.FSectorBytes, FZoomStart, FZoomLevel);
        anchorColumn = IsColumnOf(markerColumn, pbWave) ? markerColumn : pbWave->width() / 2;
        anchorPos = IsColumnOf(markerColumn, pbWave)
                        ? FMarkerPos
                        : ZoomPositionAt(anchorColumn, Doc.FSectorBytes, Doc.FFormat.nBlockAlign, FZoomStart, FZoomLevel);
    } else {
        anchorPos = ZoomPositionAt(anchorColumn, Doc.FSectorBytes, Doc.FFormat.nBlockAlign, FZoomStart, FZoomLevel);
    }
    SetZoomLevel(level, ZoomStartKeeping(anchorPos, Doc.FSectorBytes, anchorColumn, level, Doc.FSectorCount));
}

void TMainForm::ShowMarkerInZoom() {
    const int64_t column = ZoomColumnAt(FMarkerPos, Doc.FSectorBytes, FZoomStart, FZoomLevel);
    if (IsColumnOf(column, pbWave) || Doc.FSectorCount == 0) return;
    SetZoomStart(ZoomStartKeeping(FMarkerPos, Doc.FSectorBytes, pbWave->width() / 2, FZoomLevel, Doc.FSectorCount));
}

void TMainForm::SetMarker(int64_t pos) { fSession.SetMarker(pos); }

void TMainForm::ShowMarker(uint32_t previous) {
    lMarkerPos->setText(QString::fromStdString(FormatTime(FMarkerPos, Doc.FFormat)));
    if (previous != FMarkerPos) {
        const int64_t oldColumn = ZoomColumnAt(previous, Doc.FSectorBytes, FZoomStart, FZoomLevel);
        if (IsColumnOf(oldColumn, pbWave)) pbWave->RedrawZoomColumn(int(oldColumn), Qt::black);
    }
    UpdateColumn(pbWave, ZoomColumnAt(FMarkerPos, Doc.FSectorBytes, FZoomStart, FZoomLevel));
}

void TMainForm::SpinButton1UpClick() { SetMarker(int64_t(FMarkerPos) + Doc.FSectorBytes); }

void TMainForm::SpinButton1DownClick() { SetMarker(int64_t(FMarkerPos) - Doc.FSectorBytes); }

// S (or Shift+S) splits at the play position (while recording, at what is recorded now); with
// Alt, Ctrl or Meta it is another command's key (Alt+S opens the Split menu, Ctrl+S saves) and
// passes on like every other key.
void TMainForm::FormKeyUp(QKeyEvent* event) {
    constexpr Qt::KeyboardModifiers kCommandModifiers = Qt::AltModifier | Qt::ControlModifier | Qt::MetaModifier;
    if (event->key() == Qt::Key_S && !(event->modifiers() & kCommandModifiers) && NotEditingTrackName()) {
        if (FState != asRecording) SetMarker(FPlayPos);
        RunReportingErrors(this, [this] { BtnSplitClick(); });
        event->accept();
        return;
    }
    event->ignore();
}

bool TMainForm::FormKeyDown(QKeyEvent* event) {
    if (FState < asStopped || FState == asRecording || !Doc.IsOpen() || !NotEditingTrackName()) return false;
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    // Alt and Meta belong to menus and to the review of splits.
    if (mods & (Qt::AltModifier | Qt::MetaModifier)) return false;
    const bool ctrl = mods & Qt::ControlModifier;
    const bool shift = mods & Qt::ShiftModifier;
    switch (event->key()) {
        case Qt::Key_Plus:
        case Qt::Key_Equal:  // "+" without Shift on most layouts
            ZoomBy(-1);
            return true;
        case Qt::Key_Minus:
            ZoomBy(1);
            return true;
        default: break;
    }
    if (Reviewing()) return false;  // the review bar has the arrows, Enter and Delete
    int64_t pos = FMarkerPos;
    const int64_t step = int64_t(Doc.FSectorBytes) * (shift ? 75 : 1);
    switch (event->key()) {
        case Qt::Key_Left:
            if (ctrl) {
                // The start of the track under the marker, or of the one before when the marker is on it.
                const int row = Tracks.TrackIndexAt(FMarkerPos);
                if (row < 0) break;
                const uint32_t start = Tracks.Row(size_t(row)).Data.Start;
                pos = start < FMarkerPos || row == 0 ? start : Tracks.Row(size_t(row - 1)).Data.Start;
            } else {
                pos -= step;
            }
            break;
        case Qt::Key_Right:
            if (ctrl) {
                const int row = Tracks.TrackIndexAt(FMarkerPos);
                if (row >= 0 && size_t(row) + 1 < Tracks.Count()) pos = Tracks.Row(size_t(row) + 1).Data.Start;
            } else {
                pos += step;
            }
            break;
        case Qt::Key_Home:
            if (ctrl || shift) return false;
            pos = 0;
            break;
        case Qt::Key_End:
            if (ctrl || shift) return false;
            pos = Doc.FDataSize;
            break;
        default: return false;
    }
    // As a click in the zoomed view: the marker, the play position and a playback under way.
    SetMarker(pos);
    ShowPlayPos(FMarkerPos);
    ShowMarkerInZoom();
    if (FState == asPlaying || FState == asPaused) RunReportingErrors(this, [this] { PlayFrom(FMarkerPos); });
    return true;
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
    // A menu closed by one Escape leaves the menu bar holding the keys, where S would open the
    // Split menu by its mnemonic: with no menu open, S is the split key, so the bar lets go
    // (as a second Escape would) and the key's release splits.
    if (event->type() == QEvent::KeyPress && watched == windowHandle() && menuBar()->hasFocus() &&
        !QApplication::activePopupWidget()) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_S &&
            !(key->modifiers() & (Qt::AltModifier | Qt::ControlModifier | Qt::MetaModifier))) {
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QCoreApplication::sendEvent(menuBar(), &escape);
            return true;
        }
    }
    // Before the control with the focus: the track list would take the arrows, Home and End.
    if (event->type() == QEvent::KeyPress && watched == windowHandle() &&
        FormKeyDown(static_cast<QKeyEvent*>(event)))
        return true;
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
