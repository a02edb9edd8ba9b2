// RIFF file access over POSIX, with the Windows mmio semantics its callers were written for.
// Reads and writes go through pread/pwrite at fPos, so the descriptor's own offset is never
// used and every position is one 64-bit number.
#include "Mmio.h"
#include "MmioTesting.h"
#include "LittleEndian.h"
#include "platform/FileIdentity.h"
#include "platform/FileWrites.h"
#include "platform/TempFiles.h"
#include "platform/SplicePipe.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sw {

namespace {

constexpr FOURCC kRiffId = mmioFOURCC('R', 'I', 'F', 'F');
constexpr FOURCC kListId = mmioFOURCC('L', 'I', 'S', 'T');
constexpr int64_t kMax32 = 0xFFFFFFFF;  // largest file offset an MMCKINFO can hold
constexpr int64_t kHeaderBytes = 8;     // ckid and cksize
constexpr int64_t kFormTypeBytes = 4;   // fccType, the first data bytes of RIFF and LIST

// Reads until count bytes or the end of the file: the bytes read, or -1 with errno set.
int64_t ReadFullAt(int fd, void* buffer, size_t count, int64_t offset) {
    auto* bytes = static_cast<uint8_t*>(buffer);
    size_t done = 0;
    while (done < count) {
        const ssize_t n = ::pread(fd, bytes + done, count - done, off_t(offset + int64_t(done)));
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (n == 0) break;
        done += size_t(n);
    }
    return int64_t(done);
}

// Writes all count bytes: the bytes written (count), or -1 with errno set. *written says how
// many reached the file before an error.
int64_t WriteFullAt(int fd, const void* buffer, size_t count, int64_t offset,
                    size_t* written = nullptr) {
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    size_t done = 0;
    int64_t result = int64_t(count);
    while (done < count) {
        const ssize_t n = WriteToFileAt(fd, bytes + done, count - done, offset + int64_t(done));
        if (n < 0) {
            if (errno == EINTR) continue;
            result = -1;
            break;
        }
        if (n == 0) {  // not seen on regular files; never spin on it
            errno = EIO;
            result = -1;
            break;
        }
        done += size_t(n);
    }
    if (written) *written = done;
    return result;
}

std::atomic<bool> gAdvisoryLocksEnabled{true};  // false only in tests (MmioTesting.h)

// 0 when the whole-file OFD lock of type is held (or the file system offers no locks at all:
// the lock is advisory, and the in-process share table still guards this program);
// EACCES when another open file description holds a conflicting lock; else the errno.
int TakeWholeFileLock(int fd, short type) {
    if (!gAdvisoryLocksEnabled.load(std::memory_order_relaxed)) return 0;
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;  // to the end of the file, however it grows
    lock.l_pid = 0;  // required for OFD locks
    while (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
        switch (errno) {
        case EINTR: continue;
        case EAGAIN:
        case EACCES: return EACCES;
        case ENOLCK:
        case EINVAL:
        case EOPNOTSUPP: return 0;
        default: return errno;
        }
    }
    return 0;
}

// The emulated operating system's share table: for each file (device, inode) that this
// process holds open, how many opens deny others write access and how many may write it.
// An open that asks for what the table refuses fails with EACCES before it touches the file.
// Across processes the same rule is kept by OFD locks: a deny-write reader holds a read lock,
// and writers hold a write lock. Several writers of one file in this process share one lock,
// held by a duplicate descriptor for as long as any of them stays open (OFD locks conflict
// between open file descriptions even inside one process).
class ShareTable {
public:
    struct Key {
        uint64_t device;
        uint64_t inode;
        auto operator<=>(const Key&) const = default;
    };

    // Never destroyed, so a TMmioFile closed by a static destructor still finds it.
    static ShareTable& Instance() {
        static ShareTable* const table = new ShareTable;
        return *table;
    }

    // Checks fd's open against the table, takes the advisory lock and runs prepare (the
    // truncation of MMIO_CREATE), then records the open. 0, or the errno of the refusal.
    template <typename Prepare>
    int Acquire(const Key& key, int fd, bool writer, bool denyWrite, Prepare prepare) {
        std::lock_guard<std::mutex> guard(fMutex);
        Entry& entry = fEntries[key];
        int error = Check(entry, writer, denyWrite);
        int lockFd = -1;
        if (error == 0 && writer && entry.writers == 0) {
            error = TakeWholeFileLock(fd, F_WRLCK);
            if (error == 0) {
                lockFd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
                if (lockFd < 0) error = errno;
            }
        } else if (error == 0 && denyWrite && !writer) {
            // Released with fd's open file description when the file is closed.
            error = TakeWholeFileLock(fd, F_RDLCK);
        }
        if (error == 0 && !prepare()) error = errno;
        if (error != 0) {
            if (lockFd >= 0) ::close(lockFd);
            if (entry.writers == 0 && entry.denyWriters == 0) fEntries.erase(key);
            return error;
        }
        if (writer) {
            if (entry.writers++ == 0) entry.writerLockFd = lockFd;
        }
        if (denyWrite) ++entry.denyWriters;
        return 0;
    }

    bool DeniesWrite(const Key& key) {
        std::lock_guard<std::mutex> guard(fMutex);
        const auto it = fEntries.find(key);
        return it != fEntries.end() && it->second.denyWriters > 0;
    }

    void Release(const Key& key, bool writer, bool denyWrite) {
        std::lock_guard<std::mutex> guard(fMutex);
        auto it = fEntries.find(key);
        if (it == fEntries.end()) return;
        Entry& entry = it->second;
        if (writer && entry.writers > 0 && --entry.writers == 0 && entry.writerLockFd >= 0) {
            ::close(entry.writerLockFd);
            entry.writerLockFd = -1;
        }
        if (denyWrite && entry.denyWriters > 0) --entry.denyWriters;
        if (entry.writers == 0 && entry.denyWriters == 0) fEntries.erase(it);
    }

private:
    struct Entry {
        int denyWriters = 0;
        int writers = 0;
        int writerLockFd = -1;
    };

    // Windows rule: a writer is refused while someone denies write; an open that denies
    // write is refused while someone writes.
    static int Check(const Entry& entry, bool writer, bool denyWrite) {
        if (writer && entry.denyWriters > 0) return EACCES;
        if (denyWrite && entry.writers > 0) return EACCES;
        return 0;
    }

    std::mutex fMutex;
    std::map<Key, Entry> fEntries;
};

}  // namespace

void mmio_testing::SetAdvisoryLocksEnabled(bool enabled) { gAdvisoryLocksEnabled = enabled; }

namespace {

// Tests only: the offsets at which a read fails, with their errno.
std::atomic<bool> gReadFailuresSet{false};
std::mutex gReadFailuresMutex;
std::map<int64_t, int> gReadFailures;

// The errno of the first failing offset in [offset, offset + count), or 0.
int InjectedReadFailure(int64_t offset, size_t count) {
    if (!gReadFailuresSet.load(std::memory_order_relaxed)) return 0;
    std::lock_guard lock(gReadFailuresMutex);
    const auto it = gReadFailures.lower_bound(offset);
    return it != gReadFailures.end() && uint64_t(it->first - offset) < count ? it->second : 0;
}

}  // namespace

void mmio_testing::FailReadsCovering(long long offset, int error) {
    std::lock_guard lock(gReadFailuresMutex);
    gReadFailures[offset] = error;
    gReadFailuresSet = true;
}

namespace {
std::atomic<bool> gSpliceEnabled{true};
std::atomic<long long> gBytesSpliced{0};
}  // namespace

void mmio_testing::SetSpliceEnabled(bool enabled) { gSpliceEnabled = enabled; }

long long mmio_testing::BytesSpliced() { return gBytesSpliced.load(); }

void mmio_testing::ClearReadFailures() {
    std::lock_guard lock(gReadFailuresMutex);
    gReadFailures.clear();
    gReadFailuresSet = false;
}

int mmioCheckReplaceable(const std::string& to) {
    struct stat st {};
    if (::lstat(to.c_str(), &st) != 0) return errno == ENOENT ? 0 : errno;
    if (S_ISDIR(st.st_mode)) return EISDIR;
    if (!S_ISREG(st.st_mode)) return 0;  // a link or a special file: the rename replaces the name
    if (ShareTable::Instance().DeniesWrite({uint64_t(st.st_dev), uint64_t(st.st_ino)}))
        return EACCES;
    if (!gAdvisoryLocksEnabled.load(std::memory_order_relaxed)) return 0;
    // Another instance holding it deny-write holds a read lock on it.
    const int fd = ::open(to.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return 0;
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    const bool held = ::fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
    ::close(fd);
    return held ? EACCES : 0;
}

std::string mmioTempPathBeside(const std::string& finalPath, int) { return TempPathBeside(finalPath); }

bool mmioSyncFolderOf(const std::string& path) {
    const std::string folder = FolderOf(path);
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

int mmioReplaceFile(const std::string& from, const std::string& to) {
    if (const int error = mmioCheckReplaceable(to)) return error;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

FOURCC mmioStringToFOURCC(const char* text) {
    char c[4] = {' ', ' ', ' ', ' '};
    for (int i = 0; text && i < 4 && text[i] != '\0'; ++i) c[i] = text[i];
    return mmioFOURCC(c[0], c[1], c[2], c[3]);
}

TMmioFile::~TMmioFile() { Close(); }

TMmioFile::TMmioFile(TMmioFile&& other) noexcept
    : fFd(other.fFd),
      fPos(other.fPos),
      fLastError(other.fLastError),
      fDenyWrite(other.fDenyWrite),
      fReserved(other.fReserved),
      fWriter(other.fWriter),
      fDevice(other.fDevice),
      fInode(other.fInode),
      fNameAtClose(std::move(other.fNameAtClose)) {
    other.fNameAtClose.clear();
    other.fFd = -1;
    other.fPos = 0;
    other.fDenyWrite = false;
    other.fReserved = 0;
    other.fWriter = false;
}

TMmioFile& TMmioFile::operator=(TMmioFile&& other) noexcept {
    if (this != &other) {
        Close();
        fFd = other.fFd;
        fPos = other.fPos;
        fLastError = other.fLastError;
        fDenyWrite = other.fDenyWrite;
        fReserved = other.fReserved;
        fWriter = other.fWriter;
        fDevice = other.fDevice;
        fInode = other.fInode;
        fNameAtClose = std::move(other.fNameAtClose);
        other.fNameAtClose.clear();
        other.fFd = -1;
        other.fPos = 0;
        other.fDenyWrite = false;
        other.fReserved = 0;
        other.fWriter = false;
    }
    return *this;
}

bool TMmioFile::Open(const std::string& path, uint32_t flags) {
    Close();
    const bool create = (flags & MMIO_CREATE) != 0;
    const bool writer = create || (flags & (MMIO_WRITE | MMIO_READWRITE)) != 0;
    const bool denyWrite = (flags & MMIO_DENYWRITE) != 0;

    int access = O_RDONLY;
    if (flags & MMIO_READWRITE) access = O_RDWR;
    else if (flags & MMIO_WRITE) access = O_WRONLY;
    else if (create) access = O_RDWR;  // truncating needs write access

    // No O_TRUNC: an existing file is truncated only once the share check has passed.
    // O_NONBLOCK keeps a FIFO from blocking the open; it is refused below.
    // A created file never goes through a link at its name: in a shared folder another user
    // could have planted one pointing at a file of ours, or at a name we would create.
    const bool exclusive = (flags & MMIO_EXCLUSIVE) != 0;
    const int openFlags = access | O_CLOEXEC | O_NOCTTY | O_NONBLOCK |
                          (create ? O_CREAT | O_NOFOLLOW : 0) | (create && exclusive ? O_EXCL : 0);
    int fd = -1;
    const bool unnamed = create && exclusive && (flags & MMIO_UNNAMED) != 0;
    if (unnamed) {
        // The name must be free now, as O_EXCL would check, so a caller trying names goes on.
        struct stat existing {};
        if (::lstat(path.c_str(), &existing) == 0) {
            fLastError = EEXIST;
            return false;
        }
        const std::string folder = FolderOf(path);
        do {
            fd = ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | access | O_CLOEXEC, 0666);
        } while (fd < 0 && errno == EINTR);
        // A file system without unnamed files gets a named one below.
        if (fd < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            fLastError = errno;
            return false;
        }
    }
    const bool named = fd < 0;
    while (fd < 0) {
        fd = ::open(path.c_str(), openFlags, 0666);
        if (fd >= 0 || errno != EINTR) break;
    }
    if (fd < 0) {
        fLastError = errno;
        return false;
    }

    int error = 0;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        error = errno;
    } else if (S_ISDIR(st.st_mode)) {
        error = EISDIR;
    } else if (!S_ISREG(st.st_mode)) {
        error = EINVAL;  // FIFOs, sockets, devices: no positions, no chunks
    } else {
        const int fileFlags = ::fcntl(fd, F_GETFL);
        if (fileFlags < 0 || ::fcntl(fd, F_SETFL, fileFlags & ~O_NONBLOCK) != 0) error = errno;
    }
    const ShareTable::Key key{uint64_t(st.st_dev), uint64_t(st.st_ino)};
    if (error == 0) {
        error = ShareTable::Instance().Acquire(key, fd, writer, denyWrite, [&] {
            // An empty file is left alone: ext4 flushes a file truncated to 0 on its close,
            // which would make writing many new files wait on the disk.
            return !create || st.st_size == 0 || ::ftruncate(fd, 0) == 0;
        });
    }
    if (error != 0) {
        ::close(fd);
        fLastError = error;
        return false;
    }

    fFd = fd;
    fPos = 0;
    fNameAtClose = named ? std::string() : path;
    fWriter = writer;
    fDenyWrite = denyWrite;
    fDevice = key.device;
    fInode = key.inode;
    return true;
}

bool TMmioFile::Close() {
    if (fFd < 0) return true;
    // A file cut short gives back the space set aside past its end (truncating to its own
    // size frees the blocks beyond it).
    struct stat st {};
    if (fReserved > 0 && ::fstat(fFd, &st) == 0 && st.st_size < fReserved)
        while (::ftruncate(fFd, st.st_size) != 0 && errno == EINTR) {
        }
    fReserved = 0;
    bool closed = true;
    if (!fNameAtClose.empty()) {
        // Through /proc, which needs no privilege; AT_EMPTY_PATH where /proc is missing.
        const std::string self = "/proc/self/fd/" + std::to_string(fFd);
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, fNameAtClose.c_str(), AT_SYMLINK_FOLLOW) != 0 &&
            ::linkat(fFd, "", AT_FDCWD, fNameAtClose.c_str(), AT_EMPTY_PATH) != 0) {
            fLastError = errno;
            closed = false;
        }
        fNameAtClose.clear();
    }
    // No retry on EINTR: Linux has released the descriptor either way.
    if (::close(fFd) != 0) {
        fLastError = errno;
        closed = false;
    }
    fFd = -1;
    ShareTable::Instance().Release({fDevice, fInode}, fWriter, fDenyWrite);
    fPos = 0;
    fWriter = false;
    fDenyWrite = false;
    return closed;
}

int32_t TMmioFile::Read(void* buffer, int32_t count) {
    if (fFd < 0 || count < 0) {
        fLastError = fFd < 0 ? EBADF : EINVAL;
        return -1;
    }
    if (const int injected = InjectedReadFailure(fPos, size_t(count))) {
        fLastError = injected;
        return -1;
    }
    const int64_t n = ReadFullAt(fFd, buffer, size_t(count), fPos);
    if (n < 0) {
        fLastError = errno;
        return -1;
    }
    fPos += n;
    return int32_t(n);
}

int64_t TMmioFile::ReadAt(void* buffer, size_t count, int64_t offset, int* error) const {
    if (fFd < 0 || offset < 0) {
        *error = fFd < 0 ? EBADF : EINVAL;
        return -1;
    }
    if (const int injected = InjectedReadFailure(offset, count)) {
        *error = injected;
        return -1;
    }
    const int64_t n = ReadFullAt(fFd, buffer, count, offset);
    if (n < 0) *error = errno;
    return n;
}

namespace {

// What a file system without splice answers before it has moved anything.
bool CannotSplice(int error) { return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP; }

}  // namespace

TSpliceResult TMmioFile::SpliceFrom(const TMmioFile& source, int64_t offset, size_t count, TSplicePipe& pipe) {
    if (fFd < 0 || source.fFd < 0 || offset < 0 || count > TSplicePipe::kMostBytes || !pipe.Usable() ||
        !gSpliceEnabled.load(std::memory_order_relaxed))
        return TSpliceResult::Refusal();
    TSpliceResult r;
    if (const int injected = InjectedReadFailure(offset, count)) {
        r.ReadError = injected;
        return r;
    }
    loff_t from = offset;
    while (size_t(r.Read) < count) {
        const ssize_t n = ::splice(source.fFd, &from, pipe.WriteEnd(), nullptr, count - size_t(r.Read), SPLICE_F_MOVE);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int error = errno;
            pipe.Discard();
            if (r.Read == 0 && CannotSplice(error)) return TSpliceResult::Refusal();
            return {0, 0, error, 0, false};
        }
        if (n == 0) break;
        r.Read += n;
    }
    if (size_t(r.Read) < count) {
        pipe.Discard();
        return r;
    }
    while (r.Written < r.Read) {
        int64_t at = fPos;
        const ssize_t n = SpliceToFileAt(pipe.ReadEnd(), fFd, size_t(r.Read - r.Written), &at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int error = n < 0 ? errno : EIO;
            pipe.Discard();
            if (r.Written == 0 && CannotSplice(error)) return TSpliceResult::Refusal();
            r.WriteError = fLastError = error;
            return r;
        }
        fPos += n;
        r.Written += n;
    }
    gBytesSpliced.fetch_add(r.Written, std::memory_order_relaxed);
    return r;
}

int32_t TMmioFile::Write(const void* buffer, int32_t count) {
    if (fFd < 0 || count < 0) {
        fLastError = fFd < 0 ? EBADF : EINVAL;
        return -1;
    }
    size_t written = 0;
    const int64_t n = WriteFullAt(fFd, buffer, size_t(count), fPos, &written);
    fPos += int64_t(written);  // what reached the file, even when the rest failed
    if (n < 0) {
        fLastError = errno;
        return -1;
    }
    return int32_t(n);
}

int64_t TMmioFile::Size() const {
    struct stat st {};
    return fFd >= 0 && ::fstat(fFd, &st) == 0 ? int64_t(st.st_size) : -1;
}

int64_t TMmioFile::Seek(int64_t offset) {
    if (fFd < 0 || offset < 0) {
        fLastError = fFd < 0 ? EBADF : EINVAL;
        return -1;
    }
    fPos = offset;
    return fPos;
}

bool TMmioFile::Reserve(int64_t bytes) {
    if (fFd < 0 || bytes <= 0) return false;
    int error;
    do {
        error = ::fallocate(fFd, FALLOC_FL_KEEP_SIZE, 0, off_t(bytes)) == 0 ? 0 : errno;
    } while (error == EINTR);
    if (error != 0) return false;
    fReserved = std::max(fReserved, bytes);
    return true;
}

void TMmioFile::AdviseSequential(int64_t offset, int64_t length) const {
    if (fFd >= 0 && offset >= 0 && length > 0)
        ::posix_fadvise(fFd, off_t(offset), off_t(length), POSIX_FADV_SEQUENTIAL);
}

bool TMmioFile::Flush() {
    if (fFd < 0) {
        fLastError = EBADF;
        return false;
    }
    if (::fdatasync(fFd) != 0) {
        fLastError = errno;
        return false;
    }
    return true;
}

bool TMmioFile::Truncate() {
    if (fFd < 0) {
        fLastError = EBADF;
        return false;
    }
    int error;
    do {
        error = ::ftruncate(fFd, off_t(fPos)) == 0 ? 0 : errno;
    } while (error == EINTR);
    if (error != 0) {
        fLastError = error;
        return false;
    }
    return true;
}

int TMmioFile::Descend(MMCKINFO& ck, const MMCKINFO* parent, uint32_t flags) {
    if (fFd < 0) {
        fLastError = EBADF;
        return MMIOERR_CANNOTREAD;
    }
    const bool findRiff = (flags & MMIO_FINDRIFF) != 0;
    const bool search = findRiff || (flags & MMIO_FINDCHUNK) != 0;
    const FOURCC wanted = findRiff ? kRiffId : ck.ckid;

    // Chunk headers must lie wholly in [begin, end): the parent's data, or the whole file.
    int64_t begin = 0;
    int64_t end = INT64_MAX;
    if (parent) {
        begin = parent->dwDataOffset;
        end = begin + int64_t(parent->cksize);
    }
    int64_t pos = fPos;
    if (pos < begin) return MMIOERR_CHUNKNOTFOUND;

    // Each turn moves pos forward by at least a header, and the 32-bit limit on the data
    // offset bounds it: the walk ends on every input.
    for (;;) {
        const int64_t dataOffset = pos + kHeaderBytes;
        if (dataOffset > end || dataOffset > kMax32) return MMIOERR_CHUNKNOTFOUND;
        uint8_t header[kHeaderBytes + kFormTypeBytes];
        const int64_t got = ReadFullAt(fFd, header, size_t(kHeaderBytes), pos);
        if (got < 0) {
            fLastError = errno;
            return MMIOERR_CANNOTREAD;
        }
        if (got < kHeaderBytes) return MMIOERR_CHUNKNOTFOUND;
        const FOURCC id = GetLe32(header);
        const uint32_t size = GetLe32(header + 4);
        const bool isList = id == kRiffId || id == kListId;

        if (!search || id == wanted) {
            // A RIFF or LIST chunk is only one with a whole form type inside its data.
            bool match = true;
            FOURCC form = 0;
            if (isList) {
                match = size >= kFormTypeBytes;
                if (match) {
                    const int64_t formGot =
                        ReadFullAt(fFd, header + kHeaderBytes, size_t(kFormTypeBytes), dataOffset);
                    if (formGot < 0) {
                        fLastError = errno;
                        return MMIOERR_CANNOTREAD;
                    }
                    match = formGot == kFormTypeBytes;
                    form = GetLe32(header + kHeaderBytes);
                }
            }
            if (match && findRiff) match = form == ck.fccType;
            if (match) {
                ck.ckid = id;
                ck.cksize = size;
                ck.fccType = form;
                ck.dwDataOffset = uint32_t(dataOffset);
                ck.dwFlags = 0;
                fPos = dataOffset + (isList ? kFormTypeBytes : 0);
                return 0;
            }
            if (!search) return MMIOERR_CHUNKNOTFOUND;
        }
        pos = dataOffset + int64_t(size) + int64_t(size & 1);
    }
}

int TMmioFile::Ascend(MMCKINFO& ck) {
    if (fFd < 0) {
        fLastError = EBADF;
        return MMIOERR_CANNOTSEEK;
    }
    if (ck.dwFlags & MMIO_DIRTY) {
        if (ck.dwDataOffset < kHeaderBytes || fPos < int64_t(ck.dwDataOffset)) {
            fLastError = EINVAL;  // the position is not inside the chunk's data
            return MMIOERR_CANNOTSEEK;
        }
        const int64_t size = fPos - int64_t(ck.dwDataOffset);
        if (size > kMax32) {
            fLastError = EFBIG;
            return MMIOERR_CANNOTWRITE;
        }
        if (uint32_t(size) != ck.cksize) {
            uint8_t field[4];
            PutLe32(field, uint32_t(size));
            if (WriteFullAt(fFd, field, sizeof field, int64_t(ck.dwDataOffset) - 4) < 0) {
                fLastError = errno;
                return MMIOERR_CANNOTWRITE;
            }
            ck.cksize = uint32_t(size);
        }
        if (size & 1) {
            const uint8_t pad = 0;
            if (WriteFullAt(fFd, &pad, 1, fPos) < 0) {
                fLastError = errno;
                return MMIOERR_CANNOTWRITE;
            }
        }
        ck.dwFlags &= ~MMIO_DIRTY;
    }
    fPos = int64_t(ck.dwDataOffset) + int64_t(ck.cksize) + int64_t(ck.cksize & 1);
    return 0;
}

int TMmioFile::CreateChunk(MMCKINFO& ck, uint32_t flags) {
    if (fFd < 0) {
        fLastError = EBADF;
        return MMIOERR_CANNOTWRITE;
    }
    const bool riff = (flags & MMIO_CREATERIFF) != 0;
    const int64_t dataOffset = fPos + kHeaderBytes;
    if (dataOffset > kMax32) {
        fLastError = EFBIG;
        return MMIOERR_CANNOTWRITE;
    }
    if (riff) ck.ckid = kRiffId;
    uint8_t header[kHeaderBytes + kFormTypeBytes];
    PutLe32(header, ck.ckid);
    PutLe32(header + 4, ck.cksize);
    PutLe32(header + 8, ck.fccType);
    const size_t length = size_t(kHeaderBytes + (riff ? kFormTypeBytes : 0));
    if (WriteFullAt(fFd, header, length, fPos) < 0) {
        fLastError = errno;
        return MMIOERR_CANNOTWRITE;
    }
    ck.dwDataOffset = uint32_t(dataOffset);
    ck.dwFlags |= MMIO_DIRTY;
    fPos += int64_t(length);
    return 0;
}

}  // namespace sw
