#pragma once
// What a sector holds beside its peak, for telling groove noise from quiet music: the energy
// and the energy of the first difference (a high band: hiss is rich in it, music seldom is),
// each over the sector's scanned half and over its quietest quarter, the one statistic a few crackle
// impulses do not move (they land in one or two quarters of the four). Made in the one
// opening pass beside the peak scan and, for a side being recorded, sector by sector.
// Pure functions and plain memory: any thread.
#include <cstdint>
#include <memory>

#include "platform/WinTypes.h"

namespace sw {

// Levels in quarter decibels against a full-scale square wave (dBFS x 4); a silent sector is
// kSilentLevelQuarters. Eight bytes a sector.
struct TSectorLevel {
    int16_t Rms = 0;        // the scanned half of the sector
    int16_t QuietRms = 0;   // the quarter of the sector with the least energy
    int16_t High = 0;       // the first difference, the scanned half
    int16_t QuietHigh = 0;  // the first difference, the quarter with the least of it
};

constexpr int kLevelQuarters = 4;
constexpr int16_t kSilentLevelQuarters = -400;  // -100 dBFS: below any sample's smallest step

// The levels of one sector of frames frames of channels interleaved samples of kind, from its
// first half as its peak entry is. Samples are taken on the 16-bit scale as the peak scans
// take them. Each channel's first difference starts at the sector's first frame, so a
// sector's levels depend on its own bytes alone. Reads no byte past the sector's frames.
TSectorLevel SectorLevelOf(const void* sector, uint32_t frames, uint32_t channels, TSampleKind kind);

// One whole sector of sectorBytes bytes in one pass: returns its peak entry, as
// PeakScanOf(kind) gives it for the first sectorBytes / (2 * sample bytes) samples, and sets
// level to SectorLevelOf(sector, frames, channels, kind) of its whole frames.
uint32_t ScanSector(const void* sector, uint32_t sectorBytes, uint32_t channels, TSampleKind kind, TSectorLevel& level);
// count such sectors one after another from first: entries[k] and levels[k] of each.
void ScanSectors(const void* first, uint32_t count, uint32_t sectorBytes, uint32_t channels, TSampleKind kind,
                 uint32_t* entries, TSectorLevel* levels);

// The levels of every whole sector of a document, beside its peak table.
class TSectorLevelTable {
public:
    TSectorLevelTable() = default;
    // Throws EUserError when the memory cannot be had.
    explicit TSectorLevelTable(uint32_t count);
    TSectorLevel* data() { return fEntries.get(); }
    const TSectorLevel* data() const { return fEntries.get(); }
    uint32_t size() const { return fCount; }
    explicit operator bool() const { return bool(fEntries); }
    void reset() {
        fEntries.reset();
        fCount = 0;
    }

private:
    struct FreeDeleter { void operator()(TSectorLevel* p) const; };
    std::unique_ptr<TSectorLevel[], FreeDeleter> fEntries;
    uint32_t fCount = 0;
};

}  // namespace sw
