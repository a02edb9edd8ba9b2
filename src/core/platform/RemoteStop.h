#pragma once
// The outside stop request: another program of the same user asks a running editor to stop
// playback or recording. Each editor listens on a Unix socket of its own in a folder only
// the user can enter; a request is accepted only when the kernel says the sender runs as the
// same user (SO_PEERCRED). Qt-free; the window thread watches Fd().
#include <cstdint>
#include <string>
#include <vector>

namespace sw {

// The window message an accepted request is posted as.
constexpr uint32_t WM_REMOTESTOP = 0x401;

// $XDG_RUNTIME_DIR/splicewell, or /tmp/splicewell-<uid> without a runtime folder.
std::string RemoteStopDir();

class TRemoteStopListener {
public:
    // Makes the folder (mode 0700) when needed and listens in it. Throws EUserError when the
    // folder is a link, belongs to someone else or is open to others ("The remote stop is
    // off: ..."), or the socket cannot be made.
    explicit TRemoteStopListener(const std::string& dir = RemoteStopDir());
    ~TRemoteStopListener();  // closes and removes the socket
    TRemoteStopListener(const TRemoteStopListener&) = delete;
    TRemoteStopListener& operator=(const TRemoteStopListener&) = delete;

    // Readable when a connection waits.
    int Fd() const { return fFd; }
    const std::string& Path() const { return fPath; }
    // Takes one waiting connection; true when it was a stop request from this user.
    bool TakeRequest();

private:
    int fFd = -1;
    std::string fPath;
};

// Asks every editor of this user that listens in dir to stop. Returns how many took the
// request (0 when dir does not exist); only sockets of this user that refused the connection
// are removed. A listener that does not take the connection within timeoutMs (it hangs, its
// queue full) is passed over and its socket's path added to *unanswered. Throws EUserError
// when dir is a link or not a private folder of this user.
constexpr int kRemoteStopTimeoutMs = 2000;
int SendRemoteStop(const std::string& dir = RemoteStopDir(), std::vector<std::string>* unanswered = nullptr,
                   int timeoutMs = kRemoteStopTimeoutMs);

}  // namespace sw
