/*
 * Empties the message queue into the window's handler when the queue's descriptor turns readable.
 */
#include "WindowMessages.h"

#include <QSocketNotifier>

namespace sw {

TWindowMessages::TWindowMessages(QObject* parent, THandler handler)
    : QObject(parent),
      fNotifier(new QSocketNotifier(fQueue.Fd(), QSocketNotifier::Read, this)),
      fHandler(std::move(handler)) {
    connect(fNotifier, &QSocketNotifier::activated, this, [this] { Drain(); });
}

TWindowMessages::~TWindowMessages() = default;

void TWindowMessages::Drain() {
    // Cleared before the loop, so a wake-up raised meanwhile is not wiped.
    fQueue.ClearWakeup();
    TMessage message;
    while (fQueue.TryGet(message)) fHandler(message);
}

}  // namespace sw
