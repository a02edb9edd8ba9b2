/*
 * Paints the command icons in code, each on a transparent 16 by 16 pixmap. Draw sets up the pixmap
 * and hands its painter to a callback, which uses plain Qt calls or the Triangle and Glyph
 * helpers. The main window picks icons out of the finished list by number, so the order of the
 * pictures matters as much as their looks.
 */
#include "ActionImages.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <functional>

namespace sw {
namespace {

// Coordinates in the callbacks are pixels of the 16 by 16 square, with y growing downwards.
QIcon Draw(const std::function<void(QPainter&)>& paint) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    paint(p);
    // Painting has to end before the pixmap is copied into the icon, because a pixmap should not
    // be shared while a painter is active on it.
    p.end();
    QIcon icon(pixmap);
    return icon;
}

void Triangle(QPainter& p, QPointF a, QPointF b, QPointF c, QColor color) {
    QPainterPath path(a);
    path.lineTo(b);
    path.lineTo(c);
    path.closeSubpath();
    p.fillPath(path, color);
}

void Glyph(QPainter& p, const QString& text, QColor color) {
    QFont f("DejaVu Sans");
    // A size in pixels, not points, keeps the letter inside the 16 pixel square whatever the
    // screen's resolution.
    f.setPixelSize(13);
    f.setBold(true);
    p.setFont(f);
    p.setPen(color);
    p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, text);
}

const QColor kTransport(0, 90, 0);

}  // namespace

// The order of the push_back calls gives the image indexes: a picture put in the middle shifts the
// number of those after it.
std::vector<QIcon> MakeActionImageList() {
    std::vector<QIcon> images;
    images.push_back(Draw([](QPainter& p) {  // New: a blank page with a folded corner
        QPainterPath page(QPointF(3, 1));
        page.lineTo(10, 1);
        page.lineTo(13, 4);
        page.lineTo(13, 15);
        page.lineTo(3, 15);
        page.closeSubpath();
        p.fillPath(page, Qt::white);
        // The fill comes first and the outline over it. No brush is set, so drawPath strokes
        // without filling again.
        p.setPen(Qt::black);
        p.drawPath(page);
        p.drawLine(QPointF(10, 1), QPointF(10, 4));
        p.drawLine(QPointF(10, 4), QPointF(13, 4));
    }));
    images.push_back(Draw([](QPainter& p) {  // Open: a folder
        p.setPen(QColor(120, 90, 0));
        p.setBrush(QColor(240, 200, 80));
        // Half-pixel edges put the one-pixel outline on whole pixels: a line centred on 1.5 covers
        // 1 to 2.
        p.drawRect(QRectF(1.5, 4.5, 13, 9));
        p.drawRect(QRectF(1.5, 2.5, 5, 2));
    }));
    images.push_back(Draw([](QPainter& p) {  // Save: a disk
        p.setPen(Qt::black);
        p.setBrush(QColor(40, 60, 160));
        p.drawRect(QRectF(1.5, 1.5, 13, 13));
        p.fillRect(QRectF(4, 2, 8, 5), Qt::white);
        p.fillRect(QRectF(5, 10, 6, 4), QColor(200, 200, 200));
    }));
    images.push_back(Draw([](QPainter& p) {  // Record: a red dot
        // Without this the painter's default black pen would draw a ring round the dot.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(220, 0, 0));
        p.drawEllipse(QRectF(3, 3, 10, 10));
    }));
    images.push_back(Draw([](QPainter& p) {  // Play
        Triangle(p, {4, 2}, {14, 8}, {4, 14}, kTransport);
    }));
    images.push_back(Draw([](QPainter& p) {  // Stop
        p.fillRect(QRectF(3, 3, 10, 10), kTransport);
    }));
    images.push_back(Draw([](QPainter& p) {  // FastForward
        Triangle(p, {1, 3}, {8, 8}, {1, 13}, kTransport);
        Triangle(p, {8, 3}, {15, 8}, {8, 13}, kTransport);
    }));
    images.push_back(Draw([](QPainter& p) {  // Pause
        p.fillRect(QRectF(3, 3, 3.5, 10), kTransport);
        p.fillRect(QRectF(9.5, 3, 3.5, 10), kTransport);
    }));
    images.push_back(Draw([](QPainter& p) {  // Skip: to the next track
        Triangle(p, {2, 3}, {11, 8}, {2, 13}, kTransport);
        p.fillRect(QRectF(11, 3, 2.5, 10), kTransport);
    }));
    images.push_back(Draw([](QPainter& p) {  // Back: to the previous track
        // The mirror image of Skip: the tip points left and touches the bar, which runs from 2.5
        // to 5.
        Triangle(p, {14, 3}, {5, 8}, {14, 13}, kTransport);
        p.fillRect(QRectF(2.5, 3, 2.5, 10), kTransport);
    }));
    images.push_back(Draw([](QPainter& p) {  // Auto Split: a wave cut at its quiet part
        p.setPen(QPen(QColor(0, 0, 160), 1.2));
        QPainterPath wave(QPointF(0, 8));
        // Odd x goes up to 3 and even x down to 13, which makes the loud part. The long line from
        // (6, 13) to (10, 8) is the quiet gap that the red cut crosses at x = 8.
        for (int x = 1; x <= 6; ++x) wave.lineTo(x, x % 2 ? 3 : 13);
        wave.lineTo(10, 8);
        for (int x = 11; x <= 16; ++x) wave.lineTo(x, x % 2 ? 3 : 13);
        p.drawPath(wave);
        p.setPen(QPen(Qt::red, 1.5));
        p.drawLine(QPointF(8, 0), QPointF(8, 16));
    }));
    images.push_back(Draw([](QPainter& p) { Glyph(p, "i", QColor(0, 0, 160)); }));  // About
    images.push_back(Draw([](QPainter& p) { Glyph(p, "?", QColor(0, 0, 160)); }));  // Help
    images.push_back(Draw([](QPainter& p) {  // Preferences: a cog
        p.setPen(QPen(QColor(70, 70, 70), 2.5));
        // Four lines through the centre, at 0, 45, 90 and 135 degrees, give eight teeth. Restoring
        // the painter each time keeps the shifts and turns from adding up.
        for (int i = 0; i < 4; ++i) {
            p.save();
            p.translate(8, 8);
            p.rotate(45 * i);
            p.drawLine(QPointF(-7, 0), QPointF(7, 0));
            p.restore();
        }
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(70, 70, 70));
        p.drawEllipse(QPointF(8, 8), 4.5, 4.5);
        // The lighter, smaller circle goes over the hub as the hole, so it has to come last.
        p.setBrush(QColor(230, 230, 230));
        p.drawEllipse(QPointF(8, 8), 2, 2);
    }));
    return images;
}

QIcon SplitButtonImage() {
    return Draw([](QPainter& p) {  // a marker line through a wave
        p.setPen(QPen(QColor(0, 128, 0), 1.2));
        QPainterPath wave(QPointF(0, 8));
        // Unlike the Auto Split picture, the wave has no quiet gap: the marker cuts it wherever it
        // stands.
        for (int x = 1; x <= 16; ++x) wave.lineTo(x, x % 2 ? 4 : 12);
        p.drawPath(wave);
        p.setPen(QPen(Qt::red, 2));
        p.drawLine(QPointF(8, 0), QPointF(8, 16));
    });
}

}  // namespace sw
