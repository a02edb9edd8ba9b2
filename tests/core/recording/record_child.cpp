// A recorder of ours in a process of its own, for a test that kills it: records the data
// chunk of SOURCE (44.1 kHz 16-bit stereo) from the simulated device into TARGET in the
// notification MODE, BUFFERS buffers one at a time, PACE_MS apart. Before it feeds each buffer
// it prints the bytes the device will have captured with it, so the last line printed bounds
// what was ever captured. Prints "end" and exits 0 when all are in, unkilled.
//   record_child SOURCE TARGET MODE PACE_MS BUFFERS
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "audio/WaveBufferPool.h"
#include "device/WaveDeviceSim.h"
#include "recording/Recorder.h"
#include "support/CountingRecorderHost.h"

using namespace sw;

int main(int argc, char** argv) {
    if (argc != 6) return 2;
    TSimWaveSystem sim;
    if (!sim.SetInputFile(argv[1])) return 3;
    TWaveBufferPool pool;
    swtest::TCountingRecorderHost host;
    TRecorder recorder(host);
    host.Recorder = &recorder;
    try {
        recorder.Start(sim, pool, argv[2], DefaultWaveFormat(), TRecSettings{}, std::atoi(argv[3]));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 4;
    }
    const useconds_t pace = useconds_t(std::atoi(argv[4])) * 1000;
    const long buffers = std::atol(argv[5]);
    for (long captured = WaveBufferBytes; captured <= buffers * WaveBufferBytes; captured += WaveBufferBytes) {
        std::printf("%ld\n", captured);
        std::fflush(stdout);
        const long before = host.Reports;
        sim.Advance(WaveBufferBytes);
        TMessage m;
        while (host.Reports == before) {
            if (!host.Queue.Get(m, 5000)) return 5;
            recorder.HandleMessage(m);
        }
        usleep(pace);
    }
    std::puts("end");
    std::fflush(stdout);
    _exit(0);
}
