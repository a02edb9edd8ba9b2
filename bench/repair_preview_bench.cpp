// The repair heard before writing (output/RepairPreview) against the export's, on a record side
// of real music with clicks laid on it (bench/repair_preview_bench.sh makes one with
// declick_bench): from seeks all over the side, cut into tracks of a minute, how many seconds
// heard differ from the track files the export writes, for the preview (the track's blocks,
// its history read first) beside a repair begun at the same distance before
// the seek but on blocks of its own (aligned to the play position), and one begun at the seek
// itself. Then the cost: the preview playing the side through beside the export's repair of it
// (medians of RUNS), and a seek (its history and first buffer) beside the time that buffer plays.
//
// usage: repair_preview_bench NOISY.raw [--runs N]   (s16le stereo 44100 Hz)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "Median.h"
#include "output/RepairPreview.h"

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;
constexpr uint64_t kSecond = 176400;
constexpr uint64_t kTrack = 60 * kSecond;
constexpr size_t kBuffer = 35280;  // one of the playback engine's buffers

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

sw::TDataReader ReaderOf(const Bytes& data) {
    return [&data](uint8_t* buffer, size_t count, uint64_t position) -> int64_t {
        const size_t n = position < data.size() ? std::min<size_t>(count, data.size() - size_t(position)) : 0;
        std::memcpy(buffer, data.data() + position, n);
        return int64_t(n);
    };
}

sw::TRepairSettings Declick() {
    sw::TRepairSettings s;
    s.Declick = true;
    return s;
}

// The export: each track of a minute through a stream of its own.
Bytes Export(const Bytes& data) {
    Bytes out;
    for (uint64_t from = 0; from < data.size(); from += kTrack) {
        const uint64_t to = std::min<uint64_t>(from + kTrack, data.size());
        sw::TRepairStream stream(sw::TSampleLayout{}, Declick());
        const auto got = stream.Put(data.data() + from, size_t(to - from));
        out.insert(out.end(), got.begin(), got.end());
        const auto rest = stream.Finish();
        out.insert(out.end(), rest.begin(), rest.end());
    }
    return out;
}

// A second from `at` repaired by a stream begun at origin (inside at's track).
Bytes StreamFrom(const Bytes& data, uint64_t origin, uint64_t at) {
    const uint64_t trackEnd = std::min<uint64_t>((at / kTrack + 1) * kTrack, data.size());
    const uint64_t feedTo = std::min<uint64_t>(at + 2 * kSecond, trackEnd);
    sw::TRepairStream stream(sw::TSampleLayout{}, Declick());
    Bytes out;
    const auto got = stream.Put(data.data() + origin, size_t(feedTo - origin));
    out.insert(out.end(), got.begin(), got.end());
    if (feedTo == trackEnd) {
        const auto rest = stream.Finish();
        out.insert(out.end(), rest.begin(), rest.end());
    }
    const size_t from = size_t(at - origin);
    const size_t n = std::min<size_t>(kSecond, out.size() - from);
    return Bytes(out.begin() + long(from), out.begin() + long(from + n));
}

struct TAgreement {
    int seeks = 0, differing = 0;
    uint64_t bytes = 0;
};

void Count(TAgreement& a, const Bytes& got, const Bytes& want, uint64_t at) {
    ++a.seeks;
    uint64_t n = 0;
    for (size_t i = 0; i < got.size(); ++i) n += got[i] != want[size_t(at) + i];
    if (n) ++a.differing;
    a.bytes += n;
}

void Print(const char* name, const TAgreement& a) {
    std::printf("  %-44s %4d of %d seeks differ, %8llu bytes\n", name, a.differing, a.seeks,
                (unsigned long long)a.bytes);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: repair_preview_bench NOISY.raw [--runs N]\n");
        return 2;
    }
    int runs = 3;
    for (int i = 2; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));
    std::ifstream in(argv[1], std::ios::binary);
    Bytes data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    data.resize(data.size() / 4 * 4);
    if (data.size() < 2 * kSecond) {
        std::fprintf(stderr, "%s: too short\n", argv[1]);
        return 1;
    }
    std::vector<uint64_t> starts;
    for (uint64_t s = 0; s < data.size(); s += kTrack) starts.push_back(s);
    std::printf("side: %.1f s in %zu tracks of a minute\n\n", double(data.size()) / kSecond, starts.size());

    const Bytes exported = Export(data);
    sw::TRepairPreview sizes(sw::TSampleLayout{}, sw::TClickStrength::Normal, data.size(), ReaderOf(data));
    const uint64_t warm = sizes.WarmUpBytes();
    TAgreement preview, ownBlocks, noHistory;
    // Seeks 0.77 s apart, each frame of a sector's place met in turn.
    for (uint64_t at = kSecond / 3; at + kSecond <= data.size(); at += 135828 + 4) {
        sw::TRepairPreview p(sw::TSampleLayout{}, sw::TClickStrength::Normal, data.size(), ReaderOf(data));
        p.SetTrackStarts(starts);
        p.Seek(at);
        Bytes got(std::min<uint64_t>(kSecond, data.size() - at));
        got.resize(p.Read(got.data(), got.size()));
        Count(preview, got, exported, at);
        const uint64_t trackStart = at / kTrack * kTrack;
        const uint64_t origin = at - trackStart > warm ? at - warm : trackStart;
        Count(ownBlocks, StreamFrom(data, origin, at), exported, at);
        Count(noHistory, StreamFrom(data, at, at), exported, at);
    }
    std::printf("a second heard from each seek against the track files:\n");
    Print("preview (the track's blocks, history first)", preview);
    Print("history first, blocks from the seek", ownBlocks);
    Print("begun at the seek", noHistory);

    std::vector<double> exportTimes, previewTimes, seekTimes;
    for (int r = 0; r < runs; ++r) {
        auto t0 = Clock::now();
        const Bytes e = Export(data);
        exportTimes.push_back(Seconds(t0));
        sw::TRepairPreview p(sw::TSampleLayout{}, sw::TClickStrength::Normal, data.size(), ReaderOf(data));
        p.SetTrackStarts(starts);
        Bytes buffer(kBuffer);
        t0 = Clock::now();
        while (p.Read(buffer.data(), buffer.size()) > 0) {
        }
        previewTimes.push_back(Seconds(t0));
        // Seeks to the middle of each track: the history and the first buffer.
        t0 = Clock::now();
        int seeks = 0;
        for (uint64_t at = kTrack / 2; at < data.size(); at += kTrack, ++seeks) {
            p.Seek(at);
            p.Read(buffer.data(), buffer.size());
        }
        seekTimes.push_back(Seconds(t0) / std::max(seeks, 1));
        if (e != exported) std::printf("the export differs between runs\n");
    }
    const double sideSeconds = double(data.size()) / kSecond;
    std::printf("\ncost, medians of %d runs:\n", runs);
    std::printf("  export's repair of the side   %.2f s (%.0fx real time)\n", Median(exportTimes),
                sideSeconds / Median(exportTimes));
    std::printf("  preview playing it through    %.2f s (%.0fx real time), %.2fx the export's time\n",
                Median(previewTimes), sideSeconds / Median(previewTimes), Median(previewTimes) / Median(exportTimes));
    std::printf("  a seek: history + first buffer %.1f ms, %.3f of the %.0f ms that buffer plays\n",
                Median(seekTimes) * 1000, Median(seekTimes) / (double(kBuffer) / kSecond),
                1000.0 * double(kBuffer) / kSecond);
    return 0;
}
