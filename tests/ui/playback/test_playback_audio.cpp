// Playback through the real main window and PortAudio into a private PulseAudio server's null
// sink (scripts/audio-server.sh), recorded from the sink's monitor with parec. What is heard
// must be the file's audio in order and bit for bit: from the marker, from a seek, and in fast
// forward. Skipped where pulseaudio, parec or pactl is missing.
#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "audio/WaveUtil.h"
#include "playback/PlaybackArithmetic.h"
#include "mainwindow/Startup.h"
#include "platform/Priority.h"
#include "support/AudioServer.h"
#include "support/RepairedSide.h"
#include "support/WavBytes.h"

using namespace sw;
using namespace swtest;

namespace {

constexpr uint32_t kRate = 44100;
constexpr uint32_t kFrameBytes = 4;
constexpr uint32_t kSecond = kRate * kFrameBytes;


// Frame k holds the 32-bit value k + 1: never silence, and any frame tells its offset.
Bytes Ramp(uint32_t frames) {
    Bytes b(size_t(frames) * kFrameBytes);
    for (uint32_t k = 0; k < frames; ++k) {
        const uint32_t v = k + 1;
        std::memcpy(&b[size_t(k) * kFrameBytes], &v, kFrameBytes);
    }
    return b;
}

std::vector<uint32_t> Words(const Bytes& bytes) {
    std::vector<uint32_t> w(bytes.size() / 4);
    if (!w.empty()) std::memcpy(w.data(), bytes.data(), w.size() * 4);
    return w;
}

// What fast forward from byte `from` sends: each FastBufferBytes block of the file through
// CopyEveryOther, one after the other.
std::vector<uint32_t> FastStream(const Bytes& audio, uint32_t from) {
    std::vector<uint32_t> out;
    std::vector<uint32_t> half(FastBufferBytes / 8);
    for (size_t at = from; at + 8 <= audio.size(); at += FastBufferBytes) {
        const size_t n = std::min<size_t>(FastBufferBytes, audio.size() - at) / 8;
        CopyEveryOther(half.data(), &audio[at], int32_t(n));
        out.insert(out.end(), half.begin(), half.begin() + long(n));
    }
    return out;
}

template <typename T>
size_t SkipSilence(const std::vector<T>& got, size_t at) {
    while (at < got.size() && got[at] == 0) ++at;
    return at;
}

// How many frames of got from `at` equal want from `from`, one after the other.
template <typename T>
size_t MatchLength(const std::vector<T>& got, size_t at, const std::vector<T>& want, size_t from) {
    size_t n = 0;
    while (at + n < got.size() && from + n < want.size() && got[at + n] == want[from + n]) ++n;
    return n;
}

// A stretch of frames the device should send: want from `from` on.
template <typename T>
struct TStretch {
    const char* name;
    std::vector<T> want;
    size_t from;
};

// Finds the stretches in got one after the other, each after silence, each at least
// minFrames long (shorter means audio was lost). at: the capture frame after the last one;
// ends: per stretch, the frame of want after the last one heard; starts: the capture frame
// each began at.
template <typename T>
void HearStretches(const std::vector<T>& got, const std::vector<TStretch<T>>& stretches,
                   size_t minFrames, size_t& at, std::vector<size_t>& ends,
                   std::vector<size_t>* starts = nullptr) {
    at = 0;
    for (const TStretch<T>& s : stretches) {
        SCOPED_TRACE(s.name);
        at = SkipSilence(got, at);
        ASSERT_LT(at, got.size()) << "nothing more was heard";
        ASSERT_LT(s.from, s.want.size());
        ASSERT_EQ(got[at], s.want[s.from]) << "the stretch starts on another frame (values are "
                                              "file frame + 1 for the ramps)";
        if (starts) starts->push_back(at);
        const size_t n = MatchLength(got, at, s.want, s.from);
        EXPECT_GE(n, minFrames) << "the stretch broke off after " << n << " frames, at capture frame "
                                << at + n;
        at += n;
        ends.push_back(s.from + n);
    }
}

}  // namespace

TEST(PlaybackAudio, TheSinkHearsTheFileFromTheMarkerFromASeekAndInFastForward) {
    if (!Installed("pulseaudio") || !Installed("parec") || !Installed("pactl"))
        GTEST_SKIP() << "pulseaudio, parec or pactl is not installed";
    TAudioServer server;
    ASSERT_TRUE(server.Running) << "the audio server did not start";
    // With every core busy a starved window thread refills the device too late and the sink
    // hears a gap; at real-time priority (the threads made below inherit it; refused without
    // privileges) the test hears what a user on a quiet machine hears.
    SetProcessPriority(2);

    const Bytes audio = Ramp(20 * kRate);
    const std::vector<uint32_t> fileFrames = Words(audio);
    TempFile wav(Wav(2, kRate, 16, audio));
    const std::string settings = TempDir() + "/playback-audio-settings.reg";
    const std::string capturePath = TempDir() + "/playback-audio-capture.raw";
    std::remove(settings.c_str());
    std::remove(capturePath.c_str());

    // Off the sample grid on purpose: both must be rounded down to whole frames.
    const uint32_t marker = 2352 * 30 + 6;
    const uint32_t seek = 8 * kSecond + 2;
    uint32_t fastBase = 0;
    {
        auto forms = CreateStartupForms(TSettingsStore(settings));
        TMainForm* form = forms->MainForm.get();
        ASSERT_EQ(form->WaveSystem().Name(), "portaudio");
        form->OpenWaveFile(QString::fromStdString(wav.path()));
        ASSERT_EQ(form->Session().Doc().FDataSize, audio.size());

        TCapture capture(capturePath);
        // parec is recording once the monitor's silence reaches the file.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !ReadAll(capturePath).empty(); }, 10000))
            << "parec recorded nothing";
        form->SetMarker(marker);
        form->PlaybackCommands().BtnPlayClick();
        ASSERT_EQ(form->FState, asPlaying) << "the output device did not open";
        QTest::qWait(1000);
        form->PlaybackCommands().PlayFrom(seek);
        EXPECT_EQ(form->PlaybackCommands().Playback().PlayBase(), seek & ~3u);
        QTest::qWait(1000);
        form->PlaybackCommands().BtnFastClick();
        ASSERT_TRUE(form->PlaybackCommands().Playback().FastForwardOn());
        fastBase = form->PlaybackCommands().Playback().PlayBase();
        QTest::qWait(1000);
        form->BtnStopClick();
        EXPECT_EQ(form->FState, asStopped);
        QTest::qWait(300);
        capture.Stop();
    }
    const std::vector<uint32_t> got = Words(ReadAll(capturePath));
    std::remove(capturePath.c_str());
    std::remove(settings.c_str());

    const std::vector<TStretch<uint32_t>> stretches = {
        {"from the marker", fileFrames, (marker & ~3u) / kFrameBytes},
        {"after the seek", fileFrames, (seek & ~3u) / kFrameBytes},
        {"fast forward", FastStream(audio, fastBase), 0},
    };
    size_t at = 0;
    std::vector<size_t> ends;
    HearStretches(got, stretches, kRate * 4 / 10, at, ends);
    if (HasFatalFailure()) return;
    // After Stop only silence.
    const size_t after = SkipSilence(got, at);
    EXPECT_EQ(after, got.size()) << "file frame " << (after < got.size() ? got[after] - 1 : 0)
                                 << " heard after the fast-forward stretch";

    // Fast forward went on from what had been heard: the device's position is within a
    // tenth of a second of where the sound after the seek broke off.
    const int64_t heardUpTo = int64_t(ends[1]) * kFrameBytes;
    EXPECT_NEAR(double(fastBase), double(heardUpTo), kSecond / 10.0);
}

// ---- the deeper formats ------------------------------------------------------------------

namespace {

struct DeepFormat {
    const char* name;
    uint16_t tag, bits, channels;
    uint32_t rate;
    const char* pulseFormat;  // of the sink and of parec: the file's own samples
};

// Frame k: left k + 1 and right -(k + 1), as 24- or 32-bit integers or as floats of that
// many 2^-23 steps; never silence, and any frame tells its offset.
Bytes DeepRamp(const DeepFormat& f, uint32_t frames) {
    const uint32_t width = f.bits / 8u;
    Bytes b;
    b.reserve(size_t(frames) * width * f.channels);
    for (uint32_t k = 0; k < frames; ++k)
        for (uint16_t c = 0; c < f.channels; ++c) {
            const int32_t v = c == 0 ? int32_t(k + 1) : -int32_t(k + 1);
            uint32_t word;
            if (f.tag == 3) {
                const float x = float(v) / 8388608.0f;
                std::memcpy(&word, &x, 4);
            } else {
                word = uint32_t(v);
            }
            for (uint32_t i = 0; i < width; ++i) b.push_back(uint8_t(word >> (8 * i)));
        }
    return b;
}

// The frames of bytes as numbers (up to 8 bytes a frame), for comparison.
std::vector<uint64_t> Frames(const Bytes& bytes, uint32_t frameBytes) {
    std::vector<uint64_t> out(bytes.size() / frameBytes, 0);
    for (size_t k = 0; k < out.size(); ++k) std::memcpy(&out[k], &bytes[k * frameBytes], frameBytes);
    return out;
}

// What fast forward from byte `from` sends: of each FastBufferBytes block of the file every
// other unit of whole frames.
std::vector<uint64_t> DeepFastStream(const Bytes& audio, uint32_t from, uint32_t frameBytes) {
    const uint32_t unit = PlayUnitOf(frameBytes);
    Bytes sent;
    for (size_t at = from; at + 2 * unit <= audio.size(); at += FastBufferBytes) {
        const size_t n = std::min<size_t>(FastBufferBytes, audio.size() - at) / (2 * unit);
        for (size_t i = 0; i < n; ++i)
            sent.insert(sent.end(), audio.begin() + long(at + 2 * i * unit),
                        audio.begin() + long(at + 2 * i * unit + unit));
    }
    return Frames(sent, frameBytes);
}

// A null sink of the file's own format for the life of the test, made the one the program
// plays to.
class TFormatSink {
public:
    explicit TFormatSink(const DeepFormat& f) {
        const std::string out = Output(
            "pactl load-module module-null-sink sink_name=splicewell_deep format=" +
            std::string(f.pulseFormat) + " rate=" + std::to_string(f.rate) + " channels=" +
            std::to_string(f.channels) + " norewinds=1");
        fModule = std::atoi(out.c_str());
        setenv("PULSE_SINK", "splicewell_deep", 1);
    }
    ~TFormatSink() {
        unsetenv("PULSE_SINK");
        if (fModule > 0)
            [[maybe_unused]] const int r =
                std::system(("pactl unload-module " + std::to_string(fModule)).c_str());
    }
    bool Loaded() const { return fModule > 0; }
    TFormatSink(const TFormatSink&) = delete;
    TFormatSink& operator=(const TFormatSink&) = delete;

private:
    int fModule = 0;
};

class DeepPlaybackAudio : public testing::TestWithParam<DeepFormat> {};

}  // namespace

TEST_P(DeepPlaybackAudio, TheSinkHearsTheFilesOwnSamplesFromTheMarkerAndInFastForward) {
    const DeepFormat& f = GetParam();
    if (!Installed("pulseaudio") || !Installed("parec") || !Installed("pactl"))
        GTEST_SKIP() << "pulseaudio, parec or pactl is not installed";
    TAudioServer server;
    ASSERT_TRUE(server.Running) << "the audio server did not start";
    SetProcessPriority(2);
    TFormatSink sink(f);
    ASSERT_TRUE(sink.Loaded()) << "no sink of format " << f.pulseFormat;

    const uint32_t frameBytes = f.channels * f.bits / 8u;
    const uint32_t second = f.rate * frameBytes;
    const Bytes audio = DeepRamp(f, 12 * f.rate);
    const std::vector<uint64_t> fileFrames = Frames(audio, frameBytes);
    Bytes fmt = FmtBody(f.channels, f.rate, f.bits, f.tag, f.tag == 3 ? 18 : 16);
    TempFile wav(Riff({Chunk("fmt ", fmt), Chunk("data", audio)}));
    const std::string settings = TempDir() + "/playback-deep-settings.reg";
    const std::string capturePath = TempDir() + "/playback-deep-capture.raw";
    std::remove(settings.c_str());
    std::remove(capturePath.c_str());

    // A marker off the frame grid: playback starts on whole frames before it.
    const uint32_t marker = 3 * second + frameBytes + 1;
    const uint32_t start = AlignDown(marker, PlayUnitOf(frameBytes));
    ASSERT_EQ(start % frameBytes, 0u);
    uint32_t fastBase = 0;
    {
        auto forms = CreateStartupForms(TSettingsStore(settings));
        TMainForm* form = forms->MainForm.get();
        ASSERT_EQ(form->WaveSystem().Name(), "portaudio");
        form->OpenWaveFile(QString::fromStdString(wav.path()));
        ASSERT_EQ(form->Session().Doc().FDataSize, audio.size());

        TCapture capture(capturePath, "splicewell_deep.monitor", f.pulseFormat, f.rate, f.channels);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !ReadAll(capturePath).empty(); }, 10000))
            << "parec recorded nothing";
        form->SetMarker(marker);
        form->PlaybackCommands().BtnPlayClick();
        ASSERT_EQ(form->FState, asPlaying) << "the output device did not open";
        EXPECT_EQ(form->PlaybackCommands().Playback().PlayBase(), start);
        QTest::qWait(1000);
        form->PlaybackCommands().BtnFastClick();
        ASSERT_TRUE(form->PlaybackCommands().Playback().FastForwardOn());
        fastBase = form->PlaybackCommands().Playback().PlayBase();
        EXPECT_EQ(fastBase % frameBytes, 0u);
        QTest::qWait(1000);
        form->BtnStopClick();
        QTest::qWait(300);
        capture.Stop();
    }
    const std::vector<uint64_t> got = Frames(ReadAll(capturePath), frameBytes);
    std::remove(capturePath.c_str());
    std::remove(settings.c_str());

    const std::vector<TStretch<uint64_t>> stretches = {
        {"from the marker", fileFrames, start / frameBytes},
        {"fast forward", DeepFastStream(audio, fastBase, frameBytes), 0},
    };
    size_t at = 0;
    std::vector<size_t> ends;
    HearStretches(got, stretches, f.rate * 4 / 10, at, ends);
    if (HasFatalFailure()) return;
    EXPECT_EQ(SkipSilence(got, at), got.size()) << "sound after the fast-forward stretch";
}

INSTANTIATE_TEST_SUITE_P(
    Formats, DeepPlaybackAudio,
    testing::Values(DeepFormat{"Stereo24Bit96000", 1, 24, 2, 96000, "s24le"},
                    DeepFormat{"StereoFloat48000", 3, 32, 2, 48000, "float32le"},
                    DeepFormat{"Mono32Bit44100", 1, 32, 1, 44100, "s32le"}),
    [](const testing::TestParamInfo<DeepFormat>& info) { return info.param.name; });

// ---- the repaired sound ------------------------------------------------------------------

// With Play repaired on, the sink hears the bytes Save writes with the clicks repaired; F7
// while playing is heard at once: the recording's sound from the frame being heard, and the
// repaired again the same way, each within a few milliseconds, nothing lost beyond them.
TEST(PlaybackAudio, TheSinkHearsTheRepairedSoundAndEachSwitchAtOnce) {
    if (!Installed("pulseaudio") || !Installed("parec") || !Installed("pactl"))
        GTEST_SKIP() << "pulseaudio, parec or pactl is not installed";
    TAudioServer server;
    ASSERT_TRUE(server.Running) << "the audio server did not start";
    SetProcessPriority(2);

    std::vector<TLaidClick> clicks;
    for (uint32_t k = 0; k < 45; ++k) clicks.push_back({8000 + k * 13230, 6 + k % 4 * 9, 0.3f, 3});
    const Bytes audio = ClickedCdMusic(14, clicks);
    const Bytes repaired = ExportedRepair(audio, {0}, TClickStrength::Normal);
    TempFile wav(Wav(2, kRate, 16, audio));
    const std::string settings = TempDir() + "/playback-repair-settings.reg";
    const std::string capturePath = TempDir() + "/playback-repair-capture.raw";
    std::remove(settings.c_str());
    std::remove(capturePath.c_str());

    const uint32_t marker = 2352 * 20;
    uint64_t off = 0, on = 0;
    {
        auto forms = CreateStartupForms(TSettingsStore(settings));
        TMainForm* form = forms->MainForm.get();
        ASSERT_EQ(form->WaveSystem().Name(), "portaudio");
        form->OpenWaveFile(QString::fromStdString(wav.path()));
        TCapture capture(capturePath);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !ReadAll(capturePath).empty(); }, 10000))
            << "parec recorded nothing";
        form->PlaybackCommands().Repair.PlayRepairedClick();
        form->SetMarker(marker);
        form->PlaybackCommands().BtnPlayClick();
        ASSERT_EQ(form->FState, asPlaying) << "the output device did not open";
        QTest::qWait(1000);
        form->PlaybackCommands().Repair.PlayRepairedClick();
        off = form->PlaybackCommands().Playback().PlayBase();  // the frame heard at the command
        QTest::qWait(1000);
        form->PlaybackCommands().Repair.PlayRepairedClick();
        on = form->PlaybackCommands().Playback().PlayBase();
        QTest::qWait(1000);
        form->BtnStopClick();
        QTest::qWait(300);
        capture.Stop();
    }
    const std::vector<uint32_t> got = Words(ReadAll(capturePath));
    std::remove(capturePath.c_str());
    std::remove(settings.c_str());
    const std::vector<uint32_t> want = Words(repaired), recorded = Words(audio);
    const size_t minFrames = kRate * 4 / 10;
    ASSERT_GT(off, marker + kSecond / 2);
    ASSERT_GT(on, off + kSecond / 2);
    for (const uint64_t from : {off, on})
        ASSERT_NE(std::vector<uint32_t>(want.begin() + long(from / 4), want.begin() + long(from / 4 + minFrames)),
                  std::vector<uint32_t>(recorded.begin() + long(from / 4), recorded.begin() + long(from / 4 + minFrames)))
            << "no click repaired after a switch: the test proves nothing";

    const std::vector<TStretch<uint32_t>> stretches = {
        {"repaired from the marker", want, marker / 4},
        {"the recording's after F7", recorded, size_t(off / 4)},
        {"repaired after F7 again", want, size_t(on / 4)},
    };
    size_t at = 0;
    std::vector<size_t> ends, starts;
    HearStretches(got, stretches, minFrames, at, ends, &starts);
    if (HasFatalFailure()) return;
    for (size_t i = 0; i + 1 < stretches.size(); ++i) {
        SCOPED_TRACE(stretches[i + 1].name);
        // The old sound heard past the frame heard at the command (negative: skipped), then
        // any silence before the new.
        const int64_t over = int64_t(ends[i]) - int64_t(stretches[i + 1].from);
        const int64_t silence = int64_t(starts[i + 1]) - int64_t(starts[i] + ends[i] - stretches[i].from);
        std::printf("switch %zu: %.1f ms of the old sound past the command, %.1f ms silence\n", i + 1,
                    1000.0 * double(over) / kRate, 1000.0 * double(silence) / kRate);
        EXPECT_GT(over, -int64_t(kRate / 20)) << "more than 50 ms skipped at the switch";
        EXPECT_LT(over + silence, int64_t(kRate / 4)) << "the switch was heard late";
    }
}
