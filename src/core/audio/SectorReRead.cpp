/*
 * Turns a range of sectors into mono floats at full scale 1. ReadMono cuts the range to the
 * sectors that exist, asks the derived class for the raw bytes through SectorBytes, and passes
 * them to MixToMono, which picks a decoder by sample kind. The file variant fills a buffer it
 * reuses, while the memory variant points straight into the caller's block.
 */
#include "audio/SectorReRead.h"

#include <algorithm>
#include <cstring>

namespace sw {
namespace {

template <typename Read>
void Mix(const uint8_t* p, uint32_t frames, uint32_t channels, uint32_t bytes, Read read, float* mono) {
    const float scale = 1.0f / float(channels);
    for (uint32_t f = 0; f < frames; ++f, p += size_t(channels) * bytes) {
        float sum = 0;
        for (uint32_t c = 0; c < channels; ++c) sum += read(p + c * bytes);
        mono[f] = sum * scale;
    }
}

// Both floors guard against zero: a block align of 0 divides by 1, and a sector smaller than a
// frame still counts as one frame.
uint32_t FramesOf(const WAVEFORMATEX& format, uint32_t sectorBytes) {
    return std::max<uint32_t>(1, sectorBytes / std::max<uint32_t>(1, format.nBlockAlign));
}

}  // namespace

void MixToMono(const void* bytes, uint32_t frames, uint32_t channels, TSampleKind kind, float* mono) {
    const auto* p = static_cast<const uint8_t*>(bytes);
    channels = std::max<uint32_t>(channels, 1);
    switch (kind) {
    case TSampleKind::UInt8: Mix(p, frames, channels, 1, [](const uint8_t* b) { return (float(*b) - 128.0f) / 128.0f; }, mono); break;
    case TSampleKind::Int24:
        Mix(p, frames, channels, 3, [](const uint8_t* b) {
            // The three bytes go into the top of the word so that the sample's sign bit lands in
            // bit 31: 00 00 80 becomes 0x80000000, which is -1.0.
            return float(int32_t(uint32_t(b[0]) << 8 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 24)) / 2147483648.0f;
        }, mono);
        break;
    case TSampleKind::Int32:
        Mix(p, frames, channels, 4, [](const uint8_t* b) {
            int32_t v;
            std::memcpy(&v, b, sizeof v);
            return float(v) / 2147483648.0f;
        }, mono);
        break;
    case TSampleKind::Float32:
        Mix(p, frames, channels, 4, [](const uint8_t* b) {
            float x;
            std::memcpy(&x, b, sizeof x);
            return x == x ? std::clamp(x, -1.0f, 1.0f) : 0.0f;  // NaN counts as silence, as in the scans
        }, mono);
        break;
    default:
        Mix(p, frames, channels, 2, [](const uint8_t* b) {
            int16_t v;
            std::memcpy(&v, b, sizeof v);
            return float(v) / 32768.0f;
        }, mono);
        break;
    }
}

TSectorBytesAudio::TSectorBytesAudio(uint64_t dataBytes, const WAVEFORMATEX& format, uint32_t sectorBytes)
    : fFormat(format), fSectorBytes(std::max<uint32_t>(sectorBytes, 1)),
      fSectors(uint32_t(std::min<uint64_t>(dataBytes / fSectorBytes, UINT32_MAX))) {
    fFramesPerSector = FramesOf(format, fSectorBytes);
}

bool TSectorBytesAudio::ReadMono(uint32_t first, uint32_t count, std::vector<float>& mono) const {
    mono.clear();
    if (first >= fSectors) return true;
    // Cannot wrap, because first is below fSectors here; a range wholly past the end has already
    // returned true with mono empty.
    count = std::min(count, fSectors - first);
    uint64_t bytes = 0;
    const uint8_t* data = SectorBytes(first, count, bytes);
    if (!data) return false;
    // Counted from the bytes that came, so a short read yields fewer frames, not a failure.
    const auto frames = uint32_t(bytes / std::max<uint32_t>(1, fFormat.nBlockAlign));
    mono.resize(frames);
    MixToMono(data, frames, fFormat.nChannels, SampleKindOf(fFormat), mono.data());
    return true;
}

TFileSectorAudio::TFileSectorAudio(const TMmioFile& file, int64_t dataOffset, uint64_t dataBytes,
                                   const WAVEFORMATEX& format, uint32_t sectorBytes)
    : TSectorBytesAudio(dataBytes, format, sectorBytes), fFile(file), fDataOffset(dataOffset) {}

const uint8_t* TFileSectorAudio::SectorBytes(uint32_t first, uint32_t count, uint64_t& bytes) const {
    fBytes.resize(size_t(count) * fSectorBytes);
    int error = 0;
    // first is widened before multiplying, so offsets past 4 GB do not wrap.
    const int64_t got = fFile.ReadAt(fBytes.data(), fBytes.size(), fDataOffset + int64_t(first) * fSectorBytes, &error);
    if (got < 0) return nullptr;
    bytes = uint64_t(got);
    return fBytes.data();
}

TMemorySectorAudio::TMemorySectorAudio(const void* data, uint64_t dataBytes, const WAVEFORMATEX& format,
                                       uint32_t sectorBytes)
    : TSectorBytesAudio(dataBytes, format, sectorBytes), fData(static_cast<const uint8_t*>(data)) {}

// Does no bounds check of its own and relies on ReadMono's clamp. Nothing is copied, so the
// caller's block must outlive this object.
const uint8_t* TMemorySectorAudio::SectorBytes(uint32_t first, uint32_t count, uint64_t& bytes) const {
    fSectorsRead += count;
    bytes = uint64_t(count) * fSectorBytes;
    return fData + size_t(first) * fSectorBytes;
}

}  // namespace sw
