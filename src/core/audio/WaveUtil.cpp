#include "audio/WaveUtil.h"

#include <algorithm>
#include <climits>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "audio/WaveUtilTesting.h"

namespace sw {

// The scans keep both extremes with max/min instead of "if greater, else if smaller": the
// result is the same because the extremes start on the zero line (min <= max from the
// start), and the branch-free form lets the compiler vectorise the loop. Samples are read
// with memcpy because a sector of a malformed file can start at an odd address.

uint32_t PeakOf16Bit(const void* samples, uint32_t n) {
    const auto* bytes = static_cast<const unsigned char*>(samples);
    int16_t lo = 0;
    int16_t hi = 0;
    for (uint32_t i = 0; i < n; ++i) {
        int16_t v;
        std::memcpy(&v, bytes + size_t(i) * 2, sizeof v);
        hi = std::max(hi, v);
        lo = std::min(lo, v);
    }
    return MakePeak(lo, hi);
}

uint32_t PeakOf8Bit(const void* samples, uint32_t n) {
    const auto* bytes = static_cast<const uint8_t*>(samples);
    uint8_t lo = 128;  // unsigned samples: 128 is the zero line
    uint8_t hi = 128;
    for (uint32_t i = 0; i < n; ++i) {
        hi = std::max(hi, bytes[i]);
        lo = std::min(lo, bytes[i]);
    }
    return MakePeak(int16_t((int(lo) - 128) * 256), int16_t((int(hi) - 128) * 256 + 255));
}

namespace {

// Top 16 bits of a 32-bit sample, rounded: what sox makes of it at 16 bits.
inline int16_t Top16(int32_t s) {
    return s > 0x7FFF7FFF ? int16_t(32767) : int16_t((int64_t(s) + 0x8000) >> 16);
}

inline int32_t FloatTo32(float x) {
    const double d = double(x) * 2147483648.0;
    if (d < 0) return d <= double(INT32_MIN) - 0.5 ? INT32_MIN : int32_t(d - 0.5);
    if (d >= 0) return d >= double(INT32_MAX) + 0.5 ? INT32_MAX : int32_t(d + 0.5);
    return 0;  // NaN
}

// Min and max as 32-bit values first, the rounding once per scan: rounding keeps order.
template <typename Load>
uint32_t PeakOfDeep(const unsigned char* bytes, uint32_t n, size_t width, Load load) {
    int32_t lo = 0;
    int32_t hi = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const int32_t v = load(bytes + size_t(i) * width);
        hi = std::max(hi, v);
        lo = std::min(lo, v);
    }
    return MakePeak(Top16(lo), Top16(hi));
}

}  // namespace

uint32_t PeakOf24Bit(const void* samples, uint32_t n) {
    const auto* bytes = static_cast<const unsigned char*>(samples);
    // Every sample but the last is read as a 32-bit word with the next sample's first byte
    // on top, shifted out: one load instead of three.
    const uint32_t head = n > 0 ? n - 1 : 0;
    const uint32_t peak = PeakOfDeep(bytes, head, 3, [](const unsigned char* p) {
        uint32_t w;
        std::memcpy(&w, p, sizeof w);
        return int32_t(w << 8);
    });
    if (n == 0) return peak;
    const unsigned char* p = bytes + size_t(head) * 3;
    const auto last = int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24);
    const int16_t v = Top16(last);
    return MakePeak(std::min(PeakMin(peak), v), std::max(PeakMax(peak), v));
}

uint32_t PeakOf32Bit(const void* samples, uint32_t n) {
    return PeakOfDeep(static_cast<const unsigned char*>(samples), n, 4, [](const unsigned char* p) {
        int32_t v;
        std::memcpy(&v, p, sizeof v);
        return v;
    });
}

uint32_t PeakOfFloat32(const void* samples, uint32_t n) {
    // The conversion keeps order, so only the two extremes are converted. Both start on the
    // zero line and a NaN never wins a comparison: it counts as silence.
    const auto* bytes = static_cast<const unsigned char*>(samples);
    float lo = 0;
    float hi = 0;
    for (uint32_t i = 0; i < n; ++i) {
        float x;
        std::memcpy(&x, bytes + size_t(i) * 4, sizeof x);
        hi = std::max(hi, x);
        lo = std::min(lo, x);
    }
    return MakePeak(Top16(FloatTo32(lo)), Top16(FloatTo32(hi)));
}

TPeakScan PeakScanOf(TSampleKind kind) {
    switch (kind) {
    case TSampleKind::UInt8: return PeakOf8Bit;
    case TSampleKind::Int24: return PeakOf24Bit;
    case TSampleKind::Int32: return PeakOf32Bit;
    case TSampleKind::Float32: return PeakOfFloat32;
    default: return PeakOf16Bit;
    }
}

namespace {

// Blocks start on a cache line; the audio devices and the copy loops like it, and the
// address never moves for the buffer's life.
constexpr size_t kBlockAlignment = 64;

std::atomic<int> gBlocksUntilFailure{-1};  // tests only: the next block that fails
std::atomic<int> gLiveBlocks{0};

void* AllocBlock(size_t bytes) {
    const int until = gBlocksUntilFailure.load();
    if (until >= 0) {
        gBlocksUntilFailure = until - 1;
        if (until == 0) return nullptr;
    }
    const size_t rounded = std::max(kBlockAlignment, (bytes + kBlockAlignment - 1) /
                                                         kBlockAlignment * kBlockAlignment);
    void* block = std::aligned_alloc(kBlockAlignment, rounded);
    if (block) ++gLiveBlocks;
    return block;
}

void FreeBlock(void* block) {
    if (!block) return;
    std::free(block);
    --gLiveBlocks;
}

}  // namespace

void waveutil_testing::FailBlockAllocation(int after) { gBlocksUntilFailure = after; }
int waveutil_testing::LiveBlocks() { return gLiveBlocks; }

WAVEHDR* AllocWaveBuffer(int32_t bytes) {
    if (bytes < 0) return nullptr;
    void* headerBlock = AllocBlock(sizeof(WAVEHDR));
    if (!headerBlock) return nullptr;
    void* dataBlock = AllocBlock(size_t(bytes));
    if (!dataBlock) {
        FreeBlock(headerBlock);
        return nullptr;
    }
    auto* handles = new (std::nothrow) TWaveBufferHandles;
    if (!handles) {
        FreeBlock(dataBlock);
        FreeBlock(headerBlock);
        return nullptr;
    }
    handles->HeaderHandle = headerBlock;
    handles->DataHandle = dataBlock;

    auto* header = new (headerBlock) WAVEHDR;
    header->lpData = static_cast<char*>(dataBlock);
    header->dwBufferLength = uint32_t(bytes);
    header->dwBytesRecorded = 0;
    header->dwFlags = 0;
    header->dwLoops = 0;
    header->dwUser = reinterpret_cast<uintptr_t>(handles);
    return header;
}

void FreeWaveBuffer(WAVEHDR* header) {
    auto* handles = reinterpret_cast<TWaveBufferHandles*>(header->dwUser);
    void* headerBlock = handles->HeaderHandle;
    void* dataBlock = handles->DataHandle;
    delete handles;
    FreeBlock(dataBlock);
    header->~WAVEHDR();
    FreeBlock(headerBlock);
}

void CopyEveryOther(void* dest, const void* src, int32_t count) {
    auto* to = static_cast<unsigned char*>(dest);
    const auto* from = static_cast<const unsigned char*>(src);
    for (int32_t i = 0; i < count; ++i)
        std::memcpy(to + size_t(i) * 4, from + size_t(i) * 8, 4);
}

}  // namespace sw
