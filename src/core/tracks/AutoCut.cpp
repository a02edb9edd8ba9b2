/*
 * Walks the peak table once, taking silent and loud runs in turn.
 */
#include "tracks/AutoCut.h"

namespace sw {

void ScanSilences(const uint32_t* peaks, uint32_t count, uint32_t sectorBytes,
                  TSilenceBounds bounds, int relpos, uint32_t minRun,
                  const std::function<void(uint64_t pos)>& splitAt) {
    const auto weightEnd = uint32_t(relpos);
    const auto weightFirst = uint32_t(100 - relpos);
    uint32_t i = 0;
    while (i < count) {
        uint32_t j = i;
        while (j < count && IsSilent(peaks[j], bounds)) ++j;
        // j is one past the run. For silent sectors 100 to 299 and relpos 25 the split falls at
        // sector (25 * 300 + 75 * 100) / 100 = 150.
        if (j - i > minRun) splitAt(uint64_t(sectorBytes) * ((weightEnd * j + weightFirst * i) / 100u));
        i = j;
        while (i < count && !IsSilent(peaks[i], bounds)) ++i;
    }
}

}  // namespace sw
