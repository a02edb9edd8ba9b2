// splicewell-cli record through PortAudio from a real audio server: a private PulseAudio
// server with a null sink (scripts/audio-server.sh) whose monitor is the default input; pacat
// plays known bytes into the sink while the program records. The file must hold them bit for
// bit, and be finished whether a time limit or Ctrl+C ended it. Skipped where pulseaudio is
// missing.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/Priority.h"
#include "support/AudioServer.h"
#include "support/WavBytes.h"

using namespace swtest;

namespace {

// The program as a child; its standard streams go to files beside the recording. On a
// terminal: run by script(1), whose typescript (the log) takes what the terminal shows.
class TRecordingProcess {
public:
    TRecordingProcess(const std::vector<std::string>& args, const std::string& log, bool terminal) {
        fPid = fork();
        if (fPid == 0) {
            std::freopen(log.c_str(), "w", stdout);
            std::freopen((log + ".err").c_str(), "w", stderr);
            std::vector<std::string> words = {SW_CLI_PATH};
            words.insert(words.end(), args.begin(), args.end());
            if (terminal) {
                std::string line;
                for (const std::string& w : words) line += "'" + w + "' ";
                words = {"script", "-qec", line, log + ".tty"};
            }
            std::vector<char*> argv;
            for (std::string& w : words) argv.push_back(w.data());
            argv.push_back(nullptr);
            execvp(argv[0], argv.data());
            _exit(127);
        }
    }
    // The exit status, or -1 when it did not end within ms.
    int Wait(int ms) {
        int status = 0;
        const bool ended = WaitUntil([&] { return waitpid(fPid, &status, WNOHANG) == fPid; }, ms);
        if (!ended) {
            kill(fPid, SIGKILL);
            waitpid(fPid, &status, 0);
            return -1;
        }
        fPid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    void Signal(int signal) const { kill(fPid, signal); }
    ~TRecordingProcess() {
        if (fPid > 0) {
            kill(fPid, SIGKILL);
            waitpid(fPid, nullptr, 0);
        }
    }

private:
    pid_t fPid = -1;
};

uint32_t Le32(const Bytes& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

}  // namespace

TEST(RecordCommandAudio, RecordsWhatWasPlayedIntoTheServerBitForBit) {
    if (!Installed("pulseaudio") || !Installed("pacat") || !Installed("pactl"))
        GTEST_SKIP() << "pulseaudio, pacat or pactl is not installed";
    TAudioServer server;
    ASSERT_TRUE(server.Running) << "the audio server did not start";
    // As the recorder's own real-audio test: a starved input on a busy machine has holes.
    sw::SetProcessPriority(2);

    Bytes played(2 * 176400);
    uint32_t seed = 4242;
    for (auto& b : played) {
        seed = seed * 1103515245u + 12345u;
        b = uint8_t(seed >> 16);
    }
    const std::string stem = TempDir() + "/cli-record-audio-" + std::to_string(getpid());
    const std::string source = stem + ".raw";
    const std::string path = stem + ".wav";
    {
        TempFile raw(played, ".raw");
        std::rename(raw.path().c_str(), source.c_str());
    }
    struct TCase {
        const char* what;
        std::vector<std::string> options;
        bool interrupt;  // Ctrl+C after the playing; else the time limit ends it
        bool terminal;   // stderr a terminal: the level bar shows
    };
    const TCase cases[] = {
        {"the time limit", {"--seconds", "4"}, false, false},
        {"Ctrl+C", {}, true, false},
        {"on a terminal", {"--seconds", "4"}, false, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::remove(path.c_str());
        std::vector<std::string> args = {"record", path};
        args.insert(args.end(), c.options.begin(), c.options.end());
        if (c.terminal && !Installed("script")) continue;
        TRecordingProcess recording(args, stem + ".out", c.terminal);
        ASSERT_TRUE(WaitUntil([] { return !Output("pactl list short source-outputs").empty(); }, 10000))
            << "the program did not start recording";
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const int playedOk = std::system(("pacat -p -d splicewell_sink --format=s16le --rate=44100 "
                                          "--channels=2 --latency-msec=250 --raw " + source).c_str());
        EXPECT_EQ(playedOk, 0);
        if (c.interrupt) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            recording.Signal(SIGINT);
        }
        EXPECT_EQ(recording.Wait(15000), 0);
        const Bytes out = ReadAll(c.terminal ? stem + ".out.tty" : stem + ".out");
        const std::string shown(out.begin(), out.end());
        EXPECT_NE(shown.find("file: " + path), std::string::npos) << shown;
        // The bar: the time recorded, the level, and the line left clean for what follows.
        if (c.terminal) {
            EXPECT_NE(shown.find("\rRecording 00:0"), std::string::npos) << shown;
            EXPECT_NE(shown.find("#"), std::string::npos) << shown;
            EXPECT_NE(shown.find("\r\033[K"), std::string::npos) << shown;
        } else {
            EXPECT_EQ(ReadAll(stem + ".out.err"), Bytes()) << "no bar off a terminal";
        }

        const Bytes file = ReadAll(path);
        ASSERT_GE(file.size(), 44u);
        const Bytes got(file.begin() + swtest::kRecordingHeaderBytes, file.end());
        EXPECT_EQ(Le32(file, swtest::kRecordingDataSizeAt), got.size()) << "the header does not give the recorded length";
        ASSERT_GT(got.size(), played.size());
        const size_t start = PlayedAt(played, got);
        ASSERT_NE(start, std::string::npos) << "the played bytes are not in the recording";
        EXPECT_TRUE(std::equal(played.begin(), played.end(), got.begin() + long(start)))
            << "the recording differs from what was played";
    }
    for (const std::string& f : {source, path, stem + ".out", stem + ".out.err", stem + ".out.tty"})
        std::remove(f.c_str());
}
