/*
 * Scans the peak table around a byte position and returns the start of the quietest sector it
 * finds. The search range begins at sector 1, which frees 0 to mean that nothing has been found
 * yet.
 */
#include "tracks/SnapSplit.h"

#include <algorithm>
#include <cstdlib>

#include "audio/WaveUtil.h"

namespace sw {

namespace {
int Loudness(uint32_t entry) { return std::max(std::abs(int(PeakMin(entry))), std::abs(int(PeakMax(entry)))); }
}  // namespace

uint64_t SnapToQuietSector(const uint32_t* peaks, uint32_t count, uint32_t sectorBytes, uint64_t pos,
                           uint32_t reach) {
    if (!peaks || count == 0 || sectorBytes == 0) return pos;
    const auto at = uint32_t(std::min<uint64_t>(pos / sectorBytes, UINT32_MAX));
    const uint32_t first = std::max<uint32_t>(1, at > reach ? at - reach : 0);
    // The sum is made in 64 bits so it cannot wrap; a position far past the table leaves last
    // below first, and pos comes back unchanged.
    const uint32_t last = std::min<uint64_t>(uint64_t(count) - 1, uint64_t(at) + reach);
    uint32_t best = 0;
    int bestLoudness = 0;
    uint32_t bestDistance = 0;
    for (uint32_t s = first; s <= last; ++s) {
        const int loudness = Loudness(peaks[s]);
        const uint32_t distance = s > at ? s - at : at - s;
        // Scanning upwards with strict comparisons keeps the earlier of two equal candidates: with
        // at = 100, sector 98 stays ahead of 102.
        if (best == 0 || loudness < bestLoudness || (loudness == bestLoudness && distance < bestDistance)) {
            best = s;
            bestLoudness = loudness;
            bestDistance = distance;
        }
    }
    return best == 0 ? pos : uint64_t(best) * sectorBytes;
}

}  // namespace sw
