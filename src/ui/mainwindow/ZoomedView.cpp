#include "ZoomedView.h"

#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "Main.h"
#include "ViewDrawing.h"
#include "platform/AppServices.h"
#include "tracks/TimeText.h"
#include "views/ZoomScale.h"

namespace sw {

TZoomedView::TZoomedView(TMainForm& form, QWidget* parent) : QWidget(parent), fForm(form) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(1, 1);
}

void TZoomedView::BuildZoomCache() {
    const auto w = uint32_t(std::max(0, width()));
    const TWaveDocument& doc = fForm.Doc;
    if (fForm.FState == asRecording) {
        // The trace is refitted from the old width to the new one, so fZoomWidth may change only
        // after this call.
        fCache = RecordingZoomColumns(fCache, fZoomWidth, w);
        fZoomWidth = w;
        fZoomHeight = height();
    } else if (doc.FPeaks) {
        fZoomHeight = height();
        fZoomWidth = w;
        const int level = fForm.ZoomLevel();
        if (level >= 0) {
            // The smaller of the two counts keeps the read inside the peak table even if it holds
            // fewer sectors than the document.
            fCache = BuildScaledZoomColumns(doc.FPeaks.data(), std::min(doc.FSectorCount, doc.FPeaks.size()),
                                            fForm.ZoomStart(), w, fZoomHeight, level);
        } else {
            // Finer than a sector the peak table knows nothing: the samples are read, a few
            // sectors' worth, without moving the file's position.
            const uint64_t start = uint64_t(std::max(fForm.ZoomStart(), 0)) * doc.FSectorBytes;
            const uint64_t wanted = uint64_t(ZoomSpanSectors(w, level)) * doc.FSectorBytes;
            // Cuts the read at the end of the data. With 2352-byte sectors, 1,000,000 bytes of
            // data and a zoom start of 425, start is 999,600, so 400 bytes are read however many
            // are wanted; a start at or past the end reads none.
            const uint64_t bytes = start < doc.FDataSize ? std::min<uint64_t>(wanted, doc.FDataSize - start) : 0;
            std::vector<uint8_t> samples(bytes);
            int error = 0;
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
    fZoomWidth = 0;
    fHighlightColumn = -1;  // a recording's sweep line belongs to its trace only
    SetSweepMarks({});
}

void TZoomedView::SetSweepMarks(const std::vector<int32_t>& columns) {
    if (columns == fSweepMarks) return;
    // The old marks' columns are invalidated as well as the new ones, or marks that went away
    // would stay on screen.
    for (int32_t column : fSweepMarks) UpdateColumn(this, column);
    fSweepMarks = columns;
    for (int32_t column : fSweepMarks) UpdateColumn(this, column);
}

void TZoomedView::SetZoomColumn(size_t column, const TViewColumn& value) {
    // A column beyond the cache is dropped, so the trace never grows past the width it was built
    // for.
    if (column < fCache.size()) fCache[column] = value;
}

void TZoomedView::RedrawZoomColumn(int column, QColor color) {
    if (color != QColor(Qt::black)) {
        fHighlightColumn = column;
        fHighlightColor = color;
    } else if (fHighlightColumn == column) {
        // Black for some other column leaves the highlight alone and just repaints that column;
        // the form uses this to wipe the old marker line.
        fHighlightColumn = -1;
    }
    UpdateColumn(this, column);
}

void TZoomedView::FitZoomCache() {
    if (fForm.FState < asStopped) return;
    const uint32_t n = std::min(uint32_t(std::max(0, width())), fForm.Doc.FSectorCount);
    if (n == fZoomWidth && height() == fZoomHeight) return;
    // Taken before BuildZoomCache overwrites it. A change of height alone leaves the bar's block
    // as it is, so the bar is repainted only for a new width.
    const uint32_t shownWidth = fZoomWidth;
    BuildZoomCache();
    if (fZoomWidth != shownWidth) fForm.WaveBar->update();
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
    const TAppState state = fForm.FState;
    if (state < asStopped) return;
    const TWaveDocument& doc = fForm.Doc;
    FitZoomCache();
    if (IsColumnOf(fHighlightColumn, this))
        painter.fillRect(QRect(fHighlightColumn, 0, 1, h), fHighlightColor);
    // A recording has no sectors: its columns are all the trace there is.
    // Columns past the data are NoDataColumn and draw nothing.
    DrawColumns(painter, fCache, 0, size_t(std::max(0, w)), kViewLime);
    if (state == asRecording)
        for (int32_t column : fSweepMarks)
            if (IsColumnOf(column, this)) painter.fillRect(QRect(column, 0, 1, h), kZoomSplit);
    if (state != asRecording && doc.FSectorBytes != 0) {
        const int level = fForm.ZoomLevel();
        const int32_t zoomStart = fForm.ZoomStart();
        // The splits (the doubtful ones in their own colour), then the play line, under the marker.
        const int64_t viewEnd = ZoomPositionAt(w, doc.FSectorBytes, doc.FFormat.nBlockAlign, zoomStart, level);
        const int64_t viewStart = ZoomPositionAt(0, doc.FSectorBytes, doc.FFormat.nBlockAlign, zoomStart, level);
        const TTrackList& tracks = fForm.Tracks;
        // The split under review stands where the marker is: drawn wider, with a handle at
        // each end, so that the marker on it does not hide it.
        const bool reviewing = fForm.Reviewing();
        int row = viewStart <= 0 ? 0 : tracks.TrackIndexAt(uint32_t(std::min<int64_t>(viewStart, UINT32_MAX)));
        for (size_t k = size_t(std::max(row, 0)); k < tracks.Count(); ++k) {
            const TTrackData& data = tracks.Row(k).Data;
            if (int64_t(data.Start) >= viewEnd) break;
            const int64_t x = ZoomColumnAt(data.Start, doc.FSectorBytes, zoomStart, level);
            if (data.Start == 0 || !IsColumnOf(x, this)) continue;
            const QColor color = data.Doubtful ? kZoomDoubtfulSplit : kZoomSplit;
            if (reviewing && data.Start == fForm.MarkerPos()) {
                painter.fillRect(QRect(int(x) - 1, 0, 3, h), color);
                painter.setPen(Qt::NoPen);
                painter.setBrush(color);
                const int half = 5;
                painter.drawPolygon(QPolygon({QPoint(int(x) - half, 0), QPoint(int(x) + half + 1, 0), QPoint(int(x), half + 1)}));
                painter.drawPolygon(QPolygon({QPoint(int(x) - half, h), QPoint(int(x) + half + 1, h), QPoint(int(x), h - half - 1)}));
            } else {
                painter.fillRect(QRect(int(x), 0, 1, h), color);
            }
        }
        const int64_t play = ZoomColumnAt(fForm.PlayPos(), doc.FSectorBytes, zoomStart, level);
        if (IsColumnOf(play, this)) painter.fillRect(QRect(int(play), 0, 1, h), kZoomPlayLine);
    }
    const uint32_t markerPos = fForm.MarkerPos();
    const int64_t marker = ZoomColumnAt(markerPos, doc.FSectorBytes, fForm.ZoomStart(), fForm.ZoomLevel());
    if (IsColumnOf(marker, this)) painter.fillRect(QRect(int(marker), 0, 1, h), Qt::white);
    fForm.lMarkerPos->setText(QString::fromStdString(FormatTime(markerPos, doc.FFormat)));
}

void TZoomedView::pbWaveMouseDown(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    fDragging = true;
    // The press is handled as the first move, so a plain click places the marker too; fDragging
    // must be set before this or the move would be ignored.
    pbWaveMouseMove(event);
}

void TZoomedView::pbWaveMouseMove(QMouseEvent* event) {
    if (!fDragging || fForm.FState < asStopped) return;
    const TWaveDocument& doc = fForm.Doc;
    fForm.SetMarker(ZoomPositionAt(MouseColumn(event), doc.FSectorBytes, doc.FFormat.nBlockAlign, fForm.ZoomStart(),
                                   fForm.ZoomLevel()));
    // The marker is read back from the form, so the play line and any playback go to where it now
    // stands.
    fForm.ShowPlayPos(fForm.MarkerPos());
    if (fForm.FState == asPlaying || fForm.FState == asPaused)
        RunReportingErrors(&fForm, [this] { fForm.PlayFrom(fForm.MarkerPos()); });
}

void TZoomedView::pbWaveMouseUp(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) fDragging = false;
}

void TZoomedView::MovePlayLine(uint32_t from, uint32_t to) {
    const TWaveDocument& doc = fForm.Doc;
    // Both columns are worked out with the current zoom, and UpdateColumn ignores one that is out
    // of view.
    UpdateColumn(this, ZoomColumnAt(from, doc.FSectorBytes, fForm.ZoomStart(), fForm.ZoomLevel()));
    UpdateColumn(this, ZoomColumnAt(to, doc.FSectorBytes, fForm.ZoomStart(), fForm.ZoomLevel()));
}

// Ctrl+wheel zooms about the column under the mouse; a plain wheel is left to the window.
void TZoomedView::wheelEvent(QWheelEvent* event) {
    // One wheel notch is 120, so a delta of 40 gives 0 steps and the event is passed on, while 360
    // gives 3 but still zooms a single step: only the sign is used below.
    const int steps = event->angleDelta().y() / 120;
    if (!(event->modifiers() & Qt::ControlModifier) || steps == 0 || fForm.FState < asStopped ||
        fForm.FState == asRecording) {
        event->ignore();
        return;
    }
    const auto x = int64_t(std::floor(event->position().x()));
    fForm.ZoomBy(steps > 0 ? -1 : 1, x);  // away from the user (up) is closer in
    event->accept();
}

}  // namespace sw
