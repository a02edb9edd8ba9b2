// The signals that ask the program to end: each reaches the pipe, the first one is kept,
// the previous actions come back, and only one watcher lives at a time.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <csignal>

#include "platform/Errors.h"
#include "platform/ShutdownSignals.h"

namespace {

using namespace sw;

bool Readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 2000) == 1;
}

TEST(ShutdownSignals, EachSignalReachesThePipeAndTheFirstIsKept) {
    for (const int signal : TShutdownSignals::kSignals) {
        SCOPED_TRACE(signal);
        TShutdownSignals watch;
        EXPECT_EQ(watch.Received(), 0);
        ASSERT_EQ(raise(signal), 0);  // the process lives on: the handler caught it
        ASSERT_TRUE(Readable(watch.Fd()));
        EXPECT_EQ(watch.Received(), signal);
        ASSERT_EQ(raise(signal == SIGTERM ? SIGHUP : SIGTERM), 0);
        EXPECT_EQ(watch.Received(), signal);
        pollfd p{watch.Fd(), POLLIN, 0};
        EXPECT_EQ(poll(&p, 1, 0), 0) << "the pipe is drained";
    }
}

sighandler_t Handler(int signal) {
    struct sigaction now {};
    sigaction(signal, nullptr, &now);
    return now.sa_handler;
}

// The watcher keeps catching until it goes, then what was there before comes back; with
// resetOnFirst the first delivery already leaves the default, so a second Ctrl+C is not caught.
TEST(ShutdownSignals, PreviousActionsComeBack) {
    for (const bool resetOnFirst : {false, true}) {
        SCOPED_TRACE(resetOnFirst);
        ASSERT_NE(signal(SIGHUP, SIG_IGN), SIG_ERR);
        {
            TShutdownSignals watch(resetOnFirst);
            const sighandler_t caught = Handler(SIGHUP);
            EXPECT_NE(caught, SIG_IGN);
            ASSERT_EQ(raise(SIGHUP), 0);
            EXPECT_EQ(watch.Received(), SIGHUP);
            EXPECT_EQ(Handler(SIGHUP), resetOnFirst ? SIG_DFL : caught);
        }
        EXPECT_EQ(Handler(SIGHUP), SIG_IGN);
        signal(SIGHUP, SIG_DFL);
    }
}

TEST(ShutdownSignals, OneWatcherAtATime) {
    {
        TShutdownSignals first;
        EXPECT_THROW(TShutdownSignals second, EUserError);
        ASSERT_EQ(raise(SIGTERM), 0);
        EXPECT_EQ(first.Received(), SIGTERM) << "the refused one took nothing away";
    }
    TShutdownSignals again;  // free once the first one went
    EXPECT_EQ(again.Received(), 0);
}

}  // namespace
