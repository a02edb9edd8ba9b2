/*
 * Converts between bar columns and sectors in both directions: painting turns the zoomed view's
 * span into a block, and the mouse turns a column into a new zoom start. Start and level are read
 * from the form each time, so the drag flag is the bar's only changing state.
 */
#include "ZoomBar.h"

#include <algorithm>

#include "Main.h"
#include "views/ZoomScale.h"
#include "ViewDrawing.h"

namespace sw {

TZoomBar::TZoomBar(TMainForm& form, QWidget* parent) : QWidget(parent), fForm(form) {
    // Qt then does not clear the background, so WaveBarPaint must fill the whole bar, even with no
    // document.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(1, 1);
}

void TZoomBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    WaveBarPaint(painter);
}

void TZoomBar::WaveBarPaint(QPainter& painter) {
    painter.fillRect(rect(), Qt::black);
    const uint32_t sectors = fForm.Session().Doc().FSectorCount;
    if (sectors == 0) return;
    const auto w = uint32_t(std::max(0, width()));
    const int32_t start = fForm.ZoomStart();
    const int64_t from = BarColumnOf(start, w, sectors);
    const int64_t to =
        BarColumnOf(int64_t(start) + ZoomSpanSectors(fForm.pbWave->ZoomWidth(), fForm.ZoomLevel()), w, sectors);
    // A span that reaches past the recording's end is cut at the bar's edge.
    const int64_t left = std::clamp<int64_t>(from, 0, w);
    const int64_t right = std::clamp<int64_t>(to, 0, w);
    if (right > left) painter.fillRect(QRect(int(left), 0, int(right - left), height()), kViewLime);
}

void TZoomBar::WaveBarMouseDown(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    fDragging = true;
    WaveBarMouseMove(MouseColumn(event), false);
}

void TZoomBar::mouseMoveEvent(QMouseEvent* event) { WaveBarMouseMove(MouseColumn(event), false); }

void TZoomBar::WaveBarMouseMove(int x, bool fromStrip) {
    // A drag on the overview strip never sets fDragging here, hence the second way in.
    if (!fDragging && !fromStrip) return;
    const uint32_t sectors = fForm.Session().Doc().FSectorCount;
    if (sectors == 0) return;
    fForm.SetZoomStart(BarZoomStart(x, uint32_t(std::max(0, width())), sectors,
                                    ZoomSpanSectors(fForm.pbWave->ZoomWidth(), fForm.ZoomLevel())));
}

void TZoomBar::WaveBarMouseUp(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) fDragging = false;
}

}  // namespace sw
