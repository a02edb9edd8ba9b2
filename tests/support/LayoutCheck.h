#pragma once
// What a user sees of a laid-out window or dialog: every control inside its window, no two
// side by side controls over each other, no text cut, and a picture of it in the tests'
// output folder. For the window tests on any screen size or scale.
#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QSpinBox>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <cstdlib>
#include <string>
#include <vector>

namespace swtest {

inline std::string WidgetName(const QWidget* w) {
    const QString name = w->objectName().isEmpty() ? QString(w->metaObject()->className()) : w->objectName();
    return name.toStdString();
}

// The width w needs to show its text whole, 0 for a control that shows none (or shortens it
// itself: a label that may shrink to a pixel, a wrapping one, which grows instead).
inline int TextWidthNeeded(const QWidget* w) {
    if (const auto* label = qobject_cast<const QLabel*>(w))
        return label->text().isEmpty() || label->wordWrap() || label->minimumWidth() <= 1
                   ? 0
                   : label->sizeHint().width();
    if (const auto* button = qobject_cast<const QAbstractButton*>(w)) {
        const auto* tool = qobject_cast<const QToolButton*>(w);
        if (button->text().isEmpty() || (tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly)) return 0;
        if (!qobject_cast<const QPushButton*>(w) && !tool)
            return button->sizeHint().width() - 2;  // a check box or radio button: its indicator and text
        QString text = button->text();
        text.remove('&');
        return button->fontMetrics().horizontalAdvance(text) + 4;
    }
    if (const auto* combo = qobject_cast<const QComboBox*>(w)) return combo->sizeHint().width();
    return 0;
}

// The part of w (in its parent's coordinates) that shows something: a label's text or
// picture as aligned in it, the whole of any other control.
inline QRect PaintedRect(const QWidget* w) {
    if (const auto* label = qobject_cast<const QLabel*>(w)) {
        const QRect inside = label->contentsRect();
        QRect shown;
        if (!label->pixmap().isNull())
            shown = label->style()->itemPixmapRect(inside, int(label->alignment()), label->pixmap());
        else if (!label->text().isEmpty()) {
            shown = label->style()->itemTextRect(label->fontMetrics(), inside, int(label->alignment()), true,
                                                 label->text());
            // A line of text inks less than its line: what its glyphs cover.
            if (!label->text().contains('\n') && !label->wordWrap() && label->textFormat() != Qt::RichText) {
                const QRect ink = label->fontMetrics().tightBoundingRect(label->text());
                shown = ink.translated(shown.left(), shown.top() + label->fontMetrics().ascent());
            }
        }
        return shown.intersected(inside).translated(label->pos());
    }
    return w->geometry();
}

// What is wrong with top's layout as shown; empty when nothing is.
inline std::vector<std::string> LayoutProblems(QWidget* top) {
    std::vector<std::string> problems;
    const QRect inside = top->rect();
    const QList<QWidget*> all = top->findChildren<QWidget*>();
    for (QWidget* w : all) {
        if (!w->isVisibleTo(top) || w->isWindow()) continue;
        const QRect r(w->mapTo(top, QPoint(0, 0)), w->size());
        if (!inside.contains(r))
            problems.push_back(WidgetName(w) + " reaches outside the window");
        if (const int needed = TextWidthNeeded(w); needed > 0 && (w->width() < needed || w->height() < w->fontMetrics().height()))
            problems.push_back(WidgetName(w) + " cuts its text (" + std::to_string(w->width()) + " of " +
                               std::to_string(needed) + " px)");
        // Controls laid out side by side in one parent; a group box's children are its own.
        if (!w->parentWidget() || qobject_cast<QComboBox*>(w->parentWidget()) ||
            qobject_cast<QAbstractSpinBox*>(w->parentWidget()) || qobject_cast<QLineEdit*>(w))
            continue;
        for (QWidget* other : all) {
            if (other <= w || other->parentWidget() != w->parentWidget() || !other->isVisibleTo(top) ||
                other->isWindow() || qobject_cast<QLineEdit*>(other))
                continue;
            if (PaintedRect(w).intersects(PaintedRect(other)))
                problems.push_back(WidgetName(w) + " and " + WidgetName(other) + " overlap");
        }
    }
    return problems;
}

// Saves what top shows as NAME-WIDTHxHEIGHT@SCALE.png in the tests' output folder
// ($SW_TEST_TMP/screens); returns the path.
inline std::string SaveScreenshot(QWidget* top, const std::string& name) {
    const char* tmp = std::getenv("SW_TEST_TMP");
    const QString folder = QString(tmp && tmp[0] ? tmp : "/tmp") + "/screens";
    QDir().mkpath(folder);
    const QSize screen = top->screen() ? top->screen()->size() : QSize();
    const QString path = QString("%1/%2-%3x%4@%5.png")
                             .arg(folder, QString::fromStdString(name))
                             .arg(screen.width())
                             .arg(screen.height())
                             .arg(top->devicePixelRatioF());
    top->grab().save(path);
    return path.toStdString();
}

}  // namespace swtest
