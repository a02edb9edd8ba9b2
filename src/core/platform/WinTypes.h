#pragma once
// Records and constants with the layout and values that stored files and the program's
// own logic rely on.
#include <cstdint>

namespace sw {

using FOURCC = uint32_t;

constexpr FOURCC mmioFOURCC(char a, char b, char c, char d) {
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 |
           uint32_t(uint8_t(d)) << 24;
}

constexpr uint16_t WAVE_FORMAT_PCM = 1;
constexpr uint16_t WAVE_FORMAT_IEEE_FLOAT = 3;
// Only ever seen in a file: an opened document's format carries its sub-format's tag instead.
constexpr uint16_t WAVE_FORMAT_EXTENSIBLE = 0xFFFE;

// The 18-byte format record, all fields unsigned little-endian in files.
struct WAVEFORMATEX {
    uint16_t wFormatTag = 0;
    uint16_t nChannels = 0;
    uint32_t nSamplesPerSec = 0;
    uint32_t nAvgBytesPerSec = 0;
    uint16_t nBlockAlign = 0;
    uint16_t wBitsPerSample = 0;
    uint16_t cbSize = 0;
    bool operator==(const WAVEFORMATEX&) const = default;
};

constexpr WAVEFORMATEX DefaultWaveFormat() {
    WAVEFORMATEX f;
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = 2;
    f.nSamplesPerSec = 44100;
    f.nAvgBytesPerSec = 176400;
    f.nBlockAlign = 4;
    f.wBitsPerSample = 16;
    f.cbSize = 0;
    return f;
}

// A sector is a CD frame: 1/75 s.
constexpr uint32_t kSectorsPerSecond = 75;
// An audio CD's sample rate, and its sample frames in a sector.
constexpr uint32_t kCdRate = 44100;
constexpr uint32_t kCdSectorFrames = kCdRate / kSectorsPerSecond;

// Bytes per sector: a whole number of sample frames, truncating.
constexpr uint32_t SectorBytesOf(const WAVEFORMATEX& f) {
    const uint32_t frameGroup = uint32_t(f.nBlockAlign) * kSectorsPerSecond;
    return frameGroup == 0 ? 0 : uint32_t(f.nBlockAlign) * (f.nAvgBytesPerSec / frameGroup);
}

// How the samples of an opened document are coded; every one but UInt8 is signed
// little-endian, Int24 packed in 3 bytes.
enum class TSampleKind : uint8_t { UInt8, Int16, Int24, Int32, Float32 };

// The kind of an opened document's format (FFormat after OpenWaveDocument: wFormatTag
// WAVE_FORMAT_PCM or WAVE_FORMAT_IEEE_FLOAT, wBitsPerSample the container's 8/16/24/32).
// Int16 for anything else, as the program always took it.
constexpr TSampleKind SampleKindOf(const WAVEFORMATEX& f) {
    if (f.wFormatTag == WAVE_FORMAT_IEEE_FLOAT) return TSampleKind::Float32;
    switch (f.wBitsPerSample) {
    case 8: return TSampleKind::UInt8;
    case 24: return TSampleKind::Int24;
    case 32: return TSampleKind::Int32;
    default: return TSampleKind::Int16;
    }
}
// Bytes of one sample of one channel in the data.
constexpr uint32_t ContainerBytesOf(TSampleKind kind) {
    switch (kind) {
    case TSampleKind::UInt8: return 1;
    case TSampleKind::Int16: return 2;
    case TSampleKind::Int24: return 3;
    default: return 4;
    }
}

constexpr uint32_t WAVE_MAPPER = 0xFFFFFFFFu;

constexpr uint32_t WHDR_DONE = 0x01;
constexpr uint32_t WHDR_PREPARED = 0x02;
constexpr uint32_t WHDR_INQUEUE = 0x10;

// What a buffer owns besides its header: the data block.
struct TWaveBufferHandles {
    void* HeaderHandle = nullptr;
    void* DataHandle = nullptr;
};

// Header of one wave buffer; the data block stays at lpData for the buffer's life.
struct WAVEHDR {
    char* lpData = nullptr;
    uint32_t dwBufferLength = 0;
    uint32_t dwBytesRecorded = 0;
    uintptr_t dwUser = 0;  // the buffer's TWaveBufferHandles, nothing else
    uint32_t dwFlags = 0;
    uint32_t dwLoops = 0;
    WAVEHDR* lpNext = nullptr;
    uintptr_t reserved = 0;
};


}  // namespace sw
