#pragma once
// A recording that was never finished (the recorder was killed, the power went, another
// program streamed it): its data chunk is the last chunk and the header claims fewer bytes
// than the file holds, or a size of 0 or 0xFFFFFFFF. Finding one, and rewriting its two sizes
// in place to the whole sectors it holds; past 4 GiB in the ds64 chunk of an RF64 file, which
// a plain WAV becomes when it keeps a JUNK chunk for it before its fmt chunk (as our
// recordings do). Qt-free; any thread.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace sw {

// The sizes in the header of an unfinished recording and the ones the repair writes.
struct TWavRepair {
    uint32_t DataOffset = 0;  // file offset of the first data byte
    uint64_t OldRiffSize = 0;
    uint64_t OldDataSize = 0;
    uint64_t NewRiffSize = 0;  // covers the new data and its pad byte
    uint64_t NewDataSize = 0;  // whole sectors of what the file holds after DataOffset
    // An RF64 or BW64 file: the sizes are the ds64 chunk's (at offsets 20 and 28, 64 bits
    // each); the repair sets the 32-bit fields they stand for to 0xFFFFFFFF.
    bool Rf64 = false;
    // A plain WAV whose audio passes 32-bit sizes, with the JUNK (or a half-made ds64) chunk
    // at offset 12 to hold them: the repair makes it RF64 (Rf64 is set too); the old sizes
    // are its 32-bit fields.
    bool ToRf64 = false;
    bool operator==(const TWavRepair&) const = default;
};

// Random reads of a file's bytes, so the finding can run over a file or over memory.
class TWavBytes {
public:
    virtual ~TWavBytes() = default;
    virtual uint64_t Size() const = 0;
    // Up to count bytes from offset, fewer only at the end; -1 on error.
    virtual int64_t ReadAt(void* buffer, size_t count, uint64_t offset) const = 0;
};

// What repairing bytes would change; nothing for a finished file, for one that is no PCM WAV
// the editor opens (8 or 16 bits, a whole sector), and for one whose data chunk is followed
// by further chunks. The chunks are walked by the file's own length, not the RIFF size,
// which a crash may have left at 0. Every size is checked in 64 bits. A plain WAV without
// room for ds64 keeps the whole sectors 32-bit sizes hold.
std::optional<TWavRepair> FindWavRepair(const TWavBytes& bytes);

// The same for the file at path, read as the document is (deny-write); nothing when it cannot
// be read.
std::optional<TWavRepair> FindWavRepair(const std::string& path);

// Opens path for writing (refused while the file is open elsewhere as a document or being
// written), finds again what to repair, writes the two sizes and makes them durable.
// Returns what it changed; nothing when the file needed no repair. Throws EUserError with
// the user's message when the file cannot be opened or written.
std::optional<TWavRepair> RepairWav(const std::string& path);

// The question asked before the editor repairs a file it opens.
inline constexpr const char* kRepairQuestion = "This recording was not finished. Repair it?";
// Added to the refusal of a file FindWavRepair would repair: its header claims what it does not
// hold, as a recording cut off would.
inline constexpr const char* kUnfinishedHint =
    ". The file looks like a recording that was never finished: `splicewell-cli repair FILE` (or Yes "
    "when the editor offers the repair) writes its true sizes";

}  // namespace sw
