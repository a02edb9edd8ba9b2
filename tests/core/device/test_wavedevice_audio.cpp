// The PortAudio output device against a real audio server: a private PulseAudio server with a
// null sink (scripts/audio-server.sh), whose monitor parec records. What comes out of the
// sink must be the bytes written, bit for bit. Skipped where pulseaudio or parec is missing.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "device/WaveDevice.h"
#include "support/AudioServer.h"
#include "support/WavBytes.h"

using namespace sw;
using namespace swtest;

// The capture is started before the device, blocks of known bytes are played through it, and the
// recording is then searched for them. The tool check comes first, so a machine without them skips
// before any server is started.
TEST(WaveOutPortAudio, PlaysTheWrittenBytesIntoTheServerBitExact) {
    if (!Installed("pulseaudio") || !Installed("parec") || !Installed("pactl"))
        GTEST_SKIP() << "pulseaudio, parec or pactl is not installed";
    TAudioServer server;
    ASSERT_TRUE(server.Running) << "the audio server did not start";

    // 1.4 s of noise-like samples that cannot be mistaken for silence or for a shifted copy.
    constexpr uint32_t kBlock = 35280;
    // Seven blocks of 35280 bytes are 246960 bytes, or 1.4 s at 176400 bytes a second, with 0.2 s
    // in each block.
    constexpr size_t kHeaders = 7;
    std::vector<std::vector<char>> blocks(kHeaders, std::vector<char>(kBlock));
    uint32_t seed = 12345;
    Bytes played;
    for (auto& block : blocks)
        for (char& c : block) {
            // The fixed seed gives the same bytes on each run, and the unsigned arithmetic wraps
            // by definition. The sample is taken from bit 16 upwards because the low bits of such
            // a generator repeat after short periods.
            seed = seed * 1103515245u + 12345u;
            c = char(seed >> 16);
            played.push_back(uint8_t(c));
        }

    const std::string capturePath = TempDir() + "/wavedevice-audio-capture.raw";
    // A capture left from an earlier run would hold the very same bytes and could be taken for
    // this run's sound.
    std::remove(capturePath.c_str());
    auto system = CreateWaveSystem("portaudio");
    TCapture capture(capturePath);
    // Opening the output waits for this, or the first blocks could be played before the recording
    // runs.
    ASSERT_TRUE(capture.WaitRecording()) << "parec did not start recording";

    TMessageQueue window;
    TWaveOut out;
    // The streamed text is evaluated when the assertion fails; the error it shows is that of a
    // second attempt to open.
    ASSERT_EQ(out.Open(*system, WAVE_MAPPER, DefaultWaveFormat(), window), MMSYSERR_NOERROR)
        << WaveOutErrorText(out.Open(*system, WAVE_MAPPER, DefaultWaveFormat(), window));
    // Sized once and not changed afterwards, since the device and the notices refer to the headers
    // by address.
    std::vector<WAVEHDR> headers(kHeaders);
    for (size_t i = 0; i < kHeaders; ++i) {
        headers[i].lpData = blocks[i].data();
        headers[i].dwBufferLength = kBlock;
        ASSERT_EQ(out.PrepareHeader(&headers[i]), MMSYSERR_NOERROR);
        ASSERT_EQ(out.Write(&headers[i]), MMSYSERR_NOERROR);
    }
    // Every header comes back once it has been heard, in order.
    for (size_t i = 0; i < kHeaders; ++i) {
        // Waits for each notice in turn, so a header returned out of order fails the LParam check
        // below instead of being passed over.
        TMessage m;
        ASSERT_TRUE(window.Get(m, 5000)) << "header " << i << " did not come back";
        EXPECT_EQ(m.Msg, MM_WOM_DONE);
        EXPECT_EQ(m.LParam, uintptr_t(&headers[i]));
        EXPECT_FALSE(HeaderInQueue(&headers[i]));
    }
    uint64_t position = 0;
    ASSERT_EQ(out.GetPosition(position), MMSYSERR_NOERROR);
    EXPECT_EQ(position, kHeaders * kBlock);
    // The order matters: a header still queued can be neither unprepared nor left behind by Close.
    ASSERT_EQ(out.Reset(), MMSYSERR_NOERROR);
    for (auto& h : headers) ASSERT_EQ(out.UnprepareHeader(&h), MMSYSERR_NOERROR);
    ASSERT_EQ(out.Close(), MMSYSERR_NOERROR);

    // The capture starts with silence; the played bytes follow, whole and unchanged, once
    // parec has written them all.
    const auto startOf = [&](const Bytes& got) {
        // Steps by 4 bytes, one stereo frame of 16-bit samples, and compares the first 64 bytes to
        // find the start. The loop bound demands room for everything played after i, so a hit
        // means the recording is long enough for the full comparison at the end.
        for (size_t i = 0; i + played.size() <= got.size(); i += 4)
            if (std::equal(played.begin(), played.begin() + 64, got.begin() + long(i))) return i;
        return size_t(std::string::npos);
    };
    Bytes got;
    const bool arrived = WaitUntil([&] {
        // The file is read afresh at each try because parec is still appending to it.
        got = ReadAll(capturePath);
        return startOf(got) != std::string::npos;
    });
    capture.Stop();
    std::remove(capturePath.c_str());
    // Must stop the test here: without a match startOf gives npos, which is no offset to compare
    // from.
    ASSERT_TRUE(arrived) << "the played bytes are not in the capture";
    const size_t start = startOf(got);
    EXPECT_TRUE(std::equal(played.begin(), played.end(), got.begin() + long(start)))
        << "the capture differs from what was played";
}

TEST(WaveOutPortAudio, WithoutAServerOpeningFailsWithItsText) {
    // The address leads to no server, so the failure does not depend on whether this machine has
    // one running.
    setenv("PULSE_SERVER", "unix:/nonexistent", 1);
    auto system = CreateWaveSystem("portaudio");
    TMessageQueue window;
    TWaveOut out;
    const MMRESULT r = out.Open(*system, WAVE_MAPPER, DefaultWaveFormat(), window);
    // The exact code is left open; what counts is that opening fails, the device stays closed and
    // the code has a text.
    EXPECT_NE(r, MMSYSERR_NOERROR);
    EXPECT_FALSE(out.IsOpen());
    EXPECT_FALSE(WaveOutErrorText(r).empty());
    // The missing handle is reported before the header is looked at, so the null pointer is not
    // followed.
    EXPECT_EQ(out.Write(nullptr), MMSYSERR_INVALHANDLE);
}

// The server's sources are listed by their descriptions, and the one chosen is the one
// recorded from: what is played into a second sink arrives, bit for bit, from its monitor
// alone.
TEST(WaveInPortAudio, ListsTheServersSourcesByDescriptionAndRecordsTheChosenOne) {
    if (!Installed("pulseaudio") || !Installed("pacat") || !Installed("pactl"))
        GTEST_SKIP() << "pulseaudio, pacat or pactl is not installed";
    TAudioServer server;
    ASSERT_TRUE(server.Running) << "the audio server did not start";
    // The second sink is loaded before the wave system is created, so its monitor exists when the
    // sources are listed.
    ASSERT_EQ(std::system("pactl load-module module-null-sink sink_name=splicewell_turntable "
                          "sink_properties=device.description=Turntable format=s16le rate=44100 "
                          "channels=2 norewinds=1 >/dev/null"),
              0);

    auto system = CreateWaveSystem("portaudio");
    std::vector<std::string> names;
    const uint32_t count = system->InNumDevs();
    for (uint32_t id = 0; id < count; ++id) names.push_back(system->InDeviceName(id));
    // The default input is the first sink's monitor, so the recording from Turntable below depends
    // on the chosen number being used.
    EXPECT_EQ(system->InDeviceName(WAVE_MAPPER), "Default input (Monitor of Null Output)");
    const auto at = [&](const std::string& name) { return std::find(names.begin(), names.end(), name); };
    ASSERT_NE(at("PulseAudio: Monitor of Turntable"), names.end()) << testing::PrintToString(names);
    EXPECT_NE(at("PulseAudio: Monitor of Null Output"), names.end());
    EXPECT_EQ(std::count_if(names.begin(), names.end(), [](const std::string& n) { return n == "ALSA: pulse"; }), 0)
        << "the plug-in stands beside the sources it opens";
    // Names were added in order of device number from 0, so the place in the list is the number to
    // open.
    const uint32_t turntable = uint32_t(at("PulseAudio: Monitor of Turntable") - names.begin());
    WAVEINCAPS caps;
    ASSERT_EQ(system->InGetDevCaps(turntable, caps), MMSYSERR_NOERROR);
    EXPECT_TRUE(caps.dwFormats & WAVE_FORMAT_4S16);

    // 88200 bytes at 176400 bytes a second.
    Bytes played(88200);  // 0.5 s, noise-like
    uint32_t seed = 4242;
    for (auto& b : played) {
        seed = seed * 1103515245u + 12345u;
        b = uint8_t(seed >> 16);
    }
    TempFile source(played, ".raw");
    // Plays the source file into the named sink while recording from device id, and returns all
    // that was recorded. It checks with EXPECT because a failing ASSERT returns without a value,
    // which a function returning Bytes cannot do.
    const auto record = [&](uint32_t id, const std::string& sink) {
        TMessageQueue queue;
        TWaveIn in;
        EXPECT_EQ(in.Open(*system, id, DefaultWaveFormat(), TWaveCallback::Thread(queue)), MMSYSERR_NOERROR);
        // Sixteen blocks of 44100 bytes hold 4 s. Buffers are not given back during the recording,
        // so the pauses and the playback together have to fit in that.
        std::vector<std::vector<char>> blocks(16, std::vector<char>(44100));
        std::vector<WAVEHDR> headers(blocks.size());
        for (size_t i = 0; i < blocks.size(); ++i) {
            headers[i].lpData = blocks[i].data();
            headers[i].dwBufferLength = uint32_t(blocks[i].size());
            EXPECT_EQ(in.PrepareHeader(&headers[i]), MMSYSERR_NOERROR);
            EXPECT_EQ(in.AddBuffer(&headers[i]), MMSYSERR_NOERROR);
        }
        EXPECT_EQ(in.Start(), MMSYSERR_NOERROR);
        // Lets the recording get going before the sound starts; the pause after pacat lets the end
        // of the sound arrive.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_EQ(std::system(("pacat -p -d " + sink + " --format=s16le --rate=44100 --channels=2 "
                               "--latency-msec=100 --raw " + source.path()).c_str()),
                  0);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // Hands back the part-filled buffer and the unused ones too, so the loop below finds every
        // notice already queued and need not wait.
        EXPECT_EQ(in.Reset(), MMSYSERR_NOERROR);
        Bytes got;
        TMessage m;
        while (queue.Get(m, 0))
            if (m.Msg == MM_WIM_DATA) {
                const auto* h = reinterpret_cast<const WAVEHDR*>(m.LParam);
                // Unused buffers come back with a length of 0 and add nothing.
                got.insert(got.end(), h->lpData, h->lpData + h->dwBytesRecorded);
            }
        for (auto& h : headers) EXPECT_EQ(in.UnprepareHeader(&h), MMSYSERR_NOERROR);
        EXPECT_EQ(in.Close(), MMSYSERR_NOERROR);
        return got;
    };
    const Bytes fromTurntable = record(turntable, "splicewell_turntable");
    const size_t start = PlayedAt(played, fromTurntable);
    // Stops the test before npos is used as an offset into the recording.
    ASSERT_NE(start, std::string::npos) << "the turntable's monitor did not hear its sink";
    EXPECT_TRUE(std::equal(played.begin(), played.end(), fromTurntable.begin() + long(start)));
    const uint32_t other = uint32_t(at("PulseAudio: Monitor of Null Output") - names.begin());
    // The counter-check: the same sound goes into the same sink, but the recording is from the
    // other monitor and must not contain it. Without this, a device that ignored the number and
    // heard everything would pass.
    EXPECT_EQ(PlayedAt(played, record(other, "splicewell_turntable")), std::string::npos)
        << "another source heard the turntable";
}
