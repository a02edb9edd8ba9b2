#include "recording/VolumeMeter.h"

#include <QMouseEvent>
#include <QPainter>

namespace sw {

TVolumeMeter::TVolumeMeter(QWidget* parent)
    : QWidget(parent), FBarColor(0, 128, 0), FPeakColor(0, 255, 0), FBackColor(0, 0, 0) {
    setObjectName("VolumeMeter");
    resize(64, 16);
}

void TVolumeMeter::SetVolume(int16_t value) {
    FVolume = value;
    if (value > FPeak) FPeak = value;
    update();
}

void TVolumeMeter::SetBorderSize(int32_t value) {
    FBorderSize = value;
    update();
}

int TVolumeMeter::BarWidthOf(int16_t level, int width) {
    if (level <= 0 || width <= 0) return 0;
    // The product as a 32-bit unsigned number, as the level always was.
    return int((uint32_t(level) * uint32_t(width)) >> 15);
}

void TVolumeMeter::Paint(QPainter& painter) const {
    const int w = width();
    const int h = height();
    const int b = FBorderSize;
    painter.fillRect(QRect(0, 0, w, h), FBackColor);
    const int barHeight = h - 2 * b;  // rows b to h - b - 1
    if (barHeight <= 0) return;
    const int x = BarWidthOf(FVolume, w);
    if (x > 0) painter.fillRect(QRect(0, b, x, barHeight), FBarColor);
    // A peak of 0 has no mark: an idle meter shows only its background.
    if (FPeak > 0) painter.fillRect(QRect(BarWidthOf(FPeak, w), b, 1, barHeight), FPeakColor);
}

void TVolumeMeter::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    Paint(painter);
}

void TVolumeMeter::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) ResetPeak();
    // Taken here, so the release goes no further.
    event->accept();
}

}  // namespace sw
