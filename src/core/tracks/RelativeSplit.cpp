#include "tracks/RelativeSplit.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <optional>

#include "audio/WaveUtil.h"
#include "tracks/SegueFinder.h"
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

// The levels the analysis works on, quarter dB a sector: Quiet, the energy of the sector's
// quietest quarter, and High, the first difference's, each the median of five sectors: a
// crackle impulse lands in one quarter and leaves the other three, and a loud click's ring
// of a sector or two is outvoted by its neighbours (as far as the click tolerance reaches:
// with none, every sector counts). Whole is the sector's whole energy, for
// the music's level. A peak table alone gives the peak's level for all three.
struct TWorkLevels {
    std::vector<int16_t> Quiet, High, Whole;
};

int16_t MedianOf3(int16_t a, int16_t b, int16_t c) { return std::max(std::min(a, b), std::min(std::max(a, b), c)); }

int16_t MedianOf5(int16_t a, int16_t b, int16_t c, int16_t d, int16_t e) {
    // a becomes the least of a..d, so at most the second least of all five: the median is the
    // second least of b, c, d, e (b <= d and c <= d kept).
    if (a > b) std::swap(a, b);
    if (c > d) std::swap(c, d);
    if (a > c) std::swap(a, c), std::swap(b, d);
    if (b > e) std::swap(b, e);
    if (b > c) std::swap(b, c), std::swap(e, d);
    return std::min(c, e);
}

// The median of the sectors within reach (0 .. 2) of each; at the ends, of those there are.
void MedianOf(const std::vector<int16_t>& in, size_t reach, std::vector<int16_t>& out) {
    const size_t n = in.size();
    out = in;
    if (reach == 0 || n < 3) return;
    if (reach == 1 || n < 5) {
        for (size_t i = 1; i + 1 < n; ++i) out[i] = MedianOf3(in[i - 1], in[i], in[i + 1]);
        return;
    }
    out[1] = MedianOf3(in[0], in[1], in[2]);
    out[n - 2] = MedianOf3(in[n - 3], in[n - 2], in[n - 1]);
    for (size_t i = 2; i + 2 < n; ++i) out[i] = MedianOf5(in[i - 2], in[i - 1], in[i], in[i + 1], in[i + 2]);
}

TWorkLevels WorkLevelsOf(const TSectorView& v, uint32_t clickSectors) {
    TWorkLevels w;
    std::vector<int16_t> quiet(v.Count), high(v.Count);
    w.Whole.resize(v.Count);
    if (v.Levels) {
        for (uint32_t i = 0; i < v.Count; ++i) {
            quiet[i] = v.Levels[i].QuietRms;
            high[i] = v.Levels[i].QuietHigh;
            w.Whole[i] = v.Levels[i].Rms;
        }
    } else {
        w.Whole = SectorLevels(v.Peaks, v.Count);
        quiet = w.Whole;
        high = w.Whole;
    }
    const size_t reach = std::min<size_t>(clickSectors, 2);
    MedianOf(quiet, reach, w.Quiet);
    MedianOf(high, reach, w.High);
    return w;
}

// Where the noise floor is measured: between the first and the last second of the recording
// whose level comes within kLoudBelowMedianDb of the median sector's, so that the sound
// card's own near-silence before the needle drops and after the run-out (or its digital
// zeros) is not taken for the groove noise. In there the floor is the quietest quarter second:
// a low percentile would follow whatever share of the side the gaps happen to be, and every
// gap of at least that length holds such a stretch.
constexpr int kLoudBelowMedianDb = 12;
constexpr uint32_t kFloorWindow = kSectorsPerSecond / 4;
constexpr int kFloorBand = 2 * kQuarters;
constexpr int kEdgeSoundDb = 6;

struct TFloor {
    int Level = 0;  // quarter dB
    int High = 0;   // the high band's, measured the same way
    uint32_t At = 0, From = 0, To = 0;
};

TFloor FindFloor(const TWorkLevels& w) {
    const auto n = uint32_t(w.Whole.size());
    TFloor f;
    // The median from a histogram of the levels (kSilentLevelQuarters .. 0).
    std::array<uint32_t, -kSilentLevelQuarters + 1> histogram{};
    for (int16_t level : w.Whole) ++histogram[size_t(std::clamp<int>(level, kSilentLevelQuarters, 0) - kSilentLevelQuarters)];
    int median = 0;
    for (uint32_t seen = 0, b = 0; b < histogram.size(); ++b)
        if ((seen += histogram[b]) > n / 2) {
            median = int(b) + kSilentLevelQuarters;
            break;
        }
    const int loud = median - kLoudBelowMedianDb * kQuarters;
    const uint32_t second = std::min(kSectorsPerSecond, n);
    std::vector<int64_t> sums(size_t(n) + 1, 0);
    for (uint32_t i = 0; i < n; ++i) sums[i + 1] = sums[i] + w.Whole[i];
    auto loudAt = [&](uint32_t i) { return sums[i + second] - sums[i] >= int64_t(loud) * second; };
    // From the end of the first loud second to the start of the last: a loud second may begin
    // in the run-in groove or end in the run-out.
    uint32_t from = 0, to = n;
    while (from + second <= n && !loudAt(from)) ++from;
    if (from + second > n) {
        from = 0;
    } else {
        uint32_t last = n - second;
        while (last > from && !loudAt(last)) --last;
        if (last > from + second) {
            to = last;
            from += second;
        } else {
            to = last + second;
        }
    }
    f.From = from;
    f.To = to;
    const uint32_t window = std::min(kFloorWindow, to - from);
    std::vector<int64_t> quiet(size_t(to - from) + 1, 0), high(size_t(to - from) + 1, 0);
    for (uint32_t i = from; i < to; ++i) {
        quiet[i - from + 1] = quiet[i - from] + w.Quiet[i];
        high[i - from + 1] = high[i - from] + w.High[i];
    }
    int64_t lowest = INT64_MAX, lowestHigh = INT64_MAX;
    for (uint32_t i = 0; i + window <= to - from; ++i) {
        const int64_t q = quiet[i + window] - quiet[i];
        if (q < lowest) lowest = q, f.At = from + i;
        lowestHigh = std::min(lowestHigh, high[i + window] - high[i]);
    }
    // The quietest quarter second is a little below the noise's usual level (it is the
    // quietest): the floor is the median of the sectors within kFloorBand of it, the noise's own
    // population at the bottom of the levels.
    auto typical = [&](const std::vector<int16_t>& levels, int lowestLevel) {
        std::array<uint32_t, kFloorBand + 1> histogram{};
        uint32_t n = 0;
        for (uint32_t i = from; i < to; ++i)
            if (const int d = levels[i] - lowestLevel; d >= 0 && d <= kFloorBand) ++histogram[size_t(d)], ++n;
        for (uint32_t seen = 0, d = 0; d < histogram.size(); ++d)
            if ((seen += histogram[d]) * 2 > n) return lowestLevel + int(d);
        return lowestLevel;
    };
    f.Level = typical(w.Quiet, int(std::floor(double(lowest) / window)));
    f.High = typical(w.High, int(std::floor(double(lowestHigh) / window)));
    return f;
}

// Prefix sums over [from, to) of each sector's energy and of its high band's excess over it
// (the peak's level for both where no levels were kept), for the mean level and balance of
// any stretch in it.
class TLevelSums {
public:
    TLevelSums(const TSectorView& sectors, uint32_t from, uint32_t to)
        : fFrom(from), fLevel(size_t(to - from) + 1, 0), fTilt(size_t(to - from) + 1, 0) {
        // The kind chosen once: this runs over the whole side.
        if (sectors.Levels)
            for (uint32_t i = from; i < to; ++i) Add(i, sectors.Levels[i].Rms, sectors.Levels[i].High);
        else
            for (uint32_t i = from; i < to; ++i) Add(i, EntryLevelQuarters(sectors.Peaks[i]), EntryLevelQuarters(sectors.Peaks[i]));
    }
    // Mean level of [a, b), in quarter dB.
    double Level(uint32_t a, uint32_t b) const { return Mean(fLevel, a, b); }
    // How far the sound of [a, b) and of [c, d) differ: in level plus in balance.
    double Change(uint32_t a, uint32_t b, uint32_t c, uint32_t d) const {
        return std::abs(Mean(fLevel, a, b) - Mean(fLevel, c, d)) + std::abs(Mean(fTilt, a, b) - Mean(fTilt, c, d));
    }

private:
    void Add(uint32_t i, int rms, int high) {
        fLevel[i - fFrom + 1] = fLevel[i - fFrom] + rms;
        fTilt[i - fFrom + 1] = fTilt[i - fFrom] + (high - rms);
    }
    double Mean(const std::vector<int64_t>& sums, uint32_t a, uint32_t b) const {
        return double(sums[b - fFrom] - sums[a - fFrom]) / double(b - a);
    }
    uint32_t fFrom;
    std::vector<int64_t> fLevel, fTilt;
};

// The sound before and after a change is compared over this much on each side.
constexpr uint32_t kChangeSide = 2 * kSectorsPerSecond;

// StrongestChange over the candidates allowed(s) accepts.
template <typename Allowed>
uint32_t StrongestChangeWhere(const TSectorView& sectors, uint32_t first, uint32_t end, double* changeDb,
                              Allowed allowed) {
    end = std::min(end, sectors.Count);
    if (changeDb) *changeDb = 0;
    if (first >= end) return first;
    constexpr uint32_t kSide = kChangeSide;
    const uint32_t from = first - std::min(first, kSide);
    const uint32_t to = std::min(sectors.Count, end + kSide);
    const TLevelSums sums(sectors, from, to);
    uint32_t best = first;
    double bestChange = -1;
    for (uint32_t s = first; s < end; ++s) {
        const uint32_t a = s - std::min(s - from, kSide), b = std::min(to, s + kSide);
        if (s == a || b == s || !allowed(s)) continue;
        const double change = sums.Change(a, s, s, b);
        if (change > bestChange) bestChange = change, best = s;
    }
    if (changeDb) *changeDb = QuarterToDb(std::max(bestChange, 0.0));
    return best;
}

// A change of the levels is looked for again in the spectrum this near.
constexpr uint32_t kSegueRefine = kSectorsPerSecond;

// A split is marked for the review when its gap is short, shallow or lies above the floor.
constexpr double kDoubtfulGapSeconds = 2.0;
constexpr double kDoubtfulDepthDb = 10;

// Quiet runs this near each other, the longer under kPauseLonger times the shorter, are pauses.
constexpr uint32_t kPauseRowSectors = 6 * kSectorsPerSecond;
constexpr double kPauseLonger = 2.0;
// Runs of a row: at least this long (or the minimum gap, if shorter), and as deep within this.
constexpr double kPauseRowMinSeconds = 0.6;
constexpr double kPauseDepthDb = 4;
// Runs shorter than this are rests inside a piece when the music on both sides is alike.
constexpr double kRestSeconds = 2.2;
constexpr uint32_t kRestContext = 10 * kSectorsPerSecond;
constexpr double kRestSameDb = 1.0;
constexpr double kRestResumeDb = 2.0;
// A short run above half the margin and shallower than this is a soft passage.
constexpr double kSoftDepthDb = 6;

std::string Fixed1(double value) {
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 1);
    return std::string(text, result.ptr);
}

std::string Seconds(uint32_t sectors) { return Fixed1(double(sectors) / kSectorsPerSecond) + " s"; }

void Explain(TRelativeSplitPlan& plan, const TRelativeSplitOptions& options, uint32_t minGap, uint32_t minTrack,
             size_t segues) {
    plan.Explanation.push_back("Noise floor " + Fixed1(plan.FloorDb) + " dBFS, measured at " +
                               SectorTimeText(plan.FloorSector) + " between the music's first and last loud second (" +
                               SectorTimeText(plan.FloorFrom) + " to " + SectorTimeText(plan.FloorTo) +
                               "); gaps are runs below " + Fixed1(plan.ThresholdDb) + " dBFS.");
    size_t gaps = 0;
    size_t pauses = 0;
    size_t blocked = 0;
    const TGapRun* longestUnused = nullptr;
    for (const TGapRun& run : plan.Runs) {
        if (run.Verdict != TGapVerdict::TooShort && run.Verdict != TGapVerdict::Pause) ++gaps;
        if (run.Verdict == TGapVerdict::Pause) ++pauses;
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
        const std::string pauseText =
            pauses == 0 ? std::string()
                        : ", " + std::to_string(pauses) + (pauses == 1 ? " pause" : " pauses") +
                              " inside a piece left out (runs alike within " + Seconds(kPauseRowSectors) + ")";
        plan.Explanation.push_back("Gaps" + minimum + ": " + std::to_string(gaps) + " found, " +
                                   std::to_string(plan.Splits.size()) + " used" + blockedText + pauseText + ".");
    } else if (plan.CountMet && segues > 0) {
        plan.Explanation.push_back(std::to_string(options.TrackCount) + " tracks: " +
                                   GapCount(plan.Splits.size() - segues) + minimum + ", and " + std::to_string(segues) +
                                   (segues == 1 ? " track runs" : " tracks run") +
                                   " into the one before without a gap: split where the sound changes most.");
    } else if (plan.CountMet) {
        plan.Explanation.push_back(std::to_string(options.TrackCount) + " tracks: the " +
                                   std::to_string(plan.Splits.size()) + " best of " + GapCount(gaps) +
                                   minimum + ".");
    } else {
        std::string line = std::to_string(options.TrackCount) + " tracks asked for, but only " +
                           GapCount(plan.Splits.size() - segues) + minimum + " found" +
                           (blocked == 0 ? std::string() : " (" + blockedText.substr(2) + ")") +
                           (segues == 0 ? std::string()
                                        : " and " + std::to_string(segues) + " split" + (segues == 1 ? "" : "s") +
                                              " where the sound changes most");
        if (longestUnused)
            line += "; the longest unused run is " + Seconds(longestUnused->End - longestUnused->First) + " at " +
                    SectorTimeText(longestUnused->First);
        plan.Explanation.push_back(line + ".");
    }
    if (!plan.Doubtful.empty()) {
        std::string line = "To check:";
        for (size_t k = 0; k < plan.Doubtful.size(); ++k) line += (k ? ", " : " ") + SectorTimeText(plan.Doubtful[k]);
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
    floorDb = QuarterToDb(FindFloor(WorkLevelsOf(TSectorView{peaks, nullptr, count}, ClickSectorsOf(clickMs))).Level);
    return true;
}

TRelativeSplitPlan PlanRelativeSplit(const uint32_t* peaks, uint32_t count, const TRelativeSplitOptions& options) {
    return PlanRelativeSplit(TSectorView{peaks, nullptr, count}, options);
}

TRelativeSplitPlan PlanRelativeSplit(const TSectorView& sectors, const TRelativeSplitOptions& options,
                                     const TSectorAudio* audio) {
    TRelativeSplitPlan plan;
    const uint32_t count = sectors.Count;
    if (count == 0) {
        plan.CountMet = options.TrackCount <= 1;
        plan.Explanation.push_back("No noise floor: the recording is empty.");
        return plan;
    }
    const uint32_t clickSectors = ClickSectorsOf(options.ClickMs);
    const TWorkLevels work = WorkLevelsOf(sectors, clickSectors);
    const std::vector<int16_t>& quiet = work.Quiet;
    const TFloor found = FindFloor(work);
    const int floor = found.Level;
    const int margin = int(std::lround(options.MarginDb * kQuarters));
    const int threshold = floor + margin;
    const int highThreshold = found.High + margin;
    plan.HasFloor = true;
    plan.FloorDb = QuarterToDb(floor);
    plan.ThresholdDb = QuarterToDb(threshold);
    plan.FloorSector = found.At;
    plan.FloorFrom = found.From;
    plan.FloorTo = found.To;

    // How far a sector stands above the groove noise: in energy or in the high band, whichever
    // is more. Quiet music lies above it in the one or the other; the noise in neither.
    std::vector<int16_t> excess(count);
    for (uint32_t i = 0; i < count; ++i)
        excess[i] = int16_t(std::clamp(std::max(quiet[i] - threshold, work.High[i] - highThreshold), -1000, 1000));

    std::vector<int64_t> sums(size_t(count) + 1, 0);  // prefix sums of the levels, for means
    for (uint32_t i = 0; i < count; ++i) sums[i + 1] = sums[i] + quiet[i];
    auto sumOf = [&](uint32_t first, uint32_t end) { return sums[end] - sums[first]; };

    constexpr uint32_t kSurround = 2 * kSectorsPerSecond;
    const auto relpos = uint64_t(std::clamp(options.RelPos, 0, 100));
    const uint32_t minGap = std::max<uint32_t>(1, SecondsToSectors(options.MinGapSeconds));
    // The run-in and run-out grooves are not gaps between tracks: a run with less than a second
    // of sound between it and an end of the recording (a needle drop, a few loud ticks) is one.
    // Sound, for the ends, is at least 6 dB above the floor: the run-out's rumble and ticks
    // come within a small margin of it now and then.
    const int soundAbove = std::max(0, kEdgeSoundDb * kQuarters - margin);
    std::vector<uint32_t> sound(size_t(count) + 1, 0);  // prefix counts of sectors of sound
    for (uint32_t i = 0; i < count; ++i) sound[i + 1] = sound[i] + (excess[i] > soundAbove ? 1 : 0);
    constexpr uint32_t kEdgeSound = kSectorsPerSecond;
    {
        // Sound is a burst longer than a click; the ticks of the lead-in and run-out are not.
        auto soundAt = [&](uint32_t i) {
            for (uint32_t k = i; k <= i + clickSectors; ++k)
                if (k >= count || excess[k] <= soundAbove) return false;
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
    // Half the margin above the run's own lowest level: what of a run is the noise alone. A
    // fade-out has sunk under the noise there, so a split at any position lands in the gap.
    const int coreRise = std::max(margin / 2, 1);
    ForEachQuietStretch(excess.data(), count, 0, clickSectors, [&](TStretch s) {
        if (sound[s.First] < kEdgeSound || sound[count] - sound[s.End] < kEdgeSound) return;
        TGapRun run;
        run.First = s.First;
        run.End = s.End;
        int lowest = quiet[s.First];
        for (uint32_t i = s.First; i < s.End; ++i) lowest = std::min<int>(lowest, quiet[i]);
        const int core = lowest + coreRise;
        uint32_t coreFirst = s.First, coreEnd = s.End;
        while (coreFirst < s.End && quiet[coreFirst] > core) ++coreFirst;
        while (coreEnd > coreFirst && quiet[coreEnd - 1] > core) --coreEnd;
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

    // Pauses inside a piece come in rows, a few seconds apart and alike; a gap between tracks
    // stands alone, or is much the longest of the quiet runs around it, or the one of its row
    // down at the noise: a fade-out's or a soft intro's dips beside it lie higher and are
    // shallower (alike: within a quarter of the margin in level and kPauseDepthDb in depth).
    // Runs a little shorter than the minimum gap count in a row too, not only those split.
    {
        const uint32_t rowMin = std::min(minGap, SecondsToSectors(kPauseRowMinSeconds));
        std::vector<size_t> longEnough, members;
        for (size_t k = 0; k < plan.Runs.size(); ++k) {
            if (plan.Runs[k].Verdict == TGapVerdict::Split) longEnough.push_back(k);
            if (plan.Runs[k].End - plan.Runs[k].First >= rowMin) members.push_back(k);
        }
        const double alikeDb = options.MarginDb / 4;
        std::vector<bool> pause(longEnough.size(), false);
        for (size_t a = 0; a < longEnough.size(); ++a) {
            const TGapRun& run = plan.Runs[longEnough[a]];
            const double length = run.End - run.First;
            for (size_t b = 0; b < members.size() && !pause[a]; ++b) {
                const TGapRun& other = plan.Runs[members[b]];
                if (longEnough[a] == members[b]) continue;
                const uint32_t apart = other.First >= run.End ? other.First - run.End : run.First - other.End;
                pause[a] = apart <= kPauseRowSectors && (other.End - other.First) * kPauseLonger >= length &&
                           other.AboveFloorDb <= run.AboveFloorDb + alikeDb && other.DepthDb >= run.DepthDb - kPauseDepthDb;
            }
        }
        for (size_t a = 0; a < longEnough.size(); ++a)
            if (pause[a]) plan.Runs[longEnough[a]].Verdict = TGapVerdict::Pause;
    }

    // A short run the music comes out of as it went in is a rest inside a piece: the same level
    // and balance of high band to energy over the ten seconds either side (within kRestSameDb)
    // and the same level over the two seconds either side (within kRestResumeDb). A track's
    // end decays and the next one starts at a level of its own. On the tuning half of
    // bench/gaps_bench such rests were a third of the false splits and every run alike so
    // closely was one but one gap in 500. A short, shallow run that stays above half the margin
    // is a soft passage, not groove noise. Both are still there for a track count. A peak
    // table alone has no high band, and its level by itself is too weak a sign of a rest.
    if (sectors.Levels) {
        const TLevelSums sums(sectors, 0, count);
        const uint32_t restMax = SecondsToSectors(kRestSeconds);
        for (TGapRun& run : plan.Runs) {
            if (run.Verdict != TGapVerdict::Split || run.End - run.First >= restMax) continue;
            if (run.AboveFloorDb > options.MarginDb / 2 && run.DepthDb < kSoftDepthDb) {
                run.Verdict = TGapVerdict::Pause;
                continue;
            }
            const uint32_t a = run.First - std::min(run.First, kRestContext), b = std::min(count, run.End + kRestContext);
            const uint32_t a2 = run.First - std::min(run.First, kSurround), b2 = std::min(count, run.End + kSurround);
            if (a == run.First || b == run.End) continue;
            const double alike = sums.Change(a, run.First, run.End, b);
            const double resumes = std::abs(sums.Level(a2, run.First) - sums.Level(run.End, b2));
            if (alike < kRestSameDb * kQuarters && resumes < kRestResumeDb * kQuarters) run.Verdict = TGapVerdict::Pause;
        }
    }

    // Score the gaps that are long enough: length (up to 4 s counts), depth, how close the run
    // stays to the floor (a real gap is groove noise alone; a quiet passage of music lies
    // higher), and the distance to the next such gap (up to 30 s), so a short dip right
    // beside a real gap ranks low.
    std::vector<size_t> ranked;
    for (size_t k = 0; k < plan.Runs.size(); ++k)
        if (plan.Runs[k].Verdict == TGapVerdict::Split || plan.Runs[k].Verdict == TGapVerdict::Pause) ranked.push_back(k);
    for (size_t r = 0; r < ranked.size(); ++r) {
        TGapRun& run = plan.Runs[ranked[r]];
        uint32_t distance = 30 * kSectorsPerSecond;
        if (r > 0) distance = std::min(distance, run.First - plan.Runs[ranked[r - 1]].End);
        if (r + 1 < ranked.size()) distance = std::min(distance, plan.Runs[ranked[r + 1]].First - run.End);
        const double seconds = double(run.End - run.First) / kSectorsPerSecond;
        const double nearFloor = 1.0 - std::clamp(run.AboveFloorDb / std::max(options.MarginDb, 1.0), 0.0, 1.0);
        run.Score = std::min(seconds, 4.0) + run.DepthDb / 10.0 + 2.0 * nearFloor +
                    double(distance) / (30.0 * kSectorsPerSecond);
        run.Doubtful = seconds < kDoubtfulGapSeconds || run.DepthDb < kDoubtfulDepthDb ||
                       run.AboveFloorDb > options.MarginDb / 2;
    }
    // The gaps best first, then, for a track count only, the pauses.
    std::stable_sort(ranked.begin(), ranked.end(), [&](size_t a, size_t b) {
        const bool pa = plan.Runs[a].Verdict == TGapVerdict::Pause, pb = plan.Runs[b].Verdict == TGapVerdict::Pause;
        return pa != pb ? pb : plan.Runs[a].Score > plan.Runs[b].Score;
    });

    // Best first: a split that would make a track shorter than the minimum is left out, and
    // with a track count the rest are not needed once it is reached.
    const uint32_t minTrack = SecondsToSectors(options.MinTrackSeconds);
    const size_t wanted = options.TrackCount > 0 ? size_t(options.TrackCount - 1) : ranked.size();
    auto fits = [&](uint32_t s) {
        const auto next = std::lower_bound(plan.Splits.begin(), plan.Splits.end(), s);
        const uint32_t previous = next == plan.Splits.begin() ? 0 : *std::prev(next);
        const uint32_t following = next == plan.Splits.end() ? count : *next;
        return !(s - previous < minTrack || following - s < minTrack || s == previous || s == following);
    };
    auto insert = [&](uint32_t s, bool doubtful) {
        plan.Splits.insert(std::lower_bound(plan.Splits.begin(), plan.Splits.end(), s), s);
        if (doubtful) plan.Doubtful.insert(std::lower_bound(plan.Doubtful.begin(), plan.Doubtful.end(), s), s);
    };
    for (size_t k : ranked) {
        TGapRun& run = plan.Runs[k];
        if (run.Verdict == TGapVerdict::Pause) {
            if (options.TrackCount <= 0 || plan.Splits.size() >= wanted || !fits(run.SplitSector)) continue;
            run.Verdict = TGapVerdict::Split;
            run.Doubtful = true;
        }
        if (plan.Splits.size() >= wanted) {
            run.Verdict = TGapVerdict::NotNeeded;
            continue;
        }
        if (!fits(run.SplitSector)) {
            run.Verdict = TGapVerdict::TrackTooShort;
            continue;
        }
        insert(run.SplitSector, run.Doubtful);
    }
    // Tracks that run into each other: the rest of a count goes where the sound changes most,
    // in the longest track, each marked for the review; its windows clear of any quiet run. A
    // count that wants more such changes than there are gaps is more likely wrong than a side
    // of segues: it is left unmet, as the explanation says.
    size_t segues = 0;
    std::optional<TSegueFinder> segueFinder;
    if (audio) segueFinder.emplace(*audio);
    TSegueFinder* finder = segueFinder ? &*segueFinder : nullptr;
    const size_t fromGaps = plan.Splits.size();
    const bool fill = options.TrackCount > 0 && wanted > fromGaps && wanted - fromGaps <= std::max<size_t>(fromGaps, 1);
    auto clear = [&](uint32_t s) {
        const uint32_t a = s - std::min(s, kChangeSide), b = std::min(count, s + kChangeSide);
        return sound[b] - sound[a] == b - a;
    };
    while (fill && plan.Splits.size() < wanted) {
        uint32_t bestFirst = 0, bestEnd = 0;
        uint32_t previous = plan.SoundFirst;
        for (size_t k = 0; k <= plan.Splits.size(); ++k) {
            const uint32_t next = k < plan.Splits.size() ? plan.Splits[k] : std::max(plan.SoundEnd, previous);
            if (next - previous > bestEnd - bestFirst) bestFirst = previous, bestEnd = next;
            previous = std::max(previous, next);
        }
        if (bestEnd - bestFirst < 2 * std::max<uint32_t>(minTrack, 1)) break;
        double change = 0;
        const uint32_t first = bestFirst + std::max<uint32_t>(minTrack, 1), end = bestEnd - std::max<uint32_t>(minTrack, 1);
        uint32_t s = StrongestChangeWhere(sectors, first, end, &change, clear);
        // The levels over two seconds each side find where the music changes to a second or
        // two; the spectrum read again around it puts the split where the next piece comes in.
        TSpectralChange refined;
        if (change >= kSegueChangeDb && finder &&
            finder->Strongest(std::max(first, s - std::min(s, kSegueRefine)), std::min(end, s + kSegueRefine + 1), refined))
            s = refined.Sector;
        if (change < kSegueChangeDb || !fits(s)) break;
        insert(s, true);
        ++segues;
    }
    plan.CountMet = options.TrackCount <= 0 || plan.Splits.size() == wanted;
    Explain(plan, options, minGap, minTrack, segues);
    return plan;
}

uint32_t StrongestChange(const TSectorView& sectors, uint32_t first, uint32_t end, double* changeDb) {
    return StrongestChangeWhere(sectors, first, end, changeDb, [](uint32_t) { return true; });
}

TRelativeSplitPlan SplitRelativeToNoise(const TSectorView& sectors, uint32_t sectorBytes,
                                        const TRelativeSplitOptions& options,
                                        const std::function<void(uint64_t pos)>& splitAt, const TSectorAudio* audio) {
    TRelativeSplitPlan plan = PlanRelativeSplit(sectors, options, audio);
    for (uint32_t sector : plan.Splits) splitAt(uint64_t(sector) * sectorBytes);
    return plan;
}

TRelativeSplitPlan SplitRelativeToNoise(const uint32_t* peaks, uint32_t count, uint32_t sectorBytes,
                                        const TRelativeSplitOptions& options,
                                        const std::function<void(uint64_t pos)>& splitAt) {
    return SplitRelativeToNoise(TSectorView{peaks, nullptr, count}, sectorBytes, options, splitAt);
}

}  // namespace sw
