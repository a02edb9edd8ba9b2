/*
 * Checks which sample formats can be converted, and turns their bytes into floats or integers and
 * floats back into integers. Both decoders share one step that puts an integer sample in the top
 * bits of 32, so a single scale or shift serves each width. The quantizers scale up, add optional
 * dither, round and then clamp, in that order.
 */
#include "output/SampleConvert.h"

#include <cmath>
#include <cstring>

namespace sw {

bool SampleLayoutOf(const WAVEFORMATEX& format, TSampleLayout& layout) {
    if (format.nChannels < 1 || format.nChannels > 2) return false;
    if (format.nBlockAlign == 0 || format.nBlockAlign % format.nChannels != 0) return false;
    TSampleLayout l;
    l.Float = format.wFormatTag == WAVE_FORMAT_IEEE_FLOAT;
    if (!l.Float && format.wFormatTag != WAVE_FORMAT_PCM) return false;
    l.Bits = format.wBitsPerSample;
    l.ContainerBytes = uint16_t(format.nBlockAlign / format.nChannels);
    l.Channels = format.nChannels;
    l.Rate = format.nSamplesPerSec;
    // PCM must sit in the fewest bytes that hold it: 24-bit stereo with a block of 6 gives 3 bytes
    // and passes, a block of 8 gives 4 and is refused.
    if (l.Float ? l.Bits != 32 || l.ContainerBytes != 4
                : l.Bits < 8 || l.Bits > 32 || l.ContainerBytes != (l.Bits + 7) / 8)
        return false;
    if (l.Rate == 0) return false;
    // The caller's layout is changed only on success.
    layout = l;
    return true;
}

WAVEFORMATEX CdFormat() { return DefaultWaveFormat(); }

bool IsCdFormat(const WAVEFORMATEX& format) {
    const WAVEFORMATEX cd = CdFormat();
    return format.wFormatTag == cd.wFormatTag && format.nChannels == cd.nChannels &&
           format.nSamplesPerSec == cd.nSamplesPerSec && format.wBitsPerSample == cd.wBitsPerSample &&
           format.nBlockAlign == cd.nBlockAlign;
}

namespace {

// The container's bytes as a signed value with the sample in its top bits.
int32_t ContainerValue(const uint8_t* p, uint16_t bytes) {
    switch (bytes) {
    // 8-bit samples are unsigned around 0x80; flipping the top bit centres them, so 0x80 gives 0
    // and 0xFF gives 0x7F000000.
    case 1: return int32_t(uint32_t(p[0] ^ 0x80u) << 24);
    case 2: return int32_t(uint32_t(p[0]) << 16 | uint32_t(p[1]) << 24);
    case 3: return int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24);
    default: return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
    }
}

}  // namespace

void DecodeToFloat(const uint8_t* bytes, size_t frames, const TSampleLayout& layout, float* out) {
    const size_t count = frames * layout.Channels;
    if (layout.Float) {
        std::memcpy(out, bytes, count * sizeof(float));  // little-endian host
        return;
    }
    // Dividing by 2^31 suits every width: 16-bit 0x4000 becomes 0x40000000, which gives 0.5.
    constexpr float kScale = 1.0f / 2147483648.0f;
    const uint16_t width = layout.ContainerBytes;
    for (size_t i = 0; i < count; ++i) out[i] = float(ContainerValue(bytes + i * width, width)) * kScale;
}

void DecodeToInt(const uint8_t* bytes, size_t frames, const TSampleLayout& layout, int32_t* out) {
    const size_t count = frames * layout.Channels;
    const uint16_t width = layout.ContainerBytes;
    // The right shift keeps the sign and drops the empty low bits: 16-bit -1 is held as 0xFFFF0000
    // and comes back as -1.
    const unsigned shift = 32u - layout.Bits;
    for (size_t i = 0; i < count; ++i) out[i] = ContainerValue(bytes + i * width, width) >> shift;
}

void QuantizeToInt(const float* in, size_t count, unsigned bits, int32_t* out, TTpdfDither* dither) {
    // Double holds the 32-bit limit 2147483647 exactly, which float cannot.
    const double full = std::ldexp(1.0, int(bits) - 1);
    const double top = full - 1.0;
    for (size_t i = 0; i < count; ++i) {
        double v = double(in[i]) * full;
        if (dither) v += double(dither->Next());
        v = v == v ? std::nearbyint(v) : 0.0;  // a NaN in a float file is silence
        // Clamping precedes the cast, which is undefined out of range; at 24 bits, 1.0 scales to
        // 8388608 and gives 8388607.
        out[i] = v >= top ? int32_t(top) : v <= -full ? int32_t(-full) : int32_t(v);
    }
}

void QuantizeTo16(const float* in, size_t count, int16_t* out, TTpdfDither* dither) {
    for (size_t i = 0; i < count; ++i) {
        float v = in[i] * 32768.0f;
        if (dither) v += dither->Next();
        v = v == v ? std::nearbyint(v) : 0.0f;
        // Dither can push a loud sample past full scale, so the limits are applied after it.
        out[i] = v >= 32767.0f ? int16_t(32767) : v <= -32768.0f ? int16_t(-32768) : int16_t(v);
    }
}

}  // namespace sw
