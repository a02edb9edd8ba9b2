/*
 * Turns signals into bytes in a non-blocking pipe, so that the real work happens outside the
 * handler. The constructor publishes the pipe's write end in a process-wide atomic and then
 * installs the handler; Received drains the read end and remembers the first number. The
 * destructor restores the old actions before it withdraws and closes the pipe.
 */
#include "platform/ShutdownSignals.h"

#include <atomic>
#include <cerrno>
#include <iterator>

#include <fcntl.h>
#include <unistd.h>

#include "platform/Errors.h"

namespace sw {

namespace {

// The handler can reach nothing but this: the pipe's write end of the live instance.
std::atomic<int> gSignalPipe{-1};
static_assert(std::atomic<int>::is_always_lock_free, "read in a signal handler");

extern "C" void OnShutdownSignal(int signal) {
    // write may change errno, which the interrupted code could be about to read.
    const int saved = errno;
    const int fd = gSignalPipe.load();
    if (fd >= 0) {
        const unsigned char number = static_cast<unsigned char>(signal);
        [[maybe_unused]] const ssize_t written = write(fd, &number, 1);
    }
    errno = saved;
}

}  // namespace

TShutdownSignals::TShutdownSignals(bool resetOnFirst) {
    int fds[2];
    if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) throw EUserError("Unable to watch for signals");
    fRead = fds[0];
    fWrite = fds[1];
    int expected = -1;
    // Only one instance can replace the -1. This comes before sigaction, so the handler finds a
    // pipe from its first run.
    if (!gSignalPipe.compare_exchange_strong(expected, fWrite)) {
        close(fRead);
        close(fWrite);
        throw EUserError("Signals are watched already");
    }
    struct sigaction action {};
    action.sa_handler = OnShutdownSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART | (resetOnFirst ? SA_RESETHAND : 0);
    for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &action, &fPrevious[i]);
}

TShutdownSignals::~TShutdownSignals() {
    for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &fPrevious[i], nullptr);
    gSignalPipe.store(-1);
    close(fRead);
    close(fWrite);
}

int TShutdownSignals::Received() const {
    unsigned char numbers[16];
    ssize_t got;
    // An empty pipe gives -1 instead of blocking, which ends the loop.
    while ((got = read(fRead, numbers, sizeof numbers)) > 0)
        if (fFirst == 0) fFirst = numbers[0];
    return fFirst;
}

}  // namespace sw
