/*
 * Paints the zoomed stretch as a block on a bar scaled to the whole recording, and turns mouse
 * columns into a new zoom start. The bar stores no position: a drag writes to the view model, and
 * the model's zoom notice brings the repaint.
 */
#include "views/ZoomBar.h"

#include <algorithm>

#include "views/ViewDrawing.h"
#include "session/EditorSession.h"
#include "views/ZoomScale.h"

namespace sw {

TZoomBar::TZoomBar(const TEditorSession& session, TViewModel& views, QWidget* parent)
    : TViewWidget(session, views, parent) {}

void TZoomBar::ViewChanged(const TViewChange& change) {
    if (change.Has(TViewChange::Zoom | TViewChange::ZoomWidth)) update();
}

void TZoomBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    WaveBarPaint(painter);
}

void TZoomBar::WaveBarPaint(QPainter& painter) {
    painter.fillRect(rect(), Qt::black);
    const uint32_t sectors = fSession.Doc().FSectorCount;
    if (sectors == 0) return;
    const auto w = uint32_t(std::max(0, width()));
    const int32_t start = fViews.ZoomStart();
    const int64_t from = BarColumnOf(start, w, sectors);
    const int64_t to =
        BarColumnOf(int64_t(start) + ZoomSpanSectors(fViews.ZoomWidth(), fViews.ZoomLevel()), w, sectors);
    // Both ends are cut to the bar, right being exclusive: from -5 and to 30 fill columns 0 to 29.
    const int64_t left = std::clamp<int64_t>(from, 0, w);
    const int64_t right = std::clamp<int64_t>(to, 0, w);
    if (right > left) painter.fillRect(QRect(int(left), 0, int(right - left), height()), kViewLime);
}

void TZoomBar::WaveBarMouseDown(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    fDragging = true;
    // The press counts as the first move, so a click alone already moves the view.
    WaveBarMouseMove(MouseColumn(event), false);
}

void TZoomBar::mouseMoveEvent(QMouseEvent* event) { WaveBarMouseMove(MouseColumn(event), false); }

void TZoomBar::WaveBarMouseMove(int x, bool fromStrip) {
    // In a drag on the overview strip the press went to the other widget and fDragging is false
    // here; fromStrip lets those moves through.
    if (!fDragging && !fromStrip) return;
    const uint32_t sectors = fSession.Doc().FSectorCount;
    if (sectors == 0) return;
    fViews.SetZoomStart(BarZoomStart(x, uint32_t(std::max(0, width())), sectors,
                                    ZoomSpanSectors(fViews.ZoomWidth(), fViews.ZoomLevel())));
}

void TZoomBar::WaveBarMouseUp(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) fDragging = false;
}

}  // namespace sw
