/*
 * Draws a push button as a swatch of its colour with a bevel, a caption and a focus mark. SetColor
 * stores the colour and requests a repaint; paintEvent does the whole drawing without the base
 * class, so the style's button face does not cover the colour.
 */
#include "prefs/ColorPanel.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <qdrawutil.h>

namespace sw {

namespace {

constexpr int kPanelWidth = 41;
constexpr int kPanelHeight = 33;

}  // namespace

TColorPanel::TColorPanel(const QString& caption, QWidget* parent)
    : QPushButton(caption, parent), FColor(Qt::black) {
    setFixedSize(kPanelWidth, kPanelHeight);
    setCursor(Qt::PointingHandCursor);
}

void TColorPanel::SetColor(const QColor& color) {
    if (color == FColor) return;
    FColor = color;
    update();
}

void TColorPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect area = rect();
    painter.fillRect(area.adjusted(1, 1, -1, -1), FColor);
    // With no brush given, this draws just the edge and leaves the fill alone.
    qDrawShadePanel(&painter, area, palette(), isDown(), 1, nullptr);

    // The caption in black or white, whichever reads better on the colour.
    const bool dark = qGray(FColor.rgb()) < 128;
    // Pure blue has grey value 39 and gets white; yellow has 215 and gets black.
    painter.setPen(dark ? Qt::white : Qt::black);
    painter.setFont(font());
    painter.drawText(area, Qt::AlignCenter | Qt::TextShowMnemonic, text());

    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = area.adjusted(3, 3, -3, -3);
        focus.backgroundColor = FColor;
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
}

}  // namespace sw
