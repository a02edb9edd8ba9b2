/*
 * Lays pieces of real music out as one record side and keeps the truth about where each gives way
 * to the next. The pieces are mixed into a buffer of doubles with gaps or crossfades, and the
 * boundaries are measured there while the sound is still clean. Only then do noise and clicks go
 * into a second buffer, which is rounded to 16 bits and can be written as a WAV file. Levels, gaps
 * and clicks come from one generator in turn, so an added or moved draw changes those after it.
 */
#include "MusicSide.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <dirent.h>
#include <memory>
#include <random>
#include <stdexcept>

#include "support/SeededDraw.h"

namespace swbench {
namespace {

using swtest::TDraw;

constexpr double kRate = 44100;
// 44100 / 75 frames. A double, so that positions in sectors keep their fraction; loops and indices
// cast it back.
constexpr double kSectorFrames = 588;

// For amplitudes: -20 dB gives 0.1. Powers divide by 10 instead.
double Gain(double db) { return std::pow(10.0, db / 20.0); }

// 32-bit FNV-1a, the same on every platform, which std::hash does not promise. Another hash would
// move pieces between the two halves.
uint32_t NameHash(const std::string& s) {
    uint32_t h = 2166136261u;
    for (unsigned char c : s) h = (h ^ c) * 16777619u;
    return h;
}

// The mean square per sector of the music alone.
std::vector<double> SectorPower(const std::vector<double>& music, size_t firstFrame, size_t frames) {
    std::vector<double> power;
    // Sectors count from firstFrame, not from the side's start, and a partial one at the end is
    // dropped: 1500 frames give 2 values.
    for (size_t f = 0; f + size_t(kSectorFrames) <= frames; f += size_t(kSectorFrames)) {
        double e = 0;
        for (size_t k = 0; k < size_t(kSectorFrames) * 2; ++k) {
            const double v = music[(firstFrame + f) * 2 + k];
            e += v * v;
        }
        power.push_back(e / (kSectorFrames * 2));
    }
    return power;
}

}  // namespace

std::vector<TPiece> LoadPieces(const std::string& dir, int half) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (const dirent* e = readdir(d)) {
            const std::string n = e->d_name;
            if (n.size() > 4 && n.compare(n.size() - 4, 4, ".raw") == 0) names.push_back(n);
        }
        closedir(d);
    }
    // readdir gives no fixed order, and MakeMusicSide picks pieces by index, so the same seed
    // needs the same order here.
    std::sort(names.begin(), names.end());
    std::vector<TPiece> pieces;
    for (const std::string& n : names) {
        // The shift binds before the &, so this tests bit 7 of the hash; a negative half takes
        // every piece.
        if (half >= 0 && int(NameHash(n) >> 7 & 1) != half) continue;
        const std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen((dir + "/" + n).c_str(), "rb"), &std::fclose);
        if (!f) continue;
        TPiece p{n, {}};
        std::fseek(f.get(), 0, SEEK_END);
        const long bytes = std::ftell(f.get());
        std::fseek(f.get(), 0, SEEK_SET);
        // Whole stereo frames only: 10 bytes give 2 frames, 4 samples. A failed ftell (-1) gives 0
        // samples, which the length test below drops.
        p.Samples.resize(size_t(bytes / 4) * 2);
        if (std::fread(p.Samples.data(), 2, p.Samples.size(), f.get()) != p.Samples.size()) continue;
        // Pieces of under 20 s are jingles, not tracks.
        if (p.Samples.size() / 2 >= size_t(20 * kRate)) pieces.push_back(std::move(p));
    }
    return pieces;
}

TMusicSide MakeMusicSide(const std::vector<TPiece>& pieces, uint32_t seed, TDefects defects, double segueChance) {
    // Adding the kind gives a vinyl and a harsh side of the same seed different draws.
    TDraw draw(uint64_t(seed) * 0x9E3779B97F4A7C15ULL + uint64_t(defects));
    TMusicSide side;
    side.Seed = seed;
    const bool harsh = defects == TDefects::Harsh;
    side.HissDb = harsh ? draw.Uniform(-50, -30) : draw.Uniform(-65, -45);
    const double crackleRate = harsh ? draw.Uniform(20, 80) : draw.Uniform(0, 20);
    const double rumbleDb = draw.Uniform(-62, -45), rumbleHz = draw.Uniform(5, 15);
    const double musicDb = draw.Uniform(-6, 0);
    const int count = std::min<int>(draw.Integer(4, 8), int(pieces.size()));
    std::vector<size_t> order(pieces.size());
    for (size_t k = 0; k < order.size(); ++k) order[k] = k;
    // A generator of its own: the order depends on the seed and the number of pieces, not on the
    // kind of defects.
    std::shuffle(order.begin(), order.end(), std::mt19937_64(seed * 31 + 7));

    // The music alone, in full-scale units, with where each piece starts and ends.
    std::vector<double> music;
    // Truncates to whole frames before doubling, so left and right never swap places.
    auto silence = [&](double seconds) { music.resize(music.size() + size_t(seconds * kRate) * 2, 0.0); };
    const double cardLead = draw.Uniform(0, 3), cardTail = draw.Uniform(0, 3);
    const bool cardZeros = draw.Chance(0.5);
    const double cardDb = draw.Uniform(-85, -70);
    const double runIn = draw.Uniform(1, 4), runOut = draw.Uniform(3, 8);
    silence(cardLead + runIn);
    const size_t needleFrame = size_t(cardLead * kRate);
    struct TPlaced {
        size_t First, End;  // frames
        bool Segue;         // runs into the piece before without a gap
    };
    std::vector<TPlaced> placed;
    const double gain = Gain(musicDb) / 32768.0;
    for (int k = 0; k < count; ++k) {
        const TPiece& p = pieces[order[size_t(k)]];
        const bool segue = k > 0 && draw.Chance(segueChance);
        size_t at = music.size() / 2;
        if (segue) {
            // A crossfade of half a second from the last loud moment of the piece before.
            const size_t fade = size_t(0.5 * kRate);
            // at is the buffer's end, so the overlap is its last 22050 frames: an end at 1,000,000
            // gives 977,950. The inner min keeps the unsigned subtraction from wrapping, the outer
            // max keeps the piece from starting before its predecessor.
            at = std::max(placed.back().First, at - std::min(at, fade));
        } else if (k > 0) {
            silence(harsh ? draw.Uniform(0.6, 4) : draw.Uniform(1, 4));
            at = music.size() / 2;
        }
        const size_t frames = p.Samples.size() / 2;
        music.resize(std::max(music.size(), (at + frames) * 2), 0.0);
        const size_t fade = segue ? size_t(0.5 * kRate) : 0;
        for (size_t f = 0; f < frames; ++f) {
            const double in = f < fade ? double(f) / fade : 1.0;
            for (int c = 0; c < 2; ++c) {
                double& m = music[(at + f) * 2 + size_t(c)];
                // The old sound is faded before the new one is added, or the new one would be
                // faded twice. At f = 11025 of 22050 both get 0.5.
                if (segue && at + f < placed.back().End) m *= 1.0 - in;
                m += p.Samples[f * 2 + size_t(c)] * gain * in;
            }
        }
        placed.push_back({at, at + frames, segue});
    }
    // Taken before the run-out is appended, while the buffer still ends with the music.
    const size_t musicEnd = music.size() / 2;
    silence(runOut + cardTail);
    const size_t runOutEnd = music.size() / 2 - size_t(cardTail * kRate);
    const size_t frames = music.size() / 2;

    // The truth, from the music alone against the noise's power (the hiss and the rumble).
    const double hissPower = std::pow(10.0, side.HissDb / 10.0);
    // Independent noises add as powers, not amplitudes: -50 dB and -50 dB make about -47 dB.
    const double noisePower = hissPower + std::pow(10.0, rumbleDb / 10.0);
    for (size_t k = 1; k < placed.size(); ++k) {
        if (placed[k].Segue) {
            // The middle of the half-second crossfade: 11025 frames, or 18.75 sectors, after the
            // piece starts.
            const double s = (double(placed[k].First) + 0.25 * kRate) / kSectorFrames;
            side.Segues.push_back(s);
            side.Boundaries.push_back(s);
            continue;
        }
        const std::vector<double> before = SectorPower(music, placed[k - 1].First, placed[k - 1].End - placed[k - 1].First);
        const std::vector<double> after = SectorPower(music, placed[k].First, placed[k].End - placed[k].First);
        // Scans back from the piece's end, so a quiet passage inside it does not count as its
        // ending. last is one past the last sector that reaches the noise, 0 when none does.
        size_t last = before.size();
        while (last > 0 && before[last - 1] < noisePower) --last;
        size_t first = 0;
        while (first < after.size() && after[first] < noisePower) ++first;
        // The counts are relative to each piece, so its start is added back: a piece from frame
        // 58800 (sector 100) with last = 1500 opens the gap at sector 1600.
        TMusicSide::TGap g{double(placed[k - 1].First) / kSectorFrames + double(last),
                           double(placed[k].First) / kSectorFrames + double(first)};
        side.Gaps.push_back(g);
        side.Boundaries.push_back(g.At(50));
    }
    for (double power : SectorPower(music, 0, music.size() / 2))
        side.MusicOverNoiseDb.push_back(float(10.0 * std::log10(std::max(power, 1e-20) / noisePower)));
    side.MusicFirst = double(placed.front().First) / kRate;
    side.MusicEnd = double(musicEnd) / kRate;

    // The defects, on the groove from the needle's drop to the run-out's end.
    std::vector<double> out(music.size(), 0.0);
    // Uniform noise in -1 .. 1 has a variance of 1/3, and the filter below passes 0.25 / (1 -
    // 0.25) = 1/3 of it: 1/9, an RMS of 1/3. Other filter coefficients need another factor here.
    const double hissAmp = std::sqrt(hissPower) * 3.0;  // the low-passed uniform noise's RMS is 1/3
    // The + 1 keeps the state from being 0, where xorshift would stay for good.
    uint64_t state = seed * 1234567ULL + 1;
    auto u = [&state] {  // xorshift64*, -1 .. 1
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        // The top 53 bits, as many as a double holds exactly, scaled by 2 / 2^53 to 0 .. 2 and
        // shifted down by 1.
        return double((state * 0x2545F4914F6CDD1DULL) >> 11) * (2.0 / 9007199254740992.0) - 1.0;
    };
    double lp[2] = {0, 0};
    // A sine's peak is the square root of 2 times its RMS, so rumbleDb is an RMS level like
    // HissDb.
    const double rumbleAmp = Gain(rumbleDb) * std::sqrt(2.0);
    // The rumble's sine as a turning phasor: one multiplication a frame.
    const double step = 2 * 3.14159265358979 * rumbleHz / kRate;
    double re = 1, im = 0;
    const double cs = std::cos(step), sn = std::sin(step);
    const double card = cardZeros ? 0.0 : Gain(cardDb);
    for (size_t f = 0; f < frames; ++f) {
        const bool groove = f >= needleFrame && f < runOutEnd;
        // Kept aside because im still needs the old re.
        const double nre = re * cs - im * sn;
        im = re * sn + im * cs;
        re = nre;
        for (int c = 0; c < 2; ++c) {
            double v = music[f * 2 + size_t(c)];
            if (groove) {
                // A gentle low-pass: groove hiss is duller than white noise.
                lp[c] = 0.5 * lp[c] + 0.5 * u();
                v += hissAmp * lp[c] + rumbleAmp * (c ? re : im);
            } else {
                // u() is drawn even when card is 0, so digital zeros leave the noise sequence
                // unchanged.
                v += card * u();
            }
            out[f * 2 + size_t(c)] = v;
        }
    }
    // A fading burst, down to exp(-2), about 0.14, halfway through, cut off at the side's end. It
    // is added to what is there, a little weaker on the right.
    auto click = [&](size_t frame, double amplitude, int length) {
        const double sign = draw.Chance(0.5) ? 1 : -1;
        for (int k = 0; k < length && frame + size_t(k) < frames; ++k) {
            const double v = sign * amplitude * std::exp(-4.0 * k / length) * std::cos(3.14159265358979 * k * 0.7);
            out[(frame + size_t(k)) * 2] += v;
            out[(frame + size_t(k)) * 2 + 1] += v * 0.9;
        }
    };
    const double hissPeak = std::sqrt(hissPower) * 3;
    // Exponential waits make the crackle come at random moments with a mean of 1 / crackleRate
    // seconds: 0.05 s at 20 a second. The 1e-9 keeps the logarithm finite.
    for (double t = cardLead; t < double(runOutEnd) / kRate; t += -std::log(draw.Uniform(1e-9, 1)) / std::max(crackleRate, 0.01)) {
        if (crackleRate <= 0) break;
        // Spread evenly in decibels from about twice the hiss's peak up to 0.1 of full scale. Hiss
        // at -60 dB peaks at 0.003, so the clicks run from 0.006 to 0.1; for loud hiss the 0.31
        // keeps the upper bound above the lower.
        const double a = hissPeak * std::pow(10.0, draw.Uniform(0.3, std::max(0.31, std::log10(0.1 / hissPeak))));
        click(size_t(t * kRate), std::min(a, 0.3), draw.Integer(4, 30));
    }
    // Loud clicks: in the gaps (1 to 3 in every gap on a harsh side, now and then on another),
    // and in the music, one every half minute or so; the needle drop; a tick once a turn in the run-out.
    for (const TMusicSide::TGap& g : side.Gaps) {
        const int n = harsh ? draw.Integer(1, 3) : (draw.Chance(0.3) ? 1 : 0);
        for (int k = 0; k < n; ++k)
            click(size_t(draw.Uniform(g.First, g.End) * kSectorFrames), Gain(draw.Uniform(-12, -1)), draw.Integer(20, 120));
    }
    for (double t = side.MusicFirst; t < side.MusicEnd; t += draw.Uniform(10, 50))
        click(size_t(t * kRate), Gain(draw.Uniform(-12, -1)), draw.Integer(20, 120));
    click(needleFrame, Gain(-3), 200);
    // 1.8 s is one turn at 33 1/3 rpm.
    for (double t = side.MusicEnd + 0.5; t < double(runOutEnd) / kRate; t += 1.8) click(size_t(t * kRate), Gain(-18), 60);

    side.Samples.resize(out.size());
    // Clicks over loud music can pass full scale; clamping makes them clip, where the bare cast
    // would wrap to the other sign.
    for (size_t k = 0; k < out.size(); ++k)
        side.Samples[k] = int16_t(std::clamp(std::lround(out[k] * 32768.0), -32768L, 32767L));
    return side;
}

void WriteMusicSide(const TMusicSide& side, const std::string& path) {
    const std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "wb"), &std::fclose);
    if (!f) throw std::runtime_error("cannot write " + path);
    const uint32_t data = side.DataBytes();
    // Writes the host's byte order, which must be little-endian as WAV requires.
    auto put32 = [&](uint32_t v) { std::fwrite(&v, 4, 1, f.get()); };
    auto put16 = [&](uint16_t v) { std::fwrite(&v, 2, 1, f.get()); };
    std::fwrite("RIFF", 1, 4, f.get());
    // The RIFF size leaves out its own 8 bytes: 44 - 8 = 36.
    put32(36 + data);
    std::fwrite("WAVEfmt ", 1, 8, f.get());
    put32(16);
    put16(1);
    put16(2);
    put32(44100);
    put32(44100 * 4);
    put16(4);
    put16(16);
    std::fwrite("data", 1, 4, f.get());
    put32(data);
    if (std::fwrite(side.Samples.data(), 2, side.Samples.size(), f.get()) != side.Samples.size())
        throw std::runtime_error("cannot write " + path);
}

}  // namespace swbench
