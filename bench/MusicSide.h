#pragma once
// Record sides made of real music (the pieces bench/gap_corpus.sh decodes from Debian's free
// soundtracks, 44100 Hz 16-bit stereo), each piece with its own beginning and ending, with
// vinyl and tape defects laid over them: hiss, rumble, crackle, loud clicks in the gaps and in
// the music, a run-in and a run-out groove, and the sound card's near-silence or digital zeros
// at both ends; some pieces run into the one before without a gap. Deterministic for a seed.
#include <cstdint>
#include <string>
#include <vector>

namespace swbench {

struct TPiece {
    std::string Name;
    std::vector<int16_t> Samples;  // interleaved stereo
};

// Every *.raw of dir, in name order; half of them (by a fixed hash of the name) when half is
// 0 or 1: the tuning half and the held-out half share no piece.
std::vector<TPiece> LoadPieces(const std::string& dir, int half);

enum class TDefects {
    Vinyl,  // hiss -65 .. -45 dBFS, crackle up to 20 a second, gaps of 1 to 4 s
    Harsh,  // hiss -50 .. -30 dBFS, crackle 20 to 80 a second, 1 to 3 loud clicks in every gap, gaps of 0.6 to 4 s
};

struct TMusicSide {
    uint32_t Seed = 0;
    double HissDb = 0;              // RMS of the groove noise, dBFS
    std::vector<int16_t> Samples;   // interleaved stereo, 44100 Hz
    // In sectors (fractional): where each piece's music sinks under the noise for good and where
    // the next rises above it; the boundaries without a gap are in Segues instead.
    struct TGap {
        double First, End;
        double At(int relpos) const { return First + (End - First) * relpos / 100.0; }
    };
    std::vector<TGap> Gaps;
    std::vector<double> Segues;     // sectors: where one piece gives way to the next without a gap
    std::vector<double> Boundaries; // sectors, in order: every gap's middle and every segue
    double MusicFirst = 0, MusicEnd = 0;  // seconds: the first piece's start, the last one's end
    // Per sector: the music alone against the noise's power, in dB (for telling, of a false
    // split, whether the music itself sank under the noise there).
    std::vector<float> MusicOverNoiseDb;
    uint32_t SectorBytes() const { return 2352; }
    uint32_t DataBytes() const { return uint32_t(Samples.size() * 2); }
};

// segueChance: how often a piece runs into the one before (the corpus's sides: 0.12; more, to
// measure segues on more of them; the same seed gives the same pieces, gaps and defects).
TMusicSide MakeMusicSide(const std::vector<TPiece>& pieces, uint32_t seed, TDefects defects, double segueChance = 0.12);

// The side as a WAV file at path.
void WriteMusicSide(const TMusicSide& side, const std::string& path);

}  // namespace swbench
