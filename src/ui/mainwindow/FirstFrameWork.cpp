#include "FirstFrameWork.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <utility>

namespace sw {

TFirstFrameWork::TFirstFrameWork(QWidget& window) : QObject(&window) { window.installEventFilter(this); }

void TFirstFrameWork::Add(std::function<void()> job) {
    if (fDone) {
        job();
        return;
    }
    fJobs.push_back(std::move(job));
}

void TFirstFrameWork::Finish() {
    // A job added by a job runs after those already waiting.
    while (!fJobs.empty()) {
        std::function<void()> job = std::move(fJobs.front());
        fJobs.erase(fJobs.begin());
        job();
    }
    fDone = true;
}

bool TFirstFrameWork::eventFilter(QObject* watched, QEvent* event) {
    // A paint of the hidden window (a grab) puts nothing on the screen.
    if (event->type() == QEvent::Paint && !fPainted && !fDone && static_cast<QWidget*>(watched)->isVisible()) {
        fPainted = true;
        // The window paints first in its pass: two turns of the loop put the work behind the
        // rest of the pass, its flush to the screen and whatever the children's paints queued.
        QTimer::singleShot(0, this, [this] { QTimer::singleShot(0, this, [this] { Finish(); }); });
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace sw
