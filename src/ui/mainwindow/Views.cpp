// The window's side of the three waveform views: it keeps the view model they share (zoom,
// play position, marker) in step with the session and the playback, takes their gestures, and
// has the marker's spin buttons, the S key and the keys that move the marker and zoom. The
// views paint and take the mouse themselves (OverviewStrip, ZoomBar, ZoomedView). Window
// thread only.
#include <QApplication>
#include <QKeyEvent>
#include <QMenuBar>
#include <QWindow>

#include "Main.h"
#include "platform/AppServices.h"
#include "tracks/TimeText.h"
#include "views/ViewModel.h"

namespace sw {

void TMainForm::CreateViewHandlers() {
    connect(SpinButton1, &TSpinButton::UpClick, this, [this] { SpinButton1UpClick(); });
    connect(SpinButton1, &TSpinButton::DownClick, this, [this] { SpinButton1DownClick(); });
    fViews.SetRequests(this);
    connect(pbTimeRange, &TOverviewStrip::Painted, this, [this] { ShowPosition(); });
    connect(pbTimeRange, &TOverviewStrip::Dragged, this, [this](int x) { WaveBar->WaveBarMouseMove(x, true); });
    connect(pbWave, &TZoomedView::Painted, this, [this] { ShowMarkerTime(); });
}

void TMainForm::BuildOverviewCache() { pbTimeRange->BuildOverviewCache(); }

void TMainForm::BuildZoomCache() { pbWave->BuildZoomCache(); }

void TMainForm::RedrawZoomColumn(int column, QColor color) {
    pbWave->RedrawZoomColumn(column, color);
}

void TMainForm::ShowPlayPos(uint64_t pos) {
    fViews.SetPlayPos(pos);
    ShowPosition();
}

void TMainForm::SetZoomStart(int32_t sector) { fViews.SetZoomStart(sector); }

void TMainForm::SetZoomLevel(int level, int32_t zoomStart) { fViews.SetZoom(level, zoomStart); }

void TMainForm::ZoomBy(int step, int64_t anchorColumn) {
    fViews.ZoomBy(step, anchorColumn, uint32_t(pbWave->width()), fSession.Doc());
}

void TMainForm::ShowMarkerInZoom() { fViews.ShowMarkerInZoom(uint32_t(pbWave->width()), fSession.Doc()); }

void TMainForm::SetMarker(int64_t pos) { fSession.SetMarker(pos); }

void TMainForm::ShowMarkerTime() {
    lMarkerPos->setText(QString::fromStdString(FormatTime(fSession.Marker(), fSession.Doc().FFormat)));
}

void TMainForm::ShowMarker() {
    ShowMarkerTime();
    fViews.SetMarker(fSession.Marker());
}

void TMainForm::PlaceMarker(int64_t pos) { SetMarker(pos); }

void TMainForm::PlacePlayPos(uint64_t pos) {
    ShowPlayPos(pos);
    if (FState == asPlaying || FState == asPaused) RunReportingErrors(this, [this, pos] { fPlaybackCommands.PlayFrom(pos); });
}

void TMainForm::SpinButton1UpClick() { SetMarker(int64_t(fSession.Marker()) + fSession.Doc().FSectorBytes); }

void TMainForm::SpinButton1DownClick() { SetMarker(int64_t(fSession.Marker()) - fSession.Doc().FSectorBytes); }

// S (or Shift+S) splits at the play position (while recording, at what is recorded now); with
// Alt, Ctrl or Meta it is another command's key (Alt+S opens the Split menu, Ctrl+S saves) and
// passes on like every other key.
void TMainForm::FormKeyUp(QKeyEvent* event) {
    constexpr Qt::KeyboardModifiers kCommandModifiers = Qt::AltModifier | Qt::ControlModifier | Qt::MetaModifier;
    if (event->key() == Qt::Key_S && !(event->modifiers() & kCommandModifiers) && fTrackCommands.NotEditingTrackName()) {
        if (FState != asRecording) SetMarker(fViews.PlayPos());
        RunReportingErrors(this, [this] { fTrackCommands.BtnSplitClick(); });
        event->accept();
        return;
    }
    event->ignore();
}

bool TMainForm::FormKeyDown(QKeyEvent* event) {
    if (FState < asStopped || FState == asRecording || !fSession.Doc().IsOpen() || !fTrackCommands.NotEditingTrackName()) return false;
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
    if (fTrackCommands.Reviewing()) return false;  // the review bar has the arrows, Enter and Delete
    TMarkerKey key;
    switch (event->key()) {
        case Qt::Key_Left: key = TMarkerKey::Left; break;
        case Qt::Key_Right: key = TMarkerKey::Right; break;
        case Qt::Key_Home: key = TMarkerKey::Home; break;
        case Qt::Key_End: key = TMarkerKey::End; break;
        default: return false;
    }
    const std::optional<int64_t> pos =
        MarkerKeyTarget(key, ctrl, shift, fSession.Marker(), fSession.Doc(), fSession.Tracks());
    if (!pos) return false;
    // As a click in the zoomed view: the marker, the play position and a playback under way.
    SetMarker(*pos);
    ShowPlayPos(fSession.Marker());
    ShowMarkerInZoom();
    if (FState == asPlaying || FState == asPaused) RunReportingErrors(this, [this] { fPlaybackCommands.PlayFrom(fSession.Marker()); });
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
    // The ruler gives way in a window too short for it and a zoomed view worth the name: it
    // shows while the view keeps three times its height.
    if (watched == Panel2 && event->type() == QEvent::Resize) {
        const int ruler = PanelRuler->minimumHeight();
        // The view's height with the ruler shown.
        const int room = Panel2->height() - (PanelRuler->isHidden() ? ruler : 0);
        const bool fits = room >= 3 * ruler;
        if (fits == PanelRuler->isHidden()) PanelRuler->setVisible(fits);
    }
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
