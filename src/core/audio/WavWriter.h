#pragma once
// The one way the program writes a WAV file (exported tracks, recordings): RIFF "WAVE", a
// complete fmt chunk, one data chunk; 44-byte header for PCM. Qt-free. One thread at a time
// per object (the recording thread may own one; export uses one on the window thread).
#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/Mmio.h"
#include "platform/WinTypes.h"

namespace sw {

// Bytes of the fmt chunk for format: 16 for PCM, otherwise the whole record and its extra
// bytes (18 + cbSize).
uint32_t FmtChunkBytes(const WAVEFORMATEX& format);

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
    // openFlags may add MMIO_EXCLUSIVE (only a new file).
    void Create(const std::string& path, const WAVEFORMATEX& format, uint32_t riffSizeAhead,
                uint32_t dataSizeAhead, uint32_t openFlags = 0);

    // Sets aside the disk space of a file holding dataBytes of samples (and its pad byte), so
    // the writes up to there allocate nothing; quietly nothing where the file system cannot.
    // A file finished shorter keeps only what it holds.
    void Reserve(uint32_t dataBytes);

    // Sample bytes at the current position, straight to the file: count, or -1 on error
    // (the bytes that reached the file before the error stay counted by Finish).
    int32_t Write(const void* buffer, int32_t count);
    // The same for count bytes of source from offset, copied by the kernel
    // (TMmioFile::SpliceFrom); refused when no file is being written.
    TSpliceResult SpliceFrom(const TMmioFile& source, int64_t offset, size_t count, TSplicePipe& pipe);

    // Writes into the headers the sizes a finished file would carry for the bytes written so
    // far (no pad byte) and keeps writing where it was, so that a file whose writer never
    // finishes (a killed program) plays up to here. The data reaches the disk before the
    // header that claims it. False when no file is being written or a step failed.
    bool UpdateSizes();

    // Cuts the samples written so far down to their first dataBytes (nothing happens when no
    // more were written) and writes on from there; Finish then gives the shorter sizes.
    // False when no file is being written or the file could not be cut.
    bool KeepData(uint32_t dataBytes);

    // Ascends out of the data and RIFF chunks (size fix-up, pad byte for an odd data size)
    // and closes the file. False when one of those steps failed; the file is closed either
    // way. Nothing happens when no file is being written.
    bool Finish();

    bool IsWriting() const { return fWriting; }
    // Sample bytes in the file so far (0 when no file is being written).
    int64_t DataBytes() const {
        return fWriting ? std::max<int64_t>(0, fFile.Position() - int64_t(fChunk.dwDataOffset)) : 0;
    }
    // The errno of the file's last failed call.
    int LastError() const { return fFile.LastError(); }

private:
    [[noreturn]] void Fail(const char* message);
    bool PutSizeField(const MMCKINFO& chunk, uint32_t size);

    TMmioFile fFile;
    MMCKINFO fRiff{};   // kept from creation to the end
    MMCKINFO fChunk{};  // the fmt chunk, then reused for the data chunk
    bool fWriting = false;  // the header is complete and the data chunk is open
};

}  // namespace sw
