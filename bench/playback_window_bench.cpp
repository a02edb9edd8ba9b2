// Playback through the engine alone and PortAudio into a private PulseAudio null sink
// (scripts/audio-server.sh) while the thread that drives it, standing in for the window, is
// busy for BUSY_MS of every PERIOD_MS: it handles the engine's reports only in between, as a
// window doing a long job would. Optionally every core is kept busy meanwhile (BUSY_CORES
// spinning threads; "all" for one per core). The file is a counter ramp, so the sink's
// monitor, recorded by parec, shows every lost or repeated stretch. Prints one line: the
// audio heard, the breaks in it (target 0), PortAudio's underflows and the position reports
// the driving thread handled.
//   playback_window_bench [SECONDS=60] [BUSY_MS=200] [PERIOD_MS=1000] [BUSY_CORES=0]
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "PlaybackBenchParts.h"
#include "platform/JoinedThreads.h"

using namespace sw;
using namespace swbench;

namespace {

using TClock = std::chrono::steady_clock;

// Busy without a pause until `until`, as a window thread rebuilding its views is.
void Spin(TClock::time_point until) {
    volatile uint64_t sink = 0;
    while (TClock::now() < until)
        for (int i = 0; i < 10000; ++i) sink = sink + uint64_t(i);
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    const int busyMs = argc > 2 ? std::atoi(argv[2]) : 200;
    const int periodMs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 1000;
    const std::string coresArg = argc > 4 ? argv[4] : "0";
    const unsigned busyCores =
        coresArg == "all" ? std::max(1u, std::thread::hardware_concurrency()) : unsigned(std::atoi(coresArg.c_str()));

    const std::string dir = "/tmp/splicewell-playback-window-bench-" + std::to_string(getpid());
    TServer server(dir);
    if (!server.Running) {
        std::fprintf(stderr, "the audio server did not start (pulseaudio and pulseaudio-utils needed)\n");
        return 1;
    }
    TRampFile wav(dir + ".wav", uint32_t(seconds + 5));
    const std::string capturePath = dir + "-capture.raw";
    TPaOutStats stats;
    long positions = 0;
    {
        TRampPlayback play(wav.Path);
        TPlaybackEngine& engine = play.Engine;
        TBenchHost& host = play.Host;

        std::atomic<bool> stopSpinning{false};
        TJoinedThreads spinners(stopSpinning);
        for (unsigned i = 0; i < busyCores; ++i)
            spinners.Start([&stopSpinning] {
                volatile uint64_t sink = 0;
                while (!stopSpinning.load(std::memory_order_relaxed)) sink = sink + 1;
            });

        swtest::TCapture capture(capturePath);
        if (!capture.WaitRecording()) {
            std::fprintf(stderr, "parec did not start recording\n");
            return 1;
        }
        engine.Play(0);
        if (engine.State() != TPlayState::Playing || !play.Stats(stats)) {
            std::fprintf(stderr, "playback did not start on the PortAudio device\n");
            return 1;
        }
        const auto start = TClock::now();
        const auto end = start + std::chrono::seconds(seconds);
        for (auto period = start; period < end; period += std::chrono::milliseconds(periodMs)) {
            const auto busyFrom = period + std::chrono::milliseconds(periodMs - busyMs);
            host.PumpUntil(std::min(busyFrom, end));
            Spin(std::min(busyFrom + std::chrono::milliseconds(busyMs), end));
        }
        // Still playing: what the capture holds ends in sound, not in the silence after it.
        capture.Stop();
        play.Stats(stats);
        positions = host.Positions;
        engine.Stop();
    }
    size_t frames = 0;
    const size_t breaks = RampBreaks(capturePath, frames);
    std::remove(capturePath.c_str());
    // parec's start and stop take a little of each end.
    const bool heardAll = frames + 44100 / 2 >= size_t(seconds) * 44100;
    std::printf("played %d s, driving thread busy %d ms of every %d ms, %u cores busy: heard %.2f s, "
                "breaks %zu (target 0) %s, underflows %llu, position reports %ld\n",
                seconds, busyMs, periodMs, busyCores, double(frames) / 44100, breaks,
                breaks == 0 && heardAll ? "ok" : "MISSED", static_cast<unsigned long long>(stats.Underflows),
                positions);
    return breaks == 0 && heardAll ? 0 : 2;
}
