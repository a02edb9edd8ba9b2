#include "audio/SectorLevels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdlib>

#include "platform/Errors.h"

namespace sw {
namespace {

constexpr double kFullScaleSquare = 32768.0 * 32768.0;

int16_t QuartersOf(double sumOfSquares, uint64_t samples) {
    if (samples == 0 || !(sumOfSquares > 0)) return kSilentLevelQuarters;
    const double q = std::lround(kLevelQuarters * 10.0 * std::log10(sumOfSquares / double(samples) / kFullScaleSquare));
    return int16_t(std::clamp(q, double(kSilentLevelQuarters), 0.0));
}

// Energies of the four quarters of a sector, sample and first difference.
struct TQuarterSums {
    double Energy[4] = {};
    double High[4] = {};
    uint64_t Samples[4] = {};
};

// 16-bit and 8-bit samples square exactly in 64-bit integers, the common case's fast path.
template <typename Read>
void SumQuartersInt(const uint8_t* p, uint32_t frames, uint32_t channels, uint32_t bytes, Read read, TQuarterSums& s) {
    const uint32_t frameBytes = channels * bytes;
    for (int q = 0; q < 4; ++q) {
        const uint32_t first = frames * uint32_t(q) / 4, end = frames * uint32_t(q + 1) / 4;
        int64_t energy = 0, high = 0;
        const uint8_t* f = p + size_t(first) * frameBytes;
        for (uint32_t i = first; i < end; ++i, f += frameBytes)
            for (uint32_t c = 0; c < channels; ++c) {
                const int32_t v = read(f + c * bytes);
                const int32_t d = i == 0 ? 0 : v - read(f + c * bytes - frameBytes);
                energy += int64_t(v) * v;
                high += int64_t(d) * d;
            }
        s.Energy[q] = double(energy);
        s.High[q] = double(high);
        s.Samples[q] = uint64_t(end - first) * channels;
    }
}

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

}  // namespace

TSectorLevel SectorLevelOf(const void* sector, uint32_t frames, uint32_t channels, TSampleKind kind) {
    TQuarterSums s;
    const auto* p = static_cast<const uint8_t*>(sector);
    if (frames > 0 && channels > 0) {
        switch (kind) {
        case TSampleKind::UInt8:
            SumQuartersInt(p, frames, channels, 1, [](const uint8_t* b) { return (int32_t(*b) - 128) * 256; }, s);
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
        default: SumQuartersInt(p, frames, channels, 2, Read16, s); break;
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
