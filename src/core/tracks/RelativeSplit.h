#pragma once
// Auto-split relative to the recording's noise floor: finds the gaps between the songs of a
// record or tape side from the per-sector peak table alone, where one fixed silence level
// fails because groove hiss sits above or below it and single clicks cut a gap in two.
// Qt-free and pure: the editor and the command line run this analysis and hand each split
// to their own SplitAt. Any thread.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace sw {

// Defaults and ranges, as the dialog and the command line offer them. The defaults were
// chosen on the generated record sides of bench/gaps_bench (its --sweep): gaps start to be
// missed at a margin of 4 dB and quiet passages of songs to be split from 10 dB, and a minimum
// gap of 0.5 s splits inside songs where 0.8 s does not; 7 dB and 0.8 s lie inside both.
constexpr double kRelativeDefaultMarginDb = 7.0;      // 1 .. 40
constexpr double kRelativeDefaultMinGapSeconds = 0.8; // 0.1 .. 20
constexpr int kRelativeDefaultClickMs = 40;           // 0 .. 500
constexpr double kRelativeDefaultMinTrackSeconds = 4.0;  // 0 .. 600; 4 s is the CD minimum
constexpr int kRelativeMaxTrackCount = 99;            // 0 (any) or 2 .. 99

struct TRelativeSplitOptions {
    double MarginDb = kRelativeDefaultMarginDb;  // a gap stays below floor + margin
    double MinGapSeconds = kRelativeDefaultMinGapSeconds;
    int ClickMs = kRelativeDefaultClickMs;  // louder bursts up to this long do not end a gap
    double MinTrackSeconds = kRelativeDefaultMinTrackSeconds;
    int TrackCount = 0;  // 0: a split in every gap; else exactly this many tracks if possible
    int RelPos = 50;     // percent: 0 the gap's first sector, 100 the sector after it
};

// Why a run below the threshold did or did not give a split.
enum class TGapVerdict {
    Split,          // split inside it
    TooShort,       // shorter than the minimum gap
    TrackTooShort,  // its split would leave a track shorter than the minimum
    NotNeeded,      // the track count was reached with better gaps
};

// One run of sectors below floor + margin, clicks bridged, with at least a second of sound
// between it and either end of the recording (the run-in and run-out grooves, ticks and all,
// are not gaps between tracks).
struct TGapRun {
    uint32_t First = 0;        // its first sector
    uint32_t End = 0;          // the sector after its last
    uint32_t SplitSector = 0;  // its split: the relative position within its part at the floor
    double DepthDb = 0;        // the music around it minus its own mean level
    double AboveFloorDb = 0;   // its mean level minus the floor
    double Score = 0;          // higher is more surely a gap between tracks
    TGapVerdict Verdict = TGapVerdict::TooShort;
};

struct TRelativeSplitPlan {
    bool HasFloor = false;  // false only for an empty table
    double FloorDb = 0;     // dBFS: the typical sector peak of the groove noise
    double ThresholdDb = 0; // dBFS: floor + margin
    // The music: from the first sector of sound after the run-in groove to the sector after the
    // last one before the run-out groove (bursts no longer than a click are not sound).
    uint32_t SoundFirst = 0;
    uint32_t SoundEnd = 0;
    std::vector<TGapRun> Runs;     // in time order
    std::vector<uint32_t> Splits;  // sectors, ascending
    bool CountMet = true;          // false when a track count was asked for and not reached
    std::vector<std::string> Explanation;  // lines for the user: the floor, the gaps, why not
};

// The peak level of an entry in dBFS, min and max halves taken together (0 counts as 1).
double EntryLevelDb(uint32_t entry);

// Levels in quarter decibels (dBFS x 4, -361 for a silent entry): the unit the floor is
// found in, small enough to keep a side's worth of sectors in a table made in advance.
constexpr int kLevelQuartersPerDb = 4;
int16_t EntryLevelQuarters(uint32_t entry);
// Sectors of a click of clickMs, rounded up: louder bursts up to this long do not end a gap.
uint32_t ClickSectorsOf(int clickMs);
// The noise floor of levels[0 .. count-1] (EntryLevelQuarters of each sector), in quarter
// dB, into floor, for a side still being recorded: false (floor unchanged) while it may yet
// be the music's level, before the groove noise has come back in a second stretch.
// Allocates nothing, so the recording thread may run it while recording.
bool SureNoiseFloorQuarters(const int16_t* levels, uint32_t count, int clickMs, int& floor);

// The noise floor of peaks[0 .. count-1] in dBFS, or false for an empty table.
bool EstimateNoiseFloor(const uint32_t* peaks, uint32_t count, int clickMs, double& floorDb);

// The whole analysis: floor, runs, scores, and the splits after the minimum gap, the minimum
// track length and the track count, in that order.
TRelativeSplitPlan PlanRelativeSplit(const uint32_t* peaks, uint32_t count, const TRelativeSplitOptions& options);

// Plans and calls splitAt with the byte position of each split (sectorBytes * sector), in
// ascending order, as ScanSilences does; the caller resets the track list first.
TRelativeSplitPlan SplitRelativeToNoise(const uint32_t* peaks, uint32_t count, uint32_t sectorBytes,
                                        const TRelativeSplitOptions& options,
                                        const std::function<void(uint32_t pos)>& splitAt);

}  // namespace sw
