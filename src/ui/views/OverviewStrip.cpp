/*
 * Paints the whole recording as one-pixel columns in their tracks' colours, and turns left-button
 * presses and drags into marker and play positions. The columns are cached from the document's
 * peak table, and a paint rebuilds them when the strip's width differs from the cached one. A play
 * position notice only invalidates the columns the white line leaves and enters; the next paint
 * draws the line from fPlayLineColumn.
 */
#include "views/OverviewStrip.h"

#include <QPaintEvent>
#include <algorithm>

#include "views/ViewDrawing.h"
#include "session/EditorSession.h"
#include "views/TimeRuler.h"

namespace sw {

TOverviewStrip::TOverviewStrip(const TEditorSession& session, TViewModel& views, QWidget* parent)
    : TViewWidget(session, views, parent) {}

void TOverviewStrip::ViewChanged(const TViewChange& change) {
    const uint64_t dataSize = fSession.Doc().FDataSize;
    // With no data there is no length to scale a byte position against, so the notice is dropped.
    if (change.Has(TViewChange::PlayPos) && dataSize != 0) MovePlayLine(change.PreviousPlayPos, fViews.PlayPos(), dataSize);
}

void TOverviewStrip::BuildOverviewCache() {
    const TWaveDocument& doc = fSession.Doc();
    if (!doc.FPeaks) return;
    const auto w = uint32_t(std::max(0, width()));
    fCacheWidth = w;
    // The sector count and the table's size can differ; the smaller one keeps the read inside the
    // table.
    fCache = BuildOverviewColumns(doc.FPeaks.data(), std::min(doc.FSectorCount, doc.FPeaks.size()),
                                  w, height());
}

void TOverviewStrip::ClearOverviewCache() {
    fCache.clear();
    // No visible strip has width 0, so the next paint finds a mismatch and rebuilds the columns.
    fCacheWidth = 0;
}

void TOverviewStrip::paintEvent(QPaintEvent* event) {
    // A repaint of the whole strip wipes the play line until it next moves.
    if (QRegion(rect()).subtracted(event->region()).isEmpty()) fPlayLineColumn = -1;
    QPainter painter(this);
    pbTimeRangePaint(painter);
}

void TOverviewStrip::pbTimeRangePaint(QPainter& painter) {
    painter.fillRect(rect(), Qt::black);
    if (fViews.Mode() == TViewMode::Empty) return;
    const int w = width();
    if (uint32_t(w) != fCacheWidth) BuildOverviewCache();
    if (!fCache.empty()) {
        const auto columns = int64_t(fCache.size());
        // The first column not yet drawn. A column two tracks share goes to the earlier one: if
        // the first track ends in column 100, the second is drawn from 101, and a track lying
        // wholly within column 100 draws nothing.
        int64_t next = 0;
        for (size_t i = 0; i < fSession.Tracks().Count(); ++i) {
            const TTrackData* track = &fSession.Tracks().Row(i).Data;
            const QColor color = QColor::fromRgb(QRgb(0xFF000000u | track->Color));
            int64_t last = StripColumnOf(int64_t(track->Start) + track->Length, uint32_t(w),
                                         fSession.Doc().FDataSize);
            // Rounding puts the end of the data one past the last column.
            if (last >= columns) last = columns - 1;
            if (next <= last) DrawColumns(painter, fCache, size_t(next), size_t(last) + 1, color);
            next = std::max(next, last + 1);
        }
    }
    // A mark every minute (coarser where they would crowd) at the strip's top and bottom.
    painter.setPen(QColor(128, 128, 128));
    for (const int64_t x : OverviewMinuteColumns(fSession.Doc().FSectorCount, uint32_t(w), 6)) {
        painter.drawLine(int(x), 0, int(x), 3);
        painter.drawLine(int(x), height() - 4, int(x), height() - 1);
    }
    if (IsColumnOf(fPlayLineColumn, this))
        painter.fillRect(QRect(fPlayLineColumn, 0, 1, height()), Qt::white);
    emit Painted();
}

void TOverviewStrip::MovePlayLine(uint64_t from, uint64_t to, uint64_t dataSize) {
    const auto w = uint32_t(std::max(0, width()));
    const int64_t oldColumn = StripColumnOf(int64_t(from), w, dataSize);
    const int64_t newColumn = StripColumnOf(int64_t(to), w, dataSize);
    // Runs before fPlayLineColumn takes its new value, since it clears that field when the line
    // leaves its column. The clamp makes the column fit an int; both -1 and w lie off the strip,
    // where UpdateColumn does nothing.
    if (oldColumn != newColumn) RedrawOverviewColumn(int(std::clamp<int64_t>(oldColumn, -1, w)));
    fPlayLineColumn = IsColumnOf(newColumn, this) ? int(newColumn) : -1;
    // Done even when the column is unchanged, so a line wiped by a full repaint comes back with
    // the next move.
    UpdateColumn(this, newColumn);
}

void TOverviewStrip::RedrawOverviewColumn(int x) {
    if (fPlayLineColumn == x) fPlayLineColumn = -1;
    UpdateColumn(this, x);
}

void TOverviewStrip::pbTimeRangeMouseDown(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    fDragging = true;
    pbTimeRangeMouseMove(event);
}

void TOverviewStrip::pbTimeRangeMouseMove(QMouseEvent* event) {
    if (!fDragging) return;
    const int x = MouseColumn(event);
    // A drag past the left edge must not give a negative position, which the cast to uint64_t
    // below would turn into a huge one.
    const int64_t p = std::max<int64_t>(
        0, StripPositionOf(x, uint32_t(std::max(0, width())), fSession.Doc().FDataSize));
    fViews.PlaceMarker(p);
    fViews.PlacePlayPos(uint64_t(p));
    emit Dragged(x);
}

void TOverviewStrip::pbTimeRangeMouseUp(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) fDragging = false;
}

}  // namespace sw
