#pragma once
// The requests to end the program that arrive as signals: SIGTERM (a logout, kill), SIGINT
// (Ctrl+C) and SIGHUP (the terminal went). The handler only writes the signal's number into a
// pipe; the program's own thread watches Fd() and does the work. One instance at a time.
#include <csignal>
#include <initializer_list>

namespace sw {

class TShutdownSignals {
public:
    // Catches the three signals. With resetOnFirst, the first delivery of each also resets it
    // to the default action, so that a second one ends the program at once. Throws EUserError
    // when another instance is alive or the pipe cannot be made.
    explicit TShutdownSignals(bool resetOnFirst = false);
    ~TShutdownSignals();  // the previous actions come back
    TShutdownSignals(const TShutdownSignals&) = delete;
    TShutdownSignals& operator=(const TShutdownSignals&) = delete;

    // Readable when a signal came.
    int Fd() const { return fRead; }
    // Takes what the pipe holds; the first signal seen since construction, or 0.
    int Received() const;

    static constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

private:
    int fRead = -1;
    int fWrite = -1;
    mutable int fFirst = 0;
    struct sigaction fPrevious[3] {};
};

}  // namespace sw
