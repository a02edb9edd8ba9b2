// How soon Play repaired's switch is heard: the engine playing CD-format music with clicks on
// PortAudio into a private PulseAudio null sink, the preview switched on and off while playing,
// and in what the sink's monitor recorded (parec), the audio heard from the frame being heard
// at the command to the first frame of the new mode that differs from the old one (a click
// repaired, or one the recording still has). Clicks lie every 0.1 s, so that much of each
// figure is where the next click falls, for any build alike.
//   repair_switch_bench [SWITCHES=6] [SECONDS_APART=10]
#include <algorithm>
#include <cstring>
#include <iterator>
#include <optional>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "Median.h"
#include "PlaybackBenchParts.h"
#include "support/RepairedSide.h"

using namespace sw;
using namespace swbench;

namespace {

std::vector<uint32_t> Words(const std::vector<uint8_t>& bytes) {
    std::vector<uint32_t> w(bytes.size() / 4);
    std::memcpy(w.data(), bytes.data(), w.size() * 4);
    return w;
}

// The capture index at which 64 frames of want from frame `from` are heard, or npos.
size_t Find(const std::vector<uint32_t>& got, const std::vector<uint32_t>& want, size_t from) {
    if (from + 64 > want.size()) return std::string::npos;
    const auto it = std::search(got.begin(), got.end(), want.begin() + long(from), want.begin() + long(from) + 64);
    return it == got.end() ? std::string::npos : size_t(it - got.begin());
}

// Frames heard from capture index c (file frame f of the old mode) until the first frame of
// the new mode that differs from the old; across a cut, the new mode found again near f. -1
// when the capture loses both.
long FramesUntilChanged(const std::vector<uint32_t>& got, size_t c, size_t f, const std::vector<uint32_t>& oldMode,
                        const std::vector<uint32_t>& newMode) {
    size_t i = c;
    while (i < got.size() && f < oldMode.size() && got[i] == oldMode[f]) ++i, ++f;
    if (i >= got.size() || f >= oldMode.size()) return -1;
    if (got[i] == newMode[f]) return long(i - c);  // no cut: the new mode went on from the old
    while (i < got.size() && got[i] == 0) ++i;    // silence at the cut
    const size_t lo = f > 44100 ? f - 44100 : 0, hi = std::min(newMode.size() - 32, f + 44100);
    size_t g = lo;
    while (g < hi && !(i + 32 <= got.size() && std::equal(got.begin() + long(i), got.begin() + long(i) + 32,
                                                          newMode.begin() + long(g))))
        ++g;
    for (; g < hi && i < got.size() && got[i] == newMode[g]; ++i, ++g)
        if (newMode[g] != oldMode[g]) return long(i - c);
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    const int switches = argc > 1 ? std::atoi(argv[1]) : 6;
    const int apart = argc > 2 ? std::atoi(argv[2]) : 10;
    const std::string dir = "/tmp/splicewell-repair-switch-bench-" + std::to_string(getpid());
    TServer server(dir);
    if (!server.Running) {
        std::fprintf(stderr, "the audio server did not start (pulseaudio and pulseaudio-utils needed)\n");
        return 1;
    }
    const uint32_t seconds = uint32_t(switches * apart + 5);
    std::vector<swtest::TLaidClick> clicks;
    for (uint32_t at = 3000; at + 100 < seconds * 44100; at += 4410) clicks.push_back({at, 6 + at % 4 * 9, 0.3f, 3});
    const std::vector<uint8_t> audio = swtest::ClickedCdMusic(seconds, clicks);
    const std::vector<uint32_t> recorded = Words(audio);
    const std::vector<uint32_t> repaired = Words(swtest::ExportedRepair(audio, {0}, TClickStrength::Normal));
    const std::string wav = dir + ".wav";
    {
        std::ofstream f(wav, std::ios::binary);
        f << CdWavHeader(uint32_t(audio.size()));
        f.write(reinterpret_cast<const char*>(audio.data()), std::streamsize(audio.size()));
    }
    const std::string capturePath = dir + "-capture.raw";
    std::vector<uint64_t> heard;
    {
        TRampPlayback play(wav);
        swtest::TCapture capture(capturePath);
        play.Host.Pump(500);
        play.Engine.Play(0);
        if (play.Engine.State() != TPlayState::Playing) {
            std::fprintf(stderr, "playback did not start on the PortAudio device\n");
            return 1;
        }
        for (int k = 0; k < switches; ++k) {
            play.Host.Pump(apart * 1000);
            heard.push_back(play.Engine.GetPlayPosition());
            play.Engine.SetRepairPreview(k % 2 == 0 ? std::optional(TClickStrength::Normal) : std::nullopt);
        }
        play.Host.Pump(1000);
        play.Engine.Stop();
        play.Host.Pump(300);
        capture.Stop();
    }
    std::remove(wav.c_str());
    std::ifstream in(capturePath, std::ios::binary);
    const std::vector<uint8_t> raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(capturePath.c_str());
    const std::vector<uint32_t> got = Words(raw);

    std::vector<double> ms;
    for (int k = 0; k < switches; ++k) {
        const std::vector<uint32_t>& oldMode = k % 2 == 0 ? recorded : repaired;
        const std::vector<uint32_t>& newMode = k % 2 == 0 ? repaired : recorded;
        const size_t f = size_t(heard[size_t(k)] / 4);
        const size_t c = Find(got, oldMode, f);
        const long n = c == std::string::npos ? -1 : FramesUntilChanged(got, c, f, oldMode, newMode);
        if (n < 0) {
            std::printf("switch %d (%s): not found in the capture\n", k + 1, k % 2 == 0 ? "on" : "off");
            continue;
        }
        ms.push_back(1000.0 * double(n) / 44100);
        std::printf("switch %d (%s) at %.2f s: first changed frame heard %.1f ms after the frame heard then\n", k + 1,
                    k % 2 == 0 ? "on" : "off", double(f) / 44100, ms.back());
    }
    if (ms.empty()) return 1;
    std::printf("median of %zu switches: %.1f ms (clicks every 100 ms)\n", ms.size(), Median(ms));
    return 0;
}
