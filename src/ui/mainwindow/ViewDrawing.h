#pragma once
// What the three waveform views share in drawing and reading the mouse: one-pixel columns.
#include <QColor>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>
#include <cmath>
#include <cstdint>
#include <vector>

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

// Columns [first, end) of columns, column x at x, in one painter call: a call a column costs
// more than the drawing (a few milliseconds a view in the first frame).
inline void DrawColumns(QPainter& painter, const std::vector<TViewColumn>& columns, size_t first, size_t end,
                        const QColor& color) {
    std::vector<QRect> lines;
    lines.reserve(end > first ? end - first : 0);
    for (size_t x = first; x < end && x < columns.size(); ++x)
        if (const TViewColumn& c = columns[x]; HasLine(c)) lines.emplace_back(int(x), c.Top, 1, c.Bottom - c.Top + 1);
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawRects(lines.data(), int(lines.size()));
    painter.restore();
}

}  // namespace sw
