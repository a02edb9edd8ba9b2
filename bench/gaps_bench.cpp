// Accuracy of auto-split on record sides, per mode: the mode relative to the noise floor at its
// defaults, with the true track count and with the sleeve's track list (the guide), and the
// fixed-level mode (level 512, more than 150 sectors, 50%) beside them; and the time the
// relative analysis takes over a 100-minute table.
//
// Sides: real music (bench/gap_corpus.sh decodes the pieces; --music DIR) with vinyl defects
// and with harsh ones (bench/MusicSide.h), and the generated sides of tests/support/RecordSide.
// Every corpus has a tuning half and a held-out half that share no piece and no seed; the
// figures are those of the held-out half unless --tune is given.
//
// A true gap is found when a track of the resulting list starts inside it; a segue (tracks that
// run into each other) when one starts within 1 s of the change; every other track start is a
// false split. Distances are those of a found split from the gap's middle. Doubtful marks
// catch a wrong boundary when the plan marks it (a false split, or a guide boundary outside
// its gap or segue). Targets, held out, at the defaults: vinyl 99% / 0.1 false per side, harsh
// 95% / 0.5, real music 97% / 0.2, generated as vinyl; with the count or the list every vinyl
// side right and 90% of the others; segues within 1 s on 80%; doubtful marks on 80% of the
// wrong boundaries; the analysis of 100 minutes under 20 ms.
//
// --cli PATH (more than once) runs that splicewell-cli's `split --auto-relative` (defaults, then
// --tracks N) and `split --tracklist` on every held-out side written as a WAV file, and scores
// its track lists the same way: today's program beside this one, on the same sides.
//
// --tables-only: the plans on the tables alone, reading no part of the samples again.
// --segues P: music sides where a piece runs into the one before with chance P (0.12 as made).
// --show NAME [--only]: that side's runs (and that side alone).
//
// usage: gaps_bench [--music DIR] [--sides N] [--tune] [--cli PATH]... [--verbose]
//                   [--margin DB] [--min-gap S] [--sweep] [--from K] [--runs] [--tables-only]
//                   [--segues P] [--show NAME [--only]]
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "MusicSide.h"
#include "audio/PcmFormat.h"
#include "audio/SectorLevels.h"
#include "audio/SectorReRead.h"
#include "audio/WaveUtil.h"
#include "support/RecordSide.h"
#include "tracks/AutoCut.h"
#include "tracks/Marker.h"
#include "tracks/RelativeSplit.h"
#include "tracks/TimeText.h"
#include "tracks/TrackList.h"
#include "tracks/TrackListGuide.h"

namespace {

using Clock = std::chrono::steady_clock;

struct TGapTruth {
    double First, End;
    double Middle() const { return (First + End) / 2; }
};

// One side as the analysis sees it, with its truth.
struct TSide {
    std::string Name;
    uint32_t SectorBytes = 2352, DataBytes = 0;
    std::vector<uint32_t> Peaks;
    std::vector<sw::TSectorLevel> Levels;
    std::vector<TGapTruth> Gaps;
    std::vector<double> Segues;      // sectors
    std::vector<double> Boundaries;  // sectors, in order: gap middles and segues
    double MusicFirst = 0, MusicEnd = 0;
    std::vector<float> MusicOverNoiseDb;  // music sides only: see TMusicSide
    // Writes the side as a WAV file (for --cli).
    std::function<void(const std::string&)> Write;
    // Its samples, for the plans that read parts again (real music only: the generated sides'
    // samples are not kept).
    std::shared_ptr<const sw::TMemorySectorAudio> Audio;
    double TabulateSeconds = 0;  // the tables made from the samples in memory, as the opening pass makes them
    sw::TSectorView View() const { return {Peaks.data(), Levels.data(), uint32_t(Peaks.size())}; }
};

// The tables the editor makes in its opening pass, of 16-bit or 8-bit sample bytes.
void Tabulate(TSide& s, const uint8_t* bytes, uint32_t n, uint16_t channels, uint16_t bits) {
    const uint32_t sectorBytes = s.SectorBytes;
    const sw::TSampleKind kind = bits == 8 ? sw::TSampleKind::UInt8 : sw::TSampleKind::Int16;
    const uint32_t frames = sectorBytes / (channels * bits / 8);
    for (uint32_t at = 0; at + sectorBytes <= n; at += sectorBytes) {
        s.Peaks.push_back(sw::PeakScanOf(kind)(bytes + at, sectorBytes / (2 * (bits / 8))));
        s.Levels.push_back(sw::SectorLevelOf(bytes + at, frames, channels, kind));
    }
}

TSide FromMusic(swbench::TMusicSide m, const char* kind) {
    TSide s;
    s.Name = std::string(kind) + " " + std::to_string(m.Seed);
    s.DataBytes = m.DataBytes();
    const auto t0 = Clock::now();
    Tabulate(s, reinterpret_cast<const uint8_t*>(m.Samples.data()), s.DataBytes, 2, 16);
    s.TabulateSeconds = std::chrono::duration<double>(Clock::now() - t0).count();
    for (const auto& g : m.Gaps) s.Gaps.push_back({g.First, g.End});
    s.Segues = m.Segues;
    s.Boundaries = m.Boundaries;
    s.MusicFirst = m.MusicFirst;
    s.MusicEnd = m.MusicEnd;
    s.MusicOverNoiseDb = m.MusicOverNoiseDb;
    auto shared = std::make_shared<swbench::TMusicSide>(std::move(m));
    shared->Samples.shrink_to_fit();
    s.Write = [shared](const std::string& path) { swbench::WriteMusicSide(*shared, path); };
    // The audio holds the side's samples alive with it.
    struct THeld {
        std::shared_ptr<swbench::TMusicSide> Side;
        sw::TMemorySectorAudio Audio;
    };
    auto held = std::make_shared<THeld>(THeld{shared, sw::TMemorySectorAudio(shared->Samples.data(), s.DataBytes,
                                                                            sw::PcmFormat(44100, 2, 16), 2352)});
    s.Audio = std::shared_ptr<const sw::TMemorySectorAudio>(held, &held->Audio);
    return s;
}

TSide FromGenerated(const swtest::TRecordSide& g) {
    TSide s;
    s.Name = "generated " + std::to_string(g.Seed);
    s.SectorBytes = g.SectorBytes();
    s.DataBytes = g.DataBytes();
    std::vector<uint8_t> bytes;
    bytes.reserve(s.DataBytes);
    swtest::RenderRecordSide(g, [&](const uint8_t* b, uint32_t n) { bytes.insert(bytes.end(), b, b + n); });
    Tabulate(s, bytes.data(), uint32_t(bytes.size()), g.Channels, g.Bits);
    for (const swtest::TTrueGap& t : g.Gaps) {
        s.Gaps.push_back({t.First, t.End});
        s.Boundaries.push_back(t.At(50));
    }
    const std::vector<double> edges = swtest::SleeveEdges(g);
    s.MusicFirst = edges.front();
    s.MusicEnd = edges.back();
    s.Write = [g](const std::string& path) { swtest::WriteRecordSide(g, path.c_str()); };
    return s;
}

// Track starts (sectors, the first track left out) after the byte positions went through the
// track list as the editor's SplitAt sends them.
std::vector<uint32_t> TrackStarts(const TSide& c, const std::vector<uint32_t>& positions) {
    const std::array<uint32_t, 8> colors{};
    std::string name = "side";
    sw::TTrackList tracks;
    tracks.Reset(name, c.DataBytes, 0);
    for (uint32_t pos : positions)
        tracks.Split(sw::ClampMarker(pos, c.DataBytes, c.SectorBytes), c.SectorBytes, c.DataBytes, name, colors);
    std::vector<uint32_t> starts;
    for (size_t k = 1; k < tracks.Count(); ++k) starts.push_back(tracks.Row(k).Data.Start / c.SectorBytes);
    return starts;
}

// Of a false split on a music side, for --verbose: how long the music alone stays under the
// noise around it (a pause no level can tell from a gap) and its highest level over noise
// within half a second.
struct TMusicAround {
    double UnderSeconds = 0, TopDb = -200;
};

TMusicAround MusicAt(const TSide& c, uint32_t s) {
    const std::vector<float>& m = c.MusicOverNoiseDb;
    TMusicAround around;
    if (s >= m.size()) return around;
    uint32_t a = s, b = s;
    while (a > 0 && m[a - 1] < 0) --a;
    while (b < m.size() && m[b] < 0) ++b;
    around.UnderSeconds = (b - a) / 75.0;
    for (uint32_t k = s - std::min<uint32_t>(s, 37); k < std::min<size_t>(m.size(), s + 38); ++k)
        around.TopDb = std::max(around.TopDb, double(m[k]));
    return around;
}

std::string MusicAround(const TSide& c, uint32_t s) {
    if (s >= c.MusicOverNoiseDb.size()) return "";
    const TMusicAround m = MusicAt(c, s);
    char text[64];
    std::snprintf(text, sizeof text, "[under %.1fs, top %+.0f]", m.UnderSeconds, m.TopDb);
    return text;
}

bool InGap(const TGapTruth& g, uint32_t s) { return s >= std::floor(g.First) && s <= std::ceil(g.End); }
bool NearSegue(double segue, uint32_t s) { return std::abs(double(s) - segue) <= 75; }

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

struct TScore {
    size_t Gaps = 0, Found = 0, FalseSplits = 0, Sides = 0, PerfectSides = 0;
    size_t Segues = 0, SeguesPlaced = 0, Wrong = 0, WrongDoubtful = 0, Doubtful = 0;
    std::vector<double> DistancesMs;
    bool HasDoubt = false;
    // starts: the track starts; doubtful: the sectors the plan marked (when it marks any).
    void Add(const TSide& c, const std::vector<uint32_t>& starts, const std::vector<uint32_t>* doubtful, bool verbose,
             const char* mode) {
        size_t found = 0, segues = 0;
        for (const TGapTruth& g : c.Gaps) {
            double best = -1;
            for (uint32_t s : starts)
                if (InGap(g, s)) {
                    const double d = std::abs(s - g.Middle());
                    if (best < 0 || d < best) best = d;
                }
            if (best >= 0) {
                ++found;
                DistancesMs.push_back(best * 1000.0 / 75.0);
            }
        }
        for (double segue : c.Segues) {
            bool placed = false;
            for (uint32_t s : starts) placed = placed || NearSegue(segue, s);
            segues += placed;
        }
        std::string wrongText;
        size_t falseSplits = 0;
        for (uint32_t s : starts) {
            bool right = false;
            for (const TGapTruth& g : c.Gaps) right = right || InGap(g, s);
            for (double segue : c.Segues) right = right || NearSegue(segue, s);
            const bool marked = doubtful && std::binary_search(doubtful->begin(), doubtful->end(), s);
            Doubtful += marked;
            if (!right) {
                ++falseSplits;
                ++Wrong;
                WrongDoubtful += marked;
                wrongText += " " + sw::SectorTimeText(s) + (marked ? "?" : "") + MusicAround(c, s);
            }
        }
        HasDoubt = HasDoubt || doubtful;
        Gaps += c.Gaps.size();
        Found += found;
        Segues += c.Segues.size();
        SeguesPlaced += segues;
        FalseSplits += falseSplits;
        ++Sides;
        const bool perfect = found == c.Gaps.size() && segues == c.Segues.size() && falseSplits == 0;
        PerfectSides += perfect;
        if (verbose && !perfect) {
            std::string missed;
            for (const TGapTruth& g : c.Gaps) {
                bool hit = false;
                for (uint32_t s : starts) hit = hit || InGap(g, s);
                if (!hit) missed += " " + sw::SectorTimeText(uint32_t(g.First)) + "-" + sw::SectorTimeText(uint32_t(g.End));
            }
            for (double segue : c.Segues) {
                bool hit = false;
                for (uint32_t s : starts) hit = hit || NearSegue(segue, s);
                if (!hit) missed += " segue " + sw::SectorTimeText(uint32_t(segue));
            }
            std::printf("  %-14s %-10s %zu/%zu gaps, %zu/%zu segues, %zu false%s%s%s%s\n", c.Name.c_str(), mode, found,
                        c.Gaps.size(), segues, c.Segues.size(), falseSplits, wrongText.empty() ? "" : "; false at",
                        wrongText.c_str(), missed.empty() ? "" : "; missed", missed.c_str());
        }
    }
    void Print(const std::string& mode) const {
        char doubt[64] = "       -";
        if (HasDoubt)
            std::snprintf(doubt, sizeof doubt, "%3.0f%% of %zu (+%zu)", Wrong ? 100.0 * WrongDoubtful / Wrong : 100.0, Wrong,
                          Doubtful - WrongDoubtful);
        char segue[32] = "     -";
        if (Segues) std::snprintf(segue, sizeof segue, "%zu of %zu", SeguesPlaced, Segues);
        std::printf("  %-34s %6.1f%% %6.2f %5zu/%-3zu %7.0f %7.0f  %-21s %s\n", mode.c_str(),
                    Gaps ? 100.0 * Found / Gaps : 100.0, Sides ? double(FalseSplits) / Sides : 0.0, PerfectSides, Sides,
                    Percentile(DistancesMs, 0.5), Percentile(DistancesMs, 0.95), doubt, segue);
    }
};

void PrintHeader(const std::string& corpus, size_t sides, size_t gaps, size_t segues, double minutes) {
    std::printf("\n%s: %zu sides, %zu gaps, %zu segues, %.0f minutes\n", corpus.c_str(), sides, gaps, segues, minutes);
    std::printf("  %-34s %7s %6s %9s %7s %7s  %-21s %s\n", "mode", "found", "false", "right", "med ms", "p95 ms",
                "doubt caught (+right)", "segues <1s");
}

std::vector<uint32_t> ListedLengths(const TSide& c) {
    std::vector<double> edges{c.MusicFirst * 75};
    edges.insert(edges.end(), c.Boundaries.begin(), c.Boundaries.end());
    edges.push_back(c.MusicEnd * 75);
    std::vector<uint32_t> lengths;
    for (size_t k = 0; k + 1 < edges.size(); ++k)
        lengths.push_back(uint32_t(std::max(1L, std::lround((edges[k + 1] - edges[k]) / 75.0))));
    return lengths;
}

struct TModeScores {
    TScore Defaults, Count, List, Fixed;
    // The parts read again by the count and the list, against the whole sides; the time the
    // plans take more with them than on the tables alone, against the time the tables took.
    uint64_t SectorsReRead = 0, Sectors = 0;
    double ReReadSeconds = 0, TabulateSeconds = 0;
};

// reRead: the plans may read parts of the samples again (as the editor and the command line do).
void ScoreInProcess(const TSide& c, const sw::TRelativeSplitOptions& base, TModeScores& m, bool verbose, bool reRead) {
    const sw::TSectorAudio* audio = reRead ? c.Audio.get() : nullptr;
    {
        std::vector<uint32_t> positions;
        sw::ScanSilences(c.Peaks.data(), uint32_t(c.Peaks.size()), c.SectorBytes, {-512, 512}, sw::kAutoSplitDefaultRelPos,
                         sw::kAutoSplitDefaultMinRun, [&](uint32_t pos) { positions.push_back(pos); });
        m.Fixed.Add(c, TrackStarts(c, positions), nullptr, false, "fixed");
    }
    for (int tracks : {0, int(c.Boundaries.size() + 1)}) {
        sw::TRelativeSplitOptions options = base;
        options.TrackCount = tracks;
        std::vector<uint32_t> positions;
        const sw::TRelativeSplitPlan plan =
            sw::SplitRelativeToNoise(c.View(), c.SectorBytes, options, [&](uint32_t pos) { positions.push_back(pos); }, audio);
        (tracks ? m.Count : m.Defaults).Add(c, TrackStarts(c, positions), &plan.Doubtful, verbose, tracks ? "count" : "defaults");
    }
    sw::TGuideOptions guide;
    guide.Gaps = base;
    const uint64_t readBefore = audio ? c.Audio->SectorsRead() : 0;
    const auto t0 = Clock::now();
    const sw::TGuidePlan plan = sw::PlanTrackListGuide(c.View(), ListedLengths(c), guide, audio);
    if (audio) {
        sw::TRelativeSplitOptions count = base;
        count.TrackCount = int(c.Boundaries.size() + 1);
        sw::PlanRelativeSplit(c.View(), count, audio);
        const auto t2 = Clock::now();
        sw::PlanTrackListGuide(c.View(), ListedLengths(c), guide);
        sw::PlanRelativeSplit(c.View(), count);
        const auto t3 = Clock::now();
        m.SectorsReRead += c.Audio->SectorsRead() - readBefore;
        m.Sectors += c.Peaks.size();
        m.ReReadSeconds += std::chrono::duration<double>((t2 - t0) - (t3 - t2)).count();
        m.TabulateSeconds += c.TabulateSeconds;
    }
    std::vector<uint32_t> positions, doubtful;
    for (const sw::TGuideBoundary& b : plan.Boundaries) {
        positions.push_back(b.Sector * c.SectorBytes);
        if (b.Doubtful()) doubtful.push_back(b.Sector);
    }
    std::sort(doubtful.begin(), doubtful.end());
    m.List.Add(c, TrackStarts(c, positions), &doubtful, verbose, "list");
}

// A CLI's track list: the third column (start byte) of every line but the first track's.
std::vector<uint32_t> RunCli(const std::string& cli, const std::string& args) {
    const std::string command = cli + " " + args + " 2>/dev/null";
    std::vector<uint32_t> positions;
    const std::unique_ptr<FILE, int (*)(FILE*)> p(popen(command.c_str(), "r"), &pclose);
    if (!p) return positions;
    char line[4096];
    while (std::fgets(line, sizeof line, p.get())) {
        unsigned number = 0;
        char name[1024];
        unsigned long start = 0;
        if (std::sscanf(line, "%u\t%1023[^\t]\t%lu", &number, name, &start) == 3 && number > 1) positions.push_back(uint32_t(start));
    }
    return positions;
}

void ScoreCli(const TSide& c, const std::string& cli, const std::string& scratch, TModeScores& m, bool verbose) {
    const std::string wav = scratch + "/side.wav", list = scratch + "/side.txt";
    {
        const std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(list.c_str(), "w"), &std::fclose);
        const std::vector<uint32_t> lengths = ListedLengths(c);
        for (size_t k = 0; k < lengths.size(); ++k)
            std::fprintf(f.get(), "%zu. Track %zu %u:%02u\n", k + 1, k + 1, lengths[k] / 60, lengths[k] % 60);
    }
    m.Defaults.Add(c, TrackStarts(c, RunCli(cli, "split " + wav + " --auto-relative")), nullptr, verbose, "cli");
    m.Count.Add(c, TrackStarts(c, RunCli(cli, "split " + wav + " --auto-relative --tracks " + std::to_string(c.Boundaries.size() + 1))),
                nullptr, verbose, "cli count");
    m.List.Add(c, TrackStarts(c, RunCli(cli, "split " + wav + " --tracklist " + list)), nullptr, verbose, "cli list");
}

// --runs: every run the defaults consider a gap, with what tells a gap from a pause inside a
// piece, one line each: its class (gap; pause: the music under the noise; quiet: music above
// it), verdict, length, depth and height above the floor; then, in dB, over the 2 s before and
// after it the mean energy (lvB, lvA) and high band less energy (tiB, tiA), and over the 10 s
// before and after the same (LB, LA, TB, TA), energy less quietest quarter (DB, DA), the
// quietest quarter's high band less its energy (QB, QA) and the spread of the energy (SB, SA).
void DumpRuns(const std::vector<TSide>& sides, const sw::TRelativeSplitOptions& base) {
    for (const TSide& c : sides) {
        const sw::TRelativeSplitPlan plan = sw::PlanRelativeSplit(c.View(), base);
        const auto n = uint32_t(c.Levels.size());
        auto mean = [&](uint32_t a, uint32_t b, int which) {
            double sum = 0;
            for (uint32_t k = a; k < b; ++k)
                sum += which == 0   ? c.Levels[k].Rms
                       : which == 1 ? c.Levels[k].High - c.Levels[k].Rms
                       : which == 2 ? c.Levels[k].Rms - c.Levels[k].QuietRms
                                    : c.Levels[k].QuietHigh - c.Levels[k].QuietRms;
            return b > a ? sum / (b - a) / 4.0 : 0.0;
        };
        auto spread = [&](uint32_t a, uint32_t b) {
            double sum = 0, sq = 0;
            for (uint32_t k = a; k < b; ++k) sum += c.Levels[k].Rms / 4.0, sq += c.Levels[k].Rms / 4.0 * c.Levels[k].Rms / 4.0;
            return b > a ? std::sqrt(std::max(0.0, sq / (b - a) - (sum / (b - a)) * (sum / (b - a)))) : 0.0;
        };
        for (const sw::TGapRun& r : plan.Runs) {
            if (r.Verdict == sw::TGapVerdict::TooShort) continue;
            bool gap = false;
            for (const TGapTruth& g : c.Gaps) gap = gap || InGap(g, r.SplitSector);
            const char* kind = gap ? "gap" : "music";
            if (!gap && !c.MusicOverNoiseDb.empty()) kind = MusicAt(c, r.SplitSector).TopDb < 0 ? "pause" : "quiet";
            const uint32_t w = 150, W = 750;
            const uint32_t b0 = r.First - std::min(r.First, w), a1 = std::min(n, r.End + w);
            const uint32_t B0 = r.First - std::min(r.First, W), A1 = std::min(n, r.End + W);
            std::printf("RUN %-12s %-5s v%d len %.2f depth %.1f above %.1f lvB %.1f lvA %.1f tiB %.1f tiA %.1f "
                        "LB %.1f LA %.1f TB %.1f TA %.1f DB %.1f DA %.1f QB %.1f QA %.1f SB %.1f SA %.1f score %.2f\n",
                        c.Name.c_str(), kind, int(r.Verdict), (r.End - r.First) / 75.0, r.DepthDb, r.AboveFloorDb,
                        mean(b0, r.First, 0), mean(r.End, a1, 0), mean(b0, r.First, 1), mean(r.End, a1, 1),
                        mean(B0, r.First, 0), mean(r.End, A1, 0), mean(B0, r.First, 1), mean(r.End, A1, 1),
                        mean(B0, r.First, 2), mean(r.End, A1, 2), mean(B0, r.First, 3), mean(r.End, A1, 3),
                        spread(B0, r.First), spread(r.End, A1), r.Score);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::string musicDir;
    int sides = 30;
    int from = 0;  // --from K: the sides after the first K of the half (more sides of the same pieces)
    bool tune = false, verbose = false, sweep = false, runsDump = false;
    bool reRead = true, onlyShown = false;
    double segueChance = 0.12;  // --segues P: more pieces run into the one before
    std::vector<std::string> clis;
    std::string showSide;  // --show NAME: that side's runs
    sw::TRelativeSplitOptions base;
    for (int k = 1; k < argc; ++k) {
        const std::string a = argv[k];
        const bool more = k + 1 < argc;
        if (a == "--music" && more) musicDir = argv[++k];
        else if (a == "--sides" && more) sides = std::max(1, std::atoi(argv[++k]));
        else if (a == "--from" && more) from = std::max(0, std::atoi(argv[++k]));
        else if (a == "--cli" && more) clis.push_back(argv[++k]);
        else if (a == "--margin" && more) base.MarginDb = std::atof(argv[++k]);
        else if (a == "--min-gap" && more) base.MinGapSeconds = std::atof(argv[++k]);
        else if (a == "--show" && more) showSide = argv[++k];
        else if (a == "--tune") tune = true;
        else if (a == "--verbose") verbose = true;
        else if (a == "--sweep") sweep = true;
        else if (a == "--runs") runsDump = true;
        else if (a == "--tables-only") reRead = false;
        else if (a == "--only") onlyShown = true;
        else if (a == "--segues" && more) segueChance = std::clamp(std::atof(argv[++k]), 0.0, 1.0);
        else {
            std::fprintf(stderr, "usage: gaps_bench [--music DIR] [--sides N] [--tune] [--cli PATH]... [--verbose] "
                                 "[--margin DB] [--min-gap S] [--sweep] [--from K] [--runs] [--tables-only] "
                                 "[--segues P] [--show NAME [--only]]\n");
            return 2;
        }
    }
    const int half = tune ? 0 : 1;
    std::printf("%s half; relative options: margin %.1f dB, minimum gap %.2f s, clicks %d ms\n",
                tune ? "tuning" : "held-out", base.MarginDb, base.MinGapSeconds, base.ClickMs);

    struct TCorpus {
        std::string Name;
        std::vector<TSide> Sides;
    };
    std::vector<TCorpus> corpora;
    const auto madeFrom = Clock::now();
    if (!musicDir.empty()) {
        const std::vector<swbench::TPiece> pieces = swbench::LoadPieces(musicDir, half);
        if (pieces.size() < 8) {
            std::fprintf(stderr, "gaps_bench: too few pieces in %s (run bench/gap_corpus.sh)\n", musicDir.c_str());
            return 1;
        }
        for (auto [kind, name] : {std::pair{swbench::TDefects::Vinyl, "real music, vinyl"},
                                  std::pair{swbench::TDefects::Harsh, "real music, harsh"}}) {
            TCorpus c{name, std::vector<TSide>(size_t(sides))};
            // Four sides at a time: each is made and tabulated on its own.
            std::vector<std::thread> makers;
            for (int t = 0; t < 4; ++t)
                makers.emplace_back([&, t, kind = kind] {
                    const char* tag = kind == swbench::TDefects::Vinyl ? "vinyl" : "harsh";
                    for (int s = t; s < sides; s += 4)
                        if (showSide.empty() || !onlyShown || showSide == tag + (" " + std::to_string(half * 1000 + from + s + 1)))
                            c.Sides[size_t(s)] =
                                FromMusic(swbench::MakeMusicSide(pieces, uint32_t(half * 1000 + from + s + 1), kind, segueChance), tag);
                });
            for (std::thread& m : makers) m.join();
            // --only: the shown side alone.
            std::erase_if(c.Sides, [](const TSide& side) { return side.Peaks.empty(); });
            corpora.push_back(std::move(c));
        }
    }
    {
        TCorpus c{"generated", {}};
        for (int s = 0; s < sides; ++s) {
            swtest::TSideRecipe recipe;
            recipe.Seed = uint32_t(half * 1000 + 500 + from + s);
            c.Sides.push_back(FromGenerated(swtest::MakeRecordSide(recipe)));
        }
        corpora.push_back(std::move(c));
    }
    std::printf("corpus made in %.1f s\n", std::chrono::duration<double>(Clock::now() - madeFrom).count());

    std::string scratch;
    if (!clis.empty()) {
        char pattern[] = "/tmp/gaps-bench-XXXXXX";
        if (!mkdtemp(pattern)) return 1;
        scratch = pattern;
    }
    for (const TCorpus& corpus : corpora) {
        size_t gaps = 0, segues = 0;
        double minutes = 0;
        for (const TSide& s : corpus.Sides) gaps += s.Gaps.size(), segues += s.Segues.size(), minutes += s.Peaks.size() / 75.0 / 60.0;
        PrintHeader(corpus.Name, corpus.Sides.size(), gaps, segues, minutes);
        TModeScores m;
        for (const TSide& s : corpus.Sides) {
            ScoreInProcess(s, base, m, verbose, reRead);
            if (s.Name == showSide) {
                const sw::TRelativeSplitPlan plan = sw::PlanRelativeSplit(s.View(), base);
                for (const std::string& line : plan.Explanation) std::printf("    %s\n", line.c_str());
                for (const sw::TGapRun& r : plan.Runs)
                    std::printf("    run %s-%s %.2f s depth %.1f above %.1f score %.2f verdict %d%s\n",
                                sw::SectorTimeText(r.First).c_str(), sw::SectorTimeText(r.End).c_str(),
                                (r.End - r.First) / 75.0, r.DepthDb, r.AboveFloorDb, r.Score, int(r.Verdict),
                                r.Doubtful ? " doubtful" : "");
            }
        }
        if (runsDump) DumpRuns(corpus.Sides, base);
        m.Defaults.Print("relative, defaults");
        m.Count.Print("relative, true track count");
        m.List.Print("guide, the sleeve's track list");
        m.Fixed.Print("fixed level (512, 150, 50%)");
        if (m.Sectors)
            std::printf("  read again by the count and the list: %.2f%% of the sides, in %.3fx the time of their tables\n",
                        100.0 * double(m.SectorsReRead) / double(m.Sectors), m.ReReadSeconds / std::max(m.TabulateSeconds, 1e-9));
        for (const std::string& cli : clis) {
            TModeScores c;
            for (const TSide& s : corpus.Sides) {
                s.Write(scratch + "/side.wav");
                ScoreCli(s, cli, scratch, c, verbose);
            }
            const std::string tag = "[" + cli.substr(cli.size() > 22 ? cli.size() - 22 : 0) + "]";
            c.Defaults.Print("cli defaults " + tag);
            c.Count.Print("cli count " + tag);
            c.List.Print("cli list " + tag);
        }
        if (sweep)
            for (double margin : {3.0, 4.0, 5.0, 6.0})
                for (double minGap : {0.5, 0.8, 1.0, 1.5}) {
                    sw::TRelativeSplitOptions o = base;
                    o.MarginDb = margin;
                    o.MinGapSeconds = minGap;
                    TModeScores s;
                    for (const TSide& side : corpus.Sides) ScoreInProcess(side, o, s, false, reRead);
                    char mode[64];
                    std::snprintf(mode, sizeof mode, "margin %.0f, gap %.1f", margin, minGap);
                    s.Defaults.Print(mode);
                }
    }
    if (!scratch.empty()) {
        std::remove((scratch + "/side.wav").c_str());
        std::remove((scratch + "/side.txt").c_str());
        rmdir(scratch.c_str());
    }

    // 100 minutes of the generated sides' tables end to end: 450,000 entries.
    std::vector<uint32_t> peaks;
    std::vector<sw::TSectorLevel> levels;
    const std::vector<TSide>& gen = corpora.back().Sides;
    for (size_t k = 0; peaks.size() < 450000; k = (k + 1) % gen.size()) {
        peaks.insert(peaks.end(), gen[k].Peaks.begin(), gen[k].Peaks.end());
        levels.insert(levels.end(), gen[k].Levels.begin(), gen[k].Levels.end());
    }
    peaks.resize(450000);
    levels.resize(450000);
    std::vector<double> relativeMs, guideMs;
    size_t splits = 0;
    const std::vector<uint32_t> forty(40, 150);
    for (int run = 0; run < 21; ++run) {
        const auto t0 = Clock::now();
        const sw::TRelativeSplitPlan plan = sw::PlanRelativeSplit(sw::TSectorView{peaks.data(), levels.data(), 450000}, {});
        const auto t1 = Clock::now();
        const sw::TGuidePlan guide = sw::PlanTrackListGuide(sw::TSectorView{peaks.data(), levels.data(), 450000}, forty, {});
        const auto t2 = Clock::now();
        splits = plan.Splits.size() + guide.Boundaries.size();
        relativeMs.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        guideMs.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
    }
    std::printf("\n100-minute tables (450000 sectors): relative analysis %.2f ms, guide with 40 tracks %.2f ms, "
                "medians of 21 (target < 20 ms; %zu splits)\n",
                Percentile(relativeMs, 0.5), Percentile(guideMs, 0.5), splits);
    return 0;
}
