#pragma once
// Turns the requests to end the editor from outside into ShutdownRequested on the window: the
// signals (SIGTERM, SIGINT, SIGHUP) through their pipe, and the session manager's request to
// commit before a logout. Made by the program entry only, so that a test's windows keep the
// default signal actions.
#include <QObject>
#include <memory>

#include "platform/ShutdownSignals.h"

class QSocketNotifier;

namespace sw {

class TMainForm;

class TShutdownWatch : public QObject {
    Q_OBJECT
public:
    // Without the pipe the signals keep their default action; the session manager's request
    // is still watched.
    explicit TShutdownWatch(TMainForm& main);
    ~TShutdownWatch() override;
    bool WatchesSignals() const { return fSignals != nullptr; }

private:
    std::unique_ptr<TShutdownSignals> fSignals;
    QSocketNotifier* fNotifier = nullptr;
};

}  // namespace sw
