// The overview strip, the zoom bar and the zoomed view with the marker.
#include <QKeyEvent>
#include <QPainter>

#include "Main.h"
#include "tracks/TimeText.h"

namespace sw {

void TMainForm::CreateViewHandlers() {}

void TMainForm::ShowPlayPos(uint32_t pos) {
    FPlayPos = pos;
    ShowPosition();
}

void TMainForm::SetMarker(int64_t pos) {
    if (pos < 0) pos = 0;
    FMarkerPos = uint32_t(pos);
    lMarkerPos->setText(QString::fromStdString(FormatTime(FMarkerPos, Doc.FFormat)));
}

void TMainForm::SetZoomStart(int32_t sector) { FZoomStart = sector; }

void TMainForm::keyReleaseEvent(QKeyEvent* event) { QMainWindow::keyReleaseEvent(event); }

}  // namespace sw
