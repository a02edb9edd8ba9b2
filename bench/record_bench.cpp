// Recording through the recorder (no window) with the simulated input device, fed at a
// multiple of real time by a feeder thread while the main thread hands on the recorder's
// messages as the window does. Per notification mode, and in the Direct Thread mode with the
// end of side watching (its noise floor found again every 4 s over all the sectors so far, the
// cost that grows with the recording) and with a voice start and 10 s of pre-roll besides;
// and in each mode with the old 3 s header refresh beside today's 0.5 s: the bytes the device
// could not capture because no buffer was back in time (must be 0), the recording thread's
// CPU time per minute of audio, also as a ratio to a plain write of the same bytes to a file
// in this process, and per minute of audio the thread's write calls (the audio, the header's
// sizes, and the wake-up of the report queue), its syncs (two per header refresh: the data,
// then the header; worked out from the write calls), the bytes it sent to storage and the
// writes the whole disk completed meanwhile (machine-wide, so other work shows in it).
// Then, on a generated record side, the same CPU time with the splits found while recording
// off, at the fixed level and relative to the noise floor (SIDE_SECONDS 0: not run).
//   record_bench [SECONDS_OF_AUDIO=30] [SPEED=2] [SIDE_SECONDS=1200] [SIDE_SPEED=20]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "audio/WaveBufferPool.h"
#include "device/WaveDeviceSim.h"
#include "recording/Recorder.h"
#include "support/CountingRecorderHost.h"
#include "support/RecordSide.h"
#include "tracks/RelativeSplit.h"

using namespace sw;

namespace {

// The /proc folder of this process's thread named name; "" when none.
std::string ThreadFolder(const char* name) {
    std::string found;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] == '.') continue;
            const std::string task = std::string("/proc/self/task/") + e->d_name;
            std::string comm;
            std::getline(std::ifstream(task + "/comm"), comm);
            if (comm == name) found = task;
        }
        closedir(d);
    }
    return found;
}

// CPU time of the thread in folder task, in seconds; -1 when unknown.
double ThreadCpuSeconds(const std::string& task) {
    if (task.empty()) return -1;
    // schedstat: nanoseconds on the CPU, finer than the clock ticks of stat.
    unsigned long long ns = 0;
    if (std::ifstream(task + "/schedstat") >> ns) return double(ns) * 1e-9;
    std::string stat;
    std::getline(std::ifstream(task + "/stat"), stat);
    // Fields after the ")" that ends the name: state is field 3, utime 14, stime 15.
    size_t at = stat.rfind(')') + 2;
    long long values[13] = {};
    for (int field = 3; field <= 15 && at < stat.size(); ++field) {
        const size_t end = stat.find(' ', at);
        if (field >= 14) values[field - 14] = std::atoll(stat.substr(at, end - at).c_str());
        at = end + 1;
    }
    return double(values[0] + values[1]) / double(sysconf(_SC_CLK_TCK));
}

// One field ("syscw", "write_bytes") of the thread's I/O counts; -1 when unknown.
long long ThreadIo(const std::string& task, const std::string& field) {
    std::ifstream io(task + "/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value)
        if (key == field + ":") return value;
    return -1;
}

// Writes completed by the disk that holds path, from its block device's stat; -1 unknown.
long long DiskWritesCompleted(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return -1;
    std::ifstream in("/sys/dev/block/" + std::to_string(major(st.st_dev)) + ":" +
                     std::to_string(minor(st.st_dev)) + "/stat");
    long long fields[5] = {};
    for (long long& f : fields)
        if (!(in >> f)) return -1;
    return fields[4];
}

double CpuNow() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// The reference: writing the same bytes in buffers of the same size, on this thread.
double PlainWriteCpuSeconds(const std::vector<uint8_t>& audio, const std::string& path) {
    const double start = CpuNow();
    FILE* f = std::fopen(path.c_str(), "wb");
    for (size_t at = 0; at < audio.size(); at += WaveBufferBytes)
        std::fwrite(audio.data() + at, 1, std::min<size_t>(WaveBufferBytes, audio.size() - at), f);
    std::fclose(f);
    const double spent = CpuNow() - start;
    std::remove(path.c_str());
    return spent;
}

}  // namespace

// One recording of audio fed at speed times real time: lost bytes, level reports and the
// recording thread's CPU seconds while it ran (the finder's last pass at the stop excluded).
struct TRun {
    bool Started = false;
    uint64_t Lost = 0;
    long Reports = 0;
    double Cpu = 0;
    size_t Splits = 0;
    uint64_t Captured = 0;
    long long WriteCalls = 0;  // the recording thread's
    long long SentBytes = 0;   // to storage, by the recording thread
    long long DiskWrites = 0;  // completed by the whole disk meanwhile
};

TRun RecordOnce(TSimWaveSystem& sim, TWaveBufferPool& pool, const std::string& file, const WAVEFORMATEX& format,
                const std::vector<uint8_t>& audio, int mode, const TRecSettings& settings,
                const TLiveSplitRule& liveSplit, double speed) {
    TRun run;
    swtest::TCountingRecorderHost host;
    TRecorder recorder(host);
    host.Recorder = &recorder;
    recorder.SetLiveSplit(liveSplit);
    sim.SetInputBytes(audio);
    const std::string dir = file.substr(0, file.rfind('/'));
    const long long diskBefore = DiskWritesCompleted(dir);
    try {
        recorder.Start(sim, pool, file, format, settings, mode);
    } catch (const std::exception& e) {
        std::printf("did not start: %s\n", e.what());
        return run;
    }
    run.Started = true;
    const std::string task = ThreadFolder(kRecThreadName);
    std::atomic<bool> done{false};
    uint64_t fed = 0;
    std::thread feeder([&] {
        const auto step = std::chrono::milliseconds(5);
        const auto bytesPerStep = uint32_t(format.nAvgBytesPerSec * speed * 0.005) / 4 * 4;
        auto next = std::chrono::steady_clock::now();
        while (fed < audio.size()) {
            next += step;
            std::this_thread::sleep_until(next);
            const uint32_t n = uint32_t(std::min<uint64_t>(bytesPerStep, audio.size() - fed));
            sim.Advance(n);
            fed += n;
        }
        done = true;
    });
    TMessage m;
    while (!done)
        if (host.Queue.Get(m, 5)) recorder.HandleMessage(m);
    feeder.join();
    // Let the last reports arrive before measuring.
    const auto settle = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    while (std::chrono::steady_clock::now() < settle)
        if (host.Queue.Get(m, 5)) recorder.HandleMessage(m);
    const uint64_t captured = recorder.GetRecordPosition();
    run.Cpu = ThreadCpuSeconds(task);
    run.WriteCalls = ThreadIo(task, "syscw");
    run.SentBytes = ThreadIo(task, "write_bytes");
    run.DiskWrites = DiskWritesCompleted(dir) - diskBefore;
    run.Captured = captured;
    recorder.Stop();
    run.Lost = fed - captured;
    run.Reports = host.Reports;
    run.Splits = recorder.Splits().size();
    return run;
}

// A generated record side of about the given length at 44100 Hz stereo 16-bit.
std::vector<uint8_t> RecordSideBytes(double seconds, WAVEFORMATEX& format) {
    const int songs = std::max(2, int(seconds / 185));
    const swtest::TSideRecipe recipe{.Seed = 7, .Rate = 44100, .Channels = 2, .Bits = 16, .MinSongs = songs,
                                     .MaxSongs = songs, .MinSongSeconds = 150, .MaxSongSeconds = 210};
    const swtest::TRecordSide side = swtest::MakeRecordSide(recipe);
    format = PcmFormat(side.Rate, side.Channels, side.Bits);
    std::vector<uint8_t> bytes;
    bytes.reserve(side.DataBytes());
    swtest::RenderRecordSide(side, [&](const uint8_t* p, uint32_t n) { bytes.insert(bytes.end(), p, p + n); });
    return bytes;
}

// The splits found while recording, on a record side (the finder works on its gaps).
int LiveSplitCost(TSimWaveSystem& sim, TWaveBufferPool& pool, const std::string& file, double sideSeconds,
                  double speed) {
    WAVEFORMATEX format{};
    const std::vector<uint8_t> side = RecordSideBytes(sideSeconds, format);
    const double length = double(side.size()) / format.nAvgBytesPerSec;
    std::printf("\nsplits found while recording: a generated record side of %.0f s, 44100 Hz stereo 16-bit, fed at "
                "%.0fx real time, Direct Thread mode\n", length, speed);
    std::printf("%-16s %12s %8s %18s %10s\n", "finder", "lost bytes", "splits", "thread CPU s/min", "vs off");
    TLiveSplitRule fixed;
    fixed.Mode = TLiveSplitMode::Fixed;
    TLiveSplitRule relative;
    relative.Mode = TLiveSplitMode::Relative;
    const struct {
        const char* name;
        TLiveSplitRule rule;
    } finders[] = {{"off", TLiveSplitRule{}}, {"fixed level", fixed}, {"relative", relative}};
    int failures = 0;
    double off = 0;
    for (const auto& f : finders) {
        const TRun run = RecordOnce(sim, pool, file, format, side, kRecModeDirectThread, TRecSettings{}, f.rule, speed);
        if (!run.Started) return failures + 1;
        if (run.Lost != 0) ++failures;
        const double perMinute = run.Cpu / length * 60;
        if (f.rule.Mode == TLiveSplitMode::Off) off = perMinute;
        std::printf("%-16s %12llu %8zu %18.4f %10.2f\n", f.name, (unsigned long long)run.Lost, run.Splits, perMinute,
                    off > 0 ? perMinute / off : 0.0);
    }
    return failures;
}

// The end of side's floor search, run every 4 s of audio over all the sectors so far: its time
// over the table of an hour's side (songs on groove noise with gaps), the longest a record or
// tape side takes; and so its share of a minute.
void FloorSearchCost() {
    constexpr uint32_t kSectors = 3600 * 75;
    std::vector<int16_t> levels(kSectors);
    uint32_t seed = 7;
    for (uint32_t i = 0; i < kSectors; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const bool gap = i % (180 * 75) < 3 * 75;  // 3 s between songs of 3 minutes
        const int db = gap ? -50 + int(seed >> 29) : -30 + int(seed >> 27);
        levels[i] = int16_t(db * kLevelQuartersPerDb);
    }
    double best = 1e9;
    int floor = 0;
    for (int run = 0; run < 5; ++run) {
        const auto start = std::chrono::steady_clock::now();
        SureNoiseFloorQuarters(levels.data(), kSectors, kRelativeDefaultClickMs, floor);
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::printf("end of side: the floor search over an hour's sectors %.2f ms (floor %.1f dBFS); 15 a minute "
                "are %.4f s CPU per minute of audio at the end of such a side\n",
                best * 1e3, floor / double(kLevelQuartersPerDb), best * 15);
}

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 30;
    const double speed = argc > 2 ? std::atof(argv[2]) : 2;
    const double sideSeconds = argc > 3 ? std::atof(argv[3]) : 1200;
    const double sideSpeed = argc > 4 ? std::atof(argv[4]) : 20;
    const std::string dir = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
    const std::string file = dir + "/record_bench.wav";
    TSimWaveSystem sim;
    TWaveBufferPool pool;

    const WAVEFORMATEX format = PcmFormat(48000, 2, 16);
    std::vector<uint8_t> audio(size_t(seconds * format.nAvgBytesPerSec) / 4 * 4);
    uint32_t seed = 1;
    for (auto& b : audio) b = uint8_t((seed = seed * 1664525u + 1013904223u) >> 24);
    const double reference = PlainWriteCpuSeconds(audio, file);
    std::printf("48000 Hz stereo, %.0f s of audio fed at %.1fx real time, no window\n", seconds, speed);
    std::printf("reference: plain write of the same bytes %.4f s CPU\n", reference);
    std::printf("%-36s %10s %8s %10s %7s %10s %9s %11s %10s\n", "mode", "lost bytes", "reports",
                "CPU s/min", "ratio", "writes/min", "syncs/min", "MB sent/min", "disk w/min");

    TRecSettings endOfSide;
    endOfSide.StopOnEndOfSide = true;
    TRecSettings voice = endOfSide;
    voice.StartOnVoice = true;
    voice.PreRollMs = 10000;
    TRecSettings oldRefresh;
    oldRefresh.HeaderRefreshMs = 3000;
    struct TRow {
        const char* name;
        int mode;
        TRecSettings settings;
    };
    const TRow rows[] = {
        {"Window, 3 s refresh", kRecModeWindow, oldRefresh},
        {"Indirect Thread, 3 s refresh", kRecModeIndirectThread, oldRefresh},
        {"Direct Thread, 3 s refresh", kRecModeDirectThread, oldRefresh},
        {"Window", kRecModeWindow, TRecSettings{}},
        {"Indirect Thread", kRecModeIndirectThread, TRecSettings{}},
        {"Direct Thread", kRecModeDirectThread, TRecSettings{}},
        {"Direct Thread, end of side", kRecModeDirectThread, endOfSide},
        {"Direct Thread, end of side, pre-roll", kRecModeDirectThread, voice},
    };
    int failures = 0;
    for (const TRow& row : rows) {
        const TRun run = RecordOnce(sim, pool, file, format, audio, row.mode, row.settings, TLiveSplitRule{}, speed);
        if (!run.Started) return 1;
        if (run.Lost != 0) ++failures;
        const double minutes = seconds / 60;
        // Each refresh writes the two size fields, each after a sync; the other writes are
        // a buffer of audio and the wake-up of the report's queue (an eventfd) per buffer.
        const auto buffers = static_cast<long long>((run.Captured + WaveBufferBytes - 1) / WaveBufferBytes);
        const long long syncs = std::max(run.WriteCalls - 2 * buffers, 0LL);
        std::printf("%-36s %10llu %8ld %10.4f %7.2f %10.0f %9.0f %11.2f %10.0f\n", row.name,
                    (unsigned long long)run.Lost, run.Reports, run.Cpu / minutes,
                    reference > 0 ? run.Cpu / reference : 0.0, double(run.WriteCalls) / minutes,
                    double(syncs) / minutes, double(run.SentBytes) / 1e6 / minutes, double(run.DiskWrites) / minutes);
    }
    FloorSearchCost();
    if (sideSeconds > 0) failures += LiveSplitCost(sim, pool, file, sideSeconds, sideSpeed);
    std::remove(file.c_str());
    return failures == 0 ? 0 : 1;
}
