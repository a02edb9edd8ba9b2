#pragma once
// The open document: one PCM WAV file, read only, with its per-sector peak table.
// Window thread (or the command line's only thread).
#include <cstdint>
#include <memory>
#include <string>

#include "audio/SectorLevels.h"
#include "audio/WaveUtil.h"
#include "platform/Errors.h"
#include "platform/Mmio.h"
#include "platform/PathNames.h"
#include "platform/WinTypes.h"

namespace sw {

// Peak table: one zero-initialised 32-bit entry per whole sector.
class TPeakTable {
public:
    TPeakTable() = default;
    // Throws EUserError when the memory cannot be had.
    explicit TPeakTable(uint32_t count);
    uint32_t* data() { return fEntries.get(); }
    const uint32_t* data() const { return fEntries.get(); }
    uint32_t size() const { return fCount; }
    explicit operator bool() const { return bool(fEntries); }
    void reset() { fEntries.reset(); fCount = 0; }

private:
    struct FreeDeleter { void operator()(uint32_t* p) const; };
    std::unique_ptr<uint32_t[], FreeDeleter> fEntries;
    uint32_t fCount = 0;
};

// The document fields of the main window.
struct TWaveDocument {
    TMmioFile FWaveFile;
    std::string FFileName;
    std::string FBaseName;
    // As opened, a plain header's fields with an extensible header normalised: wFormatTag
    // WAVE_FORMAT_PCM or WAVE_FORMAT_IEEE_FLOAT (the sub-format's), wBitsPerSample the
    // container's bits (8/16/24/32; float 32), nBlockAlign = nChannels * container bytes,
    // cbSize 0. SampleKindOf(FFormat) tells how to read a sample.
    WAVEFORMATEX FFormat = DefaultWaveFormat();
    // The significant bits of each sample (the extensible header's valid bits, else
    // wBitsPerSample); the bits below them are zero in a well-made file.
    uint16_t FValidBits = 16;
    // The extensible header's speaker mask, 0 from a plain header.
    uint32_t FChannelMask = 0;
    uint32_t FSectorBytes = 2352;
    uint64_t FDataSize = 0;    // bytes of the data chunk as its header gives them
    uint32_t FDataOffset = 0;  // file offset of the first data byte
    TPeakTable FPeaks;
    // Beside the peaks, for the auto-split relative to the noise floor; none when the reading
    // gave only the peaks.
    TSectorLevelTable FLevels;
    uint32_t FSectorCount = 0;

    bool IsOpen() const { return FWaveFile.IsOpen(); }
};

// Where a reading puts each sector's scans: its peak, and its levels when Levels is given
// (channels: the samples of a frame, for the first difference).
struct TSectorTables {
    uint32_t* Peaks = nullptr;
    TSectorLevel* Levels = nullptr;
    uint32_t Channels = 1;
};

// What opening needs from the one who shows it (the editor or the command line).
class TOpenObserver {
public:
    virtual ~TOpenObserver() = default;
    // The data chunk has been found: dataSize bytes are about to be read.
    virtual void LoadingStarted(uint64_t dataSize) = 0;
    // Fill table[0 .. count-1] from file's position (the first data byte), e.g. with
    // ReadPeaks and a progress of the caller's own; throws to abort.
    virtual void ReadPeaks(TMmioFile& file, uint32_t* table, TSampleKind kind, uint32_t sectorBytes,
                           uint32_t count) = 0;
    // The same with the levels beside the peaks; true when it filled tables.Levels. By
    // default only the peaks are read.
    virtual bool ReadSectors(TMmioFile& file, const TSectorTables& tables, TSampleKind kind, uint32_t sectorBytes,
                             uint32_t count) {
        ReadPeaks(file, tables.Peaks, kind, sectorBytes, count);
        return false;
    }
    // false: the file is checked and opened but its data is not read, and the document has
    // no peak table (FSectorCount 0); for a caller that only copies the data.
    virtual bool WantsPeaks() const { return true; }
};

// The most bytes of audio a document holds: its sectors are counted in 32 bits (about 10 TB of
// CD audio).
uint64_t LongestOpenableData(uint32_t sectorBytes);

// The refusal of a file whose audio passes LongestOpenableData; what its header says stays
// known, for `info` and the command line's record.
class ETooLongToOpen : public EUserError {
public:
    ETooLongToOpen(const WAVEFORMATEX& format, uint32_t dataOffset, uint64_t dataSize);
    WAVEFORMATEX Format;
    uint32_t DataOffset;
    uint64_t DataSize;
};

// Opens, checks and loads path into doc, which must be closed. On success doc holds the
// file, format, sizes, peaks, FFileName and FBaseName. On failure throws EUserError with the
// user's message (or whatever the observer threw) and doc holds no file and no peaks; FFormat
// may already hold the new format, as it is taken before the data chunk is looked for. Audio
// past LongestOpenableData throws ETooLongToOpen.
void OpenWaveDocument(TWaveDocument& doc, const std::string& path, TOpenObserver& observer);

// Reports progress of a long job and tells whether the user asked to stop.
class TProgress {
public:
    virtual ~TProgress() = default;
    virtual void Begin(const std::string& description, uint32_t maximum) = 0;
    // Called once per block: shows position and lets pending events through.
    virtual void Step(uint32_t position) = 0;
    virtual bool Aborted() const = 0;
    virtual void End() = 0;
};

// A progress counts in 32 bits: a job of total bytes counts them in units of 2^scale bytes,
// the smallest scale at which the total fits (0 below 4 GiB).
unsigned ProgressScale(uint64_t total);

// A job of a TProgress: Begin on construction, End on every way out.
class TProgressJob {
public:
    TProgressJob(TProgress& progress, const std::string& description, uint32_t maximum)
        : fProgress(progress) {
        fProgress.Begin(description, maximum);
    }
    ~TProgressJob() { fProgress.End(); }
    TProgressJob(const TProgressJob&) = delete;
    TProgressJob& operator=(const TProgressJob&) = delete;

private:
    TProgress& fProgress;
};

// The peak-reading loop: blocks of 256 sectors from the file's current position; stops at
// count sectors or the end of the file, and leaves the position past the last byte read.
// Throws "Read Error. Windows code=%d" (errno) for the first block that fails or, after a
// block during which progress was aborted, "Cancelled by user". With threads above 1 each
// thread reads and scans its own run of blocks into its own part of the table, while the
// caller's thread shows the common count once per block any of them ends (progress is only
// ever called on the caller's thread); the table is the same whatever the number of threads.
void ReadPeaks(TMmioFile& file, uint32_t* table, TSampleKind kind, uint32_t sectorBytes,
               uint32_t count, TProgress& progress, unsigned threads);
// As above with threads for the size: PeakReaderThreads() for a long file, 1 for a short one.
void ReadPeaks(TMmioFile& file, uint32_t* table, TSampleKind kind, uint32_t sectorBytes,
               uint32_t count, TProgress& progress);
// The same loop filling the levels beside the peaks when tables.Levels is given: one reading
// and one pass over each sector's bytes for both.
void ReadSectors(TMmioFile& file, const TSectorTables& tables, TSampleKind kind, uint32_t sectorBytes,
                 uint32_t count, TProgress& progress, unsigned threads);
void ReadSectors(TMmioFile& file, const TSectorTables& tables, TSampleKind kind, uint32_t sectorBytes,
                 uint32_t count, TProgress& progress);
// The cores this process may run on (its CPU affinity), at most 6 (1 when unknown).
unsigned PeakReaderThreads();

// "Read Error. Windows code=%d": how a failed read of the document is reported.
std::string ReadErrorMessage(int error);

}  // namespace sw
