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

    // Connects to the listener's socket and writes text; false when it cannot connect.
    static bool SendRaw(const std::string& path, const std::string& text) {
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
        const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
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
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::strncpy(a.sun_path, stale.c_str(), sizeof a.sun_path - 1);
        ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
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

TEST_F(RemoteStopTest, AFolderOthersMayEnterIsRefused) {
    ASSERT_EQ(mkdir(dir.c_str(), 0777), 0);
    chmod(dir.c_str(), 0777);
    EXPECT_THROW(TRemoteStopListener listener(dir), EUserError);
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
        _exit(SendRemoteStop(dir) == 0 ? 0 : 1);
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
