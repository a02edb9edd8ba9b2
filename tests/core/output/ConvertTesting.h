#pragma once
// What the conversion tests share: documents of any sample format holding a known signal,
// written by hand, and the samples of the files the export and the outside tools write.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/output/ExportTesting.h"
#include "platform/WinTypes.h"

namespace swtest {

struct SourceFormat {
    const char* name;
    uint16_t tag;  // 1 PCM, 3 float
    uint16_t bits;
    uint16_t channels;
    uint32_t rate;
};

inline sw::WAVEFORMATEX FormatOf(const SourceFormat& f) {
    sw::WAVEFORMATEX w;
    w.wFormatTag = f.tag;
    w.nChannels = f.channels;
    w.nSamplesPerSec = f.rate;
    w.nBlockAlign = uint16_t(f.channels * f.bits / 8);
    w.nAvgBytesPerSec = f.rate * w.nBlockAlign;
    w.wBitsPerSample = f.bits;
    w.cbSize = 0;
    return w;
}

// Music-like test signal in full scale +-1: three partials gliding and swelling, different on
// each channel, below 10 kHz so every resampler passes it alike.
inline double Signal(uint64_t frame, unsigned channel, uint32_t rate) {
    const double t = double(frame) / rate;
    const double swell = 0.6 + 0.3 * std::sin(2 * M_PI * 0.7 * t);
    return swell * (0.35 * std::sin(2 * M_PI * (220.0 + 30 * channel) * t + 3 * std::sin(2 * M_PI * 1.3 * t)) +
                    0.2 * std::sin(2 * M_PI * (1870.0 + 100 * channel) * t) +
                    0.1 * std::sin(2 * M_PI * 7300.0 * t + channel));
}

// frames sample frames of Signal in the format's own sample bytes.
inline Bytes SignalBytes(const SourceFormat& f, uint64_t frames) {
    Bytes data;
    data.reserve(frames * f.channels * f.bits / 8);
    for (uint64_t i = 0; i < frames; ++i)
        for (unsigned c = 0; c < f.channels; ++c) {
            const double v = Signal(i, c, f.rate);
            if (f.tag == 3) {
                const float x = float(v);
                uint8_t b[4];
                std::memcpy(b, &x, 4);
                data.insert(data.end(), b, b + 4);
                continue;
            }
            const double full = std::ldexp(1.0, f.bits - 1);
            int64_t s = std::llround(v * (full - 1));
            if (f.bits == 8) {
                data.push_back(uint8_t(s + 128));
                continue;
            }
            for (int k = 0; k < f.bits / 8; ++k) data.push_back(uint8_t(uint64_t(s) >> (8 * k)));
        }
    return data;
}

inline Bytes WavOf(const SourceFormat& f, const Bytes& data) {
    // A float format record carries its cbSize (18 bytes), as the writers of float files do.
    const size_t fmtBytes = f.tag == 3 ? 18 : 16;
    return Riff({Chunk("fmt ", FmtBody(f.channels, f.rate, f.bits, f.tag, fmtBytes)), Chunk("data", data)});
}

// The data chunk's bytes of a RIFF WAVE file (empty when it has none).
inline Bytes DataChunkOf(const Bytes& file) {
    for (size_t at = 12; at + 8 <= file.size();) {
        const uint32_t size = Le32At(file, at + 4);
        if (std::memcmp(&file[at], "data", 4) == 0)
            return Bytes(file.begin() + long(at + 8), file.begin() + long(std::min<size_t>(file.size(), at + 8 + size)));
        at += 8 + size + (size & 1);
    }
    return {};
}

inline std::vector<int16_t> Samples16(const Bytes& data) {
    std::vector<int16_t> s(data.size() / 2);
    std::memcpy(s.data(), data.data(), s.size() * 2);
    return s;
}

// Level difference in dB (ours against the reference) and the correlation of two runs of
// samples of equal length.
struct Agreement {
    double levelDb = 0;
    double correlation = 0;
    double residualDb = 0;  // the difference's level against the reference's
};

inline Agreement Compare(const int16_t* ours, const int16_t* reference, size_t count) {
    double so = 0, sr = 0, sor = 0, sd = 0;
    for (size_t i = 0; i < count; ++i) {
        sd += (double(ours[i]) - reference[i]) * (double(ours[i]) - reference[i]);
        so += double(ours[i]) * ours[i];
        sr += double(reference[i]) * reference[i];
        sor += double(ours[i]) * reference[i];
    }
    Agreement a;
    a.levelDb = 10 * std::log10(so / sr);
    a.correlation = sor / std::sqrt(so * sr);
    a.residualDb = 10 * std::log10(sd / sr);
    return a;
}

}  // namespace swtest
