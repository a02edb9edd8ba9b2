#include "audio/SectorLevels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cstdlib>

#include "platform/Errors.h"

namespace sw {
namespace {

constexpr double kFullScaleSquare = 32768.0 * 32768.0;

// log2 from the exponent and a cubic of the mantissa, within 0.001 of it: four of them a
// sector would cost the opening pass more than the sums themselves.
double FastLog2(double x) {
    int exponent = 0;
    const double m = std::frexp(x, &exponent) * 2.0 - 1.0;  // 0 .. 1
    return double(exponent - 1) + m * (1.4234853 + m * (-0.5877338 + m * 0.1655588));
}

int16_t QuartersOf(double sumOfSquares, uint64_t samples) {
    if (samples == 0 || !(sumOfSquares > 0)) return kSilentLevelQuarters;
    constexpr double kQuartersPerOctave = kLevelQuarters * 10.0 * 0.30102999566398120;  // 10 log10(2) dB
    const double q = std::lround(kQuartersPerOctave * FastLog2(sumOfSquares / double(samples) / kFullScaleSquare));
    return int16_t(std::clamp(q, double(kSilentLevelQuarters), 0.0));
}

// Energies of the four quarters of a sector, sample and first difference.
struct TQuarterSums {
    double Energy[4] = {};
    double High[4] = {};
    uint64_t Samples[4] = {};
};

// Any kind, sample by sample (exact for 8-bit samples: their sums stay far inside a double's 53 bits).
template <typename Read>
void SumQuartersReal(const uint8_t* p, uint32_t frames, uint32_t channels, uint32_t bytes, Read read, TQuarterSums& s) {
    const uint32_t frameBytes = channels * bytes;
    for (int q = 0; q < 4; ++q) {
        const uint32_t first = frames * uint32_t(q) / 4, end = frames * uint32_t(q + 1) / 4;
        double energy = 0, high = 0;
        const uint8_t* f = p + size_t(first) * frameBytes;
        for (uint32_t i = first; i < end; ++i, f += frameBytes)
            for (uint32_t c = 0; c < channels; ++c) {
                const double v = read(f + c * bytes);
                const double d = i == 0 ? 0 : v - read(f + c * bytes - frameBytes);
                energy += v * v;
                high += d * d;
            }
        s.Energy[q] = energy;
        s.High[q] = high;
        s.Samples[q] = uint64_t(end - first) * channels;
    }
}

int32_t Read16(const uint8_t* p) {
    int16_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The common case, 16-bit samples: squares summed by pairs in 32-bit lanes (two squares of
// 16-bit samples fit unsigned) and carried into 64-bit ones, eight samples a step, the first
// difference taken of halved samples so it stays 16-bit (its energy is four times theirs).
// The opening pass is bound by memory; this keeps the levels beside the peaks within its
// time. Quarters are of whole steps; the last takes the few samples after the last step.
void SumQuarters16(const uint8_t* p, uint32_t samples, uint32_t channels, TQuarterSums& s) {
    const uint32_t steps = samples / 8;
    for (int q = 0; q < 4; ++q) {
        uint32_t first = steps * uint32_t(q) / 4 * 8;
        const uint32_t end = q == 3 ? samples : steps * uint32_t(q + 1) / 4 * 8;
        uint64_t energy = 0, high = 0;
        // The first frame of the sector has no difference: its samples are counted alone.
        for (; first < std::min(channels, end); ++first) {
            const int64_t v = Read16(p + size_t(first) * 2);
            energy += uint64_t(v * v);
        }
        uint32_t i = first;
#if defined(__SSE2__)
        __m128i e = _mm_setzero_si128(), h = _mm_setzero_si128();
        const __m128i zero = _mm_setzero_si128();
        for (; i + 8 <= end; i += 8) {
            const __m128i now = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + size_t(i) * 2));
            const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + size_t(i - channels) * 2));
            const __m128i squares = _mm_madd_epi16(now, now);
            const __m128i d = _mm_sub_epi16(_mm_srai_epi16(now, 1), _mm_srai_epi16(before, 1));
            const __m128i highs = _mm_madd_epi16(d, d);
            e = _mm_add_epi64(e, _mm_add_epi64(_mm_unpacklo_epi32(squares, zero), _mm_unpackhi_epi32(squares, zero)));
            h = _mm_add_epi64(h, _mm_add_epi64(_mm_unpacklo_epi32(highs, zero), _mm_unpackhi_epi32(highs, zero)));
        }
        uint64_t lanes[2];
        _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), e);
        energy += lanes[0] + lanes[1];
        _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), h);
        high += lanes[0] + lanes[1];
#endif
        for (; i < end; ++i) {
            const int64_t v = Read16(p + size_t(i) * 2);
            const int64_t d = (v >> 1) - (Read16(p + size_t(i - channels) * 2) >> 1);
            energy += uint64_t(v * v);
            high += uint64_t(d * d);
        }
        s.Energy[q] = double(energy);
        s.High[q] = 4.0 * double(high);
        s.Samples[q] = end - std::min(end, steps * uint32_t(q) / 4 * 8);
    }
}

}  // namespace

TSectorLevel SectorLevelOf(const void* sector, uint32_t frames, uint32_t channels, TSampleKind kind) {
    // The first half, the bytes the peak scan reads: the pass over them is made while they are
    // in the cache, and the second half would cost the opening pass as much again.
    frames = std::max<uint32_t>(frames / 2, std::min<uint32_t>(frames, 1));
    TQuarterSums s;
    const auto* p = static_cast<const uint8_t*>(sector);
    if (frames > 0 && channels > 0) {
        switch (kind) {
        case TSampleKind::UInt8:
            SumQuartersReal(p, frames, channels, 1, [](const uint8_t* b) { return double((int32_t(*b) - 128) * 256); }, s);
            break;
        case TSampleKind::Int24:
            SumQuartersReal(p, frames, channels, 3, [](const uint8_t* b) {
                return double(int32_t(uint32_t(b[0]) << 8 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 24)) / 65536.0;
            }, s);
            break;
        case TSampleKind::Int32:
            SumQuartersReal(p, frames, channels, 4, [](const uint8_t* b) {
                int32_t v;
                std::memcpy(&v, b, sizeof v);
                return double(v) / 65536.0;
            }, s);
            break;
        case TSampleKind::Float32:
            SumQuartersReal(p, frames, channels, 4, [](const uint8_t* b) {
                float x;
                std::memcpy(&x, b, sizeof x);
                // NaN counts as silence, as in the peak scan; beyond full scale is held there.
                return x == x ? std::clamp(double(x), -1.0, 1.0) * 32768.0 : 0.0;
            }, s);
            break;
        default: SumQuarters16(p, frames * channels, channels, s); break;
        }
    }
    TSectorLevel level;
    double energy = 0, high = 0;
    uint64_t samples = 0;
    int quietest = 0, quietestHigh = 0;
    for (int q = 0; q < 4; ++q) {
        energy += s.Energy[q];
        high += s.High[q];
        samples += s.Samples[q];
        // Quarters are compared per sample: with frames not a multiple of four they differ by one.
        if (s.Energy[q] * double(std::max<uint64_t>(s.Samples[quietest], 1)) <
            s.Energy[quietest] * double(std::max<uint64_t>(s.Samples[q], 1)))
            quietest = q;
        if (s.High[q] * double(std::max<uint64_t>(s.Samples[quietestHigh], 1)) <
            s.High[quietestHigh] * double(std::max<uint64_t>(s.Samples[q], 1)))
            quietestHigh = q;
    }
    level.Rms = QuartersOf(energy, samples);
    level.High = QuartersOf(high, samples);
    level.QuietRms = s.Samples[quietest] ? QuartersOf(s.Energy[quietest], s.Samples[quietest]) : level.Rms;
    level.QuietHigh = s.Samples[quietestHigh] ? QuartersOf(s.High[quietestHigh], s.Samples[quietestHigh]) : level.High;
    // Below half a step of the samples the levels say nothing more: digital zeros and a noise
    // of a step now and then are the same quiet (8-bit hiss is mostly zeros).
    const int16_t least = kind == TSampleKind::UInt8   ? int16_t(std::lround(kLevelQuarters * 20 * std::log10(128.0 / 32768)))
                          : kind == TSampleKind::Int16 ? int16_t(std::lround(kLevelQuarters * 20 * std::log10(0.5 / 32768)))
                                                       : kSilentLevelQuarters;
    for (int16_t* l : {&level.Rms, &level.QuietRms, &level.High, &level.QuietHigh}) *l = std::max(*l, least);
    return level;
}

// calloc, as the peak table: the pages of sectors a file never fills cost no memory.
TSectorLevelTable::TSectorLevelTable(uint32_t count) {
    if (count == 0) return;
    auto* entries = static_cast<TSectorLevel*>(std::calloc(count, sizeof(TSectorLevel)));
    if (!entries) throw EUserError("Not enough memory for the sector levels");
    fEntries.reset(entries);
    fCount = count;
}

void TSectorLevelTable::FreeDeleter::operator()(TSectorLevel* p) const { std::free(p); }

}  // namespace sw
