/*
 * Routes two outside sources, a socket notifier on the signal pipe and Qt's session manager, to
 * the same call on the window, in the event loop's thread.
 */
#include "ShutdownWatch.h"

#include <QApplication>
#include <QSessionManager>
#include <QSocketNotifier>

#include "Main.h"

namespace sw {

TShutdownWatch::TShutdownWatch(TMainForm& main) : QObject(&main) {
    try {
        fSignals = std::make_unique<TShutdownSignals>();
        fNotifier = new QSocketNotifier(fSignals->Fd(), QSocketNotifier::Read, this);
        connect(fNotifier, &QSocketNotifier::activated, this, [this, &main] {
            if (fSignals->Received() != 0) main.ShutdownRequested();
        });
    } catch (const std::exception&) {
        fSignals.reset();
    }
    connect(qApp, &QGuiApplication::commitDataRequest, this,
            [&main](QSessionManager&) { main.ShutdownRequested(); });
}

// The notifier goes before the pipe it watches.
TShutdownWatch::~TShutdownWatch() {
    // Left to ~QObject as a child, it would outlive the fSignals member.
    delete fNotifier;
    fNotifier = nullptr;
}

}  // namespace sw
