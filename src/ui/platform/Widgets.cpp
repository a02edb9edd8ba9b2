/*
 * Draws and lays out three small Qt controls and passes their input on to the code that uses them.
 * The paint box hands painting and mouse events to callbacks that may be empty, the read-out turns
 * a click on its title into a signal, and the spin button relays its two arrows' clicks. The
 * read-out keeps its full-size font from the constructor on, and its width hints and resize
 * handler start from that font, whatever value is shown.
 */
#include "Widgets.h"

#include <QMouseEvent>
#include <QResizeEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace sw {

TPaintBox::TPaintBox(QWidget* parent) : QWidget(parent) {
    // With this attribute Qt does not clear the background before paintEvent, so OnPaint has to
    // cover the whole area; without a handler the black fill does it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(1, 1);
}

void TPaintBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (OnPaint)
        OnPaint(painter);
    else
        painter.fillRect(rect(), Qt::black);
}

void TPaintBox::mousePressEvent(QMouseEvent* event) {
    if (OnMouseDown) OnMouseDown(event);
}
void TPaintBox::mouseMoveEvent(QMouseEvent* event) {
    if (OnMouseMove) OnMouseMove(event);
}
void TPaintBox::mouseReleaseEvent(QMouseEvent* event) {
    if (OnMouseUp) OnMouseUp(event);
}

TReadout::TReadout(const QString& title, const QString& value, QWidget* parent)
    : QFrame(parent), Title(new QLabel(title, this)), Value(new QLabel(value, this)) {
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    pal.setColor(QPalette::WindowText, QColor(0, 255, 0));
    setPalette(pal);
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    QFont small = Title->font();
    small.setPointSizeF(small.pointSizeF() * 0.7);
    Title->setFont(small);
    QFont big = Value->font();
    big.setBold(true);
    Value->setFont(big);
    fValueFont = big;
    Value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 1, 4, 1);
    layout->setSpacing(0);
    layout->addWidget(Title);
    layout->addWidget(Value);
    Title->installEventFilter(this);
}

// Room for the widest value at full size; a narrow window may squeeze it to two thirds.
QSize TReadout::sizeHint() const {
    return {QFontMetrics(fValueFont).horizontalAdvance(kWidestValue) + 10, QFrame::sizeHint().height()};
}

QSize TReadout::minimumSizeHint() const {
    return {QFontMetrics(fValueFont).horizontalAdvance(kWidestValue) * 2 / 3 + 10,
            QFrame::minimumSizeHint().height()};
}

void TReadout::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    const int room = contentsRect().width() - 8;  // the layout's side margins
    const int wanted = QFontMetrics(fValueFont).horizontalAdvance(kWidestValue);
    // Each resize starts from the full-size font, not the current one, so the value grows back
    // when the window widens.
    QFont font = fValueFont;
    if (room < wanted && wanted > 0) {
        // Step down until it fits: font sizes do not scale text widths exactly.
        qreal size = fValueFont.pointSizeF() * room / wanted;
        // With a 12 point font, wanted 120 and room 90, the first try is 9 points; if that still
        // measures too wide, 8.75 and so on, until it fits or the size is 1 or less.
        font.setPointSizeF(size);
        while (size > 1 && QFontMetrics(font).horizontalAdvance(kWidestValue) > room) {
            size -= 0.25;
            font.setPointSizeF(size);
        }
    }
    if (Value->font() != font) Value->setFont(font);
}

// QLabel has no click signal, so the constructor installs this filter on Title. The event still
// goes on to the label afterwards.
bool TReadout::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Title && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
        emit TitleClicked();
    return QFrame::eventFilter(watched, event);
}

TSpinButton::TSpinButton(QWidget* parent)
    : QWidget(parent), UpButton(new QToolButton(this)), DownButton(new QToolButton(this)) {
    UpButton->setArrowType(Qt::UpArrow);
    DownButton->setArrowType(Qt::DownArrow);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (QToolButton* b : {UpButton, DownButton}) {
        b->setFixedSize(18, 14);
        // Holding an arrow down sends clicked again and again, so UpClick and DownClick repeat as
        // well.
        b->setAutoRepeat(true);
        b->setFocusPolicy(Qt::NoFocus);
        layout->addWidget(b);
    }
    connect(UpButton, &QToolButton::clicked, this, &TSpinButton::UpClick);
    connect(DownButton, &QToolButton::clicked, this, &TSpinButton::DownClick);
}

}  // namespace sw
