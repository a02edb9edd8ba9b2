// Accuracy of auto-split on generated record and tape sides (tests/support/RecordSide), the
// fixed-level mode (level 512, more than 150 sectors, 50%) beside the mode relative to the
// noise floor (defaults, then with the true track count), and the time the relative analysis
// takes over a 100-minute peak table.
//
// A true gap is found when a track of the resulting list starts inside it; every other track
// start is a false split. The distance is that of a found split from the gap's 50% point.
// Targets: defaults find at least 97% of the gaps with at most 1 false split per 10 sides;
// with the true count every side is right; the analysis of 100 minutes takes under 20 ms.
//
// The track-list guide is given the list a sleeve would print (each track from the middle of
// one gap to the next, whole seconds): true, 2% long and 2% short (a record played slightly
// slow or fast), and with each length off by up to 2 s and 6 s. Its boundary k is right when it lies
// inside gap k; a wrong boundary that is not marked doubtful is the harm to count (target 0).
//
// usage: gaps_bench [SIDES] [--sweep] [--verbose]   (default 48 sides)
//   --sweep     also tries other margins and minimum gaps, as the defaults were chosen
//   --verbose   one line per side and mode
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "support/RecordSide.h"
#include "tracks/AutoCut.h"
#include "tracks/Marker.h"
#include "tracks/RelativeSplit.h"
#include "tracks/TimeText.h"
#include "tracks/TrackList.h"
#include "tracks/TrackListGuide.h"

namespace {

using Clock = std::chrono::steady_clock;

struct TCorpusSide {
    swtest::TRecordSide Side;
    std::vector<uint32_t> Peaks;
};

// Track starts (sectors, the first track left out) after the byte positions went through the
// track list as the editor's SplitAt sends them.
std::vector<uint32_t> TrackStarts(const TCorpusSide& c, const std::vector<uint32_t>& positions) {
    const uint32_t sectorBytes = c.Side.SectorBytes();
    const uint32_t dataSize = c.Side.DataBytes();
    const std::array<uint32_t, 8> colors{};
    std::string name = "side";
    sw::TTrackList tracks;
    tracks.Reset(name, dataSize, 0);
    for (uint32_t pos : positions)
        tracks.Split(sw::ClampMarker(pos, dataSize, sectorBytes), sectorBytes, dataSize, name, colors);
    std::vector<uint32_t> starts;
    for (size_t k = 1; k < tracks.Count(); ++k) starts.push_back(tracks.Row(k).Data.Start / sectorBytes);
    return starts;
}

struct TScore {
    size_t Gaps = 0, Found = 0, FalseSplits = 0, Sides = 0, PerfectSides = 0;
    double WorstMs = 0;
    void Add(const TCorpusSide& c, const std::vector<uint32_t>& starts, bool verbose, const char* mode) {
        size_t found = 0;
        double worst = 0;
        for (const swtest::TTrueGap& g : c.Side.Gaps) {
            double best = -1;
            for (uint32_t s : starts)
                if (s >= std::floor(g.First) && s <= std::ceil(g.End)) {
                    const double d = std::abs(s - g.At(50));
                    if (best < 0 || d < best) best = d;
                }
            if (best >= 0) {
                ++found;
                worst = std::max(worst, best * 1000.0 / 75.0);
            }
        }
        const size_t falseSplits = starts.size() - found;
        Gaps += c.Side.Gaps.size();
        Found += found;
        FalseSplits += falseSplits;
        ++Sides;
        if (found == c.Side.Gaps.size() && falseSplits == 0) ++PerfectSides;
        WorstMs = std::max(WorstMs, worst);
        if (verbose) {
            std::string wrong;
            for (uint32_t s : starts) {
                bool inGap = false;
                for (const swtest::TTrueGap& g : c.Side.Gaps) inGap = inGap || (s >= std::floor(g.First) && s <= std::ceil(g.End));
                if (!inGap) wrong += " " + sw::SectorTimeText(s);
            }
            std::string missed;
            for (const swtest::TTrueGap& g : c.Side.Gaps) {
                bool hit = false;
                for (uint32_t s : starts) hit = hit || (s >= std::floor(g.First) && s <= std::ceil(g.End));
                if (!hit) missed += " " + sw::SectorTimeText(uint32_t(g.First)) + "-" + sw::SectorTimeText(uint32_t(g.End));
            }
            std::printf("  side %2u %5u Hz %u ch %2u bit hiss %5.1f dBFS  %-9s %2zu/%2zu found, %zu false, worst %6.0f ms\n",
                        c.Side.Seed, c.Side.Rate, unsigned(c.Side.Channels), unsigned(c.Side.Bits), c.Side.HissDb, mode,
                        found, c.Side.Gaps.size(), falseSplits, worst);
            if (!wrong.empty()) std::printf("    false at%s\n", wrong.c_str());
            if (!missed.empty()) std::printf("    missed%s\n", missed.c_str());
        }
    }
    void Print(const char* mode) const {
        std::printf("%-28s gaps found %5.1f%% (%zu of %zu), false splits %.2f per side (%zu), worst distance %.0f ms, "
                    "sides all right %zu of %zu\n",
                    mode, Gaps ? 100.0 * Found / Gaps : 100.0, Found, Gaps, Sides ? double(FalseSplits) / Sides : 0.0,
                    FalseSplits, WorstMs, PerfectSides, Sides);
    }
};

std::vector<uint32_t> FixedLevelPositions(const TCorpusSide& c) {
    std::vector<uint32_t> positions;
    const auto level = int16_t(sw::kAutoSplitDefaultLevel);
    sw::ScanSilences(c.Peaks.data(), uint32_t(c.Peaks.size()), c.Side.SectorBytes(), {int16_t(-level), level},
                     sw::kAutoSplitDefaultRelPos, sw::kAutoSplitDefaultMinRun,
                     [&](uint32_t pos) { positions.push_back(pos); });
    return positions;
}

std::vector<uint32_t> RelativePositions(const TCorpusSide& c, const sw::TRelativeSplitOptions& options) {
    std::vector<uint32_t> positions;
    sw::SplitRelativeToNoise(c.Peaks.data(), uint32_t(c.Peaks.size()), c.Side.SectorBytes(), options,
                             [&](uint32_t pos) { positions.push_back(pos); });
    return positions;
}

// The side's listed lengths, scaled by speed and each moved by up to jitter seconds (a
// deterministic draw per side).
std::vector<uint32_t> ListedLengths(const TCorpusSide& c, double speed, double jitter) {
    const std::vector<double> edges = swtest::SleeveEdges(c.Side);
    std::vector<uint32_t> lengths;
    uint32_t draw = c.Side.Seed * 2654435761u + 1;
    for (size_t k = 0; k + 1 < edges.size(); ++k) {
        draw = draw * 1664525u + 1013904223u;
        const double off = jitter * (double(draw >> 8) / double(1u << 24) * 2.0 - 1.0);
        lengths.push_back(uint32_t(std::max(1L, std::lround((edges[k + 1] - edges[k]) * speed + off))));
    }
    return lengths;
}

struct TGuideScore {
    size_t Boundaries = 0, Right = 0, Doubtful = 0, WrongSure = 0, RightDoubtful = 0, Sides = 0;
    void Add(const TCorpusSide& c, const std::vector<uint32_t>& lengths) {
        const sw::TGuidePlan plan = sw::PlanTrackListGuide(c.Peaks.data(), uint32_t(c.Peaks.size()), lengths, {});
        ++Sides;
        for (size_t k = 0; k < plan.Boundaries.size() && k < c.Side.Gaps.size(); ++k) {
            const sw::TGuideBoundary& b = plan.Boundaries[k];
            const swtest::TTrueGap& g = c.Side.Gaps[k];
            const bool right = b.Sector >= std::floor(g.First) && b.Sector <= std::ceil(g.End);
            ++Boundaries;
            Right += right;
            Doubtful += b.Doubtful();
            WrongSure += !right && !b.Doubtful();
            RightDoubtful += right && b.Doubtful();
        }
    }
    void Print(const char* mode) const {
        std::printf("%-28s boundaries right %5.1f%% (%zu of %zu), doubtful %.2f per side (%zu, %zu of them right), "
                    "wrong and not doubtful %zu\n",
                    mode, Boundaries ? 100.0 * Right / Boundaries : 100.0, Right, Boundaries,
                    Sides ? double(Doubtful) / Sides : 0.0, Doubtful, RightDoubtful, WrongSure);
    }
};

double MedianMs(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    int sides = 48;
    bool sweep = false, verbose = false;
    for (int k = 1; k < argc; ++k) {
        if (!std::strcmp(argv[k], "--sweep")) sweep = true;
        else if (!std::strcmp(argv[k], "--verbose")) verbose = true;
        else sides = std::max(1, std::atoi(argv[k]));
    }

    const auto madeFrom = Clock::now();
    std::vector<TCorpusSide> corpus;
    double minutes = 0;
    for (int s = 1; s <= sides; ++s) {
        swtest::TSideRecipe recipe;
        recipe.Seed = uint32_t(s);
        TCorpusSide c{swtest::MakeRecordSide(recipe), {}};
        c.Peaks = swtest::PeakTableOf(c.Side);
        minutes += double(c.Peaks.size()) / 75.0 / 60.0;
        corpus.push_back(std::move(c));
    }
    std::printf("%d generated sides, %.0f minutes, made in %.1f s\n", sides, minutes,
                std::chrono::duration<double>(Clock::now() - madeFrom).count());

    TScore fixed, relative, counted;
    for (const TCorpusSide& c : corpus) {
        fixed.Add(c, TrackStarts(c, FixedLevelPositions(c)), verbose, "fixed");
        relative.Add(c, TrackStarts(c, RelativePositions(c, {})), verbose, "relative");
        sw::TRelativeSplitOptions options;
        options.TrackCount = int(c.Side.Gaps.size() + 1);
        counted.Add(c, TrackStarts(c, RelativePositions(c, options)), verbose, "count");
    }
    fixed.Print("fixed level (512, 150, 50%)");
    relative.Print("relative, defaults");
    counted.Print("relative, true track count");
    struct TGuideMode {
        const char* Name;
        double Speed, Jitter;
    };
    for (const TGuideMode& m : {TGuideMode{"guide, the sleeve's times", 1.0, 0.0}, TGuideMode{"guide, times 2% long", 1.02, 0.0},
                                TGuideMode{"guide, times 2% short", 0.98, 0.0}, TGuideMode{"guide, times off by <= 2 s", 1.0, 2.0},
                                TGuideMode{"guide, times off by <= 6 s", 1.0, 6.0}}) {
        TGuideScore score;
        for (const TCorpusSide& c : corpus) score.Add(c, ListedLengths(c, m.Speed, m.Jitter));
        score.Print(m.Name);
    }

    if (sweep) {
        for (double margin : {4.0, 6.0, 7.0, 8.0, 10.0, 12.0})
            for (double minGap : {0.5, 0.8, 1.0}) {
                TScore score;
                sw::TRelativeSplitOptions options;
                options.MarginDb = margin;
                options.MinGapSeconds = minGap;
                for (const TCorpusSide& c : corpus) score.Add(c, TrackStarts(c, RelativePositions(c, options)), false, "");
                char mode[64];
                std::snprintf(mode, sizeof mode, "  margin %4.1f dB, gap %.1f s", margin, minGap);
                score.Print(mode);
            }
    }

    // 100 minutes of these sides' peak tables end to end: 450,000 entries.
    std::vector<uint32_t> table;
    for (size_t k = 0; table.size() < 450000; k = (k + 1) % corpus.size())
        table.insert(table.end(), corpus[k].Peaks.begin(), corpus[k].Peaks.end());
    table.resize(450000);
    std::vector<double> relativeMs, fixedMs;
    size_t splits = 0;
    for (int run = 0; run < 21; ++run) {
        const auto t0 = Clock::now();
        const sw::TRelativeSplitPlan plan = sw::PlanRelativeSplit(table.data(), uint32_t(table.size()), {});
        const auto t1 = Clock::now();
        size_t fixedSplits = 0;
        sw::ScanSilences(table.data(), uint32_t(table.size()), 2352, {-512, 512}, 50, 150,
                         [&](uint32_t) { ++fixedSplits; });
        const auto t2 = Clock::now();
        splits = plan.Splits.size() + fixedSplits;
        relativeMs.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        fixedMs.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
    }
    std::printf("100-minute table (450000 sectors): relative analysis %.2f ms median of 21 (target < 20 ms), "
                "fixed-level scan %.2f ms (%zu splits in all)\n",
                MedianMs(relativeMs), MedianMs(fixedMs), splits);
    // The guide over the same table with a list of 40 tracks of 2:30.
    const std::vector<uint32_t> forty(40, 150);
    std::vector<double> guideMs;
    for (int run = 0; run < 21; ++run) {
        const auto t0 = Clock::now();
        const sw::TGuidePlan plan = sw::PlanTrackListGuide(table.data(), uint32_t(table.size()), forty, {});
        guideMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        splits = plan.Boundaries.size();
    }
    std::printf("100-minute table, 40-track list: guide %.2f ms median of 21 (%zu boundaries)\n", MedianMs(guideMs),
                splits);
    return 0;
}
