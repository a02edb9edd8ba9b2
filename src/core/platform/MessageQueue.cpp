/*
 * Pairs a ring of messages with an eventfd, so that a reader can sleep in poll until something is
 * posted. The ring alone holds the messages; the descriptor only says that it is worth looking.
 */
#include "MessageQueue.h"

#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "Errors.h"

namespace sw {

TMessageQueue::TMessageQueue() {
    fEventFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (fEventFd < 0) throw EUserError("Cannot create a message queue");
}

TMessageQueue::~TMessageQueue() {
    if (fEventFd >= 0) ::close(fEventFd);
}

bool TMessageQueue::PostMessage(uint32_t msg, uintptr_t wParam, uintptr_t lParam) noexcept {
    if (!fRing.Push(TMessage{msg, wParam, lParam})) return false;
    // Written after the push, so a reader woken by it finds the message.
    const uint64_t one = 1;
    // A full counter (never reached in practice) still leaves the fd readable.
    [[maybe_unused]] const ssize_t n = ::write(fEventFd, &one, sizeof one);
    return true;
}

void TMessageQueue::ClearWakeup() noexcept {
    uint64_t count = 0;
    [[maybe_unused]] const ssize_t n = ::read(fEventFd, &count, sizeof count);
}

bool TMessageQueue::TryGet(TMessage& message) noexcept { return fRing.Pop(message); }

bool TMessageQueue::Get(TMessage& message, int timeoutMs) {
    for (;;) {
        // Cleared before the ring is looked at: a post after this leaves the fd readable and poll
        // returns at once.
        ClearWakeup();
        if (fRing.Pop(message)) return true;
        pollfd p{fEventFd, POLLIN, 0};
        const int r = ::poll(&p, 1, timeoutMs);
        if (r == 0) return fRing.Pop(message);
        if (r < 0 && errno != EINTR) return false;
    }
}

}  // namespace sw
