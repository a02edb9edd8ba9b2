#include "audio/SectorPeakScanner.h"

#include <algorithm>
#include <cstring>

namespace sw {
namespace {

// The scans keep running extremes that start on the zero line, so the peak of a sector is
// the pairwise extreme of the peaks of its parts.
uint32_t Widen(uint32_t a, uint32_t b) {
    return MakePeak(std::min(PeakMin(a), PeakMin(b)), std::max(PeakMax(a), PeakMax(b)));
}

}  // namespace

TSectorPeakScanner::TSectorPeakScanner(uint32_t sectorBytes, TSampleKind kind)
    : fSectorBytes(sectorBytes),
      fScan(PeakScanOf(kind)),
      fSampleBytes(ContainerBytesOf(kind)),
      fScanBytes(sectorBytes / (2 * ContainerBytesOf(kind)) * ContainerBytesOf(kind)) {
    fEmpty = fScan(nullptr, 0);
    fEntry = fEmpty;
}

TSectorPeakScanner::TSectorPeakScanner(uint32_t sectorBytes, TSampleKind kind, uint32_t channels)
    : TSectorPeakScanner(sectorBytes, kind) {
    fKind = kind;
    fChannels = std::max<uint32_t>(channels, 1);
    fFrames = sectorBytes / (fChannels * ContainerBytesOf(kind));
    fSector.resize(sectorBytes);
}

void TSectorPeakScanner::ScanPart(const uint8_t* p, uint32_t n) {
    if (fOffset >= fScanBytes) return;
    uint32_t offset = fOffset;
    n = std::min(n, fScanBytes - offset);
    // The rest of a sample cut at the last piece's end.
    if (const uint32_t cut = offset % fSampleBytes; cut != 0 && n > 0) {
        const uint32_t rest = std::min(n, fSampleBytes - cut);
        std::memcpy(fHeld + cut, p, rest);
        p += rest;
        n -= rest;
        offset += rest;
        if (offset % fSampleBytes == 0) fEntry = Widen(fEntry, fScan(fHeld, 1));
    }
    if (n / fSampleBytes > 0) fEntry = Widen(fEntry, fScan(p, n / fSampleBytes));
    if (const uint32_t tail = n % fSampleBytes; tail != 0) std::memcpy(fHeld, p + n - tail, tail);
}

}  // namespace sw
