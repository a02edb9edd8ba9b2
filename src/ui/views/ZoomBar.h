#pragma once
// The zoom bar (WaveBar) under the overview strip: a lime block over the part of the
// recording the zoomed view shows (the view model's zoom); a click or drag centres the view
// there. Window thread only.
#include <QWidget>

#include "views/ViewWidget.h"

class QMouseEvent;
class QPainter;

namespace sw {

class TEditorSession;

class TZoomBar : public TViewWidget {
    Q_OBJECT
public:
    TZoomBar(const TEditorSession& session, TViewModel& views, QWidget* parent);
    bool Dragging() const { return fDragging; }

    void WaveBarPaint(QPainter& painter);
    void WaveBarMouseDown(QMouseEvent* event);
    // Centres the zoomed view on bar column x; the overview strip moves it while dragged too.
    void WaveBarMouseMove(int x, bool fromStrip);
    void WaveBarMouseUp(QMouseEvent* event);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override { WaveBarMouseDown(event); }
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override { WaveBarMouseUp(event); }

private:
    void ViewChanged(const TViewChange& change) override;
    bool fDragging = false;
};

}  // namespace sw
