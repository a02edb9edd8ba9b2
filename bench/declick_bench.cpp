// Click repair on a record side made from real music (free recordings from Debian packages:
// drascula-music, fb-music-high), decoded by ffmpeg to 44100 Hz 16-bit stereo, with clicks
// laid on it at known places, and the same noisy side through ffmpeg's adeclick (its defaults)
// side by side.
//
// The side is cut in minutes: in each, 25 s of isolated clicks (one every 0.3-1.5 s, 0.05-3 ms
// long, peak -40 to 0 dBFS), 10 s of dense crackle (one every 3-20 ms, 0.05-0.5 ms, -40 to
// -10 dBFS) and 25 s with no click at all. A click is a burst of noise and ringing under a
// sharp attack and a decay, on both channels at gains of its own (one in ten on one channel).
//
// Per repairer: clicks found (a click counts when the energy of output - clean over its
// frames is at least 10 dB under that of noisy - clean), the residual click energy (all
// clicks' output - clean against noisy - clean), false repairs per click-free minute (runs of
// changed samples there), the change outside the clicks (share of those samples changed, the
// largest change, its RMS) and the time (medians of RUNS, beside the side's length). Ours is
// timed in the core alone and through `splicewell-cli split --export --declick` on one track
// (one core) beside the plain export.
//
// usage: declick_bench [--runs N] [--strength gentle|normal|strong] [--ours-only] [--control]
//                      [--control-fill spectral|period] [--keep DIR] [MUSIC...]
//   MUSIC: audio files ffmpeg reads (default: three pieces of the packages above)
//   --control: first the fill alone at the clicks' known places, broken down (see Control)
//   --control-fill spectral|period: in the control, the clicks of 0.5 ms or more filled on
//     from the repairer's fill by sparse-spectrum inpainting (SpectralFill.h), or copied from a
//     period of the music before and after (PeriodFill), to compare with the repairer's alone
//   --ours-only: neither adeclick nor the export, for trying settings
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <span>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "Median.h"
#include "output/RepairStream.h"
#include "SpectralFill.h"
#include "restore/ClickRepairer.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr uint32_t kRate = 44100;
constexpr unsigned kChannels = 2;

struct TClick {
    uint32_t Start = 0, Frames = 0;
    bool Dense = false;
    double PeakDb = 0;  // dBFS
};

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

int Run(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<int16_t> ReadRaw(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

void WriteRaw(const std::string& path, const std::vector<int16_t>& s) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(s.data()), std::streamsize(s.size() * 2));
}

void WriteWav(const std::string& path, const std::vector<int16_t>& s) {
    const uint32_t data = uint32_t(s.size() * 2);
    uint8_t h[44] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 2, 0};
    auto put32 = [&](int at, uint32_t v) {
        for (int i = 0; i < 4; ++i) h[at + i] = uint8_t(v >> (8 * i));
    };
    put32(4, 36 + data);
    put32(24, kRate);
    put32(28, kRate * 4);
    h[32] = 4;
    h[34] = 16;
    std::memcpy(h + 36, "data", 4);
    put32(40, data);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(h), 44);
    out.write(reinterpret_cast<const char*>(s.data()), std::streamsize(data));
}

// Clicks laid on clean, into noisy; the list in order.
std::vector<TClick> LayClicks(const std::vector<int16_t>& clean, std::vector<int16_t>& noisy, std::mt19937& rng) {
    noisy = clean;
    const uint32_t frames = uint32_t(clean.size() / kChannels);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    auto uniform = [&](double lo, double hi) { return lo + (hi - lo) * unit(rng); };
    std::vector<TClick> clicks;
    auto lay = [&](uint32_t at, double ms, double dbfs, bool dense) {
        const uint32_t n = std::max<uint32_t>(2, uint32_t(std::lround(ms * kRate / 1000.0)));
        if (at + n >= frames) return;
        const double peak = std::pow(10.0, dbfs / 20.0) * 32767.0;
        const bool oneSide = unit(rng) < 0.1;
        const double gain[2] = {unit(rng) < 0.5 ? 1.0 : uniform(0.3, 1.0), 0};
        const double other = oneSide ? 0.0 : (gain[0] < 1.0 ? 1.0 : uniform(0.3, 1.0));
        const double ring = uniform(2000.0, 9000.0) * 2 * M_PI / kRate;
        const double sign = unit(rng) < 0.5 ? -1 : 1;
        std::vector<double> shape(n);
        double top = 1e-9;
        const uint32_t attack = std::max<uint32_t>(1, n / 10);
        for (uint32_t i = 0; i < n; ++i) {
            const double env = i < attack ? double(i + 1) / attack : std::exp(-2.5 * double(i - attack) / n);
            shape[i] = env * (0.6 * uniform(-1, 1) + 0.4 * sign * std::cos(ring * i) + 0.3 * sign);
            top = std::max(top, std::fabs(shape[i]));
        }
        for (uint32_t i = 0; i < n; ++i)
            for (unsigned c = 0; c < kChannels; ++c) {
                const double g = c == 0 ? gain[0] : other;
                int16_t& s = noisy[size_t(at + i) * kChannels + c];
                s = int16_t(std::clamp(double(s) + g * peak * shape[i] / top, -32768.0, 32767.0));
            }
        clicks.push_back({at, n, dense, dbfs});
    };
    const uint32_t minute = 60 * kRate;
    for (uint32_t m = 0; m * minute < frames; ++m) {
        const uint32_t base = m * minute;
        for (double t = uniform(0.3, 1.5); t < 25.0; t += uniform(0.3, 1.5))
            lay(base + uint32_t(t * kRate), std::exp(uniform(std::log(0.05), std::log(3.0))), uniform(-40, 0), false);
        for (double t = 25.0 + uniform(0.003, 0.02); t < 35.0; t += uniform(0.003, 0.02))
            lay(base + uint32_t(t * kRate), std::exp(uniform(std::log(0.05), std::log(0.5))), uniform(-40, -10), true);
    }
    return clicks;
}

// What the control fills the long clicks with after the repairer's fill.
enum class TControlFill { Repairer, Spectral, Period };
constexpr uint32_t kLongClick = 23;  // frames: 0.5 ms and more, as the control bins them

// The gap [start, end) of x copied from one period before it fading into one period after it,
// the period the lag whose copy best matches the music either side (normalised correlation over
// 512 frames each side, lags from the gap's length to 1024 frames), each copy scaled by its
// least-squares gain. False where no lag fits at all.
bool PeriodFill(float* x, uint32_t frames, uint32_t start, uint32_t end) {
    constexpr uint32_t kSide = 512, kLongestLag = 1024;
    const uint32_t m = end - start;
    if (start < kSide + kLongestLag || end + kSide + kLongestLag > frames) return false;
    auto dot = [&](uint32_t a, uint32_t b) {
        double sum = 0;
        for (uint32_t i = 0; i < kSide; ++i) sum += double(x[a + i]) * x[b + i];
        return sum;
    };
    const double before = dot(start - kSide, start - kSide), after = dot(end, end);
    if (!(before > 0) || !(after > 0)) return false;
    double best = -2, gainBefore = 0, gainAfter = 0;
    uint32_t lag = 0;
    for (uint32_t t = m; t <= kLongestLag; ++t) {
        const double e1 = dot(start - kSide - t, start - kSide - t), c1 = dot(start - kSide - t, start - kSide);
        const double e2 = dot(end + t, end + t), c2 = dot(end + t, end);
        if (!(e1 > 0) || !(e2 > 0)) continue;
        const double r = 0.5 * (c1 / std::sqrt(e1 * before) + c2 / std::sqrt(e2 * after));
        if (r > best) best = r, lag = t, gainBefore = c1 / e1, gainAfter = c2 / e2;
    }
    if (lag == 0) return false;
    for (uint32_t i = 0; i < m; ++i) {
        const double w = (i + 0.5) / m;
        x[start + i] = float((1 - w) * gainBefore * x[start + i - lag] + w * gainAfter * x[start + i + lag]);
    }
    return true;
}

struct TPiece {
    std::string Name;
    uint32_t Start = 0;  // frame of the side
};

struct TScore {
    int Found[2] = {0, 0}, Clicks[2] = {0, 0};
    int LoudFound = 0, Loud = 0;  // peaks of -20 dBFS and more
    double ClickEnergy = 0, ResidualEnergy = 0;
    double CleanMinutes = 0;
    int FalseRuns = 0;
    std::vector<double> PieceMinutes;
    std::vector<int> PieceRuns;
    double ChangedShare = 0, LargestChange = 0, ChangeRms = 0;
};

TScore Score(const std::vector<int16_t>& clean, const std::vector<int16_t>& noisy, const std::vector<int16_t>& out,
             const std::vector<TClick>& clicks, const std::vector<TPiece>& pieces) {
    TScore s;
    s.PieceMinutes.assign(pieces.size(), 0.0);
    s.PieceRuns.assign(pieces.size(), 0);
    auto pieceOf = [&](uint32_t frame) {
        size_t k = 0;
        while (k + 1 < pieces.size() && pieces[k + 1].Start <= frame) ++k;
        return k;
    };
    const uint32_t frames = uint32_t(std::min(clean.size(), out.size()) / kChannels);
    std::vector<uint8_t> inClick(frames, 0);
    for (const TClick& c : clicks) {
        if (c.Start + c.Frames > frames) continue;
        double e = 0, r = 0;
        for (uint32_t i = c.Start; i < c.Start + c.Frames; ++i) {
            inClick[i] = 1;
            for (unsigned ch = 0; ch < kChannels; ++ch) {
                const size_t k = size_t(i) * kChannels + ch;
                const double d = double(noisy[k]) - clean[k], q = double(out[k]) - clean[k];
                e += d * d;
                r += q * q;
            }
        }
        s.Clicks[c.Dense]++;
        if (r * 10.0 <= e) s.Found[c.Dense]++;
        if (c.PeakDb >= -20) {
            ++s.Loud;
            s.LoudFound += r * 10.0 <= e;
        }
        s.ClickEnergy += e;
        s.ResidualEnergy += r;
    }
    uint64_t outside = 0, changed = 0;
    double sum2 = 0;
    const uint32_t minute = 60 * kRate, gap = kRate / 1000;  // runs closer than 1 ms are one
    uint32_t lastChange = 0;
    bool anyChange = false;
    for (uint32_t i = 0; i < frames; ++i) {
        bool differs = false;
        for (unsigned ch = 0; ch < kChannels; ++ch) {
            const size_t k = size_t(i) * kChannels + ch;
            const double d = double(out[k]) - noisy[k];
            if (d != 0) differs = true;
            if (!inClick[i]) {
                sum2 += d * d;
                s.LargestChange = std::max(s.LargestChange, std::fabs(d));
            }
        }
        if (!inClick[i]) {
            ++outside;
            changed += differs;
        }
        // The click-free part of each minute, 10 ms clear of the crackle before it.
        const uint32_t inMinute = i % minute;
        if (inMinute >= 35 * kRate + gap * 10) s.PieceMinutes[pieceOf(i)] += 1.0 / minute;
        if (inMinute >= 35 * kRate + gap * 10 && differs) {
            if (!anyChange || i - lastChange > gap) {
                ++s.FalseRuns;
                ++s.PieceRuns[pieceOf(i)];
            }
            anyChange = true;
            lastChange = i;
        }
    }
    for (uint32_t m = 0; m * minute < frames; ++m) {
        const double from = m * double(minute) + 35.01 * kRate, to = std::min<double>(frames, (m + 1.0) * minute);
        if (to > from) s.CleanMinutes += (to - from) / minute;
    }
    s.ChangedShare = outside ? double(changed) / double(outside) : 0;
    s.LargestChange /= 32768.0;
    s.ChangeRms = outside ? std::sqrt(sum2 / double(outside * kChannels)) / 32768.0 : 0;
    return s;
}

void Print(const char* name, const TScore& s, double seconds, double sideSeconds, const std::vector<TPiece>& pieces) {
    auto pct = [](int a, int b) { return b ? 100.0 * a / b : 0.0; };
    const int all = s.Clicks[0] + s.Clicks[1], found = s.Found[0] + s.Found[1];
    std::printf("%-22s found %5.1f%% (isolated %5.1f%% of %d, dense %5.1f%% of %d)  residual %6.1f dB\n", name,
                pct(found, all), pct(s.Found[0], s.Clicks[0]), s.Clicks[0], pct(s.Found[1], s.Clicks[1]),
                s.Clicks[1], 10 * std::log10(std::max(s.ResidualEnergy, 1e-30) / s.ClickEnergy));
    std::printf("%-22s of the clicks peaking at -20 dBFS or more: %5.1f%% of %d\n", "", pct(s.LoudFound, s.Loud), s.Loud);
    std::printf("%-22s false repairs %.2f per click-free minute (%d in %.2f min)\n", "", s.FalseRuns / s.CleanMinutes,
                s.FalseRuns, s.CleanMinutes);
    std::printf("%-22s   by piece:", "");
    for (size_t k = 0; k < pieces.size(); ++k)
        std::printf(" %s %.2f", pieces[k].Name.c_str(), s.PieceMinutes[k] > 0 ? s.PieceRuns[k] / s.PieceMinutes[k] : 0.0);
    std::printf("\n");
    std::printf("%-22s outside clicks: %.4f%% of samples changed, largest %.5f FS, RMS %.1f dBFS\n", "",
                100 * s.ChangedShare, s.LargestChange, s.ChangeRms > 0 ? 20 * std::log10(s.ChangeRms) : -999.0);
    std::printf("%-22s time %.3f s, %.1fx real time\n", "", seconds, sideSeconds / seconds);
}

// Where ours stands against its fill alone: the clicks a repaired stretch covers whole, those
// it covers in part and those it missed, each with the share found.
void PrintCoverage(const std::vector<int16_t>& clean, const std::vector<int16_t>& noisy,
                   const std::vector<int16_t>& out, const std::vector<TClick>& clicks,
                   const std::vector<TClick>& stretches, const std::vector<uint8_t>& reached) {
    int n[3] = {0, 0, 0}, found[3] = {0, 0, 0}, inReach[3] = {0, 0, 0}, headLeft = 0, tailLeft = 0;
    size_t k = 0;
    for (size_t index = 0; index < clicks.size(); ++index) {
        const TClick& c = clicks[index];
        const uint32_t end = c.Start + c.Frames;
        while (k < stretches.size() && stretches[k].Start + stretches[k].Frames <= c.Start) ++k;
        uint32_t covered = 0;
        for (size_t j = k; j < stretches.size() && stretches[j].Start < end; ++j)
            covered += std::min(end, stretches[j].Start + stretches[j].Frames) - std::max(c.Start, stretches[j].Start);
        const int kind = covered == c.Frames ? 0 : covered > 0 ? 1 : 2;
        if (kind == 1) {
            // Which end of it the stretches left out.
            size_t last = k;
            while (last + 1 < stretches.size() && stretches[last + 1].Start < end) ++last;
            headLeft += stretches[k].Start > c.Start;
            tailLeft += stretches[last].Start + stretches[last].Frames < end;
        }
        double e = 0, r = 0;
        for (uint32_t i = c.Start; i < end; ++i)
            for (unsigned ch = 0; ch < kChannels; ++ch) {
                const size_t at = size_t(i) * kChannels + ch;
                const double d = double(noisy[at]) - clean[at], q = double(out[at]) - clean[at];
                e += d * d, r += q * q;
            }
        ++n[kind];
        found[kind] += r * 10 <= e;
        inReach[kind] += !reached.empty() && reached[index];
    }
    const char* names[3] = {"covered whole", "covered in part", "missed"};
    std::printf("%-22s", "");
    for (int i = 0; i < 3; ++i)
        std::printf(" %s %d (%.1f%% found)%s", names[i], n[i], n[i] ? 100.0 * found[i] / n[i] : 0.0, i < 2 ? "," : "\n");
    std::printf("%-22s of those in part: %d without their start, %d without their end\n", "", headLeft, tailLeft);
    if (reached.empty()) return;
    std::printf("%-22s of them found by the fill at their known places:", "");
    for (int i = 0; i < 3; ++i) std::printf(" %d%s", inReach[i], i < 2 ? "," : "\n");
}

// Our repair in the core: the stream over the side's bytes in blocks of the export's size.
std::vector<int16_t> RepairOurs(const std::vector<int16_t>& noisy, sw::TClickStrength strength, uint32_t* clicks,
                                std::vector<TClick>* stretches = nullptr) {
    sw::TSampleLayout layout;  // 44100 Hz 16-bit stereo
    sw::TRepairSettings settings;
    settings.Declick = true;
    settings.Strength = strength;
    sw::TRepairStream stream(layout, settings);
    if (stretches)
        stream.OnRepair([stretches](uint64_t start, uint32_t frames) {
            stretches->push_back({uint32_t(start), frames, false, 0});
        });
    std::vector<int16_t> out(noisy.size());
    const auto* bytes = reinterpret_cast<const uint8_t*>(noisy.data());
    auto* to = reinterpret_cast<uint8_t*>(out.data());
    const size_t total = noisy.size() * 2, block = 940800;
    for (size_t at = 0; at < total; at += block) {
        const auto got = stream.Put(bytes + at, std::min(block, total - at));
        std::memcpy(to, got.data(), got.size());
        to += got.size();
    }
    const auto rest = stream.Finish();
    std::memcpy(to, rest.data(), rest.size());
    if (clicks) *clicks = stream.Repaired();
    return out;
}

// The fill alone, at the clicks' known places: each click filled in by the repairer's own
// interpolation, once on the noisy side as it goes (the clicks before it filled in, those
// after it not) and once with the clean music around it (only its own frames noisy), which is
// the most a fill can do. Broken down by the click's length, its peak, the music's level
// around it and isolated or dense: found, residual, and the share of clicks whose fill from
// clean music is 10 dB under the click at all (the criterion's reach for this fill).
std::vector<uint8_t> Control(const std::vector<int16_t>& clean, const std::vector<int16_t>& noisy,
                             const std::vector<TClick>& clicks, sw::TClickStrength strength, TControlFill kind) {
    std::vector<uint8_t> reached(clicks.size(), 0);
    sw::TClickRepairer repairer(kChannels, kRate, strength, 1.0f / 32768.0f);
    const uint32_t frames = uint32_t(clean.size() / kChannels);
    const uint32_t reach = repairer.HistoryFrames() + repairer.LookaheadFrames();
    std::vector<int16_t> out = noisy;
    std::vector<std::vector<float>> x(kChannels);
    std::vector<float*> pointers(kChannels);
    sw::TSpectralFill spectral(2048, 64);
    std::vector<float> gap;
    // The repairer's fill of the places, then the fill compared with it on the first if long.
    auto fill = [&](uint32_t frames, const std::vector<sw::TClickStretch>& places) {
        repairer.Fill(pointers.data(), frames, places);
        const sw::TClickStretch s = places.front();
        if (kind == TControlFill::Repairer || s.Frames < kLongClick) return;
        const std::span<const sw::TClickStretch> later(places.data() + 1, places.size() - 1);
        for (unsigned c = 0; c < kChannels; ++c) {
            float* x = pointers[c];
            if (kind == TControlFill::Period) {
                PeriodFill(x, frames, s.Start, s.Start + s.Frames);
                continue;
            }
            gap.assign(x + s.Start, x + s.Start + s.Frames);
            if (spectral.Fill(x, frames, s.Start, s.Start + s.Frames, later, gap))
                std::copy(gap.begin(), gap.end(), x + s.Start);
        }
    };
    // The window around a click, from src, with frames [from, to) taken from inside instead.
    auto window = [&](const std::vector<int16_t>& src, const std::vector<int16_t>& inside, uint32_t lo, uint32_t hi,
                      uint32_t from, uint32_t to) {
        for (unsigned c = 0; c < kChannels; ++c) {
            x[c].resize(hi - lo);
            for (uint32_t i = lo; i < hi; ++i) {
                const auto& s = i >= from && i < to ? inside : src;
                x[c][i - lo] = float(s[size_t(i) * kChannels + c]) / 32768.0f;
            }
            pointers[c] = x[c].data();
        }
    };
    struct TGroup {
        int N = 0, Found = 0, Reach = 0;
        double E = 0, R = 0, Rc = 0;
    };
    enum { kLength, kPeak, kMusic, kKind, kAxes };
    const char* axisNames[kAxes] = {"click length", "click peak", "music around (RMS)", "kind"};
    const std::vector<std::vector<std::string>> labels = {
        {"0.05-0.2 ms", "0.2-0.5 ms", "0.5-1 ms", "1-3 ms"},
        {"-40..-30 dBFS", "-30..-20 dBFS", "-20..-10 dBFS", "-10..0 dBFS"},
        {"< -40 dBFS", "-40..-30 dBFS", "-30..-20 dBFS", ">= -20 dBFS"},
        {"isolated", "dense"}};
    std::vector<std::vector<TGroup>> groups(kAxes);
    for (unsigned a = 0; a < kAxes; ++a) groups[a].resize(labels[a].size());
    TGroup all;
    auto bin = [](double v, std::initializer_list<double> edges) {
        int k = 0;
        for (double e : edges) k += v >= e;
        return k;
    };
    for (size_t index = 0; index < clicks.size(); ++index) {
        const TClick& k = clicks[index];
        if (k.Start < reach || k.Start + k.Frames + reach > frames) continue;
        const uint32_t lo = k.Start - reach, hi = k.Start + k.Frames + reach;
        const sw::TClickStretch local{k.Start - lo, k.Frames};
        double e = 0, r = 0, rc = 0, music = 0;
        window(clean, noisy, lo, hi, k.Start, k.Start + k.Frames);
        fill(hi - lo, {local});
        for (uint32_t i = k.Start; i < k.Start + k.Frames; ++i)
            for (unsigned c = 0; c < kChannels; ++c) {
                const double q = double(x[c][i - lo]) * 32768.0 - clean[size_t(i) * kChannels + c];
                rc += q * q;
            }
        window(out, out, lo, hi, 0, 0);
        // The clicks after it in the window are known too, and left out of the music modelled.
        std::vector<sw::TClickStretch> places{local};
        const uint32_t modelled = k.Start + k.Frames + 2 * kRate / 50;  // more than any filling's reach
        for (size_t j = index + 1; j < clicks.size() && clicks[j].Start < std::min(hi, modelled); ++j)
            if (clicks[j].Start + clicks[j].Frames <= hi) places.push_back({clicks[j].Start - lo, clicks[j].Frames});
        fill(hi - lo, places);
        for (uint32_t i = k.Start; i < k.Start + k.Frames; ++i)
            for (unsigned c = 0; c < kChannels; ++c) {
                const size_t at = size_t(i) * kChannels + c;
                out[at] = int16_t(std::clamp(std::lround(double(x[c][i - lo]) * 32768.0), -32768l, 32767l));
                const double d = double(noisy[at]) - clean[at], q = double(out[at]) - clean[at];
                e += d * d;
                r += q * q;
            }
        const uint32_t around = kRate / 200;  // 5 ms either side
        for (uint32_t i = k.Start - around; i < k.Start + k.Frames + around; ++i)
            for (unsigned c = 0; c < kChannels; ++c) music += double(clean[size_t(i) * kChannels + c]) * clean[size_t(i) * kChannels + c];
        const double musicDb = 10 * std::log10(music / (kChannels * (k.Frames + 2 * around)) + 1e-9) - 90.31;
        const double ms = 1000.0 * k.Frames / kRate;
        const int at[kAxes] = {bin(ms, {0.2, 0.5, 1.0}), bin(k.PeakDb, {-30, -20, -10}), bin(musicDb, {-40, -30, -20}),
                               k.Dense ? 1 : 0};
        reached[index] = r * 10 <= e;
        auto add = [&](TGroup& g) {
            ++g.N;
            g.Found += r * 10 <= e;
            g.Reach += rc * 10 <= e;
            g.E += e, g.R += r, g.Rc += rc;
        };
        add(all);
        for (unsigned a = 0; a < kAxes; ++a) add(groups[a][at[a]]);
    }
    auto row = [](const std::string& name, const TGroup& g) {
        std::printf("  %-20s %5d  found %5.1f%%  residual %6.1f dB  | clean around: reach %5.1f%%  residual %6.1f dB\n",
                    name.c_str(), g.N, g.N ? 100.0 * g.Found / g.N : 0.0, 10 * std::log10(std::max(g.R, 1e-30) / g.E),
                    g.N ? 100.0 * g.Reach / g.N : 0.0, 10 * std::log10(std::max(g.Rc, 1e-30) / g.E));
    };
    const char* kindName = kind == TControlFill::Spectral ? " (0.5 ms or more: spectral)"
                           : kind == TControlFill::Period ? " (0.5 ms or more: period)"
                                                          : "";
    std::printf("control: the fill at the clicks' known places%s\n", kindName);
    row("all", all);
    for (unsigned a = 0; a < kAxes; ++a) {
        std::printf(" by %s\n", axisNames[a]);
        for (size_t b = 0; b < labels[a].size(); ++b) row(labels[a][b], groups[a][b]);
    }
    std::printf("\n");
    return reached;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 3;
    sw::TClickStrength strength = sw::TClickStrength::Normal;
    std::string keep;
    bool oursOnly = false, control = false;
    TControlFill controlFill = TControlFill::Repairer;
    std::vector<std::string> music;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
        else if (a == "--strength" && i + 1 < argc && sw::ClickStrengthFromName(argv[i + 1], strength)) ++i;
        else if (a == "--keep" && i + 1 < argc) keep = argv[++i];
        else if (a == "--ours-only") oursOnly = true;
        else if (a == "--control") control = true;
        else if (a == "--control-fill" && i + 1 < argc && std::strcmp(argv[i + 1], "spectral") == 0)
            control = true, controlFill = TControlFill::Spectral, ++i;
        else if (a == "--control-fill" && i + 1 < argc && std::strcmp(argv[i + 1], "period") == 0)
            control = true, controlFill = TControlFill::Period, ++i;
        else if (a.rfind("--", 0) == 0) {
            std::fprintf(stderr, "usage: declick_bench [--runs N] [--strength gentle|normal|strong] [--ours-only] "
                                 "[--control] [--control-fill spectral|period] [--keep DIR] [MUSIC...]\n");
            return 2;
        } else music.push_back(a);
    }
    if (music.empty())
        music = {"/usr/share/scummvm/drascula/audio/track2.ogg", "/usr/share/games/frozen-bubble/snd/frozen-mainzik-2p.xm",
                 "/usr/share/scummvm/drascula/audio/track1.ogg"};
    for (const std::string& m : music)
        if (!std::filesystem::exists(m)) {
            std::fprintf(stderr, "missing %s: apt-get install drascula-music fb-music-high, or name music files\n",
                         m.c_str());
            return 1;
        }
    const std::string dir = keep.empty() ? std::filesystem::temp_directory_path().string() + "/declick_bench." +
                                               std::to_string(::getpid())
                                         : keep;
    std::filesystem::create_directories(dir);
    // Each piece decoded alone, so the side knows where each begins.
    std::vector<int16_t> clean;
    std::vector<TPiece> pieces;
    for (const std::string& m : music) {
        if (Run("ffmpeg -v error -y -i '" + m + "' -f s16le -ac 2 -ar 44100 '" + dir + "/piece.raw'") != 0) {
            std::fprintf(stderr, "ffmpeg could not decode %s\n", m.c_str());
            return 1;
        }
        const std::vector<int16_t> piece = ReadRaw(dir + "/piece.raw");
        pieces.push_back({m.substr(m.rfind('/') + 1), uint32_t(clean.size() / kChannels)});
        clean.insert(clean.end(), piece.begin(), piece.end());
    }
    WriteRaw(dir + "/clean.raw", clean);
    const double sideSeconds = double(clean.size() / kChannels) / kRate;
    std::mt19937 rng(20270104);
    std::vector<int16_t> noisy;
    const std::vector<TClick> clicks = LayClicks(clean, noisy, rng);
    WriteRaw(dir + "/noisy.raw", noisy);
    WriteWav(dir + "/noisy.wav", noisy);
    std::printf("side: %.1f s of music, %zu clicks laid, strength %s\n\n", sideSeconds, clicks.size(),
                sw::ClickStrengthName(strength));

    std::vector<uint8_t> reached;  // found by the fill at the known places
    if (control) {
        reached = Control(clean, noisy, clicks, strength, controlFill);
    }
    std::vector<double> ours, theirs, exportRepair, exportPlain;
    std::vector<int16_t> out;
    uint32_t repaired = 0;
    for (int r = 0; r < runs; ++r) {
        auto t0 = Clock::now();
        out = RepairOurs(noisy, strength, &repaired);
        ours.push_back(Seconds(t0));
    }
    Print("ours (core, 1 thread)", Score(clean, noisy, out, clicks, pieces), Median(ours), sideSeconds, pieces);
    std::printf("%-22s clicks repaired as reported: %u\n", "", repaired);
    std::vector<TClick> stretches;
    RepairOurs(noisy, strength, nullptr, &stretches);
    PrintCoverage(clean, noisy, out, clicks, stretches, reached);
    if (!keep.empty()) {
        WriteRaw(dir + "/ours.raw", out);
        std::ofstream list(dir + "/clicks.txt"), repairs(dir + "/repairs.txt");
        for (const TClick& c : clicks) list << c.Start << " " << c.Frames << " " << c.Dense << "\n";
        for (const TClick& c : stretches) repairs << c.Start << " " << c.Frames << "\n";
    }

    bool adeclick = !oursOnly;
    for (int r = 0; r < runs && adeclick; ++r) {
        auto t0 = Clock::now();
        adeclick = Run("ffmpeg -v error -y -f s16le -ar 44100 -ac 2 -i '" + dir +
                       "/noisy.raw' -af adeclick -f s16le '" + dir + "/adeclick.raw'") == 0;
        theirs.push_back(Seconds(t0));
    }
    if (adeclick) {
        const std::vector<int16_t> other = ReadRaw(dir + "/adeclick.raw");
        Print("ffmpeg adeclick", Score(clean, noisy, other, clicks, pieces), Median(theirs), sideSeconds, pieces);
        std::printf("\nspeed: ours %.1fx adeclick's\n", Median(theirs) / Median(ours));
    } else if (!oursOnly) {
        std::printf("ffmpeg adeclick did not run\n");
    }

#ifdef SW_CLI
    if (oursOnly) runs = 0;
    const std::string cli = SW_CLI;
    std::filesystem::create_directories(dir + "/tracks");
    for (int r = 0; r < runs; ++r) {
        auto t0 = Clock::now();
        Run("'" + cli + "' split '" + dir + "/noisy.wav' --export '" + dir + "/tracks' >/dev/null 2>&1");
        exportPlain.push_back(Seconds(t0));
        t0 = Clock::now();
        Run("'" + cli + "' split '" + dir + "/noisy.wav' --export '" + dir + "/tracks' --declick " +
            sw::ClickStrengthName(strength) + " >/dev/null 2>&1");
        exportRepair.push_back(Seconds(t0));
    }
    if (runs > 0)
        std::printf("export of the side as one track (one core): plain %.3f s, with --declick %.3f s = %.1fx real time\n",
                Median(exportPlain), Median(exportRepair), sideSeconds / Median(exportRepair));
#endif
    if (keep.empty()) std::filesystem::remove_all(dir);
    return 0;
}
