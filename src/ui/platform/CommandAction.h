#pragma once
// A command as the window's menus and tool bar share it: a QAction of the window with its
// name, category and image index (the window's action images give its icon), the hint as tool
// and status tip, a shortcut within the window, and the handler run with its errors in the
// error box. Window thread only.
#include <QAction>
#include <QKeySequence>
#include <functional>

class QWidget;

namespace sw {

struct TCommandTraits {
    const char* Name;
    const char* Category;
    const char* Caption;
    const char* Hint;  // "short|long"; nullptr: none
    QKeySequence Shortcut;
    int Image;
    bool Checkable;
};

// A checkable command's check belongs to the program's state, not to the click: the click's
// toggle is undone before run runs.
QAction* MakeCommandAction(QWidget* window, const TCommandTraits& traits, std::function<void()> run);

}  // namespace sw
