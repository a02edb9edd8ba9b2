/*
 * Makes up the sound of a record side, with its surface noise and the truth of where its songs are
 * heard, and delivers it as samples, level tables or a WAV file. MakeRecordSide first draws a plan
 * holding envelope segments, note times, clicks and gaps, and no audio. RenderRecordSide then
 * walks that plan frame by frame and hands the bytes to a sink a sector at a time, so a long side
 * never sits in memory. The peak table, the level table and the file each run the render anew;
 * they agree because its state is local and seeded from the side alone.
 */
#include "support/RecordSide.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <stdexcept>

#include "audio/WaveUtil.h"
#include "support/SeededDraw.h"
#include "support/WavBytes.h"

namespace swtest {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kSilentDb = -200;
constexpr double kRevolutionSeconds = 1.8;  // 33 1/3 rpm: the run-out groove ticks once a turn
constexpr double kCardNoise = 1.5 / 32768;   // an input with nothing playing into it

// Decibels to amplitude, so -20 gives 0.1. At kSilentDb and below the result is exactly 0, which a
// geometric ramp cannot start from.
double Gain(double db) { return db <= kSilentDb ? 0.0 : std::pow(10.0, db / 20.0); }

// A fast uniform source for the per-sample noise: xorshift64*.
class TNoise {
public:
    // The state must not be zero, since the shifts would then give zero for ever. Setting the low
    // bit ensures that, at the price that seeds 6 and 7 give the same stream.
    explicit TNoise(uint64_t seed) : fState(seed | 1) {}
    double Next() {  // -1 .. 1, uniform
        fState ^= fState >> 12;
        fState ^= fState << 25;
        fState ^= fState >> 27;
        // The top 53 bits of the product, scaled by 2/2^53 and shifted down by 1: the lowest value
        // is -1 and the highest lies just below 1.
        return double((fState * 0x2545F4914F6CDD1DULL) >> 11) * (2.0 / 9007199254740992.0) - 1.0;
    }
    double Triangular() { return 0.5 * (Next() + Next()); }

private:
    uint64_t fState;
};

// The parameters of one chord, drawn from the side's seed and the note's number, so the plan
// needs to keep only the note times.
struct TChord {
    int Partials;
    // Only the first Partials entries of Hz and Weight are filled.
    double Hz[4];
    double Weight[4];
    double DecaySeconds;
    double Sustain;
    bool Burst;  // a noise burst with the chord, like a drum hit
};

// Seeds a draw of its own for each note, so the render can ask for any chord again without the
// plan's draws being disturbed. Roots run from 110 to 440 Hz, and the highest partial is some 1325
// Hz, well under half of the lowest rate drawn.
TChord ChordOf(uint32_t seed, size_t note) {
    TDraw draw(uint64_t(seed) * 1000003ULL + note * 7919ULL + 17);
    TChord chord{};
    chord.Partials = draw.Integer(2, 4);
    const double root = 110.0 * std::pow(2.0, draw.Integer(0, 24) / 12.0);
    static constexpr int kSteps[] = {0, 4, 7, 12, 3, 10, 16, 19};
    for (int k = 0; k < chord.Partials; ++k) {
        // Two partials may draw the same step; the slight detuning then makes them beat against
        // each other.
        chord.Hz[k] = root * std::pow(2.0, kSteps[draw.Integer(0, 7)] / 12.0) * draw.Uniform(0.995, 1.005);
        chord.Weight[k] = draw.Uniform(0.3, 1.0);
    }
    chord.DecaySeconds = draw.Uniform(0.1, 0.6);
    chord.Sustain = draw.Uniform(0.5, 0.8);
    chord.Burst = draw.Chance(0.35);
    return chord;
}

// Adds a stretch given in dB and drops an empty or reversed one, as the render divides by a
// segment's length. Ramps that touch zero amplitude are pushed directly instead, as linear ones,
// because an inDb ramp needs both gains above zero.
void Segment(TRecordSide& side, double from, double to, double db0, double db1, bool inDb) {
    if (to > from) side.Envelope.push_back({from, to, Gain(db0), Gain(db1), inDb});
}

// Turns times into frames at the side's rate, so Rate must be set first. A click lasts at least
// one frame, because the render divides by its length.
void AddClick(TRecordSide& side, double seconds, double milliseconds, double db, double cycles) {
    side.Clicks.push_back({uint64_t(seconds * side.Rate),
                           std::max<uint32_t>(1, uint32_t(milliseconds * side.Rate / 1000.0)), float(Gain(db)),
                           float(cycles)});
}

// One song from start, returning its end; the truth of where it is audible goes to
// audibleFrom and audibleTo.
double PlanSong(TRecordSide& side, TDraw& draw, const TSideRecipe& recipe, double start, double& audibleFrom,
                double& audibleTo) {
    const double hiss = side.HissDb;
    // On 8 bits the rounding of the samples is the noise the quiet music must stand above.
    const double noise = side.Bits == 8 ? std::max(hiss, -42.0) : hiss;
    // The lower bound keeps loud at or above quietest, which is at most noise + 24. With hiss at
    // -30 loud falls in -6 .. -1 and quietest in -12 .. -6; with 8 bits and hiss at -60, noise
    // counts as -42 and the bound is -14.
    const double loud = draw.Uniform(std::max(-14.0, noise + 24), -1);
    // No music is buried in the noise: the quietest passages, held notes included, still peak
    // some 12 dB or more above it.
    const double quietest = noise + draw.Uniform(18, 24);
    const double length = draw.Uniform(recipe.MinSongSeconds, recipe.MaxSongSeconds);

    double t = start;
    if (draw.Chance(0.4)) {  // a soft intro
        const double fadeIn = draw.Uniform(0.05, 1.0);
        const double soft = std::max(loud - draw.Uniform(10, 20), quietest);
        const double introEnd = t + fadeIn + draw.Uniform(2, 8);
        side.Envelope.push_back({t, t + fadeIn, 0.0, Gain(soft), false});
        // The song counts as audible where its linear ramp crosses the hiss amplitude. With hiss
        // at -40 dB and soft at -20 the ratio is 0.1, so a one second fade is heard from 0.1 s on.
        audibleFrom = t + fadeIn * Gain(hiss) / Gain(soft);
        Segment(side, t + fadeIn, introEnd, soft, soft, true);
        Segment(side, introEnd, introEnd + 1, soft, loud, true);
        t = introEnd + 1;
    } else {
        const double attack = draw.Uniform(0.005, 0.05);
        side.Envelope.push_back({t, t + attack, 0.0, Gain(loud), false});
        audibleFrom = t + attack * Gain(hiss) / Gain(loud);
        t += attack;
    }

    const double ending = draw.Uniform(0, 1);
    const double endLength = ending < 0.4 ? draw.Uniform(4, 12) : ending < 0.7 ? draw.Uniform(0.5, 2) : draw.Uniform(0.02, 0.1);
    // At least 5 s of body follow the intro, even if the song then outlasts the length drawn for
    // it.
    const double bodyEnd = std::max(t + 5, start + length - endLength);

    int passages = draw.Chance(0.5) ? draw.Integer(1, 2) : 0;
    while (passages-- > 0) {
        const double passage = draw.Uniform(3, 12);
        // Room for the passage, 5 s before it and 6 after, with a second to spare for placing it.
        // With 22 s left and a passage of 10, from lies between t + 5 and t + 6. If this one does
        // not fit, no further passage is tried.
        if (bodyEnd - t < passage + 12) break;
        const double from = draw.Uniform(t + 5, bodyEnd - passage - 6);
        const double quiet = std::max(loud - draw.Uniform(18, 30), quietest);
        Segment(side, t, from - 0.5, loud, loud, true);
        Segment(side, from - 0.5, from, loud, quiet, true);
        Segment(side, from, from + passage, quiet, quiet, true);
        Segment(side, from + passage, from + passage + 0.5, quiet, loud, true);
        // t is the end of the envelope planned so far; moving it on keeps the segments in time
        // order and free of overlap, as the render's cursor needs.
        t = from + passage + 0.5;
    }
    Segment(side, t, bodyEnd, loud, loud, true);

    const double end = bodyEnd + endLength;
    if (ending < 0.7) {  // a fade-out or a ring-out, 60 dB down, then nothing
        Segment(side, bodyEnd, end, loud, loud - 60, true);
        // The fade is straight in dB, so it meets the hiss at a proportional point: from -6 dB
        // with hiss at -36 it has 30 of its 60 dB to go, which is halfway.
        audibleTo = bodyEnd + endLength * std::min(1.0, (loud - hiss) / 60.0);
    } else {  // a stop with a short release
        side.Envelope.push_back({bodyEnd, end, Gain(loud), 0.0, false});
        audibleTo = bodyEnd + endLength * (1.0 - Gain(hiss) / Gain(loud));
    }
    for (double note = start; note < end; note += draw.Uniform(0.15, 0.8)) side.NoteTimes.push_back(note);
    return end;
}

}  // namespace

TRecordSide MakeRecordSide(const TSideRecipe& recipe) {
    TDraw draw(uint64_t(recipe.Seed) * 0x9E3779B97F4A7C15ULL + 1);
    TRecordSide side;
    side.Seed = recipe.Seed;
    static constexpr uint32_t kRates[] = {22050, 24000, 44100, 48000};
    side.Rate = kRates[draw.Integer(0, 3)];
    side.Channels = uint16_t(draw.Integer(1, 2));
    side.Bits = uint16_t(draw.Chance(0.5) ? 8 : 16);
    // A nonzero recipe value replaces the drawn one only after the draw, so fixing the rate,
    // channels or bits does not shift the draws that follow.
    if (recipe.Rate) side.Rate = recipe.Rate;
    if (recipe.Channels) side.Channels = recipe.Channels;
    if (recipe.Bits) side.Bits = recipe.Bits;
    side.HissDb = draw.Uniform(-60, -30);
    side.RumbleHz = draw.Uniform(6, 25);
    side.RumbleDb = side.HissDb + draw.Uniform(-15, 0);

    // Drawn apart, so the rest of a seed's side stays as it was without it.
    TDraw lead(uint64_t(recipe.Seed) * 0x2545F4914F6CDD1DULL + 5);
    side.NeedleSeconds = lead.Chance(0.3) ? lead.Uniform(1, 3) : 0;
    double t = side.NeedleSeconds + draw.Uniform(2, 8);  // the run-in groove
    AddClick(side, side.NeedleSeconds + 0.3, draw.Uniform(4, 10), draw.Uniform(-12, -3), 2);  // the needle drops
    const int songs = draw.Integer(recipe.MinSongs, recipe.MaxSongs);
    double previousAudibleTo = 0;
    std::vector<std::pair<double, double>> nominalGaps;
    for (int s = 0; s < songs; ++s) {
        double audibleFrom = 0, audibleTo = 0;
        const double end = PlanSong(side, draw, recipe, t, audibleFrom, audibleTo);
        // The true gap runs from where the last song sinks into the hiss to where this one rises
        // out of it, in sectors of 1/75 s: 100 s to 102 s becomes 7500 to 7650. It is wider than
        // the nominal gap, which runs between the envelopes' ends.
        if (s > 0) side.Gaps.push_back({previousAudibleTo * 75.0, audibleFrom * 75.0});
        previousAudibleTo = audibleTo;
        const double gap = draw.Uniform(recipe.MinGapSeconds, recipe.MaxGapSeconds);
        if (s + 1 < songs) nominalGaps.emplace_back(end, end + gap);
        t = end + (s + 1 < songs ? gap : 0);
    }
    const double runOutFrom = t;
    const double runOut = draw.Uniform(5, 20);
    for (double tick = runOutFrom + draw.Uniform(0.5, 1.5); tick < runOutFrom + runOut; tick += kRevolutionSeconds)
        AddClick(side, tick, draw.Uniform(2, 5), draw.Uniform(-30, -10), 3);
    const double total = runOutFrom + runOut;
    side.Frames = uint64_t(total * side.Rate);

    // Crackle: many small ticks a little above the hiss; clicks: a few short loud ones, up to
    // full scale, anywhere, and one in about every other gap.
    const double crackle = draw.Uniform(2, 20);
    for (double c = side.NeedleSeconds + draw.Exponential(crackle); c < total; c += draw.Exponential(crackle))
        AddClick(side, c, draw.Uniform(0.1, 1.0), side.HissDb + draw.Uniform(3, 18), draw.Uniform(0.5, 2));
    const double clicks = draw.Uniform(0.03, 0.15);
    for (double c = side.NeedleSeconds + draw.Exponential(clicks); c < total; c += draw.Exponential(clicks))
        AddClick(side, c, draw.Uniform(1, 10), draw.Uniform(-24, 0), draw.Uniform(1, 8));
    for (const auto& [from, to] : nominalGaps)
        if (draw.Chance(0.5)) AddClick(side, draw.Uniform(from, to), draw.Uniform(1, 10), draw.Uniform(-24, 0), draw.Uniform(1, 8));
    // The render passes over the clicks with one forward cursor and stops at the first that has
    // not begun, so they must be in order of their start.
    std::sort(side.Clicks.begin(), side.Clicks.end(),
              [](const TClickEvent& a, const TClickEvent& b) { return a.Frame < b.Frame; });
    return side;
}

// Calls sink with whole sectors of Rate / 75 frames, then once more with the rest if the side does
// not end on a sector. The buffer is reused, so a sink that wants to keep the bytes must copy
// them.
void RenderRecordSide(const TRecordSide& side, const std::function<void(const uint8_t* bytes, uint32_t n)>& sink) {
    const double rate = side.Rate;
    const uint32_t sectorFrames = side.Rate / 75;
    const uint32_t align = side.BlockAlign();
    std::vector<uint8_t> sector(size_t(sectorFrames) * align);
    TNoise hissLeft(side.Seed * 31 + 7), hissRight(side.Seed * 37 + 11), burstNoise(side.Seed * 41 + 13);
    const double hiss = Gain(side.HissDb);
    const double rumble = Gain(side.RumbleDb);
    double rumbleC = 1, rumbleS = 0;
    const double rumbleStepC = std::cos(2 * kPi * side.RumbleHz / rate), rumbleStepS = std::sin(2 * kPi * side.RumbleHz / rate);
    // The right channel's music gain, 0.8 to just under 1.2, fixed by the seed. Rumble and clicks
    // are equal in both channels.
    const double pan = 0.8 + 0.4 * ((side.Seed * 2654435761u) % 1000) / 1000.0;
    const auto needleFrame = uint64_t(side.NeedleSeconds * rate);

    // The running chord: rotating phasors, one per partial.
    TChord chord{};
    double pc[4] = {}, ps[4] = {}, stepC[4] = {}, stepS[4] = {};
    double weightSum = 1;
    size_t note = 0;
    uint64_t noteFrame = 0;
    size_t segment = 0;
    size_t firstClick = 0;

    constexpr uint32_t kBlock = 16;  // envelopes change slowly: once per 16 frames is enough
    double level = 0, noteGain = 1, burst = 0;
    uint32_t filled = 0;
    for (uint64_t f = 0; f < side.Frames; ++f) {
        // One note per frame is enough, as the plan sets them at least 0.15 s apart.
        if (note < side.NoteTimes.size() && f >= uint64_t(side.NoteTimes[note] * rate)) {
            chord = ChordOf(side.Seed, note);
            weightSum = 0;
            for (int k = 0; k < chord.Partials; ++k) {
                pc[k] = 1;
                ps[k] = 0;
                stepC[k] = std::cos(2 * kPi * chord.Hz[k] / rate);
                stepS[k] = std::sin(2 * kPi * chord.Hz[k] / rate);
                weightSum += chord.Weight[k];
            }
            noteFrame = f;
            ++note;
        }
        if (f % kBlock == 0) {
            const double seconds = f / rate;
            while (segment < side.Envelope.size() && side.Envelope[segment].To <= seconds) ++segment;
            // Stays zero wherever no segment covers the time: the run-in, the gaps and the
            // run-out.
            level = 0;
            if (segment < side.Envelope.size() && side.Envelope[segment].From <= seconds) {
                const TEnvelopeSegment& e = side.Envelope[segment];
                const double x = (seconds - e.From) / (e.To - e.From);
                // An inDb ramp is geometric: from gain 1 to 0.1 it stands at 0.316 halfway, where
                // a linear one stands at 0.55.
                level = e.InDb ? e.Gain0 * std::pow(e.Gain1 / e.Gain0, x) : e.Gain0 + (e.Gain1 - e.Gain0) * x;
            }
            const double sinceNote = double(f - noteFrame) / rate;
            noteGain = chord.Sustain + (1 - chord.Sustain) * std::exp(-sinceNote / chord.DecaySeconds);
            burst = chord.Burst ? std::exp(-sinceNote / 0.08) : 0;
        }
        double tonal = 0;
        for (int k = 0; k < chord.Partials; ++k) {
            // Turns the phasor by one frame's angle, which spares a sine per partial and sample.
            // The new cosine waits in c because the next line still needs the old one.
            const double c = pc[k] * stepC[k] - ps[k] * stepS[k];
            ps[k] = pc[k] * stepS[k] + ps[k] * stepC[k];
            pc[k] = c;
            tonal += chord.Weight[k] * ps[k];
        }
        // Dividing by weightSum holds the tones within 0.8 and the burst adds at most 0.2, so the
        // music's peak does not exceed the envelope level.
        const double music = level * noteGain * (0.8 * tonal / weightSum + 0.2 * burst * burstNoise.Next());
        const double c = rumbleC * rumbleStepC - rumbleS * rumbleStepS;
        rumbleS = rumbleC * rumbleStepS + rumbleS * rumbleStepC;
        rumbleC = c;

        double click = 0;
        while (firstClick < side.Clicks.size() && side.Clicks[firstClick].Frame + side.Clicks[firstClick].Frames <= f)
            ++firstClick;
        for (size_t k = firstClick; k < side.Clicks.size() && side.Clicks[k].Frame <= f; ++k) {
            const TClickEvent& e = side.Clicks[k];
            // A long click at the cursor can hold it back while shorter ones behind it have ended.
            // With clicks over frames 100 to 300 and 150 to 160, frame 200 still reaches the
            // second, which must be skipped.
            if (f >= e.Frame + e.Frames) continue;
            const double x = double(f - e.Frame) / e.Frames;
            click += e.Amplitude * std::exp(-4 * x) * std::cos(2 * kPi * e.Cycles * x);
        }
        const bool playing = f >= needleFrame;
        const double base = playing ? rumble * rumbleS + click : 0.0;
        // Before the needle drops only the input's own noise is there. At 16 bits it moves the
        // samples by a step or two; at 8 bits it rounds away and every sample is 128.
        const double noise = playing ? hiss : kCardNoise;
        const double channel[2] = {music + base + noise * hissLeft.Triangular(),
                                   music * pan + base + noise * hissRight.Triangular()};
        uint8_t* out = sector.data() + size_t(filled) * align;
        for (uint16_t ch = 0; ch < side.Channels; ++ch) {
            // Loud music and a click together can pass full scale; they are clipped here, as
            // wrapping round would flip their sign.
            const double v = std::clamp(channel[ch], -1.0, 1.0);
            if (side.Bits == 16) {
                const auto s = int16_t(std::clamp<long>(std::lround(v * 32767.0), -32768, 32767));
                out[2 * ch] = uint8_t(uint16_t(s));
                out[2 * ch + 1] = uint8_t(uint16_t(s) >> 8);
            } else {
                // 8-bit samples are unsigned around 128, so -1 becomes 1 and +1 becomes 255.
                out[ch] = uint8_t(std::clamp<long>(std::lround(v * 127.0) + 128, 0, 255));
            }
        }
        if (++filled == sectorFrames) {
            sink(sector.data(), uint32_t(sector.size()));
            filled = 0;
        }
    }
    if (filled) sink(sector.data(), filled * align);
}

std::vector<uint32_t> PeakTableOf(const TRecordSide& side) {
    std::vector<uint32_t> peaks;
    const uint32_t sectorBytes = side.SectorBytes();
    peaks.reserve(side.DataBytes() / sectorBytes);
    RenderRecordSide(side, [&](const uint8_t* bytes, uint32_t n) {
        if (n < sectorBytes) return;  // a trailing partial sector has no entry
        // The count is in units of 4 bytes at 16 bits and 2 bytes at 8, whatever the channels: a
        // mono 16-bit sector of 588 frames passes 294.
        peaks.push_back(side.Bits == 16 ? sw::PeakOf16Bit(bytes, sectorBytes / 4) : sw::PeakOf8Bit(bytes, sectorBytes / 2));
    });
    return peaks;
}

// Leaves out a trailing partial sector just as PeakTableOf does, so entry k of both tables
// describes the same sector. The count passed here is in frames.
std::vector<sw::TSectorLevel> LevelTableOf(const TRecordSide& side) {
    std::vector<sw::TSectorLevel> levels;
    const uint32_t sectorBytes = side.SectorBytes();
    levels.reserve(side.DataBytes() / sectorBytes);
    const sw::TSampleKind kind = side.Bits == 16 ? sw::TSampleKind::Int16 : sw::TSampleKind::UInt8;
    RenderRecordSide(side, [&](const uint8_t* bytes, uint32_t n) {
        if (n < sectorBytes) return;
        levels.push_back(sw::SectorLevelOf(bytes, sectorBytes / side.BlockAlign(), side.Channels, kind));
    });
    return levels;
}

// One edge more than there are songs, in seconds: the first song's start, a point in each gap, and
// the last song's end. The envelope must not be empty.
std::vector<double> SleeveEdges(const TRecordSide& side) {
    std::vector<double> edges{side.Envelope.front().From};
    for (const TTrueGap& gap : side.Gaps) edges.push_back(gap.At(50) / 75.0);
    edges.push_back(side.Envelope.back().To);
    return edges;
}

void WriteRecordSide(const TRecordSide& side, const char* path) {
    const std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path, "wb"), &std::fclose);
    if (!file) throw std::runtime_error(std::string("cannot write ") + path);
    const Bytes fmt = Chunk("fmt ", FmtBody(side.Channels, side.Rate, side.Bits));
    const uint32_t data = side.DataBytes();
    Bytes head;
    PutId(head, "RIFF");
    // The RIFF size leaves out its own 8-byte header but counts the pad byte that follows odd
    // data, as 8-bit mono can have; the data chunk's own size does not count it.
    Put32(head, uint32_t(4 + fmt.size() + 8 + data + data % 2));
    PutId(head, "WAVE");
    head.insert(head.end(), fmt.begin(), fmt.end());
    PutId(head, "data");
    Put32(head, data);
    bool ok = std::fwrite(head.data(), 1, head.size(), file.get()) == head.size();
    // After a failed write the render runs on to its end but writes nothing more, and the failure
    // is thrown below.
    RenderRecordSide(side, [&](const uint8_t* bytes, uint32_t n) { ok = ok && std::fwrite(bytes, 1, n, file.get()) == n; });
    if (data % 2) ok = ok && std::fputc(0, file.get()) != EOF;
    if (!ok) throw std::runtime_error(std::string("cannot write ") + path);
}

}  // namespace swtest
