#pragma once
// The "end of side" stop criterion: once music has been heard, a run of groove noise or
// silence longer than the chosen time ends the recording, and the file is cut to the run's
// start plus a margin. A sector (1/75 s) is quiet by the auto-split's rules: its peak lies
// inside the silence level (the fixed rule), or within the margin of the side's noise floor
// (the rule relative to the floor, found in the levels recorded so far); clicks up to the
// relative rule's click length inside a run do not end it. Qt-free; the recording thread
// only. Everything is made by the constructor: Feed allocates nothing.
#include <cstdint>
#include <memory>

#include "platform/WinTypes.h"

namespace sw {

struct TEndOfSideRules {
    uint32_t RunSectors = 15 * 75;   // a quiet run longer than this ends the side
    uint32_t MarginSectors = 2 * 75; // of the run kept at the end of the file
    int16_t SilenceLevel = 512;      // the fixed rule's level (16-bit scale)
};

// Levels kept for the noise floor: two hours of sectors. A longer recording keeps the last
// hour and more.
inline constexpr uint32_t kEndOfSideHistorySectors = 2 * 3600 * 75;

class TEndOfSideDetector {
public:
    // historySectors: the levels kept (at least a few seconds' worth is used).
    TEndOfSideDetector(const WAVEFORMATEX& format, const TEndOfSideRules& rules,
                       uint32_t historySectors = kEndOfSideHistorySectors);
    TEndOfSideDetector(const TEndOfSideDetector&) = delete;
    TEndOfSideDetector& operator=(const TEndOfSideDetector&) = delete;

    // The sample bytes as they go into the file, in order, in whole sample frames. True once
    // the side has ended; it stays ended.
    bool Feed(const void* bytes, uint32_t count);
    bool Ended() const { return fEnded; }
    // With Ended: the bytes of the file's data to keep, the run's start plus the margin.
    uint64_t KeepBytes() const { return fKeepBytes; }

    // For the tests: whether music has been heard, the floor (quarter dB; valid once known).
    bool MusicHeard() const { return fMusicSectors >= kMusicSectors; }
    bool FloorKnown() const { return fFloorKnown; }
    int FloorQuarters() const { return fFloor; }

private:
    static constexpr uint32_t kMusicSectors = 75;        // a second of sound
    static constexpr uint32_t kFloorFirstSectors = 375;  // the floor is first looked for after 5 s
    static constexpr uint32_t kFloorEverySectors = 300;  // and again every 4 s

    void SectorDone(uint32_t peak);
    bool Quiet(uint32_t index) const;
    void CountMusic(uint32_t index);
    void EstimateFloor();
    void CheckRun();

    uint32_t fSectorBytes;
    uint32_t fScanBytes;  // the first half of each sector, as the peak table scans it
    bool f16Bit;
    TEndOfSideRules fRules;
    uint32_t fClickSectors;
    int fMarginQuarters;

    // The sector being filled.
    uint32_t fInSector = 0;
    int16_t fMin = 0;
    int16_t fMax = 0;

    // Levels (quarter dB) and the fixed rule's verdict of the sectors kept; index i holds
    // sector fDropped + i.
    std::unique_ptr<int16_t[]> fLevels;
    std::unique_ptr<uint8_t[]> fSilent;
    uint32_t fCapacity;
    uint32_t fCount = 0;
    uint32_t fDropped = 0;

    bool fFloorKnown = false;
    int fFloor = 0;
    uint32_t fSinceFloor = 0;
    uint32_t fMusicSectors = 0;
    uint32_t fLoudBurst = 0;
    bool fEnded = false;
    uint64_t fKeepBytes = 0;
};

}  // namespace sw
