#include "ZoomedView.h"

#include <algorithm>

#include "Main.h"
#include "ViewDrawing.h"
#include "platform/AppServices.h"
#include "tracks/TimeText.h"

namespace sw {

TZoomedView::TZoomedView(TMainForm& form, QWidget* parent) : QWidget(parent), fForm(form) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(1, 1);
}

void TZoomedView::BuildZoomCache() {
    const auto w = uint32_t(std::max(0, width()));
    const TWaveDocument& doc = fForm.Doc;
    if (fForm.FState == asRecording) {
        fCache = RecordingZoomColumns(fCache, fZoomWidth, w);
        fZoomWidth = w;
        fZoomHeight = height();
    } else if (doc.FPeaks) {
        fZoomHeight = height();
        fZoomWidth = w;
        fCache = BuildZoomColumns(doc.FPeaks.data(), std::min(doc.FSectorCount, doc.FPeaks.size()),
                                  fForm.ZoomStart(), w, fZoomHeight);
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
    for (int32_t column : fSweepMarks) UpdateColumn(this, column);
    fSweepMarks = columns;
    for (int32_t column : fSweepMarks) UpdateColumn(this, column);
}

void TZoomedView::SetZoomColumn(size_t column, const TViewColumn& value) {
    if (column < fCache.size()) fCache[column] = value;
}

void TZoomedView::RedrawZoomColumn(int column, QColor color) {
    if (color != QColor(Qt::black)) {
        fHighlightColumn = column;
        fHighlightColor = color;
    } else if (fHighlightColumn == column) {
        fHighlightColumn = -1;
    }
    UpdateColumn(this, column);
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
    const uint32_t n = std::min(uint32_t(std::max(0, w)), doc.FSectorCount);
    if (n != fZoomWidth || h != fZoomHeight) {
        const uint32_t shownWidth = fZoomWidth;
        BuildZoomCache();
        if (fZoomWidth != shownWidth) fForm.WaveBar->update();  // its block is the view's width
    }
    if (IsColumnOf(fHighlightColumn, this))
        painter.fillRect(QRect(fHighlightColumn, 0, 1, h), fHighlightColor);
    // A recording has no sectors: its columns are all the trace there is.
    const size_t shown = state == asRecording ? fCache.size() : std::min<size_t>(n, fCache.size());
    for (size_t i = 0; i < shown && i < size_t(std::max(0, w)); ++i)
        DrawColumn(painter, int(i), fCache[i], kViewLime);
    if (state == asRecording)
        for (int32_t column : fSweepMarks)
            if (IsColumnOf(column, this)) painter.fillRect(QRect(column, 0, 1, h), kViewSplitMark);
    const uint32_t markerPos = fForm.MarkerPos();
    const int64_t marker = ZoomColumnOf(markerPos, doc.FSectorBytes, fForm.ZoomStart());
    if (IsColumnOf(marker, this)) painter.fillRect(QRect(int(marker), 0, 1, h), Qt::white);
    fForm.lMarkerPos->setText(QString::fromStdString(FormatTime(markerPos, doc.FFormat)));
}

void TZoomedView::pbWaveMouseDown(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    fDragging = true;
    pbWaveMouseMove(event);
}

void TZoomedView::pbWaveMouseMove(QMouseEvent* event) {
    if (!fDragging || fForm.FState < asStopped) return;
    fForm.SetMarker(
        ZoomPositionOf(MouseColumn(event), fForm.Doc.FSectorBytes, fForm.ZoomStart()));
    fForm.ShowPlayPos(fForm.MarkerPos());
    if (fForm.FState == asPlaying || fForm.FState == asPaused)
        RunReportingErrors(&fForm, [this] { fForm.PlayFrom(fForm.MarkerPos()); });
}

void TZoomedView::pbWaveMouseUp(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) fDragging = false;
}

}  // namespace sw
