// The opening pass's work on each sector, on one thread, from a block already in the cache
// (the read aside): the peak scan alone (what opening did before the levels), the peak scan
// and the sample-by-sample levels beside it, and the one pass of both over the block as the
// reading makes it (ScanSectors), for every sample kind; then the recording thread's scanner,
// fed the recorder's buffers, with and without the levels. Medians of the runs, and each
// one's ratio to the peak scan alone.
//
//   sector_scan_bench [RUNS]     (default 11)
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Median.h"
#include "audio/SectorLevels.h"
#include "audio/SectorLevelsTesting.h"
#include "audio/SectorPeakScanner.h"
#include "audio/WaveUtil.h"

using namespace sw;

namespace {

constexpr uint32_t kBlockSectors = 256;  // as the document reads them

struct TShape {
    const char* name;
    TSampleKind kind;
    uint32_t rate, channels;
};

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// ns a sector of f(sector) over the block, the median of runs runs of passes passes.
template <typename F>
double NsPerSector(int runs, int passes, const std::vector<uint8_t>& block, uint32_t sectorBytes, F f) {
    std::vector<double> times;
    volatile uint32_t sink = 0;
    for (int r = 0; r < runs; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        uint32_t x = 0;
        for (int p = 0; p < passes; ++p)
            for (uint32_t k = 0; k < kBlockSectors; ++k) x += f(block.data() + size_t(k) * sectorBytes);
        sink = sink + x;
        times.push_back(Seconds(std::chrono::steady_clock::now() - t0) * 1e9 / (double(passes) * kBlockSectors));
    }
    return Median(times);
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(5, std::atoi(argv[1])) : 11;
    std::printf("vector path on this machine: %s\n", sectorlevels_testing::VectorScanHere() ? "yes" : "no");
    const TShape shapes[] = {{"16-bit stereo 44.1 kHz", TSampleKind::Int16, 44100, 2},
                             {"24-bit stereo 96 kHz", TSampleKind::Int24, 96000, 2},
                             {"8-bit stereo 44.1 kHz", TSampleKind::UInt8, 44100, 2},
                             {"32-bit stereo 96 kHz", TSampleKind::Int32, 96000, 2},
                             {"float stereo 96 kHz", TSampleKind::Float32, 96000, 2},
                             {"16-bit 6 channels 48 kHz", TSampleKind::Int16, 48000, 6}};
    std::printf("%-26s %10s %14s %10s %12s %10s\n", "ns a sector", "peak", "peak+levels", "ratio", "one pass", "ratio");
    for (const TShape& s : shapes) {
        const uint32_t bytes = ContainerBytesOf(s.kind);
        const uint32_t sectorBytes = s.rate / 75 * s.channels * bytes;
        const uint32_t frames = s.rate / 75;
        std::vector<uint8_t> block(size_t(sectorBytes) * kBlockSectors);
        uint32_t draw = 1;
        for (size_t i = 0; i < block.size(); ++i) {
            draw = draw * 1664525u + 1013904223u;
            // Floats within full scale, as music is; noise otherwise.
            block[i] = s.kind == TSampleKind::Float32 && i % 4 == 3 ? uint8_t(0x3C + ((draw >> 24) & 0x83)) : uint8_t(draw >> 24);
        }
        const TPeakScan scan = PeakScanOf(s.kind);
        const uint32_t scanned = sectorBytes / (2 * bytes);
        const int passes = 40;
        const double peak = NsPerSector(runs, passes, block, sectorBytes, [&](const uint8_t* p) { return scan(p, scanned); });
        const double both = NsPerSector(runs, passes, block, sectorBytes, [&](const uint8_t* p) {
            const TSectorLevel l = sectorlevels_testing::PortableSectorLevelOf(p, frames, s.channels, s.kind);
            return scan(p, scanned) + uint32_t(l.Rms + l.QuietHigh);
        });
        std::vector<uint32_t> entries(kBlockSectors);
        std::vector<TSectorLevel> levels(kBlockSectors);
        const double one = NsPerSector(runs, passes, block, sectorBytes, [&](const uint8_t* p) {
            // The whole block at its first sector, nothing for the others.
            if (p != block.data()) return 0u;
            ScanSectors(p, kBlockSectors, sectorBytes, s.channels, s.kind, entries.data(), levels.data());
            return entries[7] + uint32_t(levels[9].Rms);
        });
        std::printf("%-26s %10.1f %14.1f %10.2f %12.1f %10.2f\n", s.name, peak, both, both / peak, one, one / peak);
    }

    // The recording thread: the recorder's buffers of FastBufferBytes, 16-bit stereo 44.1 kHz.
    std::printf("\nrecording thread's scanner, 16-bit stereo 44.1 kHz, buffers of %d bytes: CPU ms a minute of audio\n",
                FastBufferBytes);
    const size_t minute = size_t(44100) * 4 * 60;
    std::vector<uint8_t> audio(minute);
    uint32_t draw = 7;
    for (auto& b : audio) b = uint8_t((draw = draw * 1664525u + 1013904223u) >> 24);
    auto feedMinute = [&](bool levels) {
        std::vector<double> times;
        for (int r = 0; r < runs; ++r) {
            TSectorPeakScanner scanner = levels ? TSectorPeakScanner(2352, TSampleKind::Int16, 2)
                                                : TSectorPeakScanner(2352, TSampleKind::Int16);
            uint32_t x = 0;
            const auto t0 = std::chrono::steady_clock::now();
            for (size_t at = 0; at < audio.size(); at += FastBufferBytes) {
                const auto n = uint32_t(std::min<size_t>(FastBufferBytes, audio.size() - at));
                if (levels)
                    scanner.Feed(audio.data() + at, n, [&](uint32_t e, const TSectorLevel& l) { x += e + uint32_t(l.Rms); });
                else
                    scanner.Feed(audio.data() + at, n, [&](uint32_t e) { x += e; });
            }
            times.push_back(Seconds(std::chrono::steady_clock::now() - t0) * 1e3);
            if (x == 1) std::printf(" ");
        }
        return Median(times);
    };
    const double peaksOnly = feedMinute(false), withLevels = feedMinute(true);
    std::printf("peaks only %.3f ms, with the levels %.3f ms: ratio %.2f\n", peaksOnly, withLevels, withLevels / peaksOnly);
    return 0;
}
