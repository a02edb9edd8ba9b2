#pragma once
// Auto-split by silence over the per-sector peak table. Qt-free: the editor and the command
// line both run this scan and hand each split to their own SplitAt.
#include <cstdint>
#include <functional>

namespace sw {

// The thresholds of one run: a sector is silent when its largest sample is below Hi and its
// smallest above Lo (Lo = -level, Hi = +level).
struct TSilenceBounds {
    int16_t Lo;
    int16_t Hi;
};

// entry: one peak table entry, smallest sample (signed 16-bit) in the high half, largest in
// the low half. Both comparisons are strict.
constexpr bool IsSilent(uint32_t entry, TSilenceBounds bounds) {
    const auto max = int16_t(uint16_t(entry & 0xFFFFu));
    const auto min = int16_t(uint16_t(entry >> 16));
    return max < bounds.Hi && min > bounds.Lo;
}

// The dialog's defaults and ranges.
constexpr int kAutoSplitDefaultLevel = 512;     // 1 .. 32767
constexpr int kAutoSplitDefaultMinRun = 150;    // sectors, 1 .. 1500
constexpr int kAutoSplitDefaultRelPos = 50;     // percent, 0 .. 100

// Scans peaks[0 .. count-1] once. For every silent run longer than minRun sectors (strictly)
// calls splitAt with the byte position sectorBytes * ((relpos * end + (100 - relpos) * first)
// div 100), where first is the run's first sector and end the sector after it; the sum is
// 32-bit unsigned arithmetic, so the position always lies on a sector boundary and may be
// the end of the data (SplitAt clamps it). The caller resets the track list first.
void ScanSilences(const uint32_t* peaks, uint32_t count, uint32_t sectorBytes,
                  TSilenceBounds bounds, int relpos, uint32_t minRun,
                  const std::function<void(uint64_t pos)>& splitAt);

}  // namespace sw
