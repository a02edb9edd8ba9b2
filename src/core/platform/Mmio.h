#pragma once
// RIFF file access over POSIX: chunk descend/find, create, ascend with pad byte and size
// fix-up, unbuffered read/write, absolute seek. Move-only: an object that IsOpen() owns one
// file descriptor, closed by Close() or the destructor. One thread at a time per object; Open
// and Close may run on any thread (the share table they use has its own lock).
//
// Share mode: a file opened with MMIO_DENYWRITE cannot be opened for writing by this
// process (same device and inode) while it stays open, and holds an advisory lock that
// keeps other processes that honour it (other instances of the program) from writing it.
// The converse holds as well, as on Windows: while a file is open for writing, an open of
// it with MMIO_DENYWRITE is refused, in this process and (by the writer's advisory write
// lock) in others; the write lock also keeps two processes from writing one file at once.
#include <cstddef>
#include <cstdint>
#include <string>

#include "WinTypes.h"

namespace sw {

constexpr uint32_t MMIO_READ = 0x0000;
constexpr uint32_t MMIO_WRITE = 0x0001;
constexpr uint32_t MMIO_READWRITE = 0x0002;
constexpr uint32_t MMIO_DENYWRITE = 0x0020;
constexpr uint32_t MMIO_CREATE = 0x1000;
constexpr uint32_t MMIO_EXCLUSIVE = 0x2000;  // with MMIO_CREATE: only a new file (EEXIST else)
// With MMIO_CREATE | MMIO_EXCLUSIVE: the file has no name until Close gives it path (O_TMPFILE,
// where the folder's file system has it), so a process killed while writing leaves nothing.
constexpr uint32_t MMIO_UNNAMED = 0x4000;

constexpr uint32_t MMIO_FINDCHUNK = 0x0010;  // Descend: search for ckid
constexpr uint32_t MMIO_FINDRIFF = 0x0020;   // Descend: search for a RIFF chunk of fccType
constexpr uint32_t MMIO_CREATERIFF = 0x0020; // CreateChunk: a RIFF chunk with fccType

constexpr uint32_t MMIO_DIRTY = 0x10000000;  // MMCKINFO.dwFlags: size must be fixed on ascend

// Result codes of Descend, Ascend and CreateChunk (0 is success).
constexpr int MMIOERR_CHUNKNOTFOUND = 265;
constexpr int MMIOERR_CANNOTREAD = 259;
constexpr int MMIOERR_CANNOTWRITE = 260;
constexpr int MMIOERR_CANNOTSEEK = 261;

struct MMCKINFO {
    FOURCC ckid = 0;
    uint32_t cksize = 0;        // bytes of chunk data, not counting the pad byte
    FOURCC fccType = 0;         // form type of a RIFF or LIST chunk
    uint32_t dwDataOffset = 0;  // file offset of the first data byte (of the form type for RIFF)
    uint32_t dwFlags = 0;
};

FOURCC mmioStringToFOURCC(const char* text);

// Renames from over to, which replaces a link at to rather than its target, unless to is a
// file that may not be written now (held deny-write, here or by another instance: the open
// document). 0, or the errno (EACCES for that refusal).
int mmioReplaceFile(const std::string& from, const std::string& to);
// The check alone: 0 when to is missing, a link, or a file that could be written now.
int mmioCheckReplaceable(const std::string& to);
// Makes the folder entry of a file just created at path durable (fsync of its folder), so a
// power cut cannot leave the file's data without its name. False when that failed.
bool mmioSyncFolderOf(const std::string& path);
// A hidden name beside finalPath for writing it whole before mmioReplaceFile (TempPathBeside:
// a new random one each call, whatever attempt says).
std::string mmioTempPathBeside(const std::string& finalPath, int attempt);

class TSplicePipe;

// What one TMmioFile::SpliceFrom did.
struct TSpliceResult {
    int64_t Read = 0;     // bytes taken from the source
    int64_t Written = 0;  // of those, bytes that reached this file
    int ReadError = 0;    // the errno of a failed read: nothing of the block was written
    int WriteError = 0;   // the errno of a failed write, after Written bytes
    bool Refused = false; // the files or the pipe cannot be spliced: nothing was done

    static constexpr TSpliceResult Refusal() { return {0, 0, 0, 0, true}; }
};

class TMmioFile {
public:
    TMmioFile() = default;
    ~TMmioFile();
    TMmioFile(TMmioFile&& other) noexcept;
    TMmioFile& operator=(TMmioFile&& other) noexcept;
    TMmioFile(const TMmioFile&) = delete;
    TMmioFile& operator=(const TMmioFile&) = delete;

    // Opens path with the MMIO_* flags; MMIO_CREATE creates or truncates (only once the
    // share check has passed, so a refused open never touches the file) and never follows a
    // symbolic link at path (ELOOP, even for a dangling one). False on failure,
    // with LastError() the errno (EACCES for a share conflict, EISDIR for a directory,
    // EINVAL for anything else that is not a regular file). MMIO_CREATE implies writing.
    bool Open(const std::string& path, uint32_t flags);
    // False when the file could not be closed, or (MMIO_UNNAMED) given its name: LastError().
    bool Close();
    bool IsOpen() const { return fFd >= 0; }

    // Bytes moved, 0 at the end of the file, -1 on error. A Read is short only at the end of
    // the file. Writes go straight to the file. After an error the position has moved by the
    // bytes that were moved before it.
    int32_t Read(void* buffer, int32_t count);
    int32_t Write(const void* buffer, int32_t count);
    // Up to count bytes from offset, fewer only at the end of the file; -1 with *error the
    // errno on failure. Neither the position nor LastError() changes, so several threads may
    // read one open file at once (as long as none closes or moves it meanwhile).
    int64_t ReadAt(void* buffer, size_t count, int64_t offset, int* error) const;
    // Copies up to count bytes (at most TSplicePipe::kMostBytes) of source from offset to
    // this file's position, inside the kernel through pipe, as ReadAt into a buffer followed
    // by Write would: every byte is read before any is written, so a read error writes
    // nothing, and neither does a source that ends first (Read then says how many bytes it
    // had left). The position moves by what was written.
    // Refused where either file or the pipe does not take part, with nothing moved, so the
    // caller can copy the block through its own memory instead.
    TSpliceResult SpliceFrom(const TMmioFile& source, int64_t offset, size_t count, TSplicePipe& pipe);
    // Bytes the file holds now; -1 on error.
    int64_t Size() const;
    // Absolute position; the new position, or -1 on error.
    int64_t Seek(int64_t offset);
    int64_t Position() const { return fPos; }
    // Brings the data written so far to the disk (fdatasync); false on error.
    bool Flush();
    // Cuts the file at the current position: what lay beyond it is gone. False on error.
    bool Truncate();
    // Sets aside disk space for the first `bytes` bytes of the file without changing its size,
    // so that writing up to there allocates nothing more; false (and nothing changed) where
    // the file system cannot, which costs only speed. Close gives back what was set aside
    // beyond the end of what was written.
    bool Reserve(int64_t bytes);
    // Tells the system that [offset, offset + length) is about to be read from start to end,
    // so it reads further ahead; only speed depends on it.
    void AdviseSequential(int64_t offset, int64_t length) const;

    // flags 0: read the chunk header at the current position. MMIO_FINDCHUNK: search forward
    // from the current position, inside parent when given, for a chunk with ck.ckid.
    // MMIO_FINDRIFF: the same for a "RIFF" chunk with ck.fccType. On success the position
    // is the chunk's first data byte (past the form type for RIFF and LIST); on failure it is
    // unchanged. Every size is checked in 64-bit arithmetic so no file can make the search
    // loop: a chunk header must lie wholly inside parent's data (when given), a chunk whose
    // data would start beyond 2^32 - 1 is not found, and neither is a RIFF or LIST chunk
    // without a whole form type. A found chunk may claim more data than the file holds
    // (reads then stop at the end of the file), so dwDataOffset + cksize can exceed 32 bits:
    // add them in 64 bits.
    int Descend(MMCKINFO& ck, const MMCKINFO* parent, uint32_t flags);
    // Moves past the end of ck (and its pad byte). For a chunk made by CreateChunk, or with
    // MMIO_DIRTY set, first writes the real data size into its header and the pad byte.
    int Ascend(MMCKINFO& ck);
    // Writes a chunk header at the current position (ck.cksize ahead as given; with
    // MMIO_CREATERIFF the id "RIFF" and ck.fccType) and leaves the position at its data.
    int CreateChunk(MMCKINFO& ck, uint32_t flags);

    int LastError() const { return fLastError; }

private:
    int fFd = -1;
    int64_t fPos = 0;
    int fLastError = 0;
    bool fDenyWrite = false;
    int64_t fReserved = 0;  // bytes set aside by Reserve
    bool fWriter = false;  // counted as a writer of (fDevice, fInode) in the share table
    uint64_t fDevice = 0;
    uint64_t fInode = 0;
    std::string fNameAtClose;  // MMIO_UNNAMED: the name Close links the file at
};

}  // namespace sw
