#pragma once
// Peak scans and the wave buffer pool. Pure functions and plain memory: any thread.
#include <cstddef>
#include <cstdint>

#include "platform/WinTypes.h"

namespace sw {

// TSampleKind, SampleKindOf and ContainerBytesOf are in platform/WinTypes.h beside the format record.

// A peak entry: minimum (signed 16-bit) in bits 31..16, maximum in bits 15..0.
inline int16_t PeakMin(uint32_t entry) { return int16_t(entry >> 16); }
inline int16_t PeakMax(uint32_t entry) { return int16_t(entry & 0xFFFF); }
inline uint32_t MakePeak(int16_t min, int16_t max) {
    return uint32_t(uint16_t(min)) << 16 | uint16_t(max);
}

// n signed 16-bit samples (native little-endian).
uint32_t PeakOf16Bit(const void* samples, uint32_t n);
// n unsigned 8-bit samples, scaled to the 16-bit range.
uint32_t PeakOf8Bit(const void* samples, uint32_t n);
// Deeper samples keep their top 16 bits, rounded to the nearest (a half up) and held at
// 32767, as sox writes them at 16 bits without dither: the table is the one of the same
// audio made 16-bit. n packed 24-bit samples:
uint32_t PeakOf24Bit(const void* samples, uint32_t n);
// n signed 32-bit samples.
uint32_t PeakOf32Bit(const void* samples, uint32_t n);
// n 32-bit floats, full scale +-1.0: taken to 32 bits (x * 2^31 rounded half away from
// zero, held at the ends, NaN as 0), then as PeakOf32Bit.
uint32_t PeakOfFloat32(const void* samples, uint32_t n);
// The scan for samples of kind.
using TPeakScan = uint32_t (*)(const void* samples, uint32_t n);
TPeakScan PeakScanOf(TSampleKind kind);

constexpr int WaveBufferCount = 40;
constexpr int32_t WaveBufferBytes = 35280;
constexpr int32_t FastBufferBytes = 70560;

// A ready header with a data block of `bytes` bytes, or nullptr when memory cannot be had
// (nothing is left allocated then).
WAVEHDR* AllocWaveBuffer(int32_t bytes);
// Frees all AllocWaveBuffer made for header. The header must be with no device.
void FreeWaveBuffer(WAVEHDR* header);

// dest word i := src word 2i, for count 32-bit words.
void CopyEveryOther(void* dest, const void* src, int32_t count);

}  // namespace sw
