#pragma once
// Answers the next modal dialog or message box from inside its event loop.
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <functional>
#include <memory>

namespace swtest {

// Runs answer(dialog) once a modal widget is up; polls so it works however soon the box
// comes. Cancels itself after `tries` polls so a test cannot hang on a box that never came.
// The flag returned turns true when the watcher is done: it answered or gave up.
inline std::shared_ptr<const bool> AnswerNextModal(std::function<void(QWidget*)> answer, int tries = 500) {
    auto remaining = std::make_shared<int>(tries);
    auto done = std::make_shared<bool>(false);
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [answer, remaining, done, poll] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            answer(modal);
            *done = true;
            return;
        }
        if (--*remaining > 0)
            QTimer::singleShot(10, *poll);
        else
            *done = true;
    };
    QTimer::singleShot(0, *poll);
    return done;
}

// Presses the given standard button of the next message box and records its title and text.
struct MessageBoxAnswer {
    QString title;
    QString text;
    bool seen = false;
};

inline std::shared_ptr<MessageBoxAnswer> PressOnNextMessageBox(QMessageBox::StandardButton button) {
    auto seen = std::make_shared<MessageBoxAnswer>();
    AnswerNextModal([seen, button](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box) return;
        seen->seen = true;
        seen->title = box->windowTitle();
        seen->text = box->text();
        if (QAbstractButton* b = box->button(button))
            b->click();
        else
            box->reject();
    });
    return seen;
}

}  // namespace swtest
