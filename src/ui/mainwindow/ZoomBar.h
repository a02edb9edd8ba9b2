#pragma once
// The zoom bar (WaveBar) under the overview strip: a lime block over the part of the
// recording the zoomed view shows; a click or drag centres the view there. Window thread only.
#include <QWidget>

class QMouseEvent;
class QPainter;

namespace sw {

class TMainForm;

class TZoomBar : public QWidget {
    Q_OBJECT
public:
    TZoomBar(TMainForm& form, QWidget* parent);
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
    TMainForm& fForm;
    bool fDragging = false;
};

}  // namespace sw
