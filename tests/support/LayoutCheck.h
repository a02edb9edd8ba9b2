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

// The controls whose text would be cut below their size hint.
inline bool ShowsText(const QWidget* w) {
    if (const auto* label = qobject_cast<const QLabel*>(w))
        // A label that may shrink to a pixel shortens its text itself; a wrapping one grows.
        return !label->text().isEmpty() && !label->wordWrap() && label->minimumWidth() > 1;
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QComboBox*>(w);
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
        if (ShowsText(w) && (w->width() < w->sizeHint().width() || w->height() < w->minimumSizeHint().height()))
            problems.push_back(WidgetName(w) + " cuts its text (" + std::to_string(w->width()) + " of " +
                               std::to_string(w->sizeHint().width()) + " px)");
        // Controls laid out side by side in one parent; a group box's children are its own.
        if (!w->parentWidget() || qobject_cast<QComboBox*>(w->parentWidget()) ||
            qobject_cast<QAbstractSpinBox*>(w->parentWidget()) || qobject_cast<QLineEdit*>(w))
            continue;
        for (QWidget* other : all) {
            if (other <= w || other->parentWidget() != w->parentWidget() || !other->isVisibleTo(top) ||
                other->isWindow() || qobject_cast<QLineEdit*>(other))
                continue;
            if (w->geometry().intersects(other->geometry()))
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
