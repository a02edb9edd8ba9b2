#include "recording/EndOfSideDetector.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio/WaveUtil.h"
#include "tracks/AutoCut.h"
#include "tracks/RelativeSplit.h"

namespace sw {
namespace {

// Groove noise on sector peaks spreads wider than on the levels the auto-split now uses: the
// end of side keeps the 7 dB it was measured with.
constexpr double kPeakNoiseMarginDb = 7.0;

}  // namespace

TEndOfSideDetector::TEndOfSideDetector(const WAVEFORMATEX& format, const TEndOfSideRules& rules,
                                       uint32_t historySectors)
    : fSectorBytes(SectorBytesOf(format)),
      f16Bit(format.wBitsPerSample == 16),
      fRules(rules),
      fClickSectors(ClickSectorsOf(kRelativeDefaultClickMs)),
      fMarginQuarters(int(std::lround(kPeakNoiseMarginDb * kLevelQuartersPerDb))),
      fCapacity(std::max<uint32_t>(historySectors, 2 * kFloorFirstSectors)) {
    fScanBytes = f16Bit ? fSectorBytes / 4 * 2 : fSectorBytes / 2;
    fLevels = std::make_unique<int16_t[]>(fCapacity);
    fSilent = std::make_unique<uint8_t[]>(fCapacity);
}

bool TEndOfSideDetector::Feed(const void* bytes, uint32_t count) {
    if (fEnded || fSectorBytes == 0) return fEnded;
    const auto* p = static_cast<const uint8_t*>(bytes);
    while (count > 0) {
        const uint32_t n = std::min(count, fSectorBytes - fInSector);
        // The part of these bytes that lies in the sector's scanned half.
        if (fInSector < fScanBytes) {
            const uint32_t scan = std::min(n, fScanBytes - fInSector);
            const uint32_t peak = f16Bit ? PeakOf16Bit(p, scan / 2) : PeakOf8Bit(p, scan);
            const bool first = fInSector == 0;
            fMin = first ? PeakMin(peak) : std::min(fMin, PeakMin(peak));
            fMax = first ? PeakMax(peak) : std::max(fMax, PeakMax(peak));
        }
        fInSector += n;
        p += n;
        count -= n;
        if (fInSector == fSectorBytes) {
            fInSector = 0;
            SectorDone(MakePeak(fMin, fMax));
        }
    }
    if (MusicHeard()) CheckRun();
    return fEnded;
}

void TEndOfSideDetector::SectorDone(uint32_t peak) {
    if (fCount == fCapacity) {
        // Full: the older half goes; the floor is then found in the more recent sectors.
        const uint32_t keep = fCapacity / 2;
        std::memmove(fLevels.get(), fLevels.get() + (fCount - keep), keep * sizeof(int16_t));
        std::memmove(fSilent.get(), fSilent.get() + (fCount - keep), keep);
        fDropped += fCount - keep;
        fCount = keep;
    }
    fLevels[fCount] = EntryLevelQuarters(peak);
    fSilent[fCount] = IsSilent(peak, TSilenceBounds{int16_t(-fRules.SilenceLevel), fRules.SilenceLevel}) ? 1 : 0;
    const uint32_t index = fCount++;
    if (++fSinceFloor >= (fFloorKnown ? kFloorEverySectors : kFloorFirstSectors)) EstimateFloor();
    CountMusic(index);
}

// Music is sound that lasts longer than a click.
void TEndOfSideDetector::CountMusic(uint32_t index) {
    if (Quiet(index)) {
        fLoudBurst = 0;
    } else if (++fLoudBurst > fClickSectors) {
        fMusicSectors += fLoudBurst == fClickSectors + 1 ? fLoudBurst : 1;
    }
}

bool TEndOfSideDetector::Quiet(uint32_t index) const {
    return fSilent[index] != 0 || (fFloorKnown && int(fLevels[index]) <= fFloor + fMarginQuarters);
}

void TEndOfSideDetector::EstimateFloor() {
    fSinceFloor = 0;
    // Until the floor is sure, only the fixed rule tells the quiet sectors.
    if (!SureNoiseFloorQuarters(fLevels.get(), fCount, kRelativeDefaultClickMs, fFloor)) return;
    const bool first = !fFloorKnown;
    fFloorKnown = true;
    if (MusicHeard() && !first) return;
    // The sectors so far are counted again by the floor as it is now: groove noise above the
    // silence level is no music.
    fMusicSectors = 0;
    fLoudBurst = 0;
    for (uint32_t i = 0; i < fCount; ++i) CountMusic(i);
}

// The run that reaches the end: back from the last sector over quiet ones and bursts no
// longer than a click. Checked after every buffer once music has been heard, so the run is
// never much longer than the time when it is found.
void TEndOfSideDetector::CheckRun() {
    uint32_t first = fCount;
    uint32_t loud = 0;
    for (uint32_t i = fCount; i-- > 0;) {
        if (Quiet(i)) {
            loud = 0;
            first = i;
        } else if (++loud > fClickSectors) {
            break;
        }
    }
    if (first == fCount || fCount - first <= fRules.RunSectors) return;
    fEnded = true;
    fKeepBytes = (uint64_t(fDropped) + first + fRules.MarginSectors) * fSectorBytes;
}

}  // namespace sw
