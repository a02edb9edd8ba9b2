#pragma once
// A private PulseAudio server with a null sink (scripts/audio-server.sh) for the tests of the
// real sound device path. SW_SCRIPTS_DIR names the project's scripts folder.
#include <chrono>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

namespace swtest {

inline bool Installed(const char* program) {
    return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs a shell command and returns its standard output.
inline std::string Output(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[512];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
        pclose(p);
    }
    return out;
}

// Asks done every 10 ms until it holds or ms milliseconds have passed; whether it held.
inline bool WaitUntil(const std::function<bool()>& done, int ms = 5000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Where a recording of 16-bit stereo, got, holds the first 64 bytes of played, on a frame
// boundary; npos when nowhere.
inline size_t PlayedAt(const std::vector<uint8_t>& played, const std::vector<uint8_t>& got) {
    for (size_t i = 0; i + played.size() <= got.size(); i += 4)
        if (std::equal(played.begin(), played.begin() + 64, got.begin() + long(i))) return i;
    return std::string::npos;
}

// The server for the life of the test; its exports go into this process's environment.
class TAudioServer {
public:
    TAudioServer() {
        const std::string out = Output(std::string(SW_SCRIPTS_DIR) + "/audio-server.sh start");
        size_t at = 0;
        while ((at = out.find(' ', at)) != std::string::npos) {
            const size_t end = out.find_first_of(" \n", at + 1);
            const std::string pair = out.substr(at + 1, end - at - 1);
            at = end;
            const size_t eq = pair.find('=');
            if (eq != std::string::npos) setenv(pair.substr(0, eq).c_str(), pair.substr(eq + 1).c_str(), 1);
        }
        Running = std::getenv("PULSE_SERVER") != nullptr && std::system("pactl info >/dev/null 2>&1") == 0;
    }
    ~TAudioServer() {
        [[maybe_unused]] const int r = std::system((std::string(SW_SCRIPTS_DIR) + "/audio-server.sh stop").c_str());
    }
    TAudioServer(const TAudioServer&) = delete;
    TAudioServer& operator=(const TAudioServer&) = delete;
    bool Running = false;
};

// parec on a sink's monitor (the default sink's: s16le stereo at 44100 Hz), writing raw
// samples into a file until stopped.
class TCapture {
public:
    explicit TCapture(const std::string& path, const std::string& monitor = "splicewell_sink.monitor",
                      const std::string& format = "s16le", unsigned rate = 44100,
                      unsigned channels = 2) {
        const std::string formatArg = "--format=" + format;
        const std::string rateArg = "--rate=" + std::to_string(rate);
        const std::string channelsArg = "--channels=" + std::to_string(channels);
        fPid = fork();
        if (fPid == 0) {
            execlp("parec", "parec", "-d", monitor.c_str(), formatArg.c_str(), rateArg.c_str(),
                   channelsArg.c_str(), "--latency-msec=20", "--file-format=raw", path.c_str(),
                   nullptr);
            _exit(127);
        }
    }
    // Waits until parec's stream on the monitor is connected, so what the sink plays from
    // now on is recorded.
    bool WaitRecording(int ms = 5000) const {
        return fPid > 0 && WaitUntil([] { return !Output("pactl list short source-outputs").empty(); }, ms);
    }
    void Stop() {
        if (fPid <= 0) return;
        kill(fPid, SIGTERM);
        int status = 0;
        waitpid(fPid, &status, 0);
        fPid = -1;
    }
    ~TCapture() { Stop(); }
    TCapture(const TCapture&) = delete;
    TCapture& operator=(const TCapture&) = delete;

private:
    pid_t fPid = -1;
};

}  // namespace swtest
