// Playback through the engine alone (no window, no Qt) and PortAudio into a private
// PulseAudio null sink (scripts/audio-server.sh, in its own folder so it never meets a test's
// server); the bench's loop is the event thread that hands the engine its reports:
//   (a) this process's CPU time while a CD-quality file plays, as % of one core (target < 2 %);
//   (b) the delay from PlayFrom to the callback taking the first byte of the new position,
//       against the stream's reported output latency (target: within latency + 20 ms);
//   (c) PortAudio output underflows while the event thread is kept busy (target 0): it
//       rebuilds the zoomed view's and the overview's columns of a 1000-column window for
//       2 ms at a time and looks at its queue only in between, as a window repainting
//       without pause does; and breaks in what the sink's monitor recorded meanwhile (parec):
//       the file is a counter ramp, so any lost or repeated stretch shows. The pulse ALSA
//       plugin does not pass the server's underruns on to PortAudio, so the capture is the
//       figure to trust.
//   playback_bench [SECONDS_PLAYING=20] [SEEKS=20] [SECONDS_BUSY=10]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "PlaybackBenchParts.h"
#include "views/ViewCache.h"

using namespace sw;
using namespace swbench;

namespace {

int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    const int playSeconds = argc > 1 ? std::atoi(argv[1]) : 20;
    const int seeks = argc > 2 ? std::atoi(argv[2]) : 20;
    const int busySeconds = argc > 3 ? std::atoi(argv[3]) : 10;
    const std::string dir = "/tmp/splicewell-playback-bench-" + std::to_string(getpid());
    TServer server(dir);
    if (!server.Running) {
        std::fprintf(stderr, "the audio server did not start (pulseaudio and pulseaudio-utils needed)\n");
        return 1;
    }
    TRampFile wav(dir + ".wav", uint32_t(playSeconds + busySeconds + seeks + 10));
    int status = 0;
    {
        TRampPlayback play(wav.Path);
        const TWaveDocument& doc = play.Doc;
        TPlaybackEngine& engine = play.Engine;
        TBenchHost& host = play.Host;
        engine.Play(0);
        TPaOutStats stats;
        if (engine.State() != TPlayState::Playing || !play.Stats(stats)) {
            std::fprintf(stderr, "playback did not start on the PortAudio device\n");
            return 1;
        }
        std::printf("output latency reported by the stream: %.1f ms\n", stats.OutputLatency * 1000);

        // (a) CPU while playing, after a moment to settle.
        host.Pump(500);
        const double cpu0 = CpuSeconds();
        const int64_t wall0 = NowNs();
        host.Pump(playSeconds * 1000);
        const double cpu = CpuSeconds() - cpu0;
        const double wall = double(NowNs() - wall0) / 1e9;
        const double percent = 100 * cpu / wall;
        std::printf("(a) CPU while playing %.1f s: %.3f s = %.2f %% of one core (target < 2 %%) %s\n",
                    wall, cpu, percent, percent < 2 ? "ok" : "MISSED");
        if (percent >= 2) status = 2;

        // (b) PlayFrom to the first byte taken from the new position.
        std::vector<double> delays;
        for (int i = 0; i < seeks; ++i) {
            host.Pump(300);
            const uint32_t to = uint32_t(i + 1) * 176400 + uint32_t(i) * 2352;
            const int64_t t0 = NowNs();
            engine.PlayFrom(to);
            const int64_t deadline = t0 + 2'000'000'000;
            while (play.Stats(stats) && stats.FirstCopyNs < t0 && NowNs() < deadline)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            if (stats.FirstCopyNs >= t0) delays.push_back(double(stats.FirstCopyNs - t0) / 1e6);
        }
        std::sort(delays.begin(), delays.end());
        const double target = stats.OutputLatency * 1000 + 20;
        if (delays.size() != size_t(seeks)) {
            std::printf("(b) only %zu of %d seeks reached the device within 2 s MISSED\n", delays.size(), seeks);
            status = 2;
        } else if (!delays.empty()) {
            const double median = delays[delays.size() / 2];
            std::printf("(b) PlayFrom to first new byte at the device, %d seeks: median %.2f ms, min %.2f, max %.2f "
                        "(target <= latency %.1f + 20 = %.1f ms) %s\n",
                        seeks, median, delays.front(), delays.back(), stats.OutputLatency * 1000, target,
                        delays.back() <= target ? "ok" : "MISSED");
            std::printf("    that plus the reported latency, when the listener hears it: median %.1f ms, max %.1f ms\n",
                        median + stats.OutputLatency * 1000, delays.back() + stats.OutputLatency * 1000);
            if (delays.back() > target) status = 2;
        }

        // (c) Underflows while the event thread is busy 2 ms at a time.
        play.Stats(stats);
        const uint64_t under0 = stats.Underflows;
        const std::string capturePath = dir + "-capture.raw";
        swtest::TCapture capture(capturePath);
        host.Pump(300);  // parec is recording
        const int64_t r0 = NowNs();
        const int64_t busyEnd = r0 + int64_t(busySeconds) * 1'000'000'000;
        long slices = 0;
        int32_t zoomStart = 0;
        size_t columns = 0;
        for (int64_t now = r0; now < busyEnd; now = NowNs()) {
            const int64_t sliceEnd = now + 2'000'000;
            while (NowNs() < sliceEnd) {
                zoomStart = (zoomStart + 75) % int32_t(doc.FSectorCount);
                columns += BuildZoomColumns(doc.FPeaks.data(), doc.FSectorCount, zoomStart, 1000, 400).size();
                columns += BuildOverviewColumns(doc.FPeaks.data(), doc.FSectorCount, 1000, 70).size();
            }
            ++slices;
            host.DeliverReports();
        }
        host.Pump(300);
        capture.Stop();
        size_t frames = 0;
        const size_t breaks = RampBreaks(capturePath, frames);
        std::remove(capturePath.c_str());
        const double rwall = double(NowNs() - r0) / 1e9;
        play.Stats(stats);
        const uint64_t underflows = stats.Underflows - under0;
        std::printf("(c) underflows while the event thread is busy %.1f s (%ld slices of 2 ms, %.0f per s, %zu columns built): "
                    "%llu (target 0) %s\n",
                    rwall, slices, slices / rwall, columns, static_cast<unsigned long long>(underflows),
                    underflows == 0 ? "ok" : "MISSED");
        std::printf("    breaks in the sink's monitor over %.1f s recorded: %zu (target 0) %s\n", frames / 44100.0,
                    breaks, breaks == 0 && frames > 0 ? "ok" : "MISSED");
        if (underflows != 0 || breaks != 0 || frames == 0) status = 2;
        std::printf("    underflows over the whole run: %llu\n", static_cast<unsigned long long>(stats.Underflows));
        engine.Stop();
    }
    return status;
}
