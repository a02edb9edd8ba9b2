#pragma once
// Parts of a recording read again, mixed to mono: the finer measures of the auto-split (a
// short spectrum where tracks may run into each other) need the samples of a few seconds
// here and there, never the whole file a second time. Reads only; any thread that does not
// close or move the file meanwhile.
#include <cstdint>
#include <vector>

#include "platform/Mmio.h"
#include "platform/WinTypes.h"

namespace sw {

class TSectorAudio {
public:
    virtual ~TSectorAudio() = default;
    virtual uint32_t SampleRate() const = 0;
    virtual uint32_t Sectors() const = 0;  // whole sectors of the data
    uint32_t FramesPerSector() const { return fFramesPerSector; }
    // Sectors [first, first + count) mixed to mono, full scale 1, into mono (resized; what lies
    // past the data's end is left out). False when they cannot be read.
    virtual bool ReadMono(uint32_t first, uint32_t count, std::vector<float>& mono) const = 0;

protected:
    uint32_t fFramesPerSector = 1;
};

// The sample bytes of a recording in sectors: what the file and the memory share.
class TSectorBytesAudio : public TSectorAudio {
public:
    uint32_t SampleRate() const override { return fFormat.nSamplesPerSec; }
    uint32_t Sectors() const override { return fSectors; }
    bool ReadMono(uint32_t first, uint32_t count, std::vector<float>& mono) const override;

protected:
    TSectorBytesAudio(uint64_t dataBytes, const WAVEFORMATEX& format, uint32_t sectorBytes);
    // The bytes of sectors [first, first + count) (all there), or nullptr when unreadable;
    // bytes: how many came.
    virtual const uint8_t* SectorBytes(uint32_t first, uint32_t count, uint64_t& bytes) const = 0;

    WAVEFORMATEX fFormat;
    uint32_t fSectorBytes, fSectors;
};

// Frames of channels interleaved samples of kind, mixed to mono (full scale 1).
void MixToMono(const void* bytes, uint32_t frames, uint32_t channels, TSampleKind kind, float* mono);

// A WAV file's data, read again through ReadAt.
class TFileSectorAudio final : public TSectorBytesAudio {
public:
    TFileSectorAudio(const TMmioFile& file, int64_t dataOffset, uint64_t dataBytes, const WAVEFORMATEX& format,
                     uint32_t sectorBytes);

private:
    const uint8_t* SectorBytes(uint32_t first, uint32_t count, uint64_t& bytes) const override;
    const TMmioFile& fFile;
    int64_t fDataOffset;
    mutable std::vector<uint8_t> fBytes;
};

// Sample bytes in memory (a side made for a test or a benchmark).
class TMemorySectorAudio final : public TSectorBytesAudio {
public:
    TMemorySectorAudio(const void* data, uint64_t dataBytes, const WAVEFORMATEX& format, uint32_t sectorBytes);
    uint64_t SectorsRead() const { return fSectorsRead; }  // all ReadMono calls together

private:
    const uint8_t* SectorBytes(uint32_t first, uint32_t count, uint64_t& bytes) const override;
    const uint8_t* fData;
    mutable uint64_t fSectorsRead = 0;
};

}  // namespace sw
