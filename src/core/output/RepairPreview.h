#pragma once
// The export's click repair heard from anywhere in the recording: the repaired bytes of the
// data chunk from a position on, as the export writes them for the track that holds it. Each
// track is repaired on its own, in blocks counted from its start, as the export does; a start
// or a seek inside a track reads some of the music before the position first (the repairer's
// history six times over, about 0.3 s, rounded back onto the track's blocks), so a click just
// after the position is repaired as in the track's file: the repairs of the history lead to
// the export's own (on real music twice the history still left 6 seeks in 761 a few samples
// apart, six times none; bench/repair_preview_bench). Only the clicks: the rumble filter, below
// hearing and carried from the track's start, is not previewed. Qt-free; any thread, one
// object per thread.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "output/RepairStream.h"

namespace sw {

// Reads up to count bytes of the data chunk at position into buffer: the bytes read, fewer only
// at the end of the data, -1 on failure.
using TDataReader = std::function<int64_t(uint8_t* buffer, size_t count, uint64_t position)>;

// A stretch of the data chunk the repair replaces, in bytes.
struct TRepairMark {
    uint64_t Start = 0;
    uint64_t Bytes = 0;
    bool operator==(const TRepairMark&) const = default;
};

class TRepairPreview {
public:
    // dataSize: the bytes of the data chunk; read must stay valid for the preview's life.
    TRepairPreview(const TSampleLayout& layout, TClickStrength strength, uint64_t dataSize, TDataReader read);
    ~TRepairPreview();
    TRepairPreview(const TRepairPreview&) = delete;
    TRepairPreview& operator=(const TRepairPreview&) = delete;

    TClickStrength Strength() const { return fStrength; }
    // Where the tracks begin (data bytes, ascending; the first track begins at 0 whether or not
    // it is named). Taken at the next start of a track's repair (a seek, or the end of a track).
    void SetTrackStarts(std::vector<uint64_t> starts) { fStarts = std::move(starts); }
    // The next Read gives the bytes from position (a whole frame); the position the reads
    // have reached goes on without a break.
    void Seek(uint64_t position);
    uint64_t Position() const { return fNext; }
    // Up to count repaired bytes from Position() on; fewer only at the end of the data or
    // where a read failed (nothing more until the next Seek).
    size_t Read(uint8_t* dest, size_t count);
    // Told each stretch repaired, in order, also those of the music read before a position.
    void OnRepair(std::function<void(const TRepairMark&)> observer) { fObserver = std::move(observer); }
    // The bytes read before a position that is not near its track's start.
    uint64_t WarmUpBytes() const { return fWarmUp; }

private:
    bool Begin();
    bool Feed();
    void Take(std::span<const uint8_t> bytes);

    TSampleLayout fLayout;
    uint32_t fFrameBytes;
    TClickStrength fStrength;
    uint64_t fDataSize;
    TDataReader fRead;
    std::vector<uint64_t> fStarts;
    uint64_t fBlockBytes = 0, fWarmUp = 0;

    std::unique_ptr<TRepairStream> fStream;  // the repair of the track under way; none: begin one
    uint64_t fOrigin = 0;      // where it began
    uint64_t fFed = 0;         // the next byte it is given
    uint64_t fTrackEnd = 0;    // where its track ends
    bool fFinished = false;    // it has given all it will
    bool fReadFailed = false;  // until the next seek
    std::vector<uint8_t> fOut; // repaired bytes from fOutAt, those before fOutHead taken
    size_t fOutHead = 0;
    uint64_t fOutAt = 0;
    uint64_t fNext = 0;
    std::vector<uint8_t> fChunk;
    std::function<void(const TRepairMark&)> fObserver;
};

// The stretches the repair replaces that overlap [from, to) of the data chunk, as the export
// would repair them, each told to found in order; stops early (with what it found) once
// cancelled() says so, which it asks between blocks of reading.
void FindRepairMarks(TRepairPreview& preview, uint64_t from, uint64_t to,
                     const std::function<void(const TRepairMark&)>& found, const std::function<bool()>& cancelled = {});

}  // namespace sw
