#pragma once
// What the three waveform views share in drawing and reading the mouse: one-pixel columns.
#include <QColor>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <climits>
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
inline const QColor kZoomRepairMark(0, 200, 255);

inline int MouseColumn(const QMouseEvent* event) {
    return int(std::floor(event->position().x()));
}

inline bool IsColumnOf(int64_t x, const QWidget* box) { return x >= 0 && x < box->width(); }

// Qt draws only inside paint events: moving a line invalidates the columns it leaves and
// enters, and the paint handler draws it there.
inline void UpdateColumn(QWidget* box, int64_t x) {
    if (IsColumnOf(x, box)) box->update(QRect(int(x), 0, 1, box->height()));
}

// Columns [first, end) of columns, column x at x, as fillRect would draw each (color opaque).
// At one device pixel a pixel they are set in an image laid over the view in one call: the
// painter fills a one-pixel column a row at a time, some 2 ms a view in the first frame.
inline void DrawColumns(QPainter& painter, const std::vector<TViewColumn>& columns, size_t first, size_t end,
                        const QColor& color) {
    end = std::min(end, columns.size());
    int32_t top = INT32_MAX;
    int32_t bottom = INT32_MIN;
    for (size_t x = first; x < end; ++x)
        if (const TViewColumn& c = columns[x]; HasLine(c)) {
            top = std::min(top, c.Top);
            bottom = std::max(bottom, c.Bottom);
        }
    // Rows off the device draw nothing either way.
    top = std::max(top, 0);
    bottom = std::min(bottom, painter.device()->height() - 1);
    if (top > bottom) return;
    if (painter.device()->devicePixelRatio() != 1 || color.alpha() != 255) {
        for (size_t x = first; x < end; ++x)
            if (const TViewColumn& c = columns[x]; HasLine(c))
                painter.fillRect(QRect(int(x), c.Top, 1, c.Bottom - c.Top + 1), color);
        return;
    }
    // Row by row, every pixel set: the image is written in the order it lies in memory.
    QImage image(int(end - first), int(int64_t(bottom) - top + 1), QImage::Format_ARGB32_Premultiplied);
    const QRgb rgb = color.rgba();
    for (int32_t y = top; y <= bottom; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y - top));
        for (size_t x = first; x < end; ++x) {
            const TViewColumn& c = columns[x];
            row[x - first] = c.Top <= y && y <= c.Bottom ? rgb : 0;
        }
    }
    painter.drawImage(QPoint(int(first), top), image);
}

}  // namespace sw
