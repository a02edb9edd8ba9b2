#pragma once
// The overview strip (pbTimeRange): the whole recording, each track in its colour, and the
// white play line; a click or drag moves the play position and the marker there. It shows the
// session's document and tracks at the view model's play position. Window thread only.
#include <QWidget>
#include <cstdint>
#include <vector>

#include "views/ViewColumn.h"
#include "views/ViewWidget.h"

class QMouseEvent;
class QPainter;

namespace sw {

class TEditorSession;

class TOverviewStrip : public TViewWidget {
    Q_OBJECT
public:
    TOverviewStrip(const TEditorSession& session, TViewModel& views, QWidget* parent);

    // The columns of the document's peak table at the strip's size; without a table the
    // cache is left as it is.
    void BuildOverviewCache();
    void ClearOverviewCache();
    const std::vector<TViewColumn>& OverviewCache() const { return fCache; }
    uint32_t OverviewWidth() const { return fCacheWidth; }

    // The play line moves from byte position `from` to `to` of dataSize (not 0) bytes.
    void MovePlayLine(uint64_t from, uint64_t to, uint64_t dataSize);
    // The column gets its track's colour back at the next paint.
    void RedrawOverviewColumn(int x);
    int PlayLineColumn() const { return fPlayLineColumn; }  // -1: none shown
    bool Dragging() const { return fDragging; }

    void pbTimeRangePaint(QPainter& painter);
    void pbTimeRangeMouseDown(QMouseEvent* event);
    void pbTimeRangeMouseMove(QMouseEvent* event);
    void pbTimeRangeMouseUp(QMouseEvent* event);

signals:
    // After each paint (the window shows the Position read-out then).
    void Painted();
    // A drag reached strip column x (the zoom bar centres the zoomed view there).
    void Dragged(int x);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override { pbTimeRangeMouseDown(event); }
    void mouseMoveEvent(QMouseEvent* event) override { pbTimeRangeMouseMove(event); }
    void mouseReleaseEvent(QMouseEvent* event) override { pbTimeRangeMouseUp(event); }

private:
    void ViewChanged(const TViewChange& change) override;
    std::vector<TViewColumn> fCache;  // empty: none
    uint32_t fCacheWidth = 0;
    int fPlayLineColumn = -1;
    bool fDragging = false;
};

}  // namespace sw
