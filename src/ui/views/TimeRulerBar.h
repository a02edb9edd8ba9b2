#pragma once
// The time ruler over the zoomed view: ticks at round minutes:seconds.sectors that adapt to
// the view model's zoom, their columns those of the zoomed view below it; and the zoom level
// as text in a label the window gives it (its status line's). Window thread only.
#include "views/ViewWidget.h"

class QLabel;

namespace sw {

class TTimeRulerBar : public TViewWidget {
    Q_OBJECT
public:
    TTimeRulerBar(const TEditorSession& session, TViewModel& views, QWidget* parent);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    // Where the zoom level shows ("1 sector/px"), empty while no document shows.
    void ShowZoomLevelIn(QLabel* label);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void ViewChanged(const TViewChange& change) override;
    QLabel* fZoomLevel = nullptr;
};

}  // namespace sw
