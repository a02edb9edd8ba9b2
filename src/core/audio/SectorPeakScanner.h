#pragma once
// Cuts a stream of sample bytes, handed over in pieces of any size, into sectors and gives
// each whole sector's peak entry exactly as the document's peak table holds it (the first
// half of the sector scanned), so a recording's table can be built while it is written.
// Plain state: one thread at a time.
#include <algorithm>
#include <cstdint>

#include "audio/WaveUtil.h"

namespace sw {

class TSectorPeakScanner {
public:
    TSectorPeakScanner() = default;
    TSectorPeakScanner(uint32_t sectorBytes, TSampleKind kind);

    // Scans bytes[0 .. n-1], the next part of the stream, and calls sink(entry) for every
    // sector it completes, in order. A tail shorter than a sector waits for the next piece.
    template <typename Sink>
    void Feed(const void* bytes, uint32_t n, Sink&& sink) {
        const auto* p = static_cast<const uint8_t*>(bytes);
        while (n > 0 && fSectorBytes > 0) {
            const uint32_t take = std::min(n, fSectorBytes - fOffset);
            ScanPart(p, take);
            p += take;
            n -= take;
            fOffset += take;
            if (fOffset == fSectorBytes) {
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
};

}  // namespace sw
