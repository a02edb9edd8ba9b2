// The PortAudio output device against a real audio server: a private PulseAudio server with a
// null sink (scripts/audio-server.sh), whose monitor parec records. What comes out of the
// sink must be the bytes written, bit for bit. Skipped where pulseaudio or parec is missing.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "device/WaveDevice.h"
#include "support/AudioServer.h"
#include "support/WavBytes.h"

using namespace sw;
using namespace swtest;

TEST(WaveOutPortAudio, PlaysTheWrittenBytesIntoTheServerBitExact) {
    if (!Installed("pulseaudio") || !Installed("parec") || !Installed("pactl"))
        GTEST_SKIP() << "pulseaudio, parec or pactl is not installed";
    TAudioServer server;
    ASSERT_TRUE(server.Running) << "the audio server did not start";

    // 1.4 s of noise-like samples that cannot be mistaken for silence or for a shifted copy.
    constexpr uint32_t kBlock = 35280;
    constexpr size_t kHeaders = 7;
    std::vector<std::vector<char>> blocks(kHeaders, std::vector<char>(kBlock));
    uint32_t seed = 12345;
    Bytes played;
    for (auto& block : blocks)
        for (char& c : block) {
            seed = seed * 1103515245u + 12345u;
            c = char(seed >> 16);
            played.push_back(uint8_t(c));
        }

    const std::string capturePath = TempDir() + "/wavedevice-audio-capture.raw";
    std::remove(capturePath.c_str());
    auto system = CreateWaveSystem("portaudio");
    TCapture capture(capturePath);
    ASSERT_TRUE(capture.WaitRecording()) << "parec did not start recording";

    TMessageQueue window;
    TWaveOut out;
    ASSERT_EQ(out.Open(*system, WAVE_MAPPER, DefaultWaveFormat(), window), MMSYSERR_NOERROR)
        << WaveOutErrorText(out.Open(*system, WAVE_MAPPER, DefaultWaveFormat(), window));
    std::vector<WAVEHDR> headers(kHeaders);
    for (size_t i = 0; i < kHeaders; ++i) {
        headers[i].lpData = blocks[i].data();
        headers[i].dwBufferLength = kBlock;
        ASSERT_EQ(out.PrepareHeader(&headers[i]), MMSYSERR_NOERROR);
        ASSERT_EQ(out.Write(&headers[i]), MMSYSERR_NOERROR);
    }
    // Every header comes back once it has been heard, in order.
    for (size_t i = 0; i < kHeaders; ++i) {
        TMessage m;
        ASSERT_TRUE(window.Get(m, 5000)) << "header " << i << " did not come back";
        EXPECT_EQ(m.Msg, MM_WOM_DONE);
        EXPECT_EQ(m.LParam, uintptr_t(&headers[i]));
        EXPECT_FALSE(HeaderInQueue(&headers[i]));
    }
    uint32_t position = 0;
    ASSERT_EQ(out.GetPosition(position), MMSYSERR_NOERROR);
    EXPECT_EQ(position, kHeaders * kBlock);
    ASSERT_EQ(out.Reset(), MMSYSERR_NOERROR);
    for (auto& h : headers) ASSERT_EQ(out.UnprepareHeader(&h), MMSYSERR_NOERROR);
    ASSERT_EQ(out.Close(), MMSYSERR_NOERROR);

    // The capture starts with silence; the played bytes follow, whole and unchanged, once
    // parec has written them all.
    const auto startOf = [&](const Bytes& got) {
        for (size_t i = 0; i + played.size() <= got.size(); i += 4)
            if (std::equal(played.begin(), played.begin() + 64, got.begin() + long(i))) return i;
        return size_t(std::string::npos);
    };
    Bytes got;
    const bool arrived = WaitUntil([&] {
        got = ReadAll(capturePath);
        return startOf(got) != std::string::npos;
    });
    capture.Stop();
    std::remove(capturePath.c_str());
    ASSERT_TRUE(arrived) << "the played bytes are not in the capture";
    const size_t start = startOf(got);
    EXPECT_TRUE(std::equal(played.begin(), played.end(), got.begin() + long(start)))
        << "the capture differs from what was played";
}

TEST(WaveOutPortAudio, WithoutAServerOpeningFailsWithItsText) {
    setenv("PULSE_SERVER", "unix:/nonexistent", 1);
    auto system = CreateWaveSystem("portaudio");
    TMessageQueue window;
    TWaveOut out;
    const MMRESULT r = out.Open(*system, WAVE_MAPPER, DefaultWaveFormat(), window);
    EXPECT_NE(r, MMSYSERR_NOERROR);
    EXPECT_FALSE(out.IsOpen());
    EXPECT_FALSE(WaveOutErrorText(r).empty());
    EXPECT_EQ(out.Write(nullptr), MMSYSERR_INVALHANDLE);
}
