#pragma once
// What the playback benchmarks share: a private PulseAudio server of their own, a CD-format
// counter ramp, the engine playing it on PortAudio with the benchmark's loop as the thread
// that drives it, and the breaks in what the sink's monitor recorded.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CdWavHeader.h"
#include "audio/WaveBufferPool.h"
#include "core/audio/DocumentTesting.h"
#include "device/WaveBackends.h"
#include "playback/PlaybackEngine.h"
#include "support/AudioServer.h"

namespace swbench {

// The private server in its own folder for the life of the run; the folder goes with it.
class TServer {
public:
    explicit TServer(std::string dir) : fDir(std::move(dir)) {
        setenv("SPLICEWELL_AUDIO_DIR", fDir.c_str(), 1);
        fServer.emplace();
        Running = fServer->Running;
    }
    ~TServer() {
        fServer.reset();
        std::error_code ignored;
        std::filesystem::remove_all(fDir, ignored);
    }
    TServer(const TServer&) = delete;
    TServer& operator=(const TServer&) = delete;
    bool Running = false;

private:
    std::string fDir;
    std::optional<swtest::TAudioServer> fServer;
};

// Places in a captured counter ramp where the frame after a heard one is not its successor
// (a run of silence counts once, the silence before the first frame not at all); frames
// holds the frames from the first one heard.
inline size_t RampBreaks(const std::string& path, size_t& frames) {
    std::ifstream f(path, std::ios::binary);
    std::vector<uint32_t> got;
    for (uint32_t v; f.read(reinterpret_cast<char*>(&v), 4);) got.push_back(v);
    size_t at = 0;
    while (at < got.size() && got[at] == 0) ++at;
    frames = got.size() - at;
    size_t breaks = 0;
    for (size_t i = at + 1; i < got.size(); ++i)
        if (got[i - 1] != 0 && got[i] != got[i - 1] + 1) ++breaks;  // a gap counts where it starts
    return breaks;
}

// A removed-on-exit WAV file, CD format, whose frame k holds the 32-bit value k + 1.
class TRampFile {
public:
    TRampFile(const std::string& path, uint32_t seconds) : Path(path) {
        const uint32_t frames = seconds * 44100;
        std::vector<uint32_t> samples(frames);
        for (uint32_t k = 0; k < frames; ++k) samples[k] = k + 1;
        std::ofstream f(path, std::ios::binary);
        f << CdWavHeader(frames * 4);
        f.write(reinterpret_cast<const char*>(samples.data()), std::streamsize(frames * 4));
    }
    ~TRampFile() { std::remove(Path.c_str()); }
    TRampFile(const TRampFile&) = delete;
    TRampFile& operator=(const TRampFile&) = delete;
    std::string Path;
};


// The thread that drives the engine, the window's stand-in: the engine's reports wait in the
// queue until the loop hands them on.
class TBenchHost : public sw::TPlaybackHost {
public:
    void PlayStateChanged(sw::TPlayState) override {}
    void FastForwardChanged(bool) override {}
    void PlayPositionMoved(uint64_t) override { ++Positions; }
    void PlaybackError(const std::string& message) override {
        std::fprintf(stderr, "playback error: %s\n", message.c_str());
    }
    void DeliverReports() {
        sw::TMessage message;
        while (Queue.TryGet(message)) Engine->HandleMessage(message);
    }
    // Runs the loop until `end`: waits for reports and hands them on.
    void PumpUntil(std::chrono::steady_clock::time_point end) {
        for (auto now = std::chrono::steady_clock::now(); now < end; now = std::chrono::steady_clock::now()) {
            sw::TMessage message;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - now).count();
            if (Queue.Get(message, int(left) + 1)) Engine->HandleMessage(message);
        }
    }
    void Pump(int ms) { PumpUntil(std::chrono::steady_clock::now() + std::chrono::milliseconds(ms)); }
    sw::TMessageQueue Queue;
    sw::TPlaybackEngine* Engine = nullptr;
    long Positions = 0;  // reports of the position handled
};

// The file at path opened as the document (its peaks read), ready to play on PortAudio.
struct TRampPlayback {
    explicit TRampPlayback(const std::string& path) {
        swtest::TRecordingObserver observer;  // reads the peaks, shows nothing
        sw::OpenWaveDocument(Doc, path, observer);
        Host.Engine = &Engine;
    }
    bool Stats(sw::TPaOutStats& stats) const { return sw::PortAudioOutStats(Engine.Device().Handle(), stats); }

    sw::TWaveDocument Doc;
    const sw::TTrackList Tracks;
    sw::TWaveBufferPool Buffers;
    const std::unique_ptr<sw::TWaveSystem> System = sw::CreateWaveSystem("portaudio");
    TBenchHost Host;
    sw::TPlaybackEngine Engine{Doc, Tracks, Buffers, *System, Host.Queue, Host};
};

}  // namespace swbench
