// A recording past 4 GiB for real: a 96 kHz 24-bit stereo side of SECONDS (default 7500,
// 2 h 05 min) through the recorder (no window, Direct Thread mode, the header refreshed every
// 0.5 s as always) from the simulated input device, fed a buffer at a time as fast as the
// recording thread takes them: a minute of noise, then silence. Checks the file (RF64, the
// ds64 sizes, its length, the minute of noise read back, our reader's refusal with the true
// size, ffprobe's frame count) and prints the wall time beside `cp` of the same file.
//   record_rf64_bench [DIR=.] [SECONDS=7500]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "audio/PcmFormat.h"
#include "audio/WavRepair.h"
#include "audio/WaveBufferPool.h"
#include "audio/WaveDocument.h"
#include "device/WaveDeviceSim.h"
#include "platform/LittleEndian.h"
#include "recording/Recorder.h"
#include "support/CountingRecorderHost.h"

using namespace sw;

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

uint64_t Le64(const uint8_t* p) { return uint64_t(GetLe32(p)) | uint64_t(GetLe32(p + 4)) << 32; }

struct THeaderOnly final : TOpenObserver {
    void LoadingStarted(uint64_t) override {}
    void ReadPeaks(TMmioFile&, uint32_t*, TSampleKind, uint32_t, uint32_t) override {}
    bool WantsPeaks() const override { return false; }
};

}  // namespace

int main(int argc, char** argv) {
    const std::string dir = argc > 1 ? argv[1] : ".";
    const uint64_t seconds = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 7500;
    const std::string file = dir + "/record_rf64_bench.wav";
    const WAVEFORMATEX format = PcmFormat(96000, 2, 24);
    const uint64_t buffers = seconds * format.nAvgBytesPerSec / WaveBufferBytes;

    std::vector<uint8_t> noise(size_t(60) * format.nAvgBytesPerSec);
    uint32_t seed = 11;
    for (uint8_t& b : noise) b = uint8_t((seed = seed * 1664525u + 1013904223u) >> 24);

    TSimWaveSystem sim;
    sim.SetInputBytes(noise);
    TWaveBufferPool pool;
    swtest::TCountingRecorderHost host;
    TRecorder recorder(host);
    host.Recorder = &recorder;
    const auto start = std::chrono::steady_clock::now();
    recorder.Start(sim, pool, file, format, TRecSettings{}, kRecModeDirectThread);
    TMessage m;
    for (uint64_t i = 0; i < buffers; ++i) {
        const long before = host.Reports;
        sim.Advance(WaveBufferBytes);
        while (host.Reports == before && recorder.Recording())
            if (host.Queue.Get(m, 5000)) recorder.HandleMessage(m);
    }
    recorder.Stop();
    const double recordSeconds = Seconds(start);
    const uint64_t data = buffers * WaveBufferBytes;

    int failures = 0;
    auto check = [&failures](bool ok, const char* what) {
        std::printf("%-58s %s\n", what, ok ? "ok" : "FAILED");
        if (!ok) ++failures;
    };
    std::vector<uint8_t> head(80 + std::min<uint64_t>(noise.size(), data));
    FILE* f = std::fopen(file.c_str(), "rb");
    const bool read = f && std::fread(head.data(), 1, head.size(), f) == head.size();
    if (f) std::fseek(f, 0, SEEK_END);
    const uint64_t size = f ? uint64_t(std::ftell(f)) : 0;
    if (f) std::fclose(f);
    std::printf("recorded %llu bytes (%.1f s of 96 kHz 24-bit stereo audio)\n", (unsigned long long)data,
                double(data) / format.nAvgBytesPerSec);
    check(read && std::memcmp(head.data(), "RF64", 4) == 0 && std::memcmp(head.data() + 12, "ds64", 4) == 0,
          "RF64 with its ds64 chunk");
    check(read && Le64(head.data() + 28) == data && Le64(head.data() + 20) == 72 + data, "ds64 sizes are the audio's");
    check(size == 80 + data, "file length is header and audio");
    check(read && std::memcmp(head.data() + 80, noise.data(), head.size() - 80) == 0, "the minute of noise reads back");
    check(!FindWavRepair(file), "nothing to repair");
    TWaveDocument doc;
    THeaderOnly observer;
    bool refused = false;
    try {
        OpenWaveDocument(doc, file, observer);
    } catch (const ETooLongToOpen& e) {
        refused = e.DataSize == data;
        std::printf("reader: %s\n", e.what());
    }
    check(refused, "our reader refuses it with its true size");
    if (std::system("command -v ffprobe >/dev/null") == 0) {
        const std::string command = "ffprobe -v error -show_entries stream=duration_ts -of csv=p=0 '" + file + "'";
        FILE* probe = ::popen(command.c_str(), "r");
        unsigned long long frames = 0;
        const bool got = probe && std::fscanf(probe, "%llu", &frames) == 1;
        if (probe) ::pclose(probe);
        check(got && frames == data / format.nBlockAlign, "ffprobe counts every frame");
    }

    const auto copyStart = std::chrono::steady_clock::now();
    const std::string copy = file + ".copy";
    const int copied = std::system(("cp '" + file + "' '" + copy + "' && sync '" + copy + "'").c_str());
    const double copySeconds = Seconds(copyStart);
    std::remove(copy.c_str());
    std::remove(file.c_str());
    std::printf("%-28s %10s %12s\n", "", "wall s", "vs cp");
    std::printf("%-28s %10.1f %12.2f\n", "recording (0.5 s refresh)", recordSeconds,
                copied == 0 ? recordSeconds / copySeconds : 0.0);
    std::printf("%-28s %10.1f %12.2f\n", "cp + sync of the file", copySeconds, 1.0);
    return failures == 0 ? 0 : 1;
}
