#pragma once
// Auto-split relative to the recording's noise floor: finds the gaps between the songs of a
// record or tape side from the per-sector tables of the opening pass (the levels beside the
// peaks), where one fixed silence level fails because groove hiss sits above or below it and
// single clicks cut a gap in two.
// Qt-free and pure: the editor and the command line run this analysis and hand each split
// to their own SplitAt. Any thread.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "audio/SectorLevels.h"
#include "audio/SectorReRead.h"

namespace sw {

// Defaults and ranges, as the dialog and the command line offer them. Chosen on the tuning
// half of bench/gaps_bench (real music with vinyl and harsh defects, and generated sides):
// the levels of a sector's quietest quarter hold groove noise within a decibel or so, so a
// margin of 3 dB finds as many gaps as 4 dB (harsh sides: 95% against 92%) and keeps soft
// passages 6 dB above the noise out; 5 dB and more split inside them. A minimum gap of 1.5 s
// misses a tenth of the harsh sides' gaps for few fewer false splits; 0.8 s stays.
constexpr double kRelativeDefaultMarginDb = 3.0;      // 1 .. 40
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
    Pause,          // one of several alike within seconds of each other: pauses inside a piece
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
    bool Doubtful = false;     // a split here is one to check: short, shallow or above the floor
};

// The tables the analysis reads: each sector's peak, and its levels when the opening made
// them (without, the peak's level stands for all four).
struct TSectorView {
    const uint32_t* Peaks = nullptr;
    const TSectorLevel* Levels = nullptr;
    uint32_t Count = 0;
};

struct TRelativeSplitPlan {
    bool HasFloor = false;  // false only for an empty table
    double FloorDb = 0;     // dBFS: the groove noise's level (RMS of a sector's quietest quarter)
    double ThresholdDb = 0; // dBFS: floor + margin
    // Where the floor was measured: the quietest quarter second (its first sector) between the
    // first and the last loud second of the recording (FloorFrom .. FloorTo).
    uint32_t FloorSector = 0;
    uint32_t FloorFrom = 0;
    uint32_t FloorTo = 0;
    // The music: from the first sector of sound after the run-in groove to the sector after the
    // last one before the run-out groove (bursts no longer than a click are not sound).
    uint32_t SoundFirst = 0;
    uint32_t SoundEnd = 0;
    std::vector<TGapRun> Runs;     // in time order
    std::vector<uint32_t> Splits;  // sectors, ascending
    // The splits to check (sectors, ascending, a subset of Splits): those of doubtful runs, and
    // those a track count put at the strongest change of sound where no gap was left (tracks
    // that run into each other).
    std::vector<uint32_t> Doubtful;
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
// track length and the track count, in that order; with a track count not met by the gaps,
// the rest at the strongest changes of sound: with audio (the recording's samples), of the
// spectrum, in parts read again.
TRelativeSplitPlan PlanRelativeSplit(const TSectorView& sectors, const TRelativeSplitOptions& options,
                                     const TSectorAudio* audio = nullptr);
// The same with the peaks alone.
TRelativeSplitPlan PlanRelativeSplit(const uint32_t* peaks, uint32_t count, const TRelativeSplitOptions& options);

// The sector in [first, end) where the sound changes most: the level and the balance of high
// band to energy of the two seconds before it against the two after. Where tracks run into
// each other without a gap. first when the stretch is empty. changeDb (when given): the
// change there, the two differences added, in dB.
uint32_t StrongestChange(const TSectorView& sectors, uint32_t first, uint32_t end, double* changeDb = nullptr);
// A track count is filled at changes of sound no weaker than this: a weaker one is only the
// music moving on inside a piece.
constexpr double kSegueChangeDb = 4.0;

// Plans and calls splitAt with the byte position of each split (sectorBytes * sector), in
// ascending order, as ScanSilences does; the caller resets the track list first.
TRelativeSplitPlan SplitRelativeToNoise(const TSectorView& sectors, uint32_t sectorBytes,
                                        const TRelativeSplitOptions& options,
                                        const std::function<void(uint64_t pos)>& splitAt,
                                        const TSectorAudio* audio = nullptr);
TRelativeSplitPlan SplitRelativeToNoise(const uint32_t* peaks, uint32_t count, uint32_t sectorBytes,
                                        const TRelativeSplitOptions& options,
                                        const std::function<void(uint64_t pos)>& splitAt);

}  // namespace sw
