#pragma once
// Start-up work that the window's first frame does not need (the sound system's start, the
// recent-documents file and its sync), held back until that frame is on the screen: it runs
// from the event loop after the window's first paint and after what that paint queued, or at
// once through Finish, which the window calls before anything that needs the work done (its
// closing). Window thread only.
#include <QObject>
#include <functional>
#include <vector>

class QWidget;

namespace sw {

class TFirstFrameWork : public QObject {
public:
    // A child of window, watching its paints.
    explicit TFirstFrameWork(QWidget& window);

    // Runs job after the first frame, or at once when that is past.
    void Add(std::function<void()> job);
    // Runs what is still held back, in the order it was added; from then on nothing is.
    void Finish();
    bool Holding() const { return !fDone; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::vector<std::function<void()>> fJobs;
    bool fPainted = false;
    bool fDone = false;
};

}  // namespace sw
