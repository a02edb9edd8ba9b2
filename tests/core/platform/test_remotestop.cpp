// The outside stop request: who may send it, what is accepted, what the listener refuses.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/Errors.h"
#include "platform/RemoteStop.h"
#include "support/WavBytes.h"

namespace {

using namespace sw;

class RemoteStopTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Short: a socket's path has little room.
        const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        dir = swtest::TempDir() + "/rs" + std::to_string(getpid()) + "-" +
              std::to_string(std::hash<std::string>{}(test) % 100000);
        std::filesystem::remove_all(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // Waits briefly for a connection and takes it.
    static bool Take(TRemoteStopListener& listener) {
        pollfd p{listener.Fd(), POLLIN, 0};
        if (poll(&p, 1, 2000) != 1) return false;
        return listener.TakeRequest();
    }

    static sockaddr_un AddressOf(const std::string& path) {
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
        return a;
    }

    // Connects to the listener's socket and writes text; false when it cannot connect.
    static bool SendRaw(const std::string& path, const std::string& text) {
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        const sockaddr_un a = AddressOf(path);
        const bool ok = connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0 &&
                        write(fd, text.data(), text.size()) == ssize_t(text.size());
        close(fd);
        return ok;
    }

    std::string dir;
};

TEST_F(RemoteStopTest, TheUsersOwnRequestIsTakenOtherTextIsNot) {
    TRemoteStopListener listener(dir);
    struct stat st {};
    ASSERT_EQ(stat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    EXPECT_EQ(SendRemoteStop(dir), 1);
    EXPECT_TRUE(Take(listener));

    const struct {
        const char* name;
        std::string text;
    } refused[] = {{"other word", "play\n"}, {"cut short", "st"}, {"nothing", ""}};
    for (const auto& row : refused) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(SendRaw(listener.Path(), row.text));
        EXPECT_FALSE(Take(listener));
    }
}

TEST_F(RemoteStopTest, EveryListeningEditorIsAskedAndGoneOnesAreCleanedUp) {
    auto first = std::make_unique<TRemoteStopListener>(dir);
    TRemoteStopListener second(dir);
    EXPECT_NE(first->Path(), second.Path());
    // A socket left by an editor that died without removing it.
    const std::string stale = dir + "/editor-999999-3";
    {
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        const sockaddr_un a = AddressOf(stale);
        ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a), 0);
        close(fd);
    }
    EXPECT_EQ(SendRemoteStop(dir), 2);
    EXPECT_TRUE(Take(*first));
    EXPECT_TRUE(Take(second));
    EXPECT_FALSE(std::filesystem::exists(stale));

    const std::string firstPath = first->Path();
    first.reset();
    EXPECT_FALSE(std::filesystem::exists(firstPath));
    EXPECT_EQ(SendRemoteStop(dir), 1);
}

// A listener that hangs with its queue full is passed over within the time-out and named; the
// editors beside it are still asked. (Run in a child with an alarm: a sender that waits for
// ever fails the test instead of hanging it.)
TEST_F(RemoteStopTest, AHungListenerIsPassedOverWithinTheTimeoutAndNamed) {
    TRemoteStopListener editor(dir);
    const std::string hung = dir + "/editor-hung";
    const int hungFd = socket(AF_UNIX, SOCK_STREAM, 0);
    const sockaddr_un a = AddressOf(hung);
    ASSERT_EQ(bind(hungFd, reinterpret_cast<const sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(listen(hungFd, 0), 0);
    // Connections nobody accepts, until the queue takes no more.
    std::vector<int> queued;
    for (int i = 0; i < 64; ++i) {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
        if (connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
            close(fd);
            break;
        }
        queued.push_back(fd);
    }
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        alarm(5);
        std::vector<std::string> unanswered;
        const int asked = SendRemoteStop(dir, &unanswered, 300);
        std::string text = std::to_string(asked);
        for (const std::string& path : unanswered) text += " " + path;
        (void)!write(report[1], text.data(), text.size());
        _exit(0);
    }
    close(report[1]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status)) << "the request waited for the hung listener";
    char text[512] = {};
    (void)!read(report[0], text, sizeof text - 1);
    close(report[0]);
    EXPECT_EQ(std::string(text), "1 " + hung);
    EXPECT_TRUE(Take(editor));
    for (int fd : queued) close(fd);
    close(hungFd);
}

TEST_F(RemoteStopTest, AFolderOthersMayEnterIsRefused) {
    ASSERT_EQ(mkdir(dir.c_str(), 0777), 0);
    chmod(dir.c_str(), 0777);
    EXPECT_THROW(TRemoteStopListener listener(dir), EUserError);
}

// Binds a socket at path and closes it: what an editor killed without cleaning up leaves.
void LeaveDeadSocket(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0) << path;
    close(fd);
}

// Neither side uses a folder that is not a real, private folder of this user; the sender
// touches nothing in it, and both say why.
TEST_F(RemoteStopTest, AnUnsafeFolderIsRefusedByBothSidesAndLeftAlone) {
    const std::string real = dir + "-real";
    std::filesystem::remove_all(real);
    ASSERT_EQ(mkdir(real.c_str(), 0700), 0);
    const struct {
        const char* name;
        std::function<void()> make;
    } cases[] = {
        {"link to a private folder", [&] { std::filesystem::create_directory_symlink(real, dir); }},
        {"open to others", [&] { mkdir(dir.c_str(), 0700); chmod(dir.c_str(), 0755); }},
        {"a plain file", [&] { std::ofstream(dir) << "x"; }},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        std::filesystem::remove_all(dir);
        row.make();
        const std::string victim = real + "/editor-1-2";
        LeaveDeadSocket(victim);
        try {
            SendRemoteStop(dir);
            ADD_FAILURE() << "sent through an unsafe folder";
        } catch (const EUserError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "The remote stop is off: " + dir + " is not a private folder of this user");
        }
        EXPECT_THROW(TRemoteStopListener listener(dir), EUserError);
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(victim)));
        std::filesystem::remove(victim);
    }
    std::filesystem::remove_all(dir);
    std::filesystem::remove_all(real);
    EXPECT_EQ(SendRemoteStop(dir), 0) << "no folder: nobody to ask, nothing to complain of";
}

// In its own folder the sender removes only this user's dead sockets, never what a link
// points to nor anything that is not a socket.
TEST_F(RemoteStopTest, OnlyOurOwnDeadSocketsAreRemoved) {
    TRemoteStopListener listener(dir);
    const std::string elsewhere = dir + "-else";
    std::filesystem::remove_all(elsewhere);
    ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
    LeaveDeadSocket(elsewhere + "/s");
    std::filesystem::create_symlink(elsewhere + "/s", dir + "/editor-link");
    std::ofstream(dir + "/editor-file") << "not a socket";
    LeaveDeadSocket(dir + "/editor-dead");

    EXPECT_EQ(SendRemoteStop(dir), 1);
    EXPECT_TRUE(Take(listener));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(dir + "/editor-dead")));
    EXPECT_TRUE(std::filesystem::is_symlink(dir + "/editor-link"));
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(elsewhere + "/s")));
    EXPECT_TRUE(std::filesystem::is_regular_file(dir + "/editor-file"));

    if (geteuid() == 0) {
        // A dead socket that belongs to another user stays too.
        LeaveDeadSocket(dir + "/editor-theirs");
        ASSERT_EQ(lchown((dir + "/editor-theirs").c_str(), 65534, 65534), 0);
        SendRemoteStop(dir);
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(dir + "/editor-theirs")));
    }
    std::filesystem::remove_all(elsewhere);
}

TEST_F(RemoteStopTest, AnotherUserCannotStopTheEditor) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    TRemoteStopListener listener(dir);
    const std::string path = listener.Path();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
        SendRaw(path, "stop\n");
        try {
            _exit(SendRemoteStop(dir) == 0 ? 0 : 1);
        } catch (const EUserError&) {
            _exit(0);  // the folder is not the other user's: refused outright
        }
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the other user's request went through";
    pollfd p{listener.Fd(), POLLIN, 0};
    if (poll(&p, 1, 200) == 1) {
        EXPECT_FALSE(listener.TakeRequest());
    }

    // Even with the folder and socket opened up, the sender's user id is checked.
    ASSERT_EQ(chmod(dir.c_str(), 0711), 0);
    ASSERT_EQ(chmod(path.c_str(), 0666), 0);
    const pid_t intruder = fork();
    ASSERT_GE(intruder, 0);
    if (intruder == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
        _exit(SendRaw(path, "stop\n") ? 0 : 1);
    }
    waitpid(intruder, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "the opened-up socket could not be reached";
    EXPECT_FALSE(Take(listener));
}

}  // namespace
