/*
 * Paints the ticks and time labels for the stretch the zoomed view shows, and writes the zoom
 * level into a label handed to it. No ticks are kept: each paint works them out from the view
 * model's zoom start and level. A change of zoom, width or mode repaints the bar and rewrites the
 * label.
 */
#include "views/TimeRulerBar.h"

#include <QLabel>
#include <QPainter>

#include "session/EditorSession.h"
#include "views/TimeRuler.h"

namespace sw {

TTimeRulerBar::TTimeRulerBar(const TEditorSession& session, TViewModel& views, QWidget* parent)
    : TViewWidget(session, views, parent) {}

// The 7 extra rows are those of a major tick, from bottom - 6 through bottom.
QSize TTimeRulerBar::sizeHint() const {
    // A label over the long ticks.
    return {0, fontMetrics().height() + 7};
}

void TTimeRulerBar::ShowZoomLevelIn(QLabel* label) {
    fZoomLevel = label;
    // Acts as if the zoom had just changed, so the label is filled at once and not only at the
    // next zoom.
    ViewChanged(TViewChange{TViewChange::Zoom});
}

void TTimeRulerBar::ViewChanged(const TViewChange& change) {
    // The mode counts too, because the label must empty when no document shows any more.
    if (!change.Has(TViewChange::Zoom | TViewChange::ZoomWidth | TViewChange::Mode)) return;
    update();
    if (fZoomLevel)
        fZoomLevel->setText(fViews.ShowsDocument() ? QString::fromStdString(ZoomLevelText(fViews.ZoomLevel()))
                                                   : QString());
}

void TTimeRulerBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (!fViews.ShowsDocument()) return;
    const QFontMetrics metrics = fontMetrics();
    // Room for the widest label and a gap; minor ticks a few pixels apart at least.
    const auto labelColumns = uint32_t(metrics.horizontalAdvance("00:00.00") + 2 * metrics.averageCharWidth());
    const std::vector<TRulerTick> ticks = RulerTicks(fViews.ZoomStart(), uint32_t(std::max(0, width())),
                                                     fViews.ZoomLevel(), fSession.Doc().FSectorCount, labelColumns, 6);
    const int bottom = height() - 1;
    painter.setPen(QColor(128, 128, 128));
    painter.drawLine(0, bottom, width(), bottom);
    for (const TRulerTick& tick : ticks) {
        const int x = int(tick.Column);
        if (!tick.Major) {
            painter.setPen(QColor(128, 128, 128));
            painter.drawLine(x, bottom - 3, x, bottom);
            continue;
        }
        painter.setPen(QColor(192, 192, 192));
        painter.drawLine(x, bottom - 6, x, bottom);
        // A label that the edge would cut is left out; its tick says enough.
        const QString label = QString::fromStdString(tick.Label);
        // In a bar 800 wide, a label of 40 pixels is drawn at column 758, where it ends at 800,
        // but left out at 760, where it would need 802.
        if (x + 2 + metrics.horizontalAdvance(label) > width()) continue;
        painter.setPen(Qt::white);
        painter.drawText(QPoint(x + 2, metrics.ascent() + 1), label);
    }
}

}  // namespace sw
