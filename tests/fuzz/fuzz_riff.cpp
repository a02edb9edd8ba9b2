// libFuzzer target for the RIFF file layer (platform/Mmio). Any bytes become a file, which is
// walked as the WAV reader walks one: FINDRIFF "WAVE", then FINDCHUNK "fmt " and "data" inside
// it in both orders, then chunk by chunk with flags 0 (into LIST chunks), then a search with
// no parent. The same bytes are walked again placed just below 4 GiB in a sparse file, where
// the 32-bit limit of chunk offsets comes into play. The chunks found are copied into a second file with CreateChunk/Write/Ascend and
// read back, which must give the same ids, sizes and bytes.
//
// Besides the sanitizers it traps when a result breaks a promise of Mmio.h: a found chunk's
// header lies inside its parent and its data starts within 32 bits, the position is at its
// data, a failed Descend moves nothing, and every walk ends within a number of steps that
// the input's size bounds.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "platform/Mmio.h"

namespace {

using namespace sw;

constexpr FOURCC kRiff = mmioFOURCC('R', 'I', 'F', 'F');
constexpr FOURCC kList = mmioFOURCC('L', 'I', 'S', 'T');
constexpr FOURCC kWave = mmioFOURCC('W', 'A', 'V', 'E');
constexpr FOURCC kFmt = mmioFOURCC('f', 'm', 't', ' ');
constexpr FOURCC kData = mmioFOURCC('d', 'a', 't', 'a');
constexpr uint32_t kMaxCopyBytes = 1 << 16;  // bytes of one chunk's data copied and compared

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

bool IsList(FOURCC id) { return id == kRiff || id == kList; }

// A file in memory, reached by path as the program reaches files; one per use, reused for
// every input.
class MemoryFile {
public:
    explicit MemoryFile(const char* name) {
        fFd = memfd_create(name, MFD_CLOEXEC);
        if (fFd < 0) {
            std::perror("memfd_create");
            std::abort();
        }
        fPath = "/proc/self/fd/" + std::to_string(fFd);
    }
    ~MemoryFile() { close(fFd); }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;
    const std::string& path() const { return fPath; }

    // The file becomes a hole of offset bytes, then data.
    const std::string& Fill(const uint8_t* data, size_t size, int64_t offset = 0) {
        Check(ftruncate(fFd, 0) == 0);
        Check(ftruncate(fFd, off_t(offset)) == 0);
        size_t done = 0;
        while (done < size) {
            const ssize_t n = pwrite(fFd, data + done, size - done, off_t(offset) + off_t(done));
            Check(n > 0);
            done += size_t(n);
        }
        return fPath;
    }

private:
    int fFd = -1;
    std::string fPath;
};

bool SameChunk(const MMCKINFO& a, const MMCKINFO& b) {
    return a.ckid == b.ckid && a.cksize == b.cksize && a.fccType == b.fccType &&
           a.dwDataOffset == b.dwDataOffset && a.dwFlags == b.dwFlags;
}

// Descend, and check what it promises.
int CheckedDescend(TMmioFile& f, MMCKINFO& ck, const MMCKINFO* parent, uint32_t flags) {
    const int64_t start = f.Position();
    const MMCKINFO before = ck;
    const int result = f.Descend(ck, parent, flags);
    if (result != 0) {
        Check(result == MMIOERR_CHUNKNOTFOUND || result == MMIOERR_CANNOTREAD);
        Check(f.Position() == start);
        Check(SameChunk(ck, before));
        return result;
    }
    const int64_t header = int64_t(ck.dwDataOffset) - 8;
    Check(header >= start);
    if (flags == 0) Check(header == start);
    if (flags & MMIO_FINDRIFF) Check(ck.ckid == kRiff && ck.fccType == before.fccType);
    if (flags == MMIO_FINDCHUNK) Check(ck.ckid == before.ckid);
    if (parent) {
        Check(header >= int64_t(parent->dwDataOffset));
        Check(int64_t(ck.dwDataOffset) <= int64_t(parent->dwDataOffset) + parent->cksize);
    }
    Check(!IsList(ck.ckid) || ck.cksize >= 4);
    Check(IsList(ck.ckid) || ck.fccType == 0);
    Check(f.Position() == int64_t(ck.dwDataOffset) + (IsList(ck.ckid) ? 4 : 0));
    Check(ck.dwFlags == 0);
    return 0;
}

void CheckedAscend(TMmioFile& f, MMCKINFO& ck) {
    Check(f.Ascend(ck) == 0);
    Check(f.Position() == int64_t(ck.dwDataOffset) + ck.cksize + (ck.cksize & 1));
}

// What a walk may expect of the file: its size, and the bytes of real input from the walk's
// start on (each chunk header takes 8 of them, so they bound the number of steps).
struct Extent {
    int64_t fileSize;
    size_t inputSize;
};

// Reads the chunk's data from its first byte: at most cksize and kMaxCopyBytes bytes, fewer
// only where the file ends.
std::vector<uint8_t> ReadData(TMmioFile& f, const MMCKINFO& ck, int64_t fileSize) {
    Check(f.Seek(ck.dwDataOffset) == ck.dwDataOffset);
    const uint32_t want = std::min(ck.cksize, kMaxCopyBytes);
    std::vector<uint8_t> bytes(want);
    const int32_t got = f.Read(bytes.data(), int32_t(want));
    const int64_t available = std::max<int64_t>(0, fileSize - ck.dwDataOffset);
    Check(got == int32_t(std::min<int64_t>(want, available)));
    Check(f.Position() == int64_t(ck.dwDataOffset) + got);
    bytes.resize(size_t(got));
    return bytes;
}

// Walks parent's chunks one by one with flags 0, into LIST chunks up to depth levels;
// collects the top level's chunks when chunks is given.
void WalkChunks(TMmioFile& f, const MMCKINFO& parent, int depth, const Extent& extent,
                std::vector<std::pair<FOURCC, std::vector<uint8_t>>>* chunks) {
    MMCKINFO ck;
    size_t steps = 0;
    while (CheckedDescend(f, ck, &parent, 0) == 0) {
        Check(++steps <= extent.inputSize / 8 + 1);
        if (ck.ckid == kList && depth > 0) WalkChunks(f, ck, depth - 1, extent, nullptr);
        if (chunks && chunks->size() < 64) {
            chunks->emplace_back(ck.ckid, ReadData(f, ck, extent.fileSize));
        }
        CheckedAscend(f, ck);
    }
}

// Writes the chunks into a RIFF WAVE file with sizes left to Ascend, then reads them back.
void CopyAndCompare(const std::vector<std::pair<FOURCC, std::vector<uint8_t>>>& chunks) {
    static MemoryFile output("fuzz_riff_copy");
    output.Fill(nullptr, 0);
    std::vector<std::pair<FOURCC, std::vector<uint8_t>>> written;
    {
        TMmioFile f;
        // Emptied by Fill; a memory file's path is a link, which creating never follows.
        Check(f.Open(output.path(), MMIO_READWRITE));
        MMCKINFO riff;
        riff.fccType = kWave;
        Check(f.CreateChunk(riff, MMIO_CREATERIFF) == 0);
        for (const auto& [id, bytes] : chunks) {
            if (IsList(id) && bytes.size() < 4) continue;  // not a chunk Descend can return
            MMCKINFO ck;
            ck.ckid = id;
            ck.cksize = uint32_t(bytes.size()) ^ 0x5A5A5A5A;  // wrong ahead: Ascend fixes it
            Check(f.CreateChunk(ck, 0) == 0);
            Check(f.Write(bytes.data(), int32_t(bytes.size())) == int32_t(bytes.size()));
            CheckedAscend(f, ck);
            Check(ck.cksize == bytes.size());
            written.emplace_back(id, bytes);
        }
        CheckedAscend(f, riff);
    }
    TMmioFile f;
    Check(f.Open(output.path(), MMIO_READ | MMIO_DENYWRITE));
    MMCKINFO riff;
    riff.fccType = kWave;
    Check(CheckedDescend(f, riff, nullptr, MMIO_FINDRIFF) == 0);
    std::vector<std::pair<FOURCC, std::vector<uint8_t>>> readBack;
    const int64_t size = int64_t(riff.dwDataOffset) + riff.cksize;
    WalkChunks(f, riff, 0, {size, size_t(size)}, &readBack);
    Check(readBack == written);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static MemoryFile input("fuzz_riff");
    TMmioFile f;
    Check(f.Open(input.Fill(data, size), MMIO_READ | MMIO_DENYWRITE));

    MMCKINFO first;
    CheckedDescend(f, first, nullptr, 0);
    Check(f.Seek(0) == 0);

    MMCKINFO riff;
    riff.fccType = kWave;
    if (CheckedDescend(f, riff, nullptr, MMIO_FINDRIFF) == 0) {
        const int64_t body = int64_t(riff.dwDataOffset) + 4;
        static const FOURCC kOrders[2][2] = {{kFmt, kData}, {kData, kFmt}};
        for (const auto& order : kOrders) {
            Check(f.Seek(body) == body);
            for (int i = 0; i < 2; ++i) {
                MMCKINFO ck;
                ck.ckid = order[i];
                if (CheckedDescend(f, ck, &riff, MMIO_FINDCHUNK) != 0) continue;
                ReadData(f, ck, size);
                CheckedAscend(f, ck);
                Check(f.Seek(body) == body);
            }
        }
        Check(f.Seek(body) == body);
        std::vector<std::pair<FOURCC, std::vector<uint8_t>>> chunks;
        WalkChunks(f, riff, 2, {int64_t(size), size}, &chunks);
        CopyAndCompare(chunks);
    }

    MMCKINFO anyData;
    anyData.ckid = kData;
    Check(f.Seek(0) == 0);
    CheckedDescend(f, anyData, nullptr, MMIO_FINDCHUNK);
    f.Close();

    // Again just below 4 GiB: the first byte picks how far below, the rest is the file.
    if (size == 0) return 0;
    static MemoryFile high("fuzz_riff_high");
    const int64_t start = 0x100000000 - 8 - (data[0] & 0x1F);
    Check(f.Open(high.Fill(data + 1, size - 1, start), MMIO_READ));
    const Extent extent{start + int64_t(size - 1), size - 1};
    MMCKINFO ck;
    Check(f.Seek(start) == start);
    CheckedDescend(f, ck, nullptr, 0);
    ck.ckid = kData;
    Check(f.Seek(start) == start);
    CheckedDescend(f, ck, nullptr, MMIO_FINDCHUNK);
    riff = MMCKINFO();
    riff.fccType = kWave;
    Check(f.Seek(start) == start);
    if (CheckedDescend(f, riff, nullptr, MMIO_FINDRIFF) == 0) WalkChunks(f, riff, 1, extent, nullptr);
    return 0;
}

// Refuses to fuzz when the harness cannot see a plain WAV file: a fuzzer that silently
// finds nothing would look like a pass.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static const uint8_t kWav[] = {
        'R', 'I', 'F', 'F', 40, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0,
        1, 0, 2, 0, 0x44, 0xAC, 0, 0, 0x10, 0xB1, 0x02, 0, 4, 0, 16, 0,
        'd', 'a', 't', 'a', 4, 0, 0, 0, 1, 2, 3, 4};
    MemoryFile probe("fuzz_riff_probe");
    TMmioFile f;
    if (!f.Open(probe.Fill(kWav, sizeof kWav), MMIO_READ)) {
        std::fprintf(stderr, "fuzz_riff: cannot open %s: %s\n", probe.path().c_str(),
                     std::strerror(f.LastError()));
        std::abort();
    }
    MMCKINFO riff, ck;
    riff.fccType = kWave;
    ck.ckid = kData;
    if (f.Descend(riff, nullptr, MMIO_FINDRIFF) != 0 || f.Descend(ck, &riff, MMIO_FINDCHUNK) != 0 ||
        ck.dwDataOffset != 44 || ck.cksize != 4) {
        std::fprintf(stderr, "fuzz_riff: the probe WAV is not walked as expected\n");
        std::abort();
    }
    return 0;
}
