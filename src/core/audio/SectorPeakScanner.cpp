#include "audio/SectorPeakScanner.h"

#include <algorithm>

namespace sw {
namespace {

// The two scans keep running extremes that start on the zero line, so the peak of a sector
// is the pairwise extreme of the peaks of its parts.
uint32_t Widen(uint32_t a, uint32_t b) {
    return MakePeak(std::min(PeakMin(a), PeakMin(b)), std::max(PeakMax(a), PeakMax(b)));
}

}  // namespace

TSectorPeakScanner::TSectorPeakScanner(uint32_t sectorBytes, bool is16Bit)
    : fSectorBytes(sectorBytes), fScanBytes(is16Bit ? sectorBytes / 4 * 2 : sectorBytes / 2), f16Bit(is16Bit) {
    fEmpty = f16Bit ? PeakOf16Bit(nullptr, 0) : PeakOf8Bit(nullptr, 0);
    fEntry = fEmpty;
}

void TSectorPeakScanner::ScanPart(const uint8_t* p, uint32_t n) {
    if (fOffset >= fScanBytes) return;
    uint32_t offset = fOffset;
    n = std::min(n, fScanBytes - offset);
    if (!f16Bit) {
        if (n > 0) fEntry = Widen(fEntry, PeakOf8Bit(p, n));
        return;
    }
    if (n > 0 && offset % 2 == 1) {  // the second byte of a sample cut at the last piece's end
        const uint8_t sample[2] = {fHeldByte, p[0]};
        fEntry = Widen(fEntry, PeakOf16Bit(sample, 1));
        ++p;
        --n;
        ++offset;
    }
    if (n / 2 > 0) fEntry = Widen(fEntry, PeakOf16Bit(p, n / 2));
    if (n % 2 == 1) fHeldByte = p[n - 1];
}

}  // namespace sw
