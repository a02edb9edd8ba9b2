#include "tracks/RelativeSplit.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "audio/WaveUtil.h"
#include "tracks/TimeText.h"

namespace sw {
namespace {

// Levels are worked in quarter decibels: fine enough for the margin, and small integers, so a
// 100-minute table is a few hundred kilobytes and its histogram a few hundred bins.
constexpr int kQuarters = 4;
constexpr int kLowestQuarter = -361;  // 20 log10(1 / 32768) = -90.3 dBFS
constexpr int kBins = -kLowestQuarter + 1;

int QuarterDbOf(int amplitude) {
    const double a = std::max(amplitude, 1);
    return int(std::lround(kQuarters * 20.0 * std::log10(a / 32768.0)));
}

int Amplitude(uint32_t entry) { return std::clamp(std::max(int(PeakMax(entry)), -int(PeakMin(entry))), 0, 32768); }

// The level of every sector in quarter dB, through a table of all 32769 amplitudes: one
// lookup a sector instead of one logarithm.
std::vector<int16_t> SectorLevels(const uint32_t* peaks, uint32_t count) {
    std::vector<int16_t> ofAmplitude(32769);
    for (int a = 0; a <= 32768; ++a) ofAmplitude[size_t(a)] = int16_t(QuarterDbOf(a));
    std::vector<int16_t> levels(count);
    for (uint32_t i = 0; i < count; ++i) levels[i] = ofAmplitude[size_t(Amplitude(peaks[i]))];
    return levels;
}

uint32_t SecondsToSectors(double seconds) {
    return uint32_t(std::lround(std::max(seconds, 0.0) * kSectorsPerSecond));
}

// A maximal stretch of sectors at or below limit, in which louder bursts of at most
// clickSectors do not end it.
struct TStretch {
    uint32_t First;
    uint32_t End;
};

template <typename Visit>
void ForEachQuietStretch(const int16_t* levels, uint32_t n, int limit, uint32_t clickSectors, Visit visit) {
    uint32_t i = 0;
    while (i < n) {
        if (levels[i] > limit) {
            ++i;
            continue;
        }
        uint32_t last = i;
        for (uint32_t j = i + 1; j < n && j - last <= clickSectors + 1; ++j)
            if (levels[j] <= limit) last = j;
        // The inner loop above stops at the first burst longer than the tolerance.
        visit(TStretch{i, last + 1});
        i = last + 1;
    }
}

// The floor is the lowest level the recording keeps coming back to. A histogram of sector
// levels shows groove noise as a narrow peak (every quiet sector of a side has about the same
// peak), music as a broad hump above it. The lowest such narrow peak that recurs in at least
// two separate stretches of half a second is taken: a low percentile would follow whatever
// share of the side the gaps happen to be, and one stretch of digital silence before the needle
// drops (a peak of its own) would otherwise pull the floor far below the hiss.
// Allocates nothing: the recording thread runs it on the side recorded so far. unsure (when
// given) tells whether the floor found may yet be the music: a lower peak above digital
// silence recurred in one stretch only, as the groove noise before the first gap does.
int FloorQuarterDb(const int16_t* levels, uint32_t n, uint32_t clickSectors, bool* unsure = nullptr) {
    std::array<uint32_t, kBins> histogram{};
    for (uint32_t i = 0; i < n; ++i) ++histogram[size_t(levels[i] - kLowestQuarter)];
    // A triangle over +-1 dB, so a narrow peak keeps its place (a box would make it a plateau).
    constexpr int kSmooth = 1 * kQuarters;
    std::array<uint32_t, kBins> smooth{};
    for (int b = 0; b < kBins; ++b)
        for (int k = std::max(0, b - kSmooth); k <= std::min(kBins - 1, b + kSmooth); ++k)
            smooth[size_t(b)] += histogram[size_t(k)] * uint32_t(kSmooth + 1 - std::abs(k - b));

    const uint32_t minMass = (kSmooth + 1) * std::min<uint32_t>(n, std::max<uint32_t>(38, n / 400)) / 2;
    constexpr int kPeakWidth = 3 * kQuarters;  // a peak is the highest within +-3 dB
    constexpr uint32_t kStretchSectors = kSectorsPerSecond / 2;
    constexpr int kDigitalSilence = kLowestQuarter + 6 * 4 * kQuarters;  // -84 dBFS
    int fallback = -1;
    int best = 0;
    bool passedOver = false;
    if (unsure) *unsure = true;
    for (int b = 0; b < kBins; ++b) {
        if (smooth[size_t(b)] > smooth[size_t(best)]) best = b;
        if (smooth[size_t(b)] < minMass) continue;
        bool isPeak = true;
        for (int k = std::max(0, b - kPeakWidth); k <= std::min(kBins - 1, b + kPeakWidth) && isPeak; ++k)
            isPeak = smooth[size_t(k)] < smooth[size_t(b)] || (smooth[size_t(k)] == smooth[size_t(b)] && k >= b);
        if (!isPeak) continue;
        if (fallback < 0) fallback = b;
        const int level = b + kLowestQuarter;
        int stretches = 0;
        ForEachQuietStretch(levels, n, level + kPeakWidth, clickSectors, [&](TStretch s) {
            if (s.End - s.First >= std::min(kStretchSectors, n)) ++stretches;
        });
        if (stretches >= 2) {
            if (unsure) *unsure = passedOver;
            return level;
        }
        if (stretches == 1 && level > kDigitalSilence) passedOver = true;
    }
    return (fallback >= 0 ? fallback : best) + kLowestQuarter;
}

double QuarterToDb(double q) { return q / kQuarters; }

std::string Fixed1(double value) {
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 1);
    return std::string(text, result.ptr);
}

std::string Seconds(uint32_t sectors) { return Fixed1(double(sectors) / kSectorsPerSecond) + " s"; }

void Explain(TRelativeSplitPlan& plan, const TRelativeSplitOptions& options, uint32_t minGap, uint32_t minTrack) {
    plan.Explanation.push_back("Noise floor " + Fixed1(plan.FloorDb) + " dBFS; gaps are runs below " +
                               Fixed1(plan.ThresholdDb) + " dBFS.");
    size_t gaps = 0;
    size_t blocked = 0;
    const TGapRun* longestUnused = nullptr;
    for (const TGapRun& run : plan.Runs) {
        if (run.Verdict != TGapVerdict::TooShort) ++gaps;
        if (run.Verdict == TGapVerdict::TrackTooShort) ++blocked;
        if ((run.Verdict == TGapVerdict::TooShort || run.Verdict == TGapVerdict::TrackTooShort) &&
            (!longestUnused || run.End - run.First > longestUnused->End - longestUnused->First))
            longestUnused = &run;
    }
    const std::string minimum = " of at least " + Seconds(minGap);
    const std::string blockedText =
        blocked == 0 ? std::string() : ", " + std::to_string(blocked) + " left out for tracks under " + Seconds(minTrack);
    auto GapCount = [](size_t n) { return std::to_string(n) + (n == 1 ? " gap" : " gaps"); };
    if (options.TrackCount <= 0) {
        plan.Explanation.push_back("Gaps" + minimum + ": " + std::to_string(gaps) + " found, " +
                                   std::to_string(plan.Splits.size()) + " used" + blockedText + ".");
    } else if (plan.CountMet) {
        plan.Explanation.push_back(std::to_string(options.TrackCount) + " tracks: the " +
                                   std::to_string(plan.Splits.size()) + " best of " + GapCount(gaps) +
                                   minimum + ".");
    } else {
        std::string line = std::to_string(options.TrackCount) + " tracks asked for, but only " +
                           GapCount(plan.Splits.size()) + minimum + " found" +
                           (blocked == 0 ? std::string() : " (" + blockedText.substr(2) + ")");
        if (longestUnused)
            line += "; the longest unused run is " + Seconds(longestUnused->End - longestUnused->First) + " at " +
                    SectorTimeText(longestUnused->First);
        plan.Explanation.push_back(line + ".");
    }
}

}  // namespace

double EntryLevelDb(uint32_t entry) { return QuarterToDb(QuarterDbOf(Amplitude(entry))); }

int16_t EntryLevelQuarters(uint32_t entry) { return int16_t(QuarterDbOf(Amplitude(entry))); }

uint32_t ClickSectorsOf(int clickMs) {
    return uint32_t((int64_t(std::max(clickMs, 0)) * kSectorsPerSecond + 999) / 1000);
}

bool SureNoiseFloorQuarters(const int16_t* levels, uint32_t count, int clickMs, int& floor) {
    if (count == 0) return false;
    bool unsure = true;
    const int found = FloorQuarterDb(levels, count, ClickSectorsOf(clickMs), &unsure);
    if (!unsure) floor = found;
    return !unsure;
}

bool EstimateNoiseFloor(const uint32_t* peaks, uint32_t count, int clickMs, double& floorDb) {
    if (count == 0) return false;
    const std::vector<int16_t> levels = SectorLevels(peaks, count);
    floorDb = QuarterToDb(FloorQuarterDb(levels.data(), count, ClickSectorsOf(clickMs)));
    return true;
}

TRelativeSplitPlan PlanRelativeSplit(const uint32_t* peaks, uint32_t count, const TRelativeSplitOptions& options) {
    TRelativeSplitPlan plan;
    if (count == 0) {
        plan.CountMet = options.TrackCount <= 1;
        plan.Explanation.push_back("No noise floor: the recording is empty.");
        return plan;
    }
    const std::vector<int16_t> levels = SectorLevels(peaks, count);
    const uint32_t clickSectors = ClickSectorsOf(options.ClickMs);
    const int floor = FloorQuarterDb(levels.data(), count, clickSectors);
    const int threshold = floor + int(std::lround(options.MarginDb * kQuarters));
    plan.HasFloor = true;
    plan.FloorDb = QuarterToDb(floor);
    plan.ThresholdDb = QuarterToDb(threshold);

    std::vector<int64_t> sums(size_t(count) + 1, 0);  // prefix sums of the levels, for means
    for (uint32_t i = 0; i < count; ++i) sums[i + 1] = sums[i] + levels[i];
    auto sumOf = [&](uint32_t first, uint32_t end) { return sums[end] - sums[first]; };

    // Depth: the run's mean level against the 2 s of music on either side of it.
    constexpr uint32_t kSurround = 2 * kSectorsPerSecond;
    const auto relpos = uint64_t(std::clamp(options.RelPos, 0, 100));
    const uint32_t minGap = std::max<uint32_t>(1, SecondsToSectors(options.MinGapSeconds));
    // The run-in and run-out grooves are not gaps between tracks: a run with less than a second
    // of sound between it and an end of the recording (a needle drop, a few loud ticks) is one.
    std::vector<uint32_t> sound(size_t(count) + 1, 0);  // prefix counts of sectors above the threshold
    for (uint32_t i = 0; i < count; ++i) sound[i + 1] = sound[i] + (levels[i] > threshold ? 1 : 0);
    constexpr uint32_t kEdgeSound = kSectorsPerSecond;
    {
        // Sound is a burst longer than a click; the ticks of the lead-in and run-out are not.
        auto soundAt = [&](uint32_t i) {
            for (uint32_t k = i; k <= i + clickSectors; ++k)
                if (k >= count || levels[k] <= threshold) return false;
            return true;
        };
        uint32_t first = 0;
        while (first < count && !soundAt(first)) ++first;
        uint32_t lastStart = first;  // the last burst's first sector
        for (uint32_t j = count; j > first; --j)
            if (soundAt(j - 1)) {
                lastStart = j - 1;
                break;
            }
        // Without any sound the whole recording counts as the music.
        plan.SoundFirst = first < count ? first : 0;
        plan.SoundEnd = first < count ? lastStart + clickSectors + 1 : count;
    }
    ForEachQuietStretch(levels.data(), count, threshold, clickSectors, [&](TStretch s) {
        if (sound[s.First] < kEdgeSound || sound[count] - sound[s.End] < kEdgeSound) return;
        TGapRun run;
        run.First = s.First;
        run.End = s.End;
        // The split goes by the part of the run that is down at the floor: the start of a run
        // is often the tail of a fade-out still fading into the hiss.
        const int core = floor + (threshold - floor) / 2;
        uint32_t coreFirst = s.First, coreEnd = s.End;
        while (coreFirst < s.End && levels[coreFirst] > core) ++coreFirst;
        while (coreEnd > coreFirst && levels[coreEnd - 1] > core) --coreEnd;
        if (coreFirst == coreEnd) coreFirst = s.First, coreEnd = s.End;
        run.SplitSector = uint32_t((relpos * coreEnd + (100 - relpos) * coreFirst) / 100);
        const uint32_t before = s.First - std::min(s.First, kSurround);
        const uint32_t after = std::min(count, s.End + kSurround);
        const double around = double(sumOf(before, s.First) + sumOf(s.End, after)) / double(s.First - before + after - s.End);
        const double mean = double(sumOf(s.First, s.End)) / double(s.End - s.First);
        run.DepthDb = QuarterToDb(around - mean);
        run.AboveFloorDb = QuarterToDb(mean - floor);
        run.Verdict = s.End - s.First >= minGap ? TGapVerdict::Split : TGapVerdict::TooShort;
        plan.Runs.push_back(run);
    });

    // Score the gaps that are long enough: length (up to 4 s counts), depth, how close the run
    // stays to the floor (a real gap is groove noise alone; a quiet passage of music lies
    // higher), and the distance to the next such gap (up to 30 s), so a short dip right
    // beside a real gap ranks low.
    std::vector<size_t> ranked;
    for (size_t k = 0; k < plan.Runs.size(); ++k)
        if (plan.Runs[k].Verdict == TGapVerdict::Split) ranked.push_back(k);
    for (size_t r = 0; r < ranked.size(); ++r) {
        TGapRun& run = plan.Runs[ranked[r]];
        uint32_t distance = 30 * kSectorsPerSecond;
        if (r > 0) distance = std::min(distance, run.First - plan.Runs[ranked[r - 1]].End);
        if (r + 1 < ranked.size()) distance = std::min(distance, plan.Runs[ranked[r + 1]].First - run.End);
        const double seconds = double(run.End - run.First) / kSectorsPerSecond;
        const double nearFloor = 1.0 - std::clamp(run.AboveFloorDb / std::max(options.MarginDb, 1.0), 0.0, 1.0);
        run.Score = std::min(seconds, 4.0) + run.DepthDb / 10.0 + 2.0 * nearFloor +
                    double(distance) / (30.0 * kSectorsPerSecond);
    }
    std::stable_sort(ranked.begin(), ranked.end(),
                     [&](size_t a, size_t b) { return plan.Runs[a].Score > plan.Runs[b].Score; });

    // Best first: a split that would make a track shorter than the minimum is left out, and
    // with a track count the rest are not needed once it is reached.
    const uint32_t minTrack = SecondsToSectors(options.MinTrackSeconds);
    const size_t wanted = options.TrackCount > 0 ? size_t(options.TrackCount - 1) : ranked.size();
    for (size_t k : ranked) {
        TGapRun& run = plan.Runs[k];
        if (plan.Splits.size() >= wanted) {
            run.Verdict = TGapVerdict::NotNeeded;
            continue;
        }
        const uint32_t s = run.SplitSector;
        const auto next = std::lower_bound(plan.Splits.begin(), plan.Splits.end(), s);
        const uint32_t previous = next == plan.Splits.begin() ? 0 : *std::prev(next);
        const uint32_t following = next == plan.Splits.end() ? count : *next;
        if (s - previous < minTrack || following - s < minTrack || s == previous || s == following) {
            run.Verdict = TGapVerdict::TrackTooShort;
            continue;
        }
        plan.Splits.insert(next, s);
    }
    plan.CountMet = options.TrackCount <= 0 || plan.Splits.size() == wanted;
    Explain(plan, options, minGap, minTrack);
    return plan;
}

TRelativeSplitPlan SplitRelativeToNoise(const uint32_t* peaks, uint32_t count, uint32_t sectorBytes,
                                        const TRelativeSplitOptions& options,
                                        const std::function<void(uint32_t pos)>& splitAt) {
    TRelativeSplitPlan plan = PlanRelativeSplit(peaks, count, options);
    for (uint32_t sector : plan.Splits) splitAt(sector * sectorBytes);
    return plan;
}

}  // namespace sw
