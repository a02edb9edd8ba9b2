#pragma once
// A published track list as a guide for the splits: the listed lengths are scaled to the
// recording's music (a record may play slightly fast or slow) and each boundary goes to the
// best gap of the relative analysis within a window around its expected time. Qt-free and
// pure; any thread.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "audio/SectorReRead.h"
#include "tracks/RelativeSplit.h"

namespace sw {

constexpr double kGuideDefaultWindowSeconds = 10.0;  // 1 .. 120
constexpr double kGuideMinWindowSeconds = 1.0;
constexpr double kGuideMaxWindowSeconds = 120.0;

struct TGuideOptions {
    // How far, in the list's seconds, a boundary may move from where the list puts it.
    double WindowSeconds = kGuideDefaultWindowSeconds;
    // The gap analysis; its track count and minimum track length are not used.
    TRelativeSplitOptions Gaps;
};

enum class TGuideDoubt {
    None,
    NoGap,      // no gap in the window: the split is where the sound changes most near the expected time
    CloseGaps,  // another gap in the window is nearly as good
    WeakGap,    // the only gap near is short, shallow or above the floor: maybe a pause in the music
};

struct TGuideBoundary {
    uint32_t Sector = 0;          // where the split goes
    uint32_t ExpectedSector = 0;  // where the scaled list puts it
    TGuideDoubt Doubt = TGuideDoubt::None;
    uint32_t OtherSector = 0;     // CloseGaps: the other gap's split
    bool Doubtful() const { return Doubt != TGuideDoubt::None; }
};

struct TGuidePlan {
    double Scale = 1;               // recording seconds per listed second
    uint32_t WindowSectors = 0;     // the window, scaled
    uint32_t MusicFirst = 0;        // sectors: the music the list is fitted to
    uint32_t MusicEnd = 0;
    std::vector<TGuideBoundary> Boundaries;  // one fewer than the lengths, ascending
    std::vector<std::string> Explanation;    // lines for the user
};

// lengthsSeconds: the listed tracks' lengths in order (empty: nothing is placed). Boundaries
// strictly ascend and lie inside (0, count). audio (when given): the recording's samples, read
// again around a boundary with no gap, to place it at the change of spectrum.
TGuidePlan PlanTrackListGuide(const TSectorView& sectors, const std::vector<uint32_t>& lengthsSeconds,
                              const TGuideOptions& options, const TSectorAudio* audio = nullptr);
TGuidePlan PlanTrackListGuide(const uint32_t* peaks, uint32_t count, const std::vector<uint32_t>& lengthsSeconds,
                              const TGuideOptions& options);

// One line about a doubtful boundary, k from 0: "Split 4 at 12:31.40: no gap within 10.2 s of
// 12:29.02".
std::string GuideDoubtText(const TGuidePlan& plan, size_t k);

}  // namespace sw
