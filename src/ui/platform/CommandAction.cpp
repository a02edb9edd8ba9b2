#include "platform/CommandAction.h"

#include <QWidget>

#include "platform/AppServices.h"
#include "platform/RunReportingErrors.h"

namespace sw {

QAction* MakeCommandAction(QWidget* window, const TCommandSpec& spec, std::function<void()> run) {
    auto* action = new QAction(spec.Caption, window);
    action->setObjectName(spec.Name);
    action->setProperty("category", spec.Category);
    action->setProperty("imageIndex", spec.Image);
    if (spec.Hint) SetHint(action, spec.Hint);
    action->setShortcut(spec.Shortcut);
    action->setShortcutContext(Qt::WindowShortcut);
    action->setCheckable(spec.Checkable);
    QObject::connect(action, &QAction::triggered, window, [window, action, run = std::move(run)] {
        if (action->isCheckable()) action->setChecked(!action->isChecked());
        RunReportingErrors(window, run);
    });
    window->addAction(action);
    return action;
}

}  // namespace sw
