#pragma once
// The zoomed view (pbWave): from the zoom start at the view model's zoom level (one sector a
// column by default), with the split lines, the play line and the white marker; a click or drag
// places the marker, Ctrl+wheel zooms. While recording its columns are the sweeping trace. It
// shows the session's document and tracks. Window thread only.
#include <QColor>
#include <QWidget>
#include <cstdint>
#include <vector>

#include "output/RepairPreview.h"
#include "views/ViewColumn.h"
#include "views/ViewWidget.h"

class QMouseEvent;
class QResizeEvent;
class QPainter;
class QWheelEvent;

namespace sw {

class TEditorSession;

class TZoomedView : public TViewWidget {
    Q_OBJECT
public:
    TZoomedView(const TEditorSession& session, TViewModel& views, QWidget* parent);

    // The columns at the view's size: the document's sectors from the zoom start, or while
    // recording the trace so far, kept as far as the new width allows.
    void BuildZoomCache();
    void ClearZoomCache();
    // The split the review shows (a byte position), -1 for none.
    void SetReviewedSplit(int64_t pos) {
        fReviewedSplit = pos;
        update();
    }
    const std::vector<TViewColumn>& ZoomCache() const { return fCache; }
    uint32_t ZoomWidth() const { return fZoomWidth; }
    int32_t ZoomHeight() const { return fZoomHeight; }
    // One column of the recording trace; the caller redraws it.
    void SetZoomColumn(size_t column, const TViewColumn& value);

    // The stretches the click repair replaces (data bytes), drawn as a band under the
    // waveform and a tick over it; none: nothing drawn.
    void SetRepairMarks(std::vector<TRepairMark> marks);
    const std::vector<TRepairMark>& RepairMarks() const { return fRepairMarks; }

    // While recording: the columns that show a split of the recording, drawn as marks.
    void SetSweepMarks(const std::vector<int32_t>& columns);
    const std::vector<int32_t>& SweepMarks() const { return fSweepMarks; }

    // The column is drawn on `color` instead of black from the next paint; black ends that.
    void RedrawZoomColumn(int column, QColor color);
    bool Dragging() const { return fDragging; }

    void pbWavePaint(QPainter& painter);
    // Makes the cache again when the view is no longer the size it was made for; the zoom
    // bar, whose block is the view's width, is repainted when that changed.
    void FitZoomCache();
    void pbWaveMouseDown(QMouseEvent* event);
    void pbWaveMouseMove(QMouseEvent* event);
    void pbWaveMouseUp(QMouseEvent* event);
    // The play line moved: repaints its old and new columns.
    void MovePlayLine(uint64_t from, uint64_t to);

signals:
    // After each paint (the window shows the marker's time then).
    void Painted();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override { pbWaveMouseDown(event); }
    void mouseMoveEvent(QMouseEvent* event) override { pbWaveMouseMove(event); }
    void mouseReleaseEvent(QMouseEvent* event) override { pbWaveMouseUp(event); }
    void wheelEvent(QWheelEvent* event) override;

private:
    int64_t fReviewedSplit = -1;
    void ViewChanged(const TViewChange& change) override;
    void SetZoomWidth(uint32_t width);
    std::vector<TViewColumn> fCache;  // empty: none
    uint32_t fZoomWidth = 0;
    int32_t fZoomHeight = 0;
    std::vector<int32_t> fSweepMarks;
    std::vector<TRepairMark> fRepairMarks;
    int fHighlightColumn = -1;
    QColor fHighlightColor;
    bool fDragging = false;
};

}  // namespace sw
