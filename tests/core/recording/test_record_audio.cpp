// Recording through PortAudio from a real audio server: a private PulseAudio server with a
// null sink (scripts/audio-server.sh) whose monitor is the default input; pacat plays known
// bytes into the sink while the recorder writes what the input device captures. The recorded
// file must hold those bytes, bit for bit. Skipped where pulseaudio is missing.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "audio/WaveBufferPool.h"
#include "core/recording/RecorderTesting.h"
#include "platform/Priority.h"
#include "recording/Recorder.h"
#include "support/AudioServer.h"
#include "platform/LittleEndian.h"
#include "support/WavBytes.h"

using namespace sw;
using namespace swtest;

TEST(RecordPortAudio, RecordsWhatWasPlayedIntoTheServerBitExact) {
    if (!Installed("pulseaudio") || !Installed("pacat") || !Installed("pactl"))
        GTEST_SKIP() << "pulseaudio, pacat or pactl is not installed";
    TAudioServer server;
    ASSERT_TRUE(server.Running) << "the audio server did not start";
    // On a busy machine a starved input thread overruns the device's buffer and the capture
    // has holes; users who record there set the recording priority to real time, and so does
    // the test (the threads PortAudio starts below inherit it; refused without privileges).
    SetProcessPriority(2);

    // 2 s of noise-like samples that cannot be mistaken for silence or a shifted copy.
    Bytes played(2 * 176400);
    uint32_t seed = 777;
    for (auto& b : played) {
        seed = seed * 1103515245u + 12345u;
        b = uint8_t(seed >> 16);
    }
    const std::string source = TempDir() + "/record-audio-source.raw";
    const std::string path = TempDir() + "/record-audio.wav";
    {
        TempFile raw(played, ".raw");
        std::rename(raw.path().c_str(), source.c_str());
    }

    auto system = CreateWaveSystem("portaudio");
    TWaveBufferPool pool;
    // The callback mode hands each buffer over on PortAudio's own thread.
    const struct {
        const char* name;
        int mode;
    } rows[] = {{"Direct Thread", kRecModeDirectThread}, {"Indirect Thread", kRecModeIndirectThread}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TLoggingRecorderHost host;
        TRecorder recorder(host);
        host.Recorder = &recorder;
        recorder.Start(*system, pool, path, DefaultWaveFormat(), TRecSettings{}, row.mode);
        ASSERT_TRUE(recorder.Recording());
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const int playedOk = std::system(("pacat -p -d splicewell_sink --format=s16le --rate=44100 "
                                          "--channels=2 --latency-msec=250 --raw " + source).c_str());
        EXPECT_EQ(playedOk, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const uint32_t captured = recorder.GetRecordPosition();
        recorder.Stop();
        EXPECT_TRUE(host.Errors.empty());
        EXPECT_EQ(host.Opened, std::vector<std::string>{path});

        const Bytes file = ReadAll(path);
        std::remove(path.c_str());
        ASSERT_GE(file.size(), 44u);
        const Bytes got(file.begin() + swtest::kRecordingHeaderBytes, file.end());
        // The reset at Stop hands back what came after the last look at the position.
        EXPECT_GE(got.size(), captured);
        EXPECT_EQ(got.size() % 4, 0u);
        EXPECT_EQ(size_t(sw::GetLe32(file.data() + swtest::kRecordingDataSizeAt)),
                  got.size())
            << "the header does not give the recorded length";
        ASSERT_GT(got.size(), played.size());
        const size_t start = PlayedAt(played, got);
        ASSERT_NE(start, std::string::npos) << "the played bytes are not in the recording";
        EXPECT_TRUE(std::equal(played.begin(), played.end(), got.begin() + long(start)))
            << "the recording differs from what was played";
    }
    std::remove(source.c_str());
}
