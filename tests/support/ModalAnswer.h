#pragma once
// Answers the next modal dialog or message box from inside its event loop.
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <functional>
#include <memory>

namespace swtest {

// One poll for a modal widget; one that finds none schedules a copy of itself, so nothing
// refers to itself and nothing outlives the last poll.
struct TModalPoll {
    std::function<void(QWidget*)> answer;
    int remaining;
    std::shared_ptr<bool> done;
    void operator()() const {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            answer(modal);
            *done = true;
            return;
        }
        if (remaining > 1)
            QTimer::singleShot(10, TModalPoll{answer, remaining - 1, done});
        else
            *done = true;
    }
};

// Runs answer(dialog) once a modal widget is up; polls so it works however soon the box
// comes. Cancels itself after `tries` polls so a test cannot hang on a box that never came.
// The flag returned turns true when the watcher is done: it answered or gave up.
inline std::shared_ptr<const bool> AnswerNextModal(std::function<void(QWidget*)> answer, int tries = 500) {
    auto done = std::make_shared<bool>(false);
    QTimer::singleShot(0, TModalPoll{std::move(answer), tries, done});
    return done;
}

// Presses the given standard button of the next message box and records its title and text.
struct MessageBoxAnswer {
    QString title;
    QString text;
    bool seen = false;
    // Set when the box did not come and is no longer wanted: the watcher then leaves the next
    // box alone, so it cannot answer a box that a later test is waiting for.
    bool cancelled = false;
};

inline std::shared_ptr<MessageBoxAnswer> PressOnNextMessageBox(QMessageBox::StandardButton button) {
    auto seen = std::make_shared<MessageBoxAnswer>();
    AnswerNextModal([seen, button](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box || seen->cancelled) return;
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
