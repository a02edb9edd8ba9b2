// 10,000 splits through the track list as the command line makes them (no window, no
// observer), once in ascending and once in descending order of position, on a 100-minute
// document (44100 Hz, 16-bit stereo); the names are read once at the end, as the track list
// print does. Reports the median time of each order over the runs and their ratio: the
// target is a ratio of at most 2.
//
// usage: tracklist_bench [RUNS]   (default 7, at least 5)
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tracks/TrackList.h"
#include "CdWavHeader.h"
#include "Median.h"

namespace {

constexpr int kSplits = 10000;
constexpr uint32_t kStepSectors = 44;  // 10,000 steps stay inside 100 minutes

// Seconds for the splits and one read of every name; the names' total length goes to sink
// so the reading is not optimised away.
double Run(bool descending, size_t& sink) {
    sw::TTrackList tracks;
    std::string base = "concert.wav";
    tracks.Reset(base, kHundredMinutesBytes, 0);
    const std::array<uint32_t, 8> colors{1, 2, 3, 4, 5, 6, 7, 8};
    const auto start = std::chrono::steady_clock::now();
    for (int i = 1; i <= kSplits; ++i) {
        const int n = descending ? kSplits + 1 - i : i;
        tracks.Split(uint32_t(n) * kStepSectors * kCdSectorBytes, kCdSectorBytes, kHundredMinutesBytes,
                     base, colors);
    }
    for (size_t i = 0; i < tracks.Count(); ++i) sink += tracks.Row(i).Name.size();
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    if (tracks.Count() != size_t(kSplits) + 1) {
        std::fprintf(stderr, "expected %d rows, got %zu\n", kSplits + 1, tracks.Count());
        std::exit(1);
    }
    return seconds.count();
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = std::max(5, argc > 1 ? std::atoi(argv[1]) : 7);
    std::vector<double> ascending, descending;
    size_t sink = 0;
    for (int run = 0; run < runs; ++run) {
        ascending.push_back(Run(false, sink));
        descending.push_back(Run(true, sink));
    }
    const double a = Median(ascending), d = Median(descending);
    std::printf("tracklist_bench: %d splits, 100-minute document, %d runs (%zu)\n", kSplits, runs, sink);
    std::printf("  ascending (median)             %.2f ms\n", a * 1e3);
    std::printf("  descending (median)            %.2f ms\n", d * 1e3);
    std::printf("  ratio descending / ascending   %.2f (target <= 2)\n", d / a);
    return 0;
}
