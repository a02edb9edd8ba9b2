#pragma once
// The auto-split run while a side is recorded: fed the peak entries of the sectors as they
// are written, it finds the gaps with the rules of the auto-split the user chose, so that the
// splits it holds at the end are those the auto-split gives on the finished file.
// The fixed level needs only what has been heard: a silent run is judged when it ends. The
// mode relative to the noise floor judges against the whole side (its floor, the ranking of
// the gaps, a track count), so while recording it holds a running estimate, the analysis of
// the side so far made again every few seconds of audio, and Finish makes the final pass over
// the whole side. Qt-free, plain state: one thread at a time.
#include <cstdint>
#include <vector>

#include "tracks/AutoCut.h"
#include "tracks/RelativeSplit.h"

namespace sw {

enum class TLiveSplitMode { Off, Fixed, Relative };

// The auto-split settings the finder applies, as the Auto Split dialog or the command line
// holds them.
struct TLiveSplitRule {
    TLiveSplitMode Mode = TLiveSplitMode::Off;
    // Fixed: ScanSilences' bounds, minimum run (sectors) and place in the run (percent).
    TSilenceBounds Bounds{int16_t(-kAutoSplitDefaultLevel), int16_t(kAutoSplitDefaultLevel)};
    uint32_t MinRun = kAutoSplitDefaultMinRun;
    int RelPos = kAutoSplitDefaultRelPos;
    // Relative: the options of PlanRelativeSplit.
    TRelativeSplitOptions Relative;
};

class TLiveSplitFinder {
public:
    // reserveSectors: room for that many entries is taken now, so a side up to that length
    // allocates nothing while it is fed.
    explicit TLiveSplitFinder(const TLiveSplitRule& rule, uint32_t reserveSectors = 0);

    // The entries of the next count sectors, and their levels as the opening pass makes them
    // (the relative mode plans on them as on the opened recording's; without, on the peaks
    // alone). Levels are given with every feed or with none. True when Splits changed.
    bool Feed(const uint32_t* entries, uint32_t count) { return Feed(entries, nullptr, count); }
    bool Feed(const uint32_t* entries, const TSectorLevel* levels, uint32_t count);
    // The side has ended: a silent run at its end is judged, and the relative mode makes its
    // pass over the whole side. keptSectors: the side was cut there (the end of a side trimmed
    // off), and the splits are those of the part kept. audio (when given): the recorded samples,
    // for the parts the relative mode reads again, as it does on the opened recording. True when
    // Splits changed. Nothing is fed after it.
    bool Finish(uint32_t keptSectors = UINT32_MAX, const TSectorAudio* audio = nullptr);

    // The split sectors, in the order the auto-split hands them to SplitAt (ascending): what
    // is certain for the fixed level, the running estimate of the relative mode until Finish.
    const std::vector<uint32_t>& Splits() const { return fSplits; }
    uint32_t Sectors() const { return uint32_t(fEntries.size()); }
    const TLiveSplitRule& Rule() const { return fRule; }

    // The relative mode's estimate is made again once this much more of the side is in.
    static constexpr uint32_t kReplanSectors = 3 * 75;

private:
    void CloseSilentRun(uint32_t end);
    bool Replan(const TSectorAudio* audio = nullptr);

    TLiveSplitRule fRule;
    std::vector<uint32_t> fEntries;  // the side's peak table so far
    std::vector<TSectorLevel> fLevels;  // and its levels, when fed
    std::vector<uint32_t> fSplits;
    // Fixed: the silent run under way.
    bool fInRun = false;
    uint32_t fRunFirst = 0;
    // Relative: the table's length at the last estimate.
    uint32_t fPlannedAt = 0;
};

}  // namespace sw
