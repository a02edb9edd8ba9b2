#pragma once
// Generated record and tape sides with the truth of where their gaps are: music-like songs
// (chords, noise bursts, soft intros, quiet passages, fade-outs) on groove hiss, rumble,
// crackle and single clicks, with a run-in and a run-out groove, on some sides after a moment
// of the sound card's own noise before the needle drops. Shared by the gap tests and
// bench/gaps_bench. Deterministic for a seed.
#include <cstdint>
#include <functional>
#include <vector>

#include "audio/SectorLevels.h"

namespace swtest {

struct TSideRecipe {
    uint32_t Seed = 1;
    // 0: drawn from the seed (22050, 24000, 44100 or 48000 Hz; 1 or 2 channels; 8 or 16 bits).
    uint32_t Rate = 0;
    uint16_t Channels = 0;
    uint16_t Bits = 0;
    int MinSongs = 4, MaxSongs = 12;
    double MinSongSeconds = 45, MaxSongSeconds = 180;
    double MinGapSeconds = 1, MaxGapSeconds = 5;
};

// A short side for tests: 4 to 6 songs of 20 to 40 s, in the given format.
inline TSideRecipe ShortSideRecipe(uint32_t seed, uint32_t rate, uint16_t channels, uint16_t bits) {
    TSideRecipe recipe;
    recipe.Seed = seed;
    recipe.Rate = rate;
    recipe.Channels = channels;
    recipe.Bits = bits;
    recipe.MinSongs = 4;
    recipe.MaxSongs = 6;
    recipe.MinSongSeconds = 20;
    recipe.MaxSongSeconds = 40;
    return recipe;
}

// A gap between two songs, in sectors (fractional): from where the ending song's envelope
// sinks under the groove noise for good to where the next one's rises above it.
struct TTrueGap {
    double First;
    double End;
    // Where a split at relpos percent belongs.
    double At(int relpos) const { return First + (End - First) * relpos / 100.0; }
};

// A short decaying ring added to both channels: a click, a crackle tick, the run-out groove's
// tick once a turn.
struct TClickEvent {
    uint64_t Frame;
    uint32_t Frames;
    float Amplitude;  // full scale 1
    float Cycles;     // ring cycles over its length
};

struct TEnvelopeSegment {
    double From, To;     // seconds of the side
    double Gain0, Gain1; // linear amplitude at From and To
    bool InDb;           // interpolate in dB (fade-outs) instead of linearly
};

struct TRecordSide {
    uint32_t Seed = 0;
    uint32_t Rate = 44100;
    uint16_t Channels = 2;
    uint16_t Bits = 16;
    uint64_t Frames = 0;
    double HissDb = -50;  // peak level of the groove noise, dBFS
    double RumbleHz = 10, RumbleDb = -60;
    double NeedleSeconds = 0;  // before it only the sound card's own faint noise is recorded
    std::vector<TTrueGap> Gaps;
    std::vector<TEnvelopeSegment> Envelope;  // the music's level, in time order
    std::vector<double> NoteTimes;           // seconds: chord changes, some with a noise burst
    std::vector<TClickEvent> Clicks;         // in frame order

    uint32_t BlockAlign() const { return uint32_t(Channels) * Bits / 8; }
    uint32_t SectorBytes() const { return Rate / 75 * BlockAlign(); }
    uint32_t DataBytes() const { return uint32_t(Frames * BlockAlign()); }
};

// Plans a side: its format, songs, gaps and events.
TRecordSide MakeRecordSide(const TSideRecipe& recipe);

// The side's sample bytes as a WAV data chunk holds them, handed over in pieces of at most
// one sector, in order.
void RenderRecordSide(const TRecordSide& side, const std::function<void(const uint8_t* bytes, uint32_t n)>& sink);

// The peak table the editor builds when it opens the side (the first half of each whole
// sector scanned, as ReadPeaks does).
std::vector<uint32_t> PeakTableOf(const TRecordSide& side);
// The levels beside it, as the opening pass makes them.
std::vector<sw::TSectorLevel> LevelTableOf(const TRecordSide& side);

// Where the tracks of the side's sleeve begin and end, in seconds: the first song's start, the
// middle of each true gap, the last song's end. A sleeve's lengths are the steps between.
std::vector<double> SleeveEdges(const TRecordSide& side);

// The side as a complete WAV file at path.
void WriteRecordSide(const TRecordSide& side, const char* path);

}  // namespace swtest
