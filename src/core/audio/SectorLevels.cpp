#include "audio/SectorLevels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define SW_VECTOR_SCAN 1
#define SW_AVX2 __attribute__((target("avx2")))
#endif
#include <cstdlib>

#include "audio/SectorLevelsTesting.h"
#include "audio/WaveUtil.h"
#include "platform/Errors.h"

namespace sw {
namespace {

// Times 2^-30 is divided by 2^30 to the bit: both are the exact quotient, rounded once.
constexpr double kPerFullScaleSquare = 1.0 / (32768.0 * 32768.0);

// log2 from the exponent and a cubic of the mantissa, within 0.001 of it: four of them a
// sector would cost the opening pass more than the sums themselves. The exponent and the
// mantissa are taken from the bits (what frexp gives, without its call).
double FastLog2(double x) {
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    const auto biased = int((bits >> 52) & 0x7FF);
    double m;  // 0 .. 1
    int exponent;
    if (biased == 0 || biased == 0x7FF) {  // subnormal (never from a sum of samples), or not finite
        m = std::frexp(x, &exponent) * 2.0 - 1.0;
        exponent -= 1;
    } else {
        const uint64_t one = (bits & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull;
        std::memcpy(&m, &one, sizeof m);
        m -= 1.0;
        exponent = biased - 1023;
    }
    return double(exponent) + m * (1.4234853 + m * (-0.5877338 + m * 0.1655588));
}

// std::lround of x without the call, for the few hundred quarters a level can be: x is held
// far outside them first, so the result after the clamp is the same.
double RoundHalfAway(double x) {
    x = std::clamp(x, -4096.0, 4096.0);
    auto t = int32_t(x);  // toward zero, exact here
    const double rest = x - double(t);
    // Without branches: on noise the rest falls either way at random.
    t += int32_t(rest >= 0.5) - int32_t(rest <= -0.5);
    return double(t);
}

int16_t QuartersOf(double sumOfSquares, uint64_t samples) {
    if (samples == 0 || !(sumOfSquares > 0)) return kSilentLevelQuarters;
    constexpr double kQuartersPerOctave = kLevelQuarters * 10.0 * 0.30102999566398120;  // 10 log10(2) dB
    const double q = RoundHalfAway(kQuartersPerOctave * FastLog2(sumOfSquares / double(int64_t(samples)) * kPerFullScaleSquare));
    return int16_t(std::clamp(q, double(kSilentLevelQuarters), 0.0));
}

// Energies of the four quarters of a sector, sample and first difference.
struct TQuarterSums {
    double Energy[4] = {};
    double High[4] = {};
    uint64_t Samples[4] = {};
};

// Which sums a scan takes: sample by sample, AVX2's, or the widest the processor has (the
// program's; the others for the tests).
enum class TScanPath : uint8_t { Plain, Avx2, Widest };

// ---- the portable sums, sample by sample ----------------------------------------------

// Any kind, sample by sample (exact for 8-bit samples: their sums stay far inside a double's 53 bits).
// read is a lambda of its own for each kind, so the reading is inlined, not called.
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

double ReadU8(const uint8_t* b) { return double((int32_t(*b) - 128) * 256); }
double Read24(const uint8_t* b) {
    return double(int32_t(uint32_t(b[0]) << 8 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 24)) / 65536.0;
}
double Read32(const uint8_t* b) {
    int32_t v;
    std::memcpy(&v, b, sizeof v);
    return double(v) / 65536.0;
}
double ReadFloat(const uint8_t* b) {
    float x;
    std::memcpy(&x, b, sizeof x);
    // NaN counts as silence, as in the peak scan; beyond full scale is held there.
    return x == x ? std::clamp(double(x), -1.0, 1.0) * 32768.0 : 0.0;
}

// The common case, 16-bit samples: squares summed by pairs in 32-bit lanes (two squares of
// 16-bit samples fit unsigned) and carried into 64-bit ones, eight samples a step, the first
// difference taken of halved samples so it stays 16-bit (its energy is four times theirs).
// Quarters are of whole steps; the last takes the few samples after the last step.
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

void PortableSums(const uint8_t* p, uint32_t frames, uint32_t channels, TSampleKind kind, TQuarterSums& s) {
    switch (kind) {
    case TSampleKind::UInt8: SumQuartersReal(p, frames, channels, 1, [](const uint8_t* x) { return ReadU8(x); }, s); break;
    case TSampleKind::Int24: SumQuartersReal(p, frames, channels, 3, [](const uint8_t* x) { return Read24(x); }, s); break;
    case TSampleKind::Int32: SumQuartersReal(p, frames, channels, 4, [](const uint8_t* x) { return Read32(x); }, s); break;
    case TSampleKind::Float32: SumQuartersReal(p, frames, channels, 4, [](const uint8_t* x) { return ReadFloat(x); }, s); break;
    default: SumQuarters16(p, frames * channels, channels, s); break;
    }
}

// ---- the vector sums -------------------------------------------------------------------
// The opening pass is bound by copying the file's pages; the levels have to fit in what is
// left of it. With AVX2 each kind is summed in vector lanes, and 16- and 24-bit samples take
// their peak in the same pass. Integer sums are exact in any order, so 8- and 16-bit levels
// are the portable path's to the bit, and 24-bit ones wherever its sums stay exact in a
// double (every quarter below about -4 dBFS); 32-bit and float sums add the same terms in
// another order. Louder, a sum's last bits can differ, which moves a level by a quarter
// decibel only when it lies within about 1e-12 of a rounding step.
#if defined(SW_VECTOR_SCAN)

bool HasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

SW_AVX2 uint64_t Sum64(__m256i v) {
    const __m128i two = _mm_add_epi64(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    return uint64_t(_mm_cvtsi128_si64(two)) + uint64_t(_mm_extract_epi64(two, 1));
}

// The unsigned pair sums of _mm256_madd_epi16, carried into 64-bit lanes.
SW_AVX2 __m256i Widen32(__m256i pairs) {
    return _mm256_add_epi64(_mm256_and_si256(pairs, _mm256_set1_epi64x(0xFFFFFFFF)), _mm256_srli_epi64(pairs, 32));
}

// The samples [begin, end) of a quarter that are of the sector's first frame, which has no
// difference: their squares (of sample(i)) into energy, their peak values (peak(i)) into the
// extremes; returns the first sample after them.
template <typename Sample, typename PeakValue>
uint32_t FirstFrameOf(uint32_t begin, uint32_t end, uint32_t channels, Sample sample, PeakValue peak, uint64_t& energy,
                      int32_t& least, int32_t& most) {
    uint32_t i = begin;
    for (; i < std::min(channels, end); ++i) {
        const int64_t v = sample(i);
        energy += uint64_t(v * v);
        least = std::min(least, peak(i));
        most = std::max(most, peak(i));
    }
    return i;
}

// Where quarter q of frames frames of channels samples starts, as the portable path cuts them.
uint32_t FrameQuarterStart(uint32_t frames, uint32_t channels, int q) { return frames * uint32_t(q) / 4 * channels; }

// What a 16-bit scan keeps while it runs: a quarter's sums, the extremes in lanes and alone.
struct TSums16 {
    uint64_t energy = 0, high = 0;
    int32_t least = 0, most = 0;
};

// A 16-bit quarter, as the portable path cuts them: whole steps of eight samples, the last
// quarter taking the rest; its sums kept as that path keeps them (the difference's energy is
// of halved samples).
struct TQuarter16 {
    // Starts the quarter's sums in t (the extremes run on).
    TQuarter16(uint32_t samples, int q, TSums16& t)
        : index(q),
          begin(samples / 8 * uint32_t(q) / 4 * 8),
          end(q == 3 ? samples : samples / 8 * uint32_t(q + 1) / 4 * 8) {
        t.energy = t.high = 0;
    }
    void Keep(const TSums16& t, TQuarterSums& s) const {
        s.Energy[index] = double(t.energy);
        s.High[index] = 4.0 * double(t.high);
        s.Samples[index] = end - std::min(end, begin);
    }
    int index;
    uint32_t begin, end;
};

// Samples [i, end) of p, none of the sector's first frame: sixteen a step, then eight, then one by one.
SW_AVX2 void Range16(const uint8_t* p, uint32_t i, uint32_t end, uint32_t channels, TSums16& t, __m256i& low,
                     __m256i& high16) {
    __m256i e = _mm256_setzero_si256(), h = _mm256_setzero_si256();
    for (; i + 16 <= end; i += 16) {
        const __m256i now = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + size_t(i) * 2));
        const __m256i before = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + size_t(i - channels) * 2));
        low = _mm256_min_epi16(low, now);
        high16 = _mm256_max_epi16(high16, now);
        const __m256i d = _mm256_sub_epi16(_mm256_srai_epi16(now, 1), _mm256_srai_epi16(before, 1));
        e = _mm256_add_epi64(e, Widen32(_mm256_madd_epi16(now, now)));
        h = _mm256_add_epi64(h, Widen32(_mm256_madd_epi16(d, d)));
    }
    if (i + 8 <= end) {
        const __m256i now = _mm256_zextsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + size_t(i) * 2)));
        const __m256i before =
            _mm256_zextsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + size_t(i - channels) * 2)));
        // The upper half is zeros: they move neither extreme (both start on the zero line) nor a sum.
        low = _mm256_min_epi16(low, now);
        high16 = _mm256_max_epi16(high16, now);
        const __m256i d = _mm256_sub_epi16(_mm256_srai_epi16(now, 1), _mm256_srai_epi16(before, 1));
        e = _mm256_add_epi64(e, Widen32(_mm256_madd_epi16(now, now)));
        h = _mm256_add_epi64(h, Widen32(_mm256_madd_epi16(d, d)));
        i += 8;
    }
    t.energy += Sum64(e);
    t.high += Sum64(h);
    for (; i < end; ++i) {
        const int64_t v = Read16(p + size_t(i) * 2);
        const int64_t d = (v >> 1) - (Read16(p + size_t(i - channels) * 2) >> 1);
        t.energy += uint64_t(v * v);
        t.high += uint64_t(d * d);
        t.least = std::min<int32_t>(t.least, int32_t(v));
        t.most = std::max<int32_t>(t.most, int32_t(v));
    }
}

// The quarters' first frame, one by one; returns where the vector steps start.
uint32_t FirstFrame16(const uint8_t* p, uint32_t begin, uint32_t end, uint32_t channels, TSums16& t) {
    const auto sample = [p](uint32_t i) { return Read16(p + size_t(i) * 2); };
    return FirstFrameOf(begin, end, channels, sample, sample, t.energy, t.least, t.most);
}

// The extremes of the rest of the peak scan's samples and of the lanes, as a peak entry.
SW_AVX2 uint32_t Peak16(const uint8_t* p, uint32_t samples, uint32_t peakSamples, TSums16& t, __m256i low,
                        __m256i high16) {
    for (uint32_t i = samples; i < peakSamples; ++i) {
        const int32_t v = Read16(p + size_t(i) * 2);
        t.least = std::min(t.least, v);
        t.most = std::max(t.most, v);
    }
    alignas(32) int16_t lanes[2][16];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes[0]), low);
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes[1]), high16);
    for (int k = 0; k < 16; ++k) {
        t.least = std::min<int32_t>(t.least, lanes[0][k]);
        t.most = std::max<int32_t>(t.most, lanes[1][k]);
    }
    // The scan of the two extremes is the scan of them all: both start on the zero line.
    const int16_t extremes[2] = {int16_t(t.least), int16_t(t.most)};
    return PeakOf16Bit(extremes, 2);
}

// 16-bit: the portable path's arithmetic and quarters, sixteen samples a step, and the peak
// entry of its first peakSamples samples (at least samples).
SW_AVX2 uint32_t VectorSums16(const uint8_t* p, uint32_t samples, uint32_t peakSamples, uint32_t channels,
                              TQuarterSums& s) {
    __m256i low = _mm256_setzero_si256(), high16 = _mm256_setzero_si256();
    TSums16 t;
    for (int q = 0; q < 4; ++q) {
        const TQuarter16 quarter(samples, q, t);
        Range16(p, FirstFrame16(p, quarter.begin, quarter.end, channels, t), quarter.end, channels, t, low, high16);
        quarter.Keep(t, s);
    }
    return Peak16(p, samples, peakSamples, t, low, high16);
}

#define SW_AVX512 __attribute__((target("avx512bw")))

bool HasAvx512() {
    static const bool has = __builtin_cpu_supports("avx512bw");
    return has;
}

// GCC 12's AVX-512 headers warn of their own undefined vectors in functions of this target.
#if defined(__clang__)
#define SW_AVX512_WARNINGS_OFF
#define SW_AVX512_WARNINGS_ON
#else
#define SW_AVX512_WARNINGS_OFF                                \
    _Pragma("GCC diagnostic push")                            \
    _Pragma("GCC diagnostic ignored \"-Wuninitialized\"") \
    _Pragma("GCC diagnostic ignored \"-Wmaybe-uninitialized\"")
#define SW_AVX512_WARNINGS_ON _Pragma("GCC diagnostic pop")
#endif
SW_AVX512_WARNINGS_OFF

// A lane's sum of whole pairs (upper half times 2^32 plus lower half, modulo 2^64) and of
// their upper halves alone (exact): upper halves plus lower halves, exactly.
SW_AVX512 __m512i Carried64(__m512i whole, __m512i upper) {
    return _mm512_add_epi64(_mm512_sub_epi64(whole, _mm512_slli_epi64(upper, 32)), upper);
}

SW_AVX512 uint64_t Sum64x8(__m512i v) {
    return Sum64(_mm256_add_epi64(_mm512_castsi512_si256(v), _mm512_extracti64x4_epi64(v, 1)));
}

// The signed extreme of 16-bit lanes: SSE4.1's unsigned minimum of the lanes made unsigned.
SW_AVX512 int32_t Least16(__m512i v) {
    __m256i h = _mm256_min_epi16(_mm512_castsi512_si256(v), _mm512_extracti64x4_epi64(v, 1));
    __m128i x = _mm_min_epi16(_mm256_castsi256_si128(h), _mm256_extracti128_si256(h, 1));
    const __m128i flip = _mm_set1_epi16(int16_t(0x8000));
    return int16_t(_mm_cvtsi128_si32(_mm_minpos_epu16(_mm_xor_si128(x, flip))) ^ 0x8000);
}
SW_AVX512 int32_t Most16(__m512i v) {
    __m256i h = _mm256_max_epi16(_mm512_castsi512_si256(v), _mm512_extracti64x4_epi64(v, 1));
    __m128i x = _mm_max_epi16(_mm256_castsi256_si128(h), _mm256_extracti128_si256(h, 1));
    const __m128i flip = _mm_set1_epi16(0x7FFF);
    return int16_t(_mm_cvtsi128_si32(_mm_minpos_epu16(_mm_xor_si128(x, flip))) ^ 0x7FFF);
}

// The same with AVX-512, thirty-two samples a step and the quarter's last few in one masked
// step (lanes left out load as zeros, which move neither a sum nor an extreme): on the cores
// that have it the 16-bit sums cost half as much.
SW_AVX512 uint32_t VectorSums16x32(const uint8_t* p, uint32_t samples, uint32_t peakSamples, uint32_t channels,
                                   TQuarterSums& s) {
    __m512i low = _mm512_setzero_si512(), high16 = _mm512_setzero_si512();
    TSums16 t;
    for (int q = 0; q < 4; ++q) {
        const TQuarter16 quarter(samples, q, t);
        const uint32_t end = quarter.end;
        // Pair sums go into 64-bit lanes whole, their upper halves beside: what the whole
        // lanes' sum carried out of the lower halves is taken off at the end (Carried64).
        __m512i e = _mm512_setzero_si512(), eUpper = e, h = e, hUpper = e;
        auto step = [&](__m512i now, __m512i before) SW_AVX512 {
            low = _mm512_min_epi16(low, now);
            high16 = _mm512_max_epi16(high16, now);
            const __m512i d = _mm512_sub_epi16(_mm512_srai_epi16(now, 1), _mm512_srai_epi16(before, 1));
            const __m512i squares = _mm512_madd_epi16(now, now), highs = _mm512_madd_epi16(d, d);
            e = _mm512_add_epi64(e, squares);
            eUpper = _mm512_add_epi64(eUpper, _mm512_srli_epi64(squares, 32));
            h = _mm512_add_epi64(h, highs);
            hUpper = _mm512_add_epi64(hUpper, _mm512_srli_epi64(highs, 32));
        };
        uint32_t i = FirstFrame16(p, quarter.begin, end, channels, t);
        for (; i + 32 <= end; i += 32)
            step(_mm512_loadu_si512(p + size_t(i) * 2), _mm512_loadu_si512(p + size_t(i - channels) * 2));
        if (i < end) {
            const __mmask32 in = (__mmask32(1) << (end - i)) - 1;
            step(_mm512_maskz_loadu_epi16(in, p + size_t(i) * 2), _mm512_maskz_loadu_epi16(in, p + size_t(i - channels) * 2));
        }
        e = Carried64(e, eUpper);
        h = Carried64(h, hUpper);
        t.energy += Sum64x8(e);
        t.high += Sum64x8(h);
        quarter.Keep(t, s);
    }
    for (uint32_t i = samples; i < peakSamples; ++i) {
        const int32_t v = Read16(p + size_t(i) * 2);
        t.least = std::min(t.least, v);
        t.most = std::max(t.most, v);
    }
    const int16_t extremes[2] = {int16_t(std::min(t.least, Least16(low))), int16_t(std::max(t.most, Most16(high16)))};
    return PeakOf16Bit(extremes, 2);
}

// 8-bit, on AVX-512: the samples less their zero line as 16-bit lanes (lanes left out are
// zeros, the zero line itself), their exact sums, the portable path's quarters of frames; the
// portable path's terms are these times 256 squared, exactly. Returns the peak entry of the
// first peakSamples samples (at least frames times channels).
SW_AVX512 uint32_t VectorSums8x32(const uint8_t* p, uint32_t frames, uint32_t peakSamples, uint32_t channels,
                                  TQuarterSums& s) {
    const __m512i zeroLine = _mm512_set1_epi16(128);
    __m512i low = _mm512_setzero_si512(), high16 = _mm512_setzero_si512();
    int32_t least = 0, most = 0;
    const auto sample = [p](uint32_t i) { return int32_t(p[i]) - 128; };
    for (int q = 0; q < 4; ++q) {
        const uint32_t begin = FrameQuarterStart(frames, channels, q), end = FrameQuarterStart(frames, channels, q + 1);
        uint64_t energy = 0, high = 0;
        uint32_t i = FirstFrameOf(begin, end, channels, sample, sample, energy, least, most);
        // Squares of samples of at most 128 in size: pair sums stay far inside 32-bit lanes.
        __m512i e = _mm512_setzero_si512(), h = e;
        for (; i < end; i += 32) {
            const __mmask32 in = end - i >= 32 ? ~__mmask32(0) : (__mmask32(1) << (end - i)) - 1;
            const auto bytes = [in](const uint8_t* at) SW_AVX512 {
                return _mm512_cvtepu8_epi16(_mm512_castsi512_si256(_mm512_maskz_loadu_epi8(__mmask64(in), at)));
            };
            const __m512i now = _mm512_maskz_sub_epi16(in, bytes(p + i), zeroLine);
            const __m512i before = _mm512_maskz_sub_epi16(in, bytes(p + (i - channels)), zeroLine);
            low = _mm512_min_epi16(low, now);
            high16 = _mm512_max_epi16(high16, now);
            const __m512i d = _mm512_sub_epi16(now, before);
            e = _mm512_add_epi32(e, _mm512_madd_epi16(now, now));
            h = _mm512_add_epi32(h, _mm512_madd_epi16(d, d));
        }
        energy += uint64_t(_mm512_reduce_add_epi32(e));
        high += uint64_t(_mm512_reduce_add_epi32(h));
        s.Energy[q] = 65536.0 * double(energy);
        s.High[q] = 65536.0 * double(high);
        s.Samples[q] = end - begin;
    }
    for (uint32_t i = frames * channels; i < peakSamples; ++i) {
        least = std::min(least, int32_t(p[i]) - 128);
        most = std::max(most, int32_t(p[i]) - 128);
    }
    // The scan of the two extremes is the scan of them all: both start on the zero line.
    const uint8_t extremes[2] = {uint8_t(std::min(least, Least16(low)) + 128), uint8_t(std::max(most, Most16(high16)) + 128)};
    return PeakOf8Bit(extremes, 2);
}

SW_AVX512_WARNINGS_ON

uint32_t FastSums16(const uint8_t* p, uint32_t samples, uint32_t peakSamples, uint32_t channels, TQuarterSums& s,
                    TScanPath path) {
    return path == TScanPath::Widest && HasAvx512() ? VectorSums16x32(p, samples, peakSamples, channels, s)
                       : VectorSums16(p, samples, peakSamples, channels, s);
}

// Eight packed 24-bit samples as 32-bit ones with the sample in the top three bytes (as the
// peak scan reads them); reads 28 bytes.
SW_AVX2 __m256i Load24(const uint8_t* p) {
    const __m256i raw = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 12)), 1);
    const __m256i spread = _mm256_setr_epi8(-1, 0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11,
                                            -1, 0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11);
    return _mm256_shuffle_epi8(raw, spread);
}

// Squares of the signed 32-bit lanes of v (at most 2^31 in size: exact), summed by pairs into 64-bit lanes.
SW_AVX2 __m256i Squares64(__m256i v) {
    const __m256i odd = _mm256_srli_epi64(v, 32);
    return _mm256_add_epi64(_mm256_mul_epi32(v, v), _mm256_mul_epi32(odd, odd));
}

// 24-bit: exact sums of the samples' squares and of their differences' in 64-bit lanes, the
// portable path's quarters of frames. Reads at most bytes bytes from p (the 32-bit loads run
// a sample over). The peak's extremes are of the 32-bit values the peak scan compares.
SW_AVX2 void VectorSums24(const uint8_t* p, uint32_t frames, uint32_t peakSamples, uint32_t channels, uint64_t bytes,
                          TQuarterSums& s, int32_t& lo, int32_t& hi) {
    auto read = [p](uint32_t i) {
        const uint8_t* b = p + size_t(i) * 3;
        return int32_t(uint32_t(b[0]) << 8 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 24);
    };
    // Vector steps run while their 28 bytes are there.
    const uint64_t vectorEnd = bytes >= 28 ? (bytes - 28) / 3 + 1 : 0;  // first sample index past the last whole step start
    __m256i low = _mm256_setzero_si256(), high32 = _mm256_setzero_si256();
    int32_t least = 0, most = 0;
    for (int q = 0; q < 4; ++q) {
        const uint32_t begin = FrameQuarterStart(frames, channels, q), end = FrameQuarterStart(frames, channels, q + 1);
        uint64_t energy = 0, high = 0;
        uint32_t i = FirstFrameOf(begin, end, channels, [&read](uint32_t k) { return read(k) >> 8; }, read, energy, least, most);
        __m256i e = _mm256_setzero_si256(), h = _mm256_setzero_si256();
        for (; i + 8 <= end && i < vectorEnd; i += 8) {
            const __m256i now = Load24(p + size_t(i) * 3);
            const __m256i before = Load24(p + size_t(i - channels) * 3);
            low = _mm256_min_epi32(low, now);
            high32 = _mm256_max_epi32(high32, now);
            const __m256i v = _mm256_srai_epi32(now, 8);
            e = _mm256_add_epi64(e, Squares64(v));
            h = _mm256_add_epi64(h, Squares64(_mm256_sub_epi32(v, _mm256_srai_epi32(before, 8))));
        }
        energy += Sum64(e);
        high += Sum64(h);
        for (; i < end; ++i) {
            const int64_t v = read(i) >> 8;
            const int64_t d = v - (read(i - channels) >> 8);
            energy += uint64_t(v * v);
            high += uint64_t(d * d);
            least = std::min(least, read(i));
            most = std::max(most, read(i));
        }
        // The portable path sums v / 256 squared: the same, exactly, while under 2^53.
        s.Energy[q] = double(energy) / 65536.0;
        s.High[q] = double(high) / 65536.0;
        s.Samples[q] = end - begin;
    }
    for (uint32_t i = frames * channels; i < peakSamples; ++i) {
        least = std::min(least, read(i));
        most = std::max(most, read(i));
    }
    alignas(32) int32_t lanes[2][8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes[0]), low);
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes[1]), high32);
    for (int k = 0; k < 8; ++k) {
        least = std::min(least, lanes[0][k]);
        most = std::max(most, lanes[1][k]);
    }
    lo = least;
    hi = most;
}

// Four samples as doubles on the 16-bit scale, as the portable readers make them.
struct TLoadU8 {
    static constexpr uint32_t kBytes = 1;
    SW_AVX2 static __m256d Load(const uint8_t* p) {
        int32_t word;
        std::memcpy(&word, p, sizeof word);
        const __m128i v = _mm_sub_epi32(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(word)), _mm_set1_epi32(128));
        return _mm256_mul_pd(_mm256_cvtepi32_pd(v), _mm256_set1_pd(256.0));
    }
};
struct TLoad32 {
    static constexpr uint32_t kBytes = 4;
    SW_AVX2 static __m256d Load(const uint8_t* p) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        return _mm256_mul_pd(_mm256_cvtepi32_pd(v), _mm256_set1_pd(1.0 / 65536.0));
    }
};
struct TLoadFloat {
    static constexpr uint32_t kBytes = 4;
    SW_AVX2 static __m256d Load(const uint8_t* p) {
        const __m256d x = _mm256_cvtps_pd(_mm_loadu_ps(reinterpret_cast<const float*>(p)));
        // NaN as silence; held at full scale, as the portable reader does.
        const __m256d held = _mm256_min_pd(_mm256_max_pd(x, _mm256_set1_pd(-1.0)), _mm256_set1_pd(1.0));
        return _mm256_and_pd(_mm256_mul_pd(held, _mm256_set1_pd(32768.0)), _mm256_cmp_pd(x, x, _CMP_ORD_Q));
    }
};

SW_AVX2 double SumPd(__m256d v) {
    alignas(32) double lanes[4];
    _mm256_store_pd(lanes, v);
    return (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
}

// 8-bit, 32-bit and float: the portable reader's terms, four lanes of doubles.
template <typename Loader, typename Read>
SW_AVX2 void VectorSumsReal(const uint8_t* p, uint32_t frames, uint32_t channels, Read read, TQuarterSums& s) {
    constexpr uint32_t bytes = Loader::kBytes;
    for (int q = 0; q < 4; ++q) {
        const uint32_t begin = FrameQuarterStart(frames, channels, q), end = FrameQuarterStart(frames, channels, q + 1);
        double energy = 0, high = 0;
        uint32_t i = begin;
        for (; i < std::min(channels, end); ++i) {
            const double v = read(p + size_t(i) * bytes);
            energy += v * v;
        }
        __m256d e = _mm256_setzero_pd(), h = _mm256_setzero_pd();
        // 8-bit loads take four bytes: no over-read.
        for (; i + 4 <= end; i += 4) {
            const __m256d v = Loader::Load(p + size_t(i) * bytes);
            const __m256d d = _mm256_sub_pd(v, Loader::Load(p + size_t(i - channels) * bytes));
            e = _mm256_add_pd(e, _mm256_mul_pd(v, v));
            h = _mm256_add_pd(h, _mm256_mul_pd(d, d));
        }
        energy += SumPd(e);
        high += SumPd(h);
        for (; i < end; ++i) {
            const double v = read(p + size_t(i) * bytes);
            const double d = v - read(p + size_t(i - channels) * bytes);
            energy += v * v;
            high += d * d;
        }
        s.Energy[q] = energy;
        s.High[q] = high;
        s.Samples[q] = end - begin;
    }
}

#endif  // SW_VECTOR_SCAN

// What the four levels are taken of: the whole scanned half and its quietest quarters.
struct TLevelSums {
    double Energy = 0, High = 0, QuietEnergy = 0, QuietHigh = 0;
    uint64_t Samples = 0, QuietSamples = 0, QuietHighSamples = 0;
};

TLevelSums LevelSumsOf(const TQuarterSums& s) {
    TLevelSums l;
    int quietest = 0, quietestHigh = 0;
    // A quarter's samples fit 32 bits (a sector's bytes do): the signed conversion is one step.
    double counts[4];
    for (int q = 0; q < 4; ++q) counts[q] = double(int64_t(std::max<uint64_t>(s.Samples[q], 1)));
    for (int q = 0; q < 4; ++q) {
        l.Energy += s.Energy[q];
        l.High += s.High[q];
        l.Samples += s.Samples[q];
        // Quarters are compared per sample: with frames not a multiple of four they differ by
        // one. Chosen without branches: on noise the quietest quarter is any of the four.
        const bool quieter = s.Energy[q] * counts[quietest] < s.Energy[quietest] * counts[q];
        const bool quieterHigh = s.High[q] * counts[quietestHigh] < s.High[quietestHigh] * counts[q];
        quietest = quieter ? q : quietest;
        quietestHigh = quieterHigh ? q : quietestHigh;
    }
    l.QuietEnergy = s.Energy[quietest];
    l.QuietHigh = s.High[quietestHigh];
    l.QuietSamples = s.Samples[quietest];
    l.QuietHighSamples = s.Samples[quietestHigh];
    return l;
}

// Below half a step of the samples the levels say nothing more: digital zeros and a noise
// of a step now and then are the same quiet (8-bit hiss is mostly zeros).
inline TSectorLevel HeldAtTheKindsStep(TSectorLevel level, TSampleKind kind) {
    const int16_t least = kind == TSampleKind::UInt8   ? int16_t(std::lround(kLevelQuarters * 20 * std::log10(128.0 / 32768)))
                          : kind == TSampleKind::Int16 ? int16_t(std::lround(kLevelQuarters * 20 * std::log10(0.5 / 32768)))
                                                       : kSilentLevelQuarters;
    level.Rms = std::max(level.Rms, least);
    level.QuietRms = std::max(level.QuietRms, least);
    level.High = std::max(level.High, least);
    level.QuietHigh = std::max(level.QuietHigh, least);
    return level;
}

TSectorLevel PlainLevelOf(const TLevelSums& l) {
    TSectorLevel level;
    level.Rms = QuartersOf(l.Energy, l.Samples);
    level.High = QuartersOf(l.High, l.Samples);
    level.QuietRms = l.QuietSamples ? QuartersOf(l.QuietEnergy, l.QuietSamples) : level.Rms;
    level.QuietHigh = l.QuietHighSamples ? QuartersOf(l.QuietHigh, l.QuietHighSamples) : level.High;
    return level;
}

#if defined(SW_VECTOR_SCAN)
// QuartersOf of four sums of count samples at once (counts below 2^31), lane by lane the same
// operations; false (nothing set) where a lane the bit tricks do not take (subnormal: never
// from samples) asks for the plain way.
// Inlined: a function of vector arguments returns with the vector registers' upper halves in
// use (no vzeroupper), and the plain SSE code after it (the float peak scan) runs at half speed.
SW_AVX2 __attribute__((always_inline)) inline bool QuartersOf4(__m256d sum, __m256d count, __m128i& out) {
    // Silent: no samples, or no energy.
    const __m256d silent = _mm256_or_pd(_mm256_cmp_pd(count, _mm256_setzero_pd(), _CMP_EQ_OQ),
                                        _mm256_cmp_pd(sum, _mm256_setzero_pd(), _CMP_NGT_UQ));
    const __m256d x = _mm256_mul_pd(_mm256_div_pd(sum, count), _mm256_set1_pd(kPerFullScaleSquare));
    const __m256i bits = _mm256_castpd_si256(x);
    const __m256i biased = _mm256_and_si256(_mm256_srli_epi64(bits, 52), _mm256_set1_epi64x(0x7FF));
    const __m256i odd = _mm256_or_si256(_mm256_cmpeq_epi64(biased, _mm256_setzero_si256()),
                                        _mm256_cmpeq_epi64(biased, _mm256_set1_epi64x(0x7FF)));
    if (_mm256_movemask_pd(_mm256_andnot_pd(silent, _mm256_castsi256_pd(odd))) != 0) return false;
    // The exponent as a double: the small integer in a double's mantissa, 2^52 taken off.
    const __m256d magic = _mm256_set1_pd(4503599627370496.0);
    const __m256d exponent = _mm256_sub_pd(
        _mm256_sub_pd(_mm256_castsi256_pd(_mm256_or_si256(biased, _mm256_castpd_si256(magic))), magic),
        _mm256_set1_pd(1023.0));
    const __m256d m = _mm256_sub_pd(
        _mm256_castsi256_pd(_mm256_or_si256(_mm256_and_si256(bits, _mm256_set1_epi64x(0x000FFFFFFFFFFFFFll)),
                                            _mm256_set1_epi64x(0x3FF0000000000000ll))),
        _mm256_set1_pd(1.0));
    __m256d poly = _mm256_mul_pd(m, _mm256_set1_pd(0.1655588));
    poly = _mm256_mul_pd(m, _mm256_add_pd(_mm256_set1_pd(-0.5877338), poly));
    poly = _mm256_mul_pd(m, _mm256_add_pd(_mm256_set1_pd(1.4234853), poly));
    constexpr double kQuartersPerOctave = kLevelQuarters * 10.0 * 0.30102999566398120;
    __m256d q = _mm256_mul_pd(_mm256_set1_pd(kQuartersPerOctave), _mm256_add_pd(exponent, poly));
    // RoundHalfAway, then the clamp to the levels' range.
    q = _mm256_min_pd(_mm256_max_pd(q, _mm256_set1_pd(-4096.0)), _mm256_set1_pd(4096.0));
    const __m256d t = _mm256_round_pd(q, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    const __m256d rest = _mm256_sub_pd(q, t);
    const __m256d one = _mm256_set1_pd(1.0);
    __m256d r = _mm256_sub_pd(_mm256_add_pd(t, _mm256_and_pd(_mm256_cmp_pd(rest, _mm256_set1_pd(0.5), _CMP_GE_OQ), one)),
                              _mm256_and_pd(_mm256_cmp_pd(rest, _mm256_set1_pd(-0.5), _CMP_LE_OQ), one));
    r = _mm256_min_pd(_mm256_max_pd(r, _mm256_set1_pd(double(kSilentLevelQuarters))), _mm256_setzero_pd());
    r = _mm256_blendv_pd(r, _mm256_set1_pd(double(kSilentLevelQuarters)), silent);
    out = _mm256_cvttpd_epi32(r);
    return true;
}

// The four levels of one sector at once, the vectors made in registers.
SW_AVX2 TSectorLevel VectorLevelOf(const TQuarterSums& s, TSampleKind kind) {
    const TLevelSums l = LevelSumsOf(s);
    __m128i quarters;
    if ((l.Samples | l.QuietSamples | l.QuietHighSamples) > 0x7FFFFFFF ||
        !QuartersOf4(_mm256_setr_pd(l.Energy, l.High, l.QuietEnergy, l.QuietHigh),
                     _mm256_cvtepi32_pd(_mm_setr_epi32(int32_t(l.Samples), int32_t(l.Samples), int32_t(l.QuietSamples),
                                                       int32_t(l.QuietHighSamples))),
                     quarters))
        return HeldAtTheKindsStep(PlainLevelOf(l), kind);
    TSectorLevel level;
    level.Rms = int16_t(_mm_cvtsi128_si32(quarters));
    level.High = int16_t(_mm_extract_epi32(quarters, 1));
    level.QuietRms = l.QuietSamples ? int16_t(_mm_extract_epi32(quarters, 2)) : level.Rms;
    level.QuietHigh = l.QuietHighSamples ? int16_t(_mm_extract_epi32(quarters, 3)) : level.High;
    return HeldAtTheKindsStep(level, kind);
}
#endif

TSectorLevel LevelOfSums(const TQuarterSums& s, TSampleKind kind, TScanPath path) {
#if defined(SW_VECTOR_SCAN)
    if (path != TScanPath::Plain && HasAvx2()) return VectorLevelOf(s, kind);
#endif
    (void)path;
    return HeldAtTheKindsStep(PlainLevelOf(LevelSumsOf(s)), kind);
}

// The scanned half: frames of the sector's first half (a one-frame sector keeps its frame).
uint32_t HalfOf(uint32_t frames) { return std::max<uint32_t>(frames / 2, std::min<uint32_t>(frames, 1)); }

// Vector steps keep their sums in 64-bit lanes: a quarter of more samples than this (a
// sector of hundreds of channels) is summed sample by sample.
constexpr uint32_t kMostVectorQuarter = 1u << 14;

// 8-bit pair sums of at most 2^17 in 32-bit lanes: at most 2^14 steps of them.
constexpr uint32_t kMost8BitQuarter = kMostVectorQuarter;

bool VectorFits(uint32_t frames, uint32_t channels) {
    return uint64_t(frames / 4 + 1) * channels <= kMostVectorQuarter;
}

TSectorLevel LevelOf(const uint8_t* p, uint32_t frames, uint32_t channels, TSampleKind kind, TScanPath path) {
    const uint32_t half = HalfOf(frames);
    TQuarterSums s;
    if (half == 0 || channels == 0) return LevelOfSums(s, kind, path);
#if defined(SW_VECTOR_SCAN)
    if (path != TScanPath::Plain && HasAvx2() && VectorFits(half, channels)) {
        switch (kind) {
        case TSampleKind::UInt8: VectorSumsReal<TLoadU8>(p, half, channels, [](const uint8_t* x) { return ReadU8(x); }, s); break;
        case TSampleKind::Int32: VectorSumsReal<TLoad32>(p, half, channels, [](const uint8_t* x) { return Read32(x); }, s); break;
        case TSampleKind::Float32: VectorSumsReal<TLoadFloat>(p, half, channels, [](const uint8_t* x) { return ReadFloat(x); }, s); break;
        case TSampleKind::Int24: {
            int32_t lo, hi;
            VectorSums24(p, half, 0, channels, uint64_t(frames) * channels * 3, s, lo, hi);
            break;
        }
        default: FastSums16(p, half * channels, 0, channels, s, path); break;
        }
        return LevelOfSums(s, kind, path);
    }
#endif
    (void)path;
    PortableSums(p, half, channels, kind, s);
    return LevelOfSums(s, kind, path);
}

// A whole sector's shape: its frames, and the samples the peak scan reads.
struct TSectorShape {
    TSectorShape(uint32_t sectorBytes, uint32_t channelCount, TSampleKind k)
        : kind(k),
          channels(std::max<uint32_t>(channelCount, 1)),
          frames(sectorBytes / (channels * ContainerBytesOf(k))),
          peakSamples(sectorBytes / (2 * ContainerBytesOf(k))),
          bytes(sectorBytes) {}
    TSampleKind kind;
    uint32_t channels, frames, peakSamples, bytes;
};

// The peak entry and the quarters' sums of a 16- or 24-bit sector in one vector pass; false
// (nothing set) where that pass does not apply.
bool FusedSums(const uint8_t* p, const TSectorShape& shape, TScanPath path, TQuarterSums& s, uint32_t& entry) {
#if defined(SW_VECTOR_SCAN)
    const uint32_t half = HalfOf(shape.frames), channels = shape.channels;
    // A sector of one frame has its levels from a frame the peak scan does not read.
    if (path == TScanPath::Plain || half == 0 || shape.peakSamples < half * channels || !HasAvx2() || !VectorFits(half, channels))
        return false;
    if (shape.kind == TSampleKind::Int16) {
        entry = FastSums16(p, half * channels, shape.peakSamples, channels, s, path);
        return true;
    }
    if (shape.kind == TSampleKind::UInt8 && path == TScanPath::Widest && HasAvx512() && uint64_t(half / 4 + 1) * channels <= kMost8BitQuarter) {
        entry = VectorSums8x32(p, half, shape.peakSamples, channels, s);
        return true;
    }
    if (shape.kind == TSampleKind::Int24) {
        int32_t lo, hi;
        VectorSums24(p, half, shape.peakSamples, channels, shape.bytes, s, lo, hi);
        // The scan of the two extremes is the scan of them all: both start on the zero line.
        const uint8_t extremes[6] = {uint8_t(lo >> 8), uint8_t(lo >> 16), uint8_t(lo >> 24),
                                     uint8_t(hi >> 8), uint8_t(hi >> 16), uint8_t(hi >> 24)};
        entry = PeakOf24Bit(extremes, 2);
        return true;
    }
#endif
    (void)p, (void)shape, (void)path, (void)s, (void)entry;
    return false;
}

#if defined(SW_VECTOR_SCAN)
#define SW_AVX512DQ __attribute__((target("avx512bw,avx512dq")))

bool HasAvx512Dq() {
    static const bool has = __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512dq");
    return has;
}

SW_AVX512_WARNINGS_OFF

// QuartersOf of eight sums of count samples (counts below 2^31), four lanes at a time.
SW_AVX512DQ __attribute__((always_inline)) inline bool QuartersOf8(__m512d sum, __m512d count, __m256i& out) {
    __m128i low, high;
    if (!QuartersOf4(_mm512_castpd512_pd256(sum), _mm512_castpd512_pd256(count), low) ||
        !QuartersOf4(_mm512_extractf64x4_pd(sum, 1), _mm512_extractf64x4_pd(count, 1), high))
        return false;
    out = _mm256_set_m128i(high, low);
    return true;
}

// The levels of eight sectors' sums at once, lane k the sector s[k], as LevelOfSums makes
// them: on the cores that have it the levels' arithmetic costs a quarter of the four-lane one.
SW_AVX512DQ bool VectorLevelsOf8(const TQuarterSums* s, TSampleKind kind, TSectorLevel* out) {
    constexpr long long kStride = sizeof(TQuarterSums) / sizeof(double);
    static_assert(sizeof(TQuarterSums) == 12 * sizeof(double), "four energies, four highs, four counts");
    const __m512i at = _mm512_mullo_epi64(_mm512_setr_epi64(0, 1, 2, 3, 4, 5, 6, 7), _mm512_set1_epi64(kStride));
    const auto* base = reinterpret_cast<const double*>(s);
    __m512d energy = _mm512_setzero_pd(), high = energy, quietE = energy, quietH = energy, countE = energy, countH = energy;
    __m512i samples = _mm512_setzero_si512(), samplesE = samples, samplesH = samples;
    for (int q = 0; q < 4; ++q) {
        const __m512d e = _mm512_i64gather_pd(at, base + q, 8);
        const __m512d h = _mm512_i64gather_pd(at, base + 4 + q, 8);
        const __m512i n = _mm512_i64gather_epi64(at, reinterpret_cast<const long long*>(base + 8 + q), 8);
        const __m512d c = _mm512_cvtepu64_pd(_mm512_max_epu64(n, _mm512_set1_epi64(1)));
        energy = _mm512_add_pd(energy, e);
        high = _mm512_add_pd(high, h);
        samples = _mm512_add_epi64(samples, n);
        if (q == 0) {
            quietE = e, quietH = h, countE = countH = c, samplesE = samplesH = n;
            continue;
        }
        const __mmask8 quieter = _mm512_cmp_pd_mask(_mm512_mul_pd(e, countE), _mm512_mul_pd(quietE, c), _CMP_LT_OQ);
        const __mmask8 quieterHigh = _mm512_cmp_pd_mask(_mm512_mul_pd(h, countH), _mm512_mul_pd(quietH, c), _CMP_LT_OQ);
        quietE = _mm512_mask_mov_pd(quietE, quieter, e);
        countE = _mm512_mask_mov_pd(countE, quieter, c);
        samplesE = _mm512_mask_mov_epi64(samplesE, quieter, n);
        quietH = _mm512_mask_mov_pd(quietH, quieterHigh, h);
        countH = _mm512_mask_mov_pd(countH, quieterHigh, c);
        samplesH = _mm512_mask_mov_epi64(samplesH, quieterHigh, n);
    }
    // Counts past 2^31 (a sector of hundreds of channels) go the plain way.
    const __m512i most = _mm512_set1_epi64(0x7FFFFFFF);
    if (_mm512_cmpgt_epu64_mask(samples, most)) return false;
    const __m512d counts = _mm512_cvtepu64_pd(samples);
    __m256i rms, highs, quietRms, quietHigh;
    if (!QuartersOf8(energy, counts, rms) || !QuartersOf8(high, counts, highs) ||
        !QuartersOf8(quietE, _mm512_cvtepu64_pd(samplesE), quietRms) ||
        !QuartersOf8(quietH, _mm512_cvtepu64_pd(samplesH), quietHigh))
        return false;
    // A quietest quarter of no samples takes the whole's level.
    quietRms = _mm512_mask_cvtepi64_epi32(quietRms, _mm512_cmpeq_epi64_mask(samplesE, _mm512_setzero_si512()),
                                          _mm512_cvtepi32_epi64(rms));
    quietHigh = _mm512_mask_cvtepi64_epi32(quietHigh, _mm512_cmpeq_epi64_mask(samplesH, _mm512_setzero_si512()),
                                           _mm512_cvtepi32_epi64(highs));
    alignas(32) int32_t lanes[4][8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes[0]), rms);
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes[1]), quietRms);
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes[2]), highs);
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes[3]), quietHigh);
    for (int k = 0; k < 8; ++k) {
        TSectorLevel level;
        level.Rms = int16_t(lanes[0][k]);
        level.QuietRms = int16_t(lanes[1][k]);
        level.High = int16_t(lanes[2][k]);
        level.QuietHigh = int16_t(lanes[3][k]);
        out[k] = HeldAtTheKindsStep(level, kind);
    }
    return true;
}

SW_AVX512_WARNINGS_ON
#endif

// count sectors from p. The sums of a run of them are made first and their levels after:
// the levels' arithmetic is a chain of dependent steps, and a run of them overlaps in the core.
void ScanRun(const uint8_t* p, uint32_t count, const TSectorShape& shape, uint32_t* entries, TSectorLevel* levels,
             TScanPath path) {
    constexpr uint32_t kRun = 16;
    TQuarterSums sums[kRun];
    bool fused[kRun];
    for (uint32_t first = 0; first < count; first += kRun) {
        const uint32_t n = std::min(kRun, count - first);
        for (uint32_t k = 0; k < n; ++k) {
            const uint8_t* sector = p + size_t(first + k) * shape.bytes;
            sums[k] = TQuarterSums{};
            fused[k] = FusedSums(sector, shape, path, sums[k], entries[first + k]);
            if (!fused[k]) {
                levels[first + k] = LevelOf(sector, shape.frames, shape.channels, shape.kind, path);
                entries[first + k] = PeakScanOf(shape.kind)(sector, shape.peakSamples);
            }
        }
        uint32_t k = 0;
#if defined(SW_VECTOR_SCAN)
        // Eight at a time where all eight were summed in the vector pass.
        if (path == TScanPath::Widest && HasAvx512Dq())
            for (; k + 8 <= n && std::all_of(fused + k, fused + k + 8, [](bool f) { return f; }); k += 8)
                if (!VectorLevelsOf8(sums + k, shape.kind, levels + first + k)) break;
#endif
        for (; k < n; ++k)
            if (fused[k]) levels[first + k] = LevelOfSums(sums[k], shape.kind, path);
    }
}

}  // namespace

TSectorLevel SectorLevelOf(const void* sector, uint32_t frames, uint32_t channels, TSampleKind kind) {
    return LevelOf(static_cast<const uint8_t*>(sector), frames, channels, kind, TScanPath::Widest);
}

uint32_t ScanSector(const void* sector, uint32_t sectorBytes, uint32_t channels, TSampleKind kind, TSectorLevel& level) {
    uint32_t entry;
    ScanRun(static_cast<const uint8_t*>(sector), 1, TSectorShape(sectorBytes, channels, kind), &entry, &level, TScanPath::Widest);
    return entry;
}

void ScanSectors(const void* first, uint32_t count, uint32_t sectorBytes, uint32_t channels, TSampleKind kind,
                 uint32_t* entries, TSectorLevel* levels) {
    ScanRun(static_cast<const uint8_t*>(first), count, TSectorShape(sectorBytes, channels, kind), entries, levels, TScanPath::Widest);
}

namespace sectorlevels_testing {

TSectorLevel PortableSectorLevelOf(const void* sector, uint32_t frames, uint32_t channels, TSampleKind kind) {
    return LevelOf(static_cast<const uint8_t*>(sector), frames, channels, kind, TScanPath::Plain);
}

uint32_t PortableScanSector(const void* sector, uint32_t sectorBytes, uint32_t channels, TSampleKind kind,
                            TSectorLevel& level) {
    uint32_t entry;
    ScanRun(static_cast<const uint8_t*>(sector), 1, TSectorShape(sectorBytes, channels, kind), &entry, &level, TScanPath::Plain);
    return entry;
}

TSectorLevel Avx2SectorLevelOf(const void* sector, uint32_t frames, uint32_t channels, TSampleKind kind) {
    return LevelOf(static_cast<const uint8_t*>(sector), frames, channels, kind, TScanPath::Avx2);
}

void Avx2ScanSectors(const void* first, uint32_t count, uint32_t sectorBytes, uint32_t channels, TSampleKind kind,
                     uint32_t* entries, TSectorLevel* levels) {
    ScanRun(static_cast<const uint8_t*>(first), count, TSectorShape(sectorBytes, channels, kind), entries, levels,
            TScanPath::Avx2);
}

bool VectorScanHere() {
#if defined(SW_VECTOR_SCAN)
    return HasAvx2();
#else
    return false;
#endif
}

}  // namespace sectorlevels_testing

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
