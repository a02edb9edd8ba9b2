/*
 * Builds a window-owned QAction from a traits record and routes its trigger through the
 * error-reporting wrapper to the handler.
 */
#include "platform/CommandAction.h"

#include <QWidget>

#include "platform/AppServices.h"
#include "platform/RunReportingErrors.h"

namespace sw {

QAction* MakeCommandAction(QWidget* window, const TCommandTraits& traits, std::function<void()> run) {
    auto* action = new QAction(traits.Caption, window);
    action->setObjectName(traits.Name);
    action->setProperty("category", traits.Category);
    action->setProperty("imageIndex", traits.Image);
    if (traits.Hint) SetHint(action, traits.Hint);
    action->setShortcut(traits.Shortcut);
    action->setShortcutContext(Qt::WindowShortcut);
    action->setCheckable(traits.Checkable);
    QObject::connect(action, &QAction::triggered, window, [window, action, run = std::move(run)] {
        // setChecked emits toggled, not triggered, so undoing the click cannot re-enter this
        // handler.
        if (action->isCheckable()) action->setChecked(!action->isChecked());
        RunReportingErrors(window, run);
    });
    // Being the window's child is not enough: the shortcut works only once the action is added to
    // a widget.
    window->addAction(action);
    return action;
}

}  // namespace sw
