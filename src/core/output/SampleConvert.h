#pragma once
// Sample frames of the document decoded to float and float frames quantised to integer PCM,
// with TPDF dither where bits are lost. Qt-free; any thread, one object per thread.
#include <cstddef>
#include <cstdint>

#include "platform/WinTypes.h"

namespace sw {


// How the document's sample bytes are laid out, taken from its format record.
struct TSampleLayout {
    bool Float = false;          // IEEE float (tag 3), else integer PCM
    uint16_t Bits = 16;          // valid bits of a sample
    uint16_t ContainerBytes = 2; // bytes a sample takes in a frame
    uint16_t Channels = 2;
    uint32_t Rate = 44100;
    uint32_t FrameBytes() const { return uint32_t(ContainerBytes) * Channels; }
};

// The layout of format, or false for one the conversions do not take: PCM of 8, 16, 24 or
// 32 bits and float of 32 bits, in 1 or 2 channels.
bool SampleLayoutOf(const WAVEFORMATEX& format, TSampleLayout& layout);

// 44100 Hz, 16-bit, stereo PCM: what an audio CD holds.
WAVEFORMATEX CdFormat();
bool IsCdFormat(const WAVEFORMATEX& format);

// frames sample frames of bytes into out (frames * Channels floats, interleaved), full scale
// +-1: 8-bit PCM is unsigned, wider PCM signed little-endian; floats pass as they are.
void DecodeToFloat(const uint8_t* bytes, size_t frames, const TSampleLayout& layout, float* out);

// Triangular dither of one LSB peak to peak, each value a hash of the seed and its place in
// the sequence: the same seed gives the same noise, so an export is repeatable, and a
// sequence taken up at place n (SeekTo) gives what it gives there from the start.
class TTpdfDither {
public:
    explicit TTpdfDither(uint32_t seed = 0x9E3779B9u) : fSeed(uint64_t(seed) << 32 | seed) {}
    void SeekTo(uint64_t place) { fPlace = place; }
    // A value in (-1, 1) LSB with a triangular distribution.
    float Next() {
        uint64_t z = fSeed + (fPlace++ + 1) * 0x9E3779B97F4A7C15ull;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        constexpr float kScale = 1.0f / 16777216.0f;
        return float(z >> 40) * kScale - float(z & 0xFFFFFF) * kScale;
    }

private:
    uint64_t fSeed;
    uint64_t fPlace = 0;
};

// count floats (full scale +-1) to signed integers of bits bits, clamped; with dither the
// noise is added before rounding, without it they are rounded to nearest.
void QuantizeTo16(const float* in, size_t count, int16_t* out, TTpdfDither* dither);
void QuantizeToInt(const float* in, size_t count, unsigned bits, int32_t* out, TTpdfDither* dither);

// frames sample frames of PCM bytes as signed integers of the layout's bits (8-bit made
// signed), without passing through float: the exact values for a lossless encoder.
void DecodeToInt(const uint8_t* bytes, size_t frames, const TSampleLayout& layout, int32_t* out);

}  // namespace sw
