#include "RemoteStop.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/Errors.h"

namespace sw {
namespace {

constexpr char kRequest[] = "stop\n";
constexpr char kSocketPrefix[] = "editor-";
constexpr int kRequestWaitMs = 200;

// A descriptor closed on every way out.
class TFd {
public:
    explicit TFd(int fd = -1) : fFd(fd) {}
    ~TFd() {
        if (fFd >= 0) ::close(fFd);
    }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    int Get() const { return fFd; }
    int Release() {
        const int fd = fFd;
        fFd = -1;
        return fd;
    }

private:
    int fFd;
};

bool SocketAddress(const std::string& path, sockaddr_un& address) {
    address = {};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// The folder must be a real folder of ours, closed to everybody else, or a stranger could
// plant sockets (or links) in it. "" when it is; else why not.
std::string UnsafeFolderMessage(const std::string& dir) {
    return "The remote stop is off: " + dir + " is not a private folder of this user";
}

std::string FolderProblem(const std::string& dir, const struct stat& st) {
    if (S_ISLNK(st.st_mode) || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
        (st.st_mode & 077) != 0)
        return UnsafeFolderMessage(dir);
    return {};
}

void CheckOrMakeFolder(const std::string& dir) {
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        throw EUserError("Cannot create " + dir + ": " + std::strerror(errno));
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0)
        throw EUserError("Cannot use " + dir + ": " + std::strerror(errno));
    if (std::string problem = FolderProblem(dir, st); !problem.empty()) throw EUserError(problem);
}

}  // namespace

std::string RemoteStopDir() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime) return std::string(runtime) + "/splicewell";
    return "/tmp/splicewell-" + std::to_string(::getuid());
}

TRemoteStopListener::TRemoteStopListener(const std::string& dir) {
    CheckOrMakeFolder(dir);
    TFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (fd.Get() < 0) throw EUserError(std::string("Cannot create socket: ") + std::strerror(errno));
    // The descriptor tells apart two windows of one process.
    fPath = dir + "/" + kSocketPrefix + std::to_string(::getpid()) + "-" + std::to_string(fd.Get());
    sockaddr_un address;
    if (!SocketAddress(fPath, address)) throw EUserError("Socket path too long: " + fPath);
    ::unlink(fPath.c_str());  // left by an earlier process of the same id
    const mode_t oldMask = ::umask(077);
    const int bound = ::bind(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
    ::umask(oldMask);
    if (bound != 0 || ::listen(fd.Get(), 4) != 0)
        throw EUserError("Cannot listen on " + fPath + ": " + std::strerror(errno));
    fFd = fd.Release();
}

TRemoteStopListener::~TRemoteStopListener() {
    if (fFd >= 0) ::close(fFd);
    ::unlink(fPath.c_str());
}

bool TRemoteStopListener::TakeRequest() {
    TFd client(::accept4(fFd, nullptr, nullptr, SOCK_CLOEXEC));
    if (client.Get() < 0) return false;
    ucred peer{};
    socklen_t length = sizeof peer;
    if (::getsockopt(client.Get(), SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 ||
        peer.uid != ::getuid())
        return false;
    // The sender writes right after connecting; a silent peer is not waited for long.
    char buffer[sizeof kRequest] = {};
    size_t got = 0;
    while (got < sizeof kRequest - 1) {
        pollfd p{client.Get(), POLLIN, 0};
        if (::poll(&p, 1, kRequestWaitMs) <= 0) return false;
        const ssize_t n = ::read(client.Get(), buffer + got, sizeof kRequest - 1 - got);
        if (n <= 0) return false;
        got += size_t(n);
    }
    if (std::memcmp(buffer, kRequest, sizeof kRequest - 1) != 0) return false;
    return true;
}

namespace {

// connect(2) on a non-blocking socket, tried again while the listener's queue is full, until
// timeoutMs has passed: 0, or the errno (EAGAIN: no answer in time).
int ConnectWithin(int fd, const sockaddr_un& address, int timeoutMs) {
    constexpr int kRetryMs = 20;
    for (int waited = 0;; waited += kRetryMs) {
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return 0;
        const int error = errno;
        if (error == EINTR) continue;
        if (error != EAGAIN && error != EINPROGRESS) return error;
        if (waited >= timeoutMs) return EAGAIN;
        ::poll(nullptr, 0, kRetryMs);
    }
}

}  // namespace

int SendRemoteStop(const std::string& dir, std::vector<std::string>* unanswered, int timeoutMs) {
    // The folder is opened without following a link and checked through that descriptor, so
    // what is read and removed below is in the folder that was checked.
    TFd folder(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.Get() < 0) {
        if (errno == ENOENT) return 0;  // no editor ever listened here
        if (errno == ELOOP || errno == ENOTDIR) throw EUserError(UnsafeFolderMessage(dir));
        throw EUserError("Cannot use " + dir + ": " + std::strerror(errno));
    }
    struct stat st {};
    if (::fstat(folder.Get(), &st) != 0)
        throw EUserError("Cannot use " + dir + ": " + std::strerror(errno));
    if (std::string problem = FolderProblem(dir, st); !problem.empty()) throw EUserError(problem);

    std::vector<std::string> sockets;
    // The listing takes a descriptor of its own; the folder's stays for the removals.
    TFd listing(::fcntl(folder.Get(), F_DUPFD_CLOEXEC, 0));
    if (DIR* d = listing.Get() >= 0 ? ::fdopendir(listing.Get()) : nullptr) {
        listing.Release();  // closed by closedir
        while (dirent* e = ::readdir(d)) {
            if (std::strncmp(e->d_name, kSocketPrefix, sizeof kSocketPrefix - 1) != 0) continue;
            struct stat entry {};
            // Only our own sockets: never a link, never someone else's file.
            if (::fstatat(folder.Get(), e->d_name, &entry, AT_SYMLINK_NOFOLLOW) != 0 ||
                !S_ISSOCK(entry.st_mode) || entry.st_uid != ::getuid())
                continue;
            sockets.push_back(e->d_name);
        }
        ::closedir(d);
    }
    int asked = 0;
    for (const std::string& name : sockets) {
        sockaddr_un address;
        if (!SocketAddress(dir + "/" + name, address)) continue;
        TFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        if (fd.Get() < 0) continue;
        if (const int error = ConnectWithin(fd.Get(), address, timeoutMs)) {
            if (error == ECONNREFUSED) ::unlinkat(folder.Get(), name.c_str(), 0);  // its editor is gone
            if (error == EAGAIN && unanswered) unanswered->push_back(dir + "/" + name);
            continue;
        }
        // The request is a few bytes into an empty socket buffer: it never waits.
        if (::write(fd.Get(), kRequest, sizeof kRequest - 1) == ssize_t(sizeof kRequest - 1)) ++asked;
    }
    return asked;
}

}  // namespace sw
