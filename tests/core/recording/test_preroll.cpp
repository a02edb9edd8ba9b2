// The pre-roll of a voice-activated start: the ring alone, and the recorder fed from a WAV
// file through the simulated input, whose file must start with exactly the bytes captured
// before the buffer that started it.
#include <gtest/gtest.h>
#include <unistd.h>

#include "audio/WaveBufferPool.h"
#include "core/recording/RecorderTesting.h"
#include "device/WaveDeviceSim.h"
#include "recording/PreRollRing.h"
#include "recording/Recorder.h"
#include "support/WavBytes.h"

namespace {

using namespace sw;
using swtest::Bytes;

constexpr uint32_t kBuf = WaveBufferBytes;

// Each case pushes blocks of different noise and keeps a copy of the whole sequence, so what the
// ring drains can be compared with the tail of that copy. "wrapped" pushes 17 bytes into 10: the
// last 5 of the second push and all 5 of the third must come out.
TEST(PreRollRing, KeepsTheLastBytesPushedInOrder) {
    struct TCase {
        const char* what;
        uint32_t capacity;
        std::vector<uint32_t> pushes;  // sizes, of one running sequence of bytes
    };
    const TCase cases[] = {
        {"fewer than it holds", 10, {3, 4}},
        {"exactly full", 10, {4, 6}},
        {"wrapped", 10, {6, 6, 5}},
        {"one push longer than the ring", 10, {3, 25}},
        {"nothing kept", 0, {5, 5}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        TPreRollRing ring(c.capacity);
        Bytes all;
        for (uint32_t n : c.pushes) {
            // The seed is one more than the bytes pushed so far, so it changes from push to push
            // and a block kept in place of a later one shows up.
            const Bytes more = swtest::Noise(n, uint32_t(all.size()) + 1);
            ring.Push(more.data(), n);
            all.insert(all.end(), more.begin(), more.end());
        }
        const size_t kept = std::min<size_t>(c.capacity, all.size());
        EXPECT_EQ(ring.Size(), kept);
        Bytes drained;
        int pieces = 0;
        ring.Drain([&](const uint8_t* b, uint32_t n) {
            drained.insert(drained.end(), b, b + n);
            ++pieces;
        });
        EXPECT_EQ(drained, Bytes(all.end() - long(kept), all.end()));
        // A wrapped ring lies in two stretches, from the oldest byte to the end of the storage and
        // from its start on, so a drain needs at most two calls.
        EXPECT_LE(pieces, 2);
        // Draining also empties the ring.
        EXPECT_EQ(ring.Size(), 0u);
    }
}

// Quiet samples that all differ: within +-300 for 16 bits, +-1 around 128 for 8 bits; the
// silence level is 512 (16-bit scale), so they never start the recording.
Bytes Quiet(uint32_t bytes, uint16_t bits, uint32_t seed) {
    // For 16 bits the byte count must be even, since the loop writes b[i + 1] as well.
    Bytes b(bytes);
    for (size_t i = 0; i < b.size(); i += bits / 8) {
        seed = seed * 1664525u + 1013904223u;
        const int v = int(seed >> 16) % 601 - 300;
        if (bits == 16) {
            // Low byte first, as WAV stores it: -300 becomes D4 FE.
            b[i] = uint8_t(uint16_t(v));
            b[i + 1] = uint8_t(uint16_t(v) >> 8);
        } else {
            // The division cuts towards zero, so -300 to 300 gives 127, 128 or 129.
            b[i] = uint8_t(128 + v / 200);
        }
    }
    return b;
}

class PreRollTest : public ::testing::Test {
protected:
    void SetUp() override {
        host.Recorder = &recorder;
        path = swtest::TempDir() + "/preroll-" + std::to_string(getpid()) + ".wav";
    }
    void TearDown() override {
        // A failed ASSERT leaves the test body before its Stop, so a recording may still be
        // running here and must end before its file is removed.
        recorder.StopQuietly();
        std::remove(path.c_str());
    }
    TSimWaveSystem sim;
    TWaveBufferPool pool;
    swtest::TLoggingRecorderHost host;
    // Takes the host by reference, so it is declared after it; members are destroyed in reverse
    // order, and the recorder goes before the host, pool and device.
    TRecorder recorder{host};
    std::string path;
};

TEST_F(PreRollTest, TheFileStartsWithExactlyTheBytesBeforeTheTrigger) {
    struct TCase {
        const char* what;
        uint32_t rate;
        uint16_t channels, bits;
        uint32_t preRollMs;
        bool voice;
        int quietBuffers;   // before the loud buffer that starts the recording
        // Rate times frame size times the time, cut to whole frames and to the quiet bytes there
        // are: 22050 bytes/s for 333 ms is 7342.65, so 7342; 22050 bytes/s for 1001 ms is
        // 22072.05, so 22072. Without a voice start it is all the quiet bytes.
        uint32_t expected;  // pre-roll bytes in the file
    };
    const TCase cases[] = {
        {"a second at CD quality", 44100, 2, 16, 1000, true, 10, 176400},
        {"fewer quiet bytes than the pre-roll", 44100, 2, 16, 10000, true, 3, 3 * kBuf},
        {"a part of a buffer", 44100, 2, 16, 150, true, 4, 26460},
        {"rounded down to whole frames", 22050, 1, 8, 333, true, 2, 7342},
        {"mono 16 bit, whole frames", 11025, 1, 16, 1001, true, 5, 22072},
        {"no pre-roll", 44100, 2, 16, 0, true, 4, 0},
        {"no voice start: everything is recorded", 44100, 2, 16, 1000, false, 4, 4 * kBuf},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        host.ClearLog();
        const WAVEFORMATEX format = PcmFormat(c.rate, c.channels, c.bits);
        const uint32_t quietBytes = uint32_t(c.quietBuffers) * kBuf;
        Bytes input = Quiet(quietBytes, c.bits, 5);
        // Three loud buffers: the first starts the recording, the others show that the audio runs
        // on without a gap after the pre-roll.
        const Bytes loud = swtest::Noise(3 * kBuf, 11);
        input.insert(input.end(), loud.begin(), loud.end());
        {
            swtest::TempFile wav(swtest::Wav(c.channels, c.rate, c.bits, input));
            ASSERT_TRUE(sim.SetInputFile(wav.path()));
        }
        TRecSettings settings;
        settings.StartOnVoice = c.voice;
        settings.PreRollMs = c.preRollMs;
        recorder.Start(sim, pool, path, format, settings, kRecModeDirectThread);
        for (int i = 0; i < c.quietBuffers + 3; ++i) {
            // Counted before the device advances, so the wait below ends only with a new report
            // and the buffers go through one at a time.
            const size_t reports = host.LevelMessages.size();
            sim.Advance(kBuf);
            ASSERT_TRUE(host.PumpUntil([&] { return host.LevelMessages.size() > reports; }));
        }
        recorder.Stop();

        const Bytes file = swtest::ReadAll(path);
        ASSERT_GE(file.size(), 44u);
        const Bytes data(file.begin() + swtest::kRecordingHeaderBytes, file.end());
        // For 150 ms, 4 quiet buffers are 141120 bytes, so the file must begin at input byte
        // 114660 and run to the end of the loud part.
        const Bytes expected(input.begin() + long(quietBytes - c.expected), input.end());
        EXPECT_EQ(data.size(), expected.size());
        EXPECT_TRUE(data == expected) << "the file does not start with the bytes before the trigger";
        // The time shown counts the pre-roll as recorded.
        if (c.voice) {
            // Only the quiet bytes older than the pre-roll count as skipped: 114660 in the 150 ms
            // case.
            EXPECT_EQ(recorder.SkippedBytes(), uint64_t(quietBytes - c.expected));
        }
        ASSERT_FALSE(host.RecordedBytes.empty());
        EXPECT_EQ(host.RecordedBytes.back(), uint32_t(expected.size()));
    }
}

}  // namespace
