#pragma once
// The one way the program writes a WAV file (exported tracks, recordings): RIFF "WAVE", a
// complete fmt chunk, one data chunk; 44-byte header for PCM. A file that may grow past what
// 32-bit sizes hold (a recording) reserves a JUNK chunk before the fmt chunk, which becomes
// the ds64 chunk of an RF64 file (EBU Tech 3306) once the sizes pass 32 bits; below that it
// stays a plain WAV, 36 bytes longer. Qt-free. One thread at a time per object (the
// recording thread may own one; export uses one on the window thread).
#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/Mmio.h"
#include "platform/WinTypes.h"

namespace sw {

// Bytes of the fmt chunk for format: 16 for PCM, otherwise the whole record and its extra
// bytes (18 + cbSize).
uint32_t FmtChunkBytes(const WAVEFORMATEX& format);

// Where a file's sizes may go: 32-bit sizes only, or into a ds64 chunk reserved up front.
enum class TWavSizes { Fixed32, Rf64WhenLarge };

// Bytes of the JUNK chunk reserved for ds64 (header and the 28 bytes of a ds64 chunk without
// a table).
inline constexpr uint32_t kDs64ReserveBytes = 36;

// Move-only. Create opens the file and writes the header; Write streams sample bytes; Finish
// (or the destructor) closes the chunks so that the sizes in the file match what it holds.
class TWavWriter {
public:
    TWavWriter() = default;
    // Finishes a file still being written, whatever stopped its writer: a partial file stays
    // a valid, shorter WAV.
    ~TWavWriter();
    TWavWriter(TWavWriter&& other) noexcept;
    TWavWriter& operator=(TWavWriter&& other) noexcept;
    TWavWriter(const TWavWriter&) = delete;
    TWavWriter& operator=(const TWavWriter&) = delete;

    // Replaces or creates path (deny-write: nobody else may write it while it is open, and a
    // file this process holds deny-write, the open document, cannot be opened) and leaves
    // the position at the first sample byte. riffSizeAhead and dataSizeAhead go into the
    // headers until Finish writes the true sizes; they matter only for a file that is never
    // finished (export: length + 36 and length; recording: 0 and FmtChunkBytes). Throws
    // EUserError with the message of the step that failed, after closing the file; what was
    // written of it stays on disk. A file still open from an earlier Create is finished first.
    // openFlags may add MMIO_EXCLUSIVE (only a new file). sizes Rf64WhenLarge reserves the
    // ds64 chunk: the data may then pass 4 GiB.
    void Create(const std::string& path, const WAVEFORMATEX& format, uint32_t riffSizeAhead,
                uint32_t dataSizeAhead, uint32_t openFlags = 0, TWavSizes sizes = TWavSizes::Fixed32);

    // Sets aside the disk space of a file holding dataBytes of samples (and its pad byte), so
    // the writes up to there allocate nothing; quietly nothing where the file system cannot.
    // A file finished shorter keeps only what it holds.
    void Reserve(uint64_t dataBytes);

    // Sample bytes at the current position, straight to the file: count, or -1 on error
    // (the bytes that reached the file before the error stay counted by Finish).
    int32_t Write(const void* buffer, int32_t count);
    // The same for count bytes of source from offset, copied by the kernel
    // (TMmioFile::SpliceFrom); refused when no file is being written.
    TSpliceResult SpliceFrom(const TMmioFile& source, int64_t offset, size_t count, TSplicePipe& pipe);

    // Writes into the headers the sizes a finished file would carry for the bytes written so
    // far (no pad byte) and keeps writing where it was, so that a file whose writer never
    // finishes (a killed program) plays up to here. The data reaches the disk before the
    // header that claims it. Sizes past 32 bits turn a file with the ds64 reserve into RF64
    // (ds64 written first, then the ids and the 32-bit fields set to 0xFFFFFFFF, so that each
    // state between is a file a reader or the repair takes). False when no file is being
    // written, a step failed, or the sizes pass 32 bits without the reserve.
    bool UpdateSizes();

    // Cuts the samples written so far down to their first dataBytes (nothing happens when no
    // more were written) and writes on from there; Finish then gives the shorter sizes.
    // False when no file is being written or the file could not be cut.
    bool KeepData(uint64_t dataBytes);

    // Chunks that Finish writes after the data chunk (its pad byte) inside the RIFF chunk, as
    // they stand: a LIST/INFO chunk of tags. Not for a file that became RF64.
    void SetTrailingChunks(std::string bytes) { fTrailer = std::move(bytes); }

    // Ascends out of the data and RIFF chunks (size fix-up, pad byte for an odd data size)
    // and closes the file; an RF64 file gets its final sizes in ds64. False when one of those
    // steps failed (sizes past 32 bits without the reserve among them); the file is closed
    // either way. Nothing happens when no file is being written.
    bool Finish();

    bool IsWriting() const { return fWriting; }
    // The file's sizes are in its ds64 chunk now.
    bool IsRf64() const { return fRf64; }
    // Sample bytes in the file so far (0 when no file is being written).
    int64_t DataBytes() const {
        return fWriting ? std::max<int64_t>(0, fFile.Position() - int64_t(fChunk.dwDataOffset)) : 0;
    }
    // The file offset of the first sample byte (while writing).
    int64_t DataOffset() const { return int64_t(fChunk.dwDataOffset); }
    // The errno of the file's last failed call.
    int LastError() const { return fFile.LastError(); }

private:
    [[noreturn]] void Fail(const char* message);
    bool PutSizeField(const MMCKINFO& chunk, uint32_t size);
    bool PutAt(int64_t offset, const void* bytes, int32_t count);
    bool PutDs64Sizes(uint64_t dataBytes, uint64_t riffBytes);
    bool BecomeRf64(uint64_t dataBytes, uint64_t riffBytes);

    TMmioFile fFile;
    MMCKINFO fRiff{};   // kept from creation to the end
    MMCKINFO fChunk{};  // the fmt chunk, then reused for the data chunk
    bool fWriting = false;  // the header is complete and the data chunk is open
    std::string fTrailer;
    bool fDs64Reserved = false;
    bool fRf64 = false;
    uint16_t fBlockAlign = 0;  // for the sample count of ds64
};

}  // namespace sw
