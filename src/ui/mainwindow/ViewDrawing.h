#pragma once
// What the three waveform views share in drawing and reading the mouse: one-pixel columns.
#include <QColor>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>
#include <cmath>
#include <cstdint>

#include "views/ViewCache.h"

namespace sw {

inline const QColor kViewLime(0, 255, 0);
// The zoomed view's lines under the white marker.
inline const QColor kZoomSplit(255, 64, 64);
inline const QColor kZoomDoubtfulSplit(255, 170, 0);
inline const QColor kZoomPlayLine(255, 255, 0);

inline int MouseColumn(const QMouseEvent* event) {
    return int(std::floor(event->position().x()));
}

inline bool IsColumnOf(int64_t x, const QWidget* box) { return x >= 0 && x < box->width(); }

// Qt draws only inside paint events: moving a line invalidates the columns it leaves and
// enters, and the paint handler draws it there.
inline void UpdateColumn(QWidget* box, int64_t x) {
    if (IsColumnOf(x, box)) box->update(QRect(int(x), 0, 1, box->height()));
}

inline void DrawColumn(QPainter& painter, int x, const TViewColumn& c, const QColor& color) {
    if (HasLine(c)) painter.fillRect(QRect(x, c.Top, 1, c.Bottom - c.Top + 1), color);
}

}  // namespace sw
