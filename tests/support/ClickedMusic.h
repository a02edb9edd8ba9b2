#pragma once
// What the click repair tests share: a stretch of music-like sound (a few partials under slow
// swells, over faint noise, the same for the same seed), clicks laid on it where a test says,
// and the energy of what is left of them.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace swtest {

using TPlanar = std::vector<std::vector<float>>;  // per channel, per frame; full scale +-1

struct TLaidClick {
    uint32_t Start = 0, Frames = 0;
    float Peak = 0.3f;     // full scale
    unsigned Mask = 3;     // the channels it is on: bit 0 left, bit 1 right
};

inline uint32_t NextRandom(uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return state;
}

// A value in [-1, 1).
inline float RandomUnit(uint32_t& state) { return float(int32_t(NextRandom(state))) / 2147483648.0f; }

// Peak level about -10 dBFS, noise about -70 dBFS.
inline TPlanar Music(unsigned channels, uint32_t rate, uint32_t frames, uint32_t seed = 1) {
    TPlanar x(channels, std::vector<float>(frames));
    const double partials[][2] = {{196.0, 0.12}, {293.7, 0.08}, {440.0, 0.06}, {1318.5, 0.02}, {3520.0, 0.006}};
    for (unsigned c = 0; c < channels; ++c) {
        uint32_t state = seed * 7919u + c;
        for (uint32_t n = 0; n < frames; ++n) {
            const double t = double(n) / rate;
            double v = 0;
            int k = 0;
            for (const auto& p : partials) {
                const double swell = 0.75 + 0.25 * std::sin(2 * M_PI * (0.7 + 0.3 * k) * t + c);
                v += p[1] * swell * std::sin(2 * M_PI * p[0] * (1.0 + 0.001 * c) * t + k);
                ++k;
            }
            x[c][n] = float(v + 0.0003 * RandomUnit(state));
        }
    }
    return x;
}

// A click as a record's are: a burst of noise and ringing under a sharp attack and a decay.
inline void LayClick(TPlanar& x, const TLaidClick& click, uint32_t seed = 5) {
    uint32_t state = seed + click.Start;
    const uint32_t attack = click.Frames / 10 + 1;
    std::vector<float> shape(click.Frames);
    float top = 1e-9f;
    for (uint32_t i = 0; i < click.Frames; ++i) {
        const double env = i < attack ? double(i + 1) / attack : std::exp(-2.5 * double(i - attack) / click.Frames);
        shape[i] = float(env * (0.6 * RandomUnit(state) + 0.4 * std::cos(1.1 * i) + 0.3));
        top = std::max(top, std::fabs(shape[i]));
    }
    for (unsigned c = 0; c < x.size(); ++c)
        if (click.Mask >> c & 1u)
            for (uint32_t i = 0; i < click.Frames; ++i) x[c][click.Start + i] += click.Peak * shape[i] / top;
}

// Sum over the click's frames and channels of (a - b)².
inline double EnergyOver(const TPlanar& a, const TPlanar& b, const TLaidClick& click) {
    double sum = 0;
    for (unsigned c = 0; c < a.size(); ++c)
        for (uint32_t i = click.Start; i < click.Start + click.Frames; ++i) {
            const double d = double(a[c][i]) - double(b[c][i]);
            sum += d * d;
        }
    return sum;
}

}  // namespace swtest
