#pragma once
// The main window's message queue: device notifications posted from any thread (PortAudio's
// callback included) wait in a preallocated ring, and the window thread's event loop hands
// them to the window's handler through a socket notifier on the queue's eventfd.
#include <QObject>
#include <functional>

#include "platform/MessageQueue.h"

class QSocketNotifier;

namespace sw {

class TWindowMessages : public QObject {
public:
    using THandler = std::function<void(const TMessage&)>;
    TWindowMessages(QObject* parent, THandler handler);
    ~TWindowMessages() override;

    // Where devices post (any thread).
    TMessageTarget& Target() { return fQueue; }
    // Handles every message waiting now (window thread; may nest inside a handler).
    void Drain();

private:
    TMessageQueue fQueue;
    QSocketNotifier* fNotifier;
    THandler fHandler;
};

}  // namespace sw
