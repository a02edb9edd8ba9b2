#include "tracks/TrackListGuide.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

#include "tracks/SegueFinder.h"
#include "tracks/TimeText.h"

namespace sw {
namespace {

// A gap at the window's edge loses this much score against one at the expected time: the
// listed lengths are rounded to the second, so nearness counts, but less than being a gap.
constexpr double kDistanceWeight = 1.0;
// A second gap whose value comes this close to the best makes the choice doubtful.
constexpr double kCloseValue = 0.75;
// Runs this near the best one are the same gap cut in two by a louder click.
constexpr uint32_t kSameGapSectors = 2 * 75;

std::string Fixed1(double value) {
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 1);
    return std::string(text, result.ptr);
}

std::string Fixed3(double value) {
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 3);
    return std::string(text, result.ptr);
}

std::string MinutesText(double seconds) {
    const auto s = uint64_t(std::llround(std::max(seconds, 0.0)));
    const std::string ss = std::to_string(s % 60);
    return std::to_string(s / 60) + ":" + (ss.size() < 2 ? "0" : "") + ss;
}

struct TLine {
    double First;  // sector of the list's time 0
    double Scale;  // recording seconds per listed second
};

struct TCandidate {
    const TGapRun* Run;
    double Value;
};

// Without a gap the change of sound is looked for this near the expected time: a listed
// length is rounded to the second, and a wider look finds the loud changes inside the music.
constexpr uint32_t kSegueReachSectors = 3 * 75;

// A listed length is rounded to the second: half of one is its doubt.
constexpr double kRoundingSeconds = 0.5;

// A chosen gap that may be quiet music rather than the groove alone: one of a row of pauses,
// shallow against the music around it, or well above the floor (near a listed boundary a short
// gap is as likely as a long one: length is no doubt here). The end of a piece that fades into
// the next is the usual wrong one. Measured on the tuning half: 8 dB marks 60% of the harsh
// sides' wrong boundaries and 40 right ones; 10 dB, 80% and 56 right ones, and a clean
// generated side's gap 9.9 dB deep.
constexpr double kWeakDepthDb = 8;
bool WeakGap(const TGapRun& run, double marginDb) {
    return run.Verdict == TGapVerdict::Pause || run.DepthDb < kWeakDepthDb || run.AboveFloorDb > marginDb / 2;
}

// Places every boundary along line: the best scored gap inside the window after the boundary
// before it, or the strongest change of sound near the expected time (tracks that run into
// each other).
std::vector<TGuideBoundary> Place(const TSectorView& sectors, const TRelativeSplitPlan& gaps,
                                  const std::vector<double>& cumulative, TLine line, uint32_t window,
                                  double marginDb) {
    const uint32_t count = sectors.Count;
    std::vector<TGuideBoundary> boundaries;
    const size_t n = cumulative.size();
    uint32_t previous = 0;
    for (size_t k = 0; k < n; ++k) {
        TGuideBoundary b;
        const double expected = line.First + line.Scale * cumulative[k] * kSectorsPerSecond;
        // Room for this boundary and those after it, one sector each at least.
        const auto highest = uint32_t(count - (n - k));
        b.ExpectedSector = uint32_t(std::clamp(std::lround(expected), long(previous) + 1, long(highest)));
        std::vector<TCandidate> candidates;
        for (const TGapRun& run : gaps.Runs) {
            if (run.Verdict == TGapVerdict::TooShort) continue;
            const double distance = std::abs(double(run.SplitSector) - expected);
            if (distance > window || run.SplitSector <= previous || run.SplitSector > highest) continue;
            candidates.push_back({&run, run.Score - kDistanceWeight * distance / std::max<uint32_t>(window, 1)});
        }
        const auto best = std::max_element(candidates.begin(), candidates.end(),
                                           [](const TCandidate& a, const TCandidate& c) { return a.Value < c.Value; });
        if (best == candidates.end()) {
            const uint32_t reach = std::min(window, kSegueReachSectors);
            const uint32_t from = std::max(previous + 1, b.ExpectedSector - std::min(b.ExpectedSector, reach));
            const uint32_t to = std::min(highest + 1, b.ExpectedSector + reach + 1);
            b.Sector = from < to ? StrongestChange(sectors, from, to) : b.ExpectedSector;
            b.Doubt = TGuideDoubt::NoGap;
        } else {
            b.Sector = best->Run->SplitSector;
            const TCandidate* runnerUp = nullptr;
            for (const TCandidate& c : candidates) {
                const uint32_t apart = c.Run->SplitSector > b.Sector ? c.Run->SplitSector - b.Sector
                                                                     : b.Sector - c.Run->SplitSector;
                if (apart > kSameGapSectors && (!runnerUp || c.Value > runnerUp->Value)) runnerUp = &c;
            }
            if (runnerUp && runnerUp->Value >= best->Value - kCloseValue) {
                b.Doubt = TGuideDoubt::CloseGaps;
                b.OtherSector = runnerUp->Run->SplitSector;
            } else if (WeakGap(*best->Run, marginDb)) {
                b.Doubt = TGuideDoubt::WeakGap;
            }
        }
        boundaries.push_back(b);
        previous = b.Sector;
    }
    return boundaries;
}

// The boundaries with no gap placed again, once the others are known: expected where the sure
// boundaries (or the music's ends) on either side put them, the listed lengths in between
// shared out along the recording, for the error of a rounded length and of a soft intro adds
// up along a whole side but not from one sure boundary to the next; there at the strongest
// change of spectrum (with the samples) or of the levels (the tables alone).
void PlaceSegues(const TSectorView& sectors, std::vector<TGuideBoundary>& boundaries,
                 const std::vector<double>& cumulative, double total, uint32_t musicFirst, uint32_t musicEnd,
                 uint32_t window, TSegueFinder* finder) {
    const size_t n = boundaries.size();
    for (size_t k = 0; k < n; ++k) {
        TGuideBoundary& b = boundaries[k];
        if (b.Doubt != TGuideDoubt::NoGap) continue;
        double fromListed = 0, fromSector = musicFirst, toListed = total, toSector = musicEnd;
        size_t lengthsBefore = k + 1, lengthsAfter = n - k;  // listed lengths to the anchor
        for (size_t j = k; j-- > 0;)
            if (!boundaries[j].Doubtful()) {
                fromListed = cumulative[j], fromSector = boundaries[j].Sector, lengthsBefore = k - j;
                break;
            }
        for (size_t j = k + 1; j < n; ++j)
            if (!boundaries[j].Doubtful()) {
                toListed = cumulative[j], toSector = boundaries[j].Sector, lengthsAfter = j - k;
                break;
            }
        const double share = toListed > fromListed ? (cumulative[k] - fromListed) / (toListed - fromListed) : 0.5;
        const uint32_t lowest = (k > 0 ? boundaries[k - 1].Sector : 0) + 1;
        const uint32_t highest = (k + 1 < n ? boundaries[k + 1].Sector : sectors.Count) - 1;
        if (lowest > highest) continue;
        b.ExpectedSector = uint32_t(std::clamp<double>(std::round(fromSector + share * (toSector - fromSector)), lowest, highest));
        // Each listed length is rounded to the second: half a second of doubt for each between
        // the boundary and its nearer anchor, and half a second more.
        const auto rounding = uint32_t(kSectorsPerSecond * kRoundingSeconds * double(std::min(lengthsBefore, lengthsAfter) + 1));
        const uint32_t reach = std::min(std::min(window, kSegueReachSectors), rounding);
        const uint32_t from = std::max(lowest, b.ExpectedSector - std::min(b.ExpectedSector, reach));
        const uint32_t to = std::min(highest + 1, b.ExpectedSector + reach + 1);
        TSpectralChange change;
        if (finder && finder->Strongest(from, to, change)) b.Sector = change.Sector;
        else b.Sector = StrongestChange(sectors, from, to);
    }
}

// The straight line through the music's ends and the boundaries found without doubt, least
// squares; false when it would rest on the ends alone.
bool FitLine(const std::vector<TGuideBoundary>& boundaries, const std::vector<double>& cumulative, double total,
             uint32_t musicFirst, uint32_t musicEnd, TLine& line) {
    std::vector<std::pair<double, double>> points{{0.0, double(musicFirst)}, {total, double(musicEnd)}};
    for (size_t k = 0; k < boundaries.size(); ++k)
        if (!boundaries[k].Doubtful()) points.emplace_back(cumulative[k], double(boundaries[k].Sector));
    if (points.size() < 3) return false;
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (const auto& [x, y] : points) sx += x, sy += y, sxx += x * x, sxy += x * y;
    const double m = double(points.size());
    const double d = m * sxx - sx * sx;
    if (d <= 0) return false;
    const double slope = (m * sxy - sx * sy) / d;  // sectors per listed second
    line.Scale = slope / kSectorsPerSecond;
    line.First = (sy - slope * sx) / m;
    return true;
}

}  // namespace

TGuidePlan PlanTrackListGuide(const uint32_t* peaks, uint32_t count, const std::vector<uint32_t>& lengthsSeconds,
                              const TGuideOptions& options) {
    return PlanTrackListGuide(TSectorView{peaks, nullptr, count}, lengthsSeconds, options);
}

TGuidePlan PlanTrackListGuide(const TSectorView& sectors, const std::vector<uint32_t>& lengthsSeconds,
                              const TGuideOptions& options, const TSectorAudio* audio) {
    const uint32_t count = sectors.Count;
    TGuidePlan plan;
    double total = 0;
    std::vector<double> cumulative;  // listed seconds up to each boundary
    for (size_t k = 0; k < lengthsSeconds.size(); ++k) {
        total += lengthsSeconds[k];
        if (k + 1 < lengthsSeconds.size()) cumulative.push_back(total);
    }
    const std::string listLine = "Track list: " + std::to_string(lengthsSeconds.size()) +
                                 (lengthsSeconds.size() == 1 ? " track, " : " tracks, ") + MinutesText(total) +
                                 " in all";
    if (lengthsSeconds.size() < 2 || total <= 0 || count <= lengthsSeconds.size()) {
        plan.Explanation.push_back(listLine + (lengthsSeconds.size() < 2 ? "; nothing to split."
                                                                          : "; the recording is too short for it."));
        return plan;
    }

    TRelativeSplitOptions gapOptions = options.Gaps;
    gapOptions.TrackCount = 0;
    gapOptions.MinTrackSeconds = 0;  // every long enough run is scored
    const TRelativeSplitPlan gaps = PlanRelativeSplit(sectors, gapOptions);
    plan.MusicFirst = gaps.SoundFirst;
    plan.MusicEnd = std::max(gaps.SoundEnd, gaps.SoundFirst + 1);
    const double music = double(plan.MusicEnd - plan.MusicFirst) / kSectorsPerSecond;

    const double window = std::clamp(options.WindowSeconds, kGuideMinWindowSeconds, kGuideMaxWindowSeconds);
    TLine line{double(plan.MusicFirst), music / total};
    auto windowOf = [&](const TLine& l) { return uint32_t(std::lround(window * kSectorsPerSecond * l.Scale)); };
    plan.Boundaries = Place(sectors, gaps, cumulative, line, windowOf(line), options.Gaps.MarginDb);
    // A second pass along the line the sure boundaries give: a soft intro or a long fade shifts
    // the music's ends, which the fit to the total alone takes for a change of speed.
    TLine fitted = line;
    if (FitLine(plan.Boundaries, cumulative, total, plan.MusicFirst, plan.MusicEnd, fitted) &&
        fitted.Scale > 0.8 * line.Scale && fitted.Scale < 1.25 * line.Scale) {
        line = fitted;
        plan.Boundaries = Place(sectors, gaps, cumulative, line, windowOf(line), options.Gaps.MarginDb);
    }
    plan.Scale = line.Scale;
    plan.WindowSectors = windowOf(line);
    std::optional<TSegueFinder> finder;
    if (audio) finder.emplace(*audio);
    PlaceSegues(sectors, plan.Boundaries, cumulative, total, plan.MusicFirst, plan.MusicEnd, plan.WindowSectors,
                finder ? &*finder : nullptr);

    plan.Explanation.push_back(listLine + "; the music here lasts " + MinutesText(music) + " (the list's times × " +
                               Fixed3(plan.Scale) + ").");
    const size_t doubtful = size_t(std::count_if(plan.Boundaries.begin(), plan.Boundaries.end(),
                                                 [](const TGuideBoundary& b) { return b.Doubtful(); }));
    plan.Explanation.push_back(std::to_string(plan.Boundaries.size()) +
                               (plan.Boundaries.size() == 1 ? " split" : " splits") + " within " +
                               Fixed1(double(plan.WindowSectors) / kSectorsPerSecond) + " s of the list's times, " +
                               std::to_string(doubtful) + " doubtful.");
    if (std::abs(plan.Scale - 1.0) > 0.1)
        plan.Explanation.push_back("The list's total is far from the music's length: is it the list of this side?");
    return plan;
}

std::string GuideDoubtText(const TGuidePlan& plan, size_t k) {
    const TGuideBoundary& b = plan.Boundaries.at(k);
    std::string text = "Track " + std::to_string(k + 2) + " at " + SectorTimeText(b.Sector) + ": ";
    switch (b.Doubt) {
        case TGuideDoubt::NoGap:
            return text + "no gap within " + Fixed1(double(plan.WindowSectors) / kSectorsPerSecond) +
                   " s of the list's time";
        case TGuideDoubt::CloseGaps:
            return text + "the gap at " + SectorTimeText(b.OtherSector) + " is nearly as likely";
        case TGuideDoubt::WeakGap:
            return text + "the gap is short, shallow or above the noise floor: perhaps a pause inside a track";
        case TGuideDoubt::None: break;
    }
    return text + "a gap at the list's time " + SectorTimeText(b.ExpectedSector);
}

}  // namespace sw
