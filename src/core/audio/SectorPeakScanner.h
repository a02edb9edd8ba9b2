#pragma once
// Cuts a stream of sample bytes, handed over in pieces of any size, into sectors and gives
// each whole sector's peak entry exactly as the document's peak table holds it (the first
// half of the sector scanned), and, when made with the channel count, its levels as the
// opening pass makes them, so a recording's tables can be built while it is written.
// Plain state: one thread at a time.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "audio/SectorLevels.h"
#include "audio/WaveUtil.h"

namespace sw {

class TSectorPeakScanner {
public:
    TSectorPeakScanner() = default;
    TSectorPeakScanner(uint32_t sectorBytes, TSampleKind kind);
    // With the levels too (the sector's bytes are held until it is whole; allocates here).
    TSectorPeakScanner(uint32_t sectorBytes, TSampleKind kind, uint32_t channels);

    // Scans bytes[0 .. n-1], the next part of the stream, and calls sink(entry), or
    // sink(entry, level) when made with the channel count, for every sector it completes, in
    // order. A tail shorter than a sector waits for the next piece.
    template <typename Sink>
    void Feed(const void* bytes, uint32_t n, Sink&& sink) {
        const auto* p = static_cast<const uint8_t*>(bytes);
        while (n > 0 && fSectorBytes > 0) {
            if constexpr (std::is_invocable_v<Sink, uint32_t, const TSectorLevel&>) {
                // A whole sector inside the piece is scanned where it lies, in one pass.
                if (fOffset == 0 && n >= fSectorBytes) {
                    TSectorLevel level;
                    const uint32_t entry = ScanSector(p, fSectorBytes, fChannels, fKind, level);
                    sink(entry, level);
                    p += fSectorBytes;
                    n -= fSectorBytes;
                    continue;
                }
            }
            const uint32_t take = std::min(n, fSectorBytes - fOffset);
            ScanPart(p, take);
            if (!fSector.empty()) std::memcpy(fSector.data() + fOffset, p, take);
            p += take;
            n -= take;
            fOffset += take;
            if (fOffset == fSectorBytes) {
                if constexpr (std::is_invocable_v<Sink, uint32_t, const TSectorLevel&>)
                    sink(fEntry, SectorLevelOf(fSector.data(), fFrames, fChannels, fKind));
                else
                    sink(fEntry);
                fOffset = 0;
                fEntry = fEmpty;
            }
        }
    }

    uint32_t SectorBytes() const { return fSectorBytes; }

private:
    // The part [fOffset, fOffset + n) of the current sector.
    void ScanPart(const uint8_t* p, uint32_t n);

    uint32_t fSectorBytes = 0;
    TPeakScan fScan = nullptr;
    uint32_t fSampleBytes = 2;
    uint32_t fScanBytes = 0;  // the scanned first half, in whole samples
    uint32_t fOffset = 0;     // bytes of the current sector seen
    uint32_t fEmpty = 0;      // the scan of no samples: where each sector's extremes start
    uint32_t fEntry = 0;      // its peak so far
    uint8_t fHeld[4] = {};    // the first bytes of a sample cut between two pieces
    // For the levels: the current sector's bytes, and its shape.
    std::vector<uint8_t> fSector;
    TSampleKind fKind = TSampleKind::Int16;
    uint32_t fChannels = 1;
    uint32_t fFrames = 0;
};

}  // namespace sw
