/*
 * Paints the zoomed waveform from a cache of columns, with the splits, repairs, play line and
 * marker over it. A zoom notice rebuilds the cache and repaints everything, while play line and
 * marker moves only invalidate the columns concerned. A resize or a paint first fits the cache to
 * the widget, and building it also tells the view model the new width, from which the zoom bar
 * sizes its block. The lines are not cached: the paint takes their places from the session, the
 * view model and the mark lists.
 */
#include "views/ZoomedView.h"

#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "views/ViewDrawing.h"
#include "session/EditorSession.h"
#include "views/ZoomScale.h"

namespace sw {

TZoomedView::TZoomedView(const TEditorSession& session, TViewModel& views, QWidget* parent)
    : TViewWidget(session, views, parent) {}

void TZoomedView::ViewChanged(const TViewChange& change) {
    if (change.Has(TViewChange::Zoom)) {
        BuildZoomCache();
        update();
    }
    if (change.Has(TViewChange::PlayPos)) MovePlayLine(change.PreviousPlayPos, fViews.PlayPos());
    if (change.Has(TViewChange::Marker)) {
        const uint32_t sectorBytes = fSession.Doc().FSectorBytes;
        if (change.PreviousMarker != fViews.Marker()) {
            // The old column is reckoned at the current zoom. If the zoom changed in the same
            // notice, the full update above already covers the place where the marker stood.
            const int64_t oldColumn = ZoomColumnAt(int64_t(change.PreviousMarker), sectorBytes, fViews.ZoomStart(), fViews.ZoomLevel());
            // Black also drops a highlight standing on that column.
            if (IsColumnOf(oldColumn, this)) RedrawZoomColumn(int(oldColumn), Qt::black);
        }
        UpdateColumn(this, ZoomColumnAt(int64_t(fViews.Marker()), sectorBytes, fViews.ZoomStart(), fViews.ZoomLevel()));
    }
}

// The zoom bar's block is as wide as the columns made.
void TZoomedView::SetZoomWidth(uint32_t width) {
    // The cache build calls this, so ViewChanged must go on ignoring ZoomWidth; rebuilding on that
    // notice would lead back here.
    fZoomWidth = width;
    fViews.SetZoomWidth(width);
}

void TZoomedView::BuildZoomCache() {
    const auto w = uint32_t(std::max(0, width()));
    const TWaveDocument& doc = fSession.Doc();
    if (fViews.Mode() == TViewMode::Recording) {
        // Must come before SetZoomWidth: the old columns are refitted from the width they were
        // made for, which fZoomWidth still holds here.
        fCache = RecordingZoomColumns(fCache, fZoomWidth, w);
        SetZoomWidth(w);
        fZoomHeight = height();
    } else if (doc.FPeaks) {
        fZoomHeight = height();
        SetZoomWidth(w);
        const int level = fViews.ZoomLevel();
        // From level 0 up the peak table is enough; negative levels show less than a sector per
        // column.
        if (level >= 0) {
            fCache = BuildScaledZoomColumns(doc.FPeaks.data(), std::min(doc.FSectorCount, doc.FPeaks.size()),
                                            fViews.ZoomStart(), w, fZoomHeight, level);
        } else {
            // Finer than a sector the peak table knows nothing: the samples are read, a few
            // sectors' worth, without moving the file's position.
            const uint64_t start = uint64_t(std::max(fViews.ZoomStart(), 0)) * doc.FSectorBytes;
            const uint64_t wanted = uint64_t(ZoomSpanSectors(w, level)) * doc.FSectorBytes;
            // Cuts the read at the end of the data. With 2,352-byte sectors, zoom start 10 gives
            // start 23,520; of 4,704 bytes wanted from 25,000 bytes of data, 1,480 are read. The
            // comparison comes first because the unsigned subtraction would wrap for a start past
            // the end.
            const uint64_t bytes = start < doc.FDataSize ? std::min<uint64_t>(wanted, doc.FDataSize - start) : 0;
            std::vector<uint8_t> samples(bytes);
            int error = 0;
            // start counts from the first byte of audio, so FDataOffset is added to get the place
            // in the file. When no bytes are wanted the file is not read.
            const int64_t got = bytes == 0 ? 0
                                           : doc.FWaveFile.ReadAt(samples.data(), samples.size(),
                                                                  int64_t(doc.FDataOffset) + int64_t(start), &error);
            samples.resize(size_t(std::max<int64_t>(got, 0)));  // a failed read shows as no data
            fCache = SampleZoomColumns(samples.data(), samples.size(), doc.FFormat, doc.FSectorBytes, w, fZoomHeight,
                                       level);
        }
    }
}

void TZoomedView::ClearZoomCache() {
    fCache.clear();
    // Width 0 no longer matches a document with sectors, so the next FitZoomCache builds the
    // columns again.
    SetZoomWidth(0);
    fHighlightColumn = -1;  // a recording's sweep line belongs to its trace only
    SetSweepMarks({});
}

void TZoomedView::SetRepairMarks(std::vector<TRepairMark> marks) {
    if (marks == fRepairMarks) return;
    fRepairMarks = std::move(marks);
    update();
}

void TZoomedView::SetSweepMarks(const std::vector<int32_t>& columns) {
    if (columns == fSweepMarks) return;
    // The old columns must be invalidated while the list still names them. The painting itself
    // comes later, with the new list, and so wipes the old lines.
    for (int32_t column : fSweepMarks) UpdateColumn(this, column);
    fSweepMarks = columns;
    for (int32_t column : fSweepMarks) UpdateColumn(this, column);
}

void TZoomedView::SetZoomColumn(size_t column, const TViewColumn& value) {
    // Changes the cache only; the column shows once it is invalidated, as RedrawZoomColumn does. A
    // column outside the cache is ignored.
    if (column < fCache.size()) fCache[column] = value;
}

void TZoomedView::RedrawZoomColumn(int column, QColor color) {
    // There is one highlight at a time. Any other colour puts it on this column, while black
    // removes it only if it stands here; black elsewhere just repaints the column.
    if (color != QColor(Qt::black)) {
        fHighlightColumn = column;
        fHighlightColor = color;
    } else if (fHighlightColumn == column) {
        fHighlightColumn = -1;
    }
    UpdateColumn(this, column);
}

void TZoomedView::FitZoomCache() {
    if (fViews.Mode() == TViewMode::Empty) return;
    const uint32_t n = std::min(uint32_t(std::max(0, width())), fSession.Doc().FSectorCount);
    // The height counts as well as the width, because the columns' tops and bottoms are scaled to
    // it.
    if (n == fZoomWidth && height() == fZoomHeight) return;
    BuildZoomCache();
}

// Before the paint: the zoom bar, painted ahead of this view, then shows the new width at
// once rather than in a second paint.
void TZoomedView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    FitZoomCache();
}

void TZoomedView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    pbWavePaint(painter);
}

void TZoomedView::pbWavePaint(QPainter& painter) {
    const int w = width();
    const int h = height();
    painter.fillRect(rect(), Qt::black);
    const TViewMode mode = fViews.Mode();
    if (mode == TViewMode::Empty) return;
    const TWaveDocument& doc = fSession.Doc();
    // Needed besides the call in resizeEvent: ClearZoomCache empties the cache without any resize,
    // and the trace must be there before it is drawn below.
    FitZoomCache();
    // Drawn before the trace, so the waveform stays visible over the highlight.
    if (IsColumnOf(fHighlightColumn, this))
        painter.fillRect(QRect(fHighlightColumn, 0, 1, h), fHighlightColor);
    // A recording has no sectors: its columns are all the trace there is.
    // Columns past the data are NoDataColumn and draw nothing.
    DrawColumns(painter, fCache, 0, size_t(std::max(0, w)), kViewLime);
    if (mode == TViewMode::Recording)
        for (int32_t column : fSweepMarks)
            if (IsColumnOf(column, this)) painter.fillRect(QRect(column, 0, 1, h), kZoomSplit);
    if (mode != TViewMode::Recording && doc.FSectorBytes != 0) {
        const int level = fViews.ZoomLevel();
        const int32_t zoomStart = fViews.ZoomStart();
        // The splits (the doubtful ones in their own colour), then the play line, under the marker.
        const int64_t viewEnd = ZoomPositionAt(w, doc.FSectorBytes, doc.FFormat.nBlockAlign, zoomStart, level);
        const int64_t viewStart = ZoomPositionAt(0, doc.FSectorBytes, doc.FFormat.nBlockAlign, zoomStart, level);
        const TTrackList& tracks = fSession.Tracks();
        // Starts at the track under the left edge, so the rows before it are not walked; a
        // negative index falls back to row 0.
        int row = viewStart <= 0 ? 0 : tracks.TrackIndexAt(uint64_t(viewStart));
        for (size_t k = size_t(std::max(row, 0)); k < tracks.Count(); ++k) {
            const TTrackData& data = tracks.Row(k).Data;
            // Stopping here relies on the rows being in order of Start.
            if (int64_t(data.Start) >= viewEnd) break;
            const int64_t x = ZoomColumnAt(data.Start, doc.FSectorBytes, zoomStart, level);
            // A track starting at 0 begins the recording and splits nothing. The first row looked
            // at may also start left of the view.
            if (data.Start == 0 || !IsColumnOf(x, this)) continue;
            const QColor color = data.Doubtful ? kZoomDoubtfulSplit : kZoomSplit;
            // The split under review: drawn wider, with a handle at each end, so that the
            // marker on it does not hide it.
            if (int64_t(data.Start) == fReviewedSplit) {
                painter.fillRect(QRect(int(x) - 1, 0, 3, h), color);
                painter.setPen(Qt::NoPen);
                painter.setBrush(color);
                const int half = 5;
                // For a split at column 100 this handle runs from 95 to 106 along the top edge and
                // narrows to its tip at row 6; the next one mirrors it at the bottom.
                painter.drawPolygon(QPolygon({QPoint(int(x) - half, 0), QPoint(int(x) + half + 1, 0), QPoint(int(x), half + 1)}));
                painter.drawPolygon(QPolygon({QPoint(int(x) - half, h), QPoint(int(x) + half + 1, h), QPoint(int(x), h - half - 1)}));
            } else {
                painter.fillRect(QRect(int(x), 0, 1, h), color);
            }
        }
        // The repairs: two columns at least, however short, so a lone click shows.
        const int band = std::min(6, std::max(3, h / 14));
        for (const TRepairMark& m : fRepairMarks) {
            const int64_t x0 = ZoomColumnAt(int64_t(m.Start), doc.FSectorBytes, zoomStart, level);
            // The column of the repair's last byte: Start 1000 with 200 bytes ends at 1199. An
            // empty repair counts as one byte, so that its end does not fall before its start.
            const int64_t x1 = ZoomColumnAt(int64_t(m.Start + std::max<uint64_t>(m.Bytes, 1) - 1), doc.FSectorBytes,
                                            zoomStart, level);
            if (x1 < 0 || x0 >= w) continue;
            const int left = int(std::max<int64_t>(x0, 0));
            // Only the visible part is drawn: x0 = -20 and x1 = 30 give left 0 and width 31. A
            // repair within one column comes to 1 and is raised to 2.
            const int width = std::max(2, int(std::min<int64_t>(x1, w - 1)) - left + 1);
            // The bottom band grows with the view between 3 and 6 rows: 20 rows give 3, 70 give 5
            // and 200 give 6.
            painter.fillRect(QRect(left, h - band, width, band), kZoomRepairMark);
            painter.fillRect(QRect(left, 0, width, 4), kZoomRepairMark);
        }
        const int64_t play = ZoomColumnAt(fViews.PlayPos(), doc.FSectorBytes, zoomStart, level);
        if (IsColumnOf(play, this)) painter.fillRect(QRect(int(play), 0, 1, h), kZoomPlayLine);
    }
    const int64_t marker = ZoomColumnAt(fViews.Marker(), doc.FSectorBytes, fViews.ZoomStart(), fViews.ZoomLevel());
    // Painted last, so the marker covers any other line in its column; a recording shows it too.
    if (IsColumnOf(marker, this)) painter.fillRect(QRect(int(marker), 0, 1, h), Qt::white);
    emit Painted();
}

void TZoomedView::pbWaveMouseDown(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    fDragging = true;
    pbWaveMouseMove(event);
}

void TZoomedView::pbWaveMouseMove(QMouseEvent* event) {
    if (!fDragging || fViews.Mode() == TViewMode::Empty) return;
    const TWaveDocument& doc = fSession.Doc();
    fViews.PlaceMarker(ZoomPositionAt(MouseColumn(event), doc.FSectorBytes, doc.FFormat.nBlockAlign,
                                      fViews.ZoomStart(), fViews.ZoomLevel()));
    // Takes the marker back from the session instead of reusing the mouse position, so the play
    // position agrees with the marker as it was stored.
    fViews.PlacePlayPos(fSession.Marker());
}

void TZoomedView::pbWaveMouseUp(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) fDragging = false;
}

void TZoomedView::MovePlayLine(uint64_t from, uint64_t to) {
    const TWaveDocument& doc = fSession.Doc();
    // No column is remembered, unlike in the overview strip: the paint asks the view model for the
    // play position, so invalidating both places is enough.
    UpdateColumn(this, ZoomColumnAt(int64_t(from), doc.FSectorBytes, fViews.ZoomStart(), fViews.ZoomLevel()));
    UpdateColumn(this, ZoomColumnAt(int64_t(to), doc.FSectorBytes, fViews.ZoomStart(), fViews.ZoomLevel()));
}

// Ctrl+wheel zooms about the column under the mouse; a plain wheel is left to the window.
void TZoomedView::wheelEvent(QWheelEvent* event) {
    // One notch of a usual wheel is 120. A delta of 60 gives 0 steps and is passed on; 240 gives
    // 2, but only the sign is used below, so it zooms by one.
    const int steps = event->angleDelta().y() / 120;
    if (!(event->modifiers() & Qt::ControlModifier) || steps == 0 || !fViews.ShowsDocument()) {
        event->ignore();
        return;
    }
    const auto x = int64_t(std::floor(event->position().x()));
    fViews.ZoomBy(steps > 0 ? -1 : 1, x, uint32_t(width()), fSession.Doc());  // away from the user (up) is closer in
    event->accept();
}

}  // namespace sw
