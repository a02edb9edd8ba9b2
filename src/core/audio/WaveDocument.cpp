#include "audio/WaveDocument.h"
#include "audio/WavRepair.h"

#include <sched.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "audio/WaveFormat.h"
#include "audio/WaveUtil.h"
#include "platform/Errors.h"
#include "platform/JoinedThreads.h"
#include "platform/LittleEndian.h"

namespace sw {

// ---- peak table --------------------------------------------------------------------------

// calloc: the pages of a table that a data chunk claims but the file never fills are not
// touched, so they cost no memory.
TPeakTable::TPeakTable(uint32_t count) {
    if (count == 0) return;
    auto* entries = static_cast<uint32_t*>(std::calloc(count, sizeof(uint32_t)));
    if (!entries) throw EUserError("Not enough memory for the peak table");
    fEntries.reset(entries);
    fCount = count;
}

void TPeakTable::FreeDeleter::operator()(uint32_t* p) const { std::free(p); }

// ---- opening -----------------------------------------------------------------------------

namespace {

constexpr uint32_t kShortestFormatChunk = 14;
constexpr uint32_t kSectorsPerBlock = 256;  // sectors read and scanned at a time

[[noreturn]] void Refuse(const char* message) { throw EUserError(message); }

// The 64-bit sizes of an RF64 or BW64 file (EBU Tech 3306), from the ds64 chunk that opens
// its form; the 32-bit fields they stand for hold 0xFFFFFFFF.
struct TDs64 {
    bool Present = false;
    uint64_t RiffSize = 0, DataSize = 0;
};

constexpr uint32_t kUnsetSize = 0xFFFFFFFFu;

bool IsRf64(const MMCKINFO& chunk) {
    return chunk.ckid == mmioStringToFOURCC("RF64") || chunk.ckid == mmioStringToFOURCC("BW64");
}

// riff was found as a plain chunk with an RF64 or BW64 id: reads its form type and ds64 chunk,
// makes it the RIFF form those describe and leaves the position at its first chunk.
TDs64 DescendRf64(TMmioFile& file, MMCKINFO& riff) {
    // The form type, the ds64 chunk's header, its RIFF, data and sample count sizes.
    uint8_t head[4 + 8 + 24];
    if (file.Seek(riff.dwDataOffset) != int64_t(riff.dwDataOffset) ||
        file.Read(head, int32_t(sizeof head)) != int32_t(sizeof head))
        Refuse("Not a wave file");
    if (GetLe32(head) != mmioStringToFOURCC("WAVE")) Refuse("Not a wave file");
    if (GetLe32(head + 4) != mmioStringToFOURCC("ds64") || GetLe32(head + 8) < 24)
        Refuse("The RF64 file has no ds64 chunk");
    auto le64 = [](const uint8_t* p) { return uint64_t(GetLe32(p)) | uint64_t(GetLe32(p + 4)) << 32; };
    TDs64 ds64{true, le64(head + 12), le64(head + 20)};
    riff.ckid = mmioStringToFOURCC("RIFF");
    riff.fccType = mmioStringToFOURCC("WAVE");
    // The chunks are found up to the end of the form, or of the file where ds64 holds none.
    if (riff.cksize == kUnsetSize && ds64.RiffSize != 0 && ds64.RiffSize < kUnsetSize)
        riff.cksize = uint32_t(ds64.RiffSize);
    file.Seek(int64_t(riff.dwDataOffset) + 4);
    return ds64;
}

}  // namespace

uint64_t LongestOpenableData(uint32_t sectorBytes) {
    return (uint64_t(UINT32_MAX) + 1) * sectorBytes - 1;
}

ETooLongToOpen::ETooLongToOpen(const WAVEFORMATEX& format, uint32_t dataOffset, uint64_t dataSize)
    : EUserError("The file holds " + std::to_string(dataSize) + " bytes of audio; at most " +
                 std::to_string(LongestOpenableData(SectorBytesOf(format))) +
                 " can be opened. The recording in it is kept whole."),
      Format(format),
      DataOffset(dataOffset),
      DataSize(dataSize) {}

namespace {

// What a refused or failed open leaves: no file, no peaks, no data.
void ForgetFile(TWaveDocument& doc) {
    doc.FWaveFile.Close();
    doc.FPeaks.reset();
    doc.FLevels.reset();
    doc.FSectorCount = 0;
    doc.FDataSize = 0;
}

}  // namespace

void OpenWaveDocument(TWaveDocument& doc, const std::string& path, TOpenObserver& observer) {
    ForgetFile(doc);
    if (!doc.FWaveFile.Open(path, MMIO_READ | MMIO_DENYWRITE))
        throw EUserError("Unable to open file \"" + path + "\".");

    // A header that cannot be followed may be one an unfinished recording left: say so.
    auto refuseStructure = [&path](const char* message) {
        if (FindWavRepair(path)) throw EUserError(message + std::string(kUnfinishedHint));
        Refuse(message);
    };
    // Every way out below that is not success passes here, whoever threw.
    try {
        TMmioFile& file = doc.FWaveFile;
        MMCKINFO riff;
        if (file.Descend(riff, nullptr, 0) != 0) refuseStructure("Cannot open RIFF chunk");
        const TDs64 ds64 = IsRf64(riff) ? DescendRf64(file, riff) : TDs64{};
        if (riff.ckid != mmioStringToFOURCC("RIFF") || riff.fccType != mmioStringToFOURCC("WAVE"))
            Refuse("Not a wave file");

        uint8_t record[kFormatChunkBytesRead] = {};
        MMCKINFO fmt;
        fmt.ckid = mmioStringToFOURCC("fmt ");
        if (file.Descend(fmt, &riff, MMIO_FINDCHUNK) != 0) Refuse("No fmt descriptor");
        if (fmt.cksize < kShortestFormatChunk) Refuse("Bad fmt length");
        const auto wanted = int32_t(std::min<uint32_t>(fmt.cksize, kFormatChunkBytesRead));
        if (file.Read(record, wanted) != wanted) Refuse("Truncated file");
        if (file.Ascend(fmt) != 0) Refuse("Cannot ascend out fmt");

        const TParsedFormat parsed = ParseWaveFormat(record, fmt.cksize);
        const WAVEFORMATEX& format = parsed.Format;
        doc.FValidBits = parsed.ValidBits;
        doc.FChannelMask = parsed.ChannelMask;
        doc.FFormat = format;

        MMCKINFO data;
        data.ckid = mmioStringToFOURCC("data");
        if (file.Descend(data, &riff, MMIO_FINDCHUNK) != 0) refuseStructure("Cannot descend into data part");
        doc.FDataSize = data.cksize;
        if (ds64.Present && data.cksize == kUnsetSize) doc.FDataSize = ds64.DataSize;
        doc.FSectorBytes = SectorBytesOf(format);
        // The peak table counts sectors in 32 bits: a longer recording would be opened cut short.
        if (doc.FDataSize > LongestOpenableData(doc.FSectorBytes))
            throw ETooLongToOpen(format, data.dwDataOffset, doc.FDataSize);
        observer.LoadingStarted(doc.FDataSize);

        doc.FDataOffset = data.dwDataOffset;  // the file position is there now
        if (observer.WantsPeaks()) {
            const auto sectorCount = uint32_t(doc.FDataSize / doc.FSectorBytes);
            TPeakTable peaks(sectorCount);  // none for a data chunk shorter than a sector
            TSectorLevelTable levels(sectorCount);
            const TSectorTables tables{peaks.data(), levels.data(), std::max<uint32_t>(format.nChannels, 1)};
            if (!observer.ReadSectors(file, tables, SampleKindOf(format), doc.FSectorBytes, sectorCount))
                levels.reset();
            doc.FSectorCount = sectorCount;
            doc.FPeaks = std::move(peaks);
            doc.FLevels = std::move(levels);
        }
    } catch (...) {
        ForgetFile(doc);
        throw;
    }
    doc.FFileName = path;
    doc.FBaseName = BaseNameOf(path);
}

// ---- reading the peaks -------------------------------------------------------------------

namespace {

// A warm 1 GiB file opens on six in about 0.75 of the time on four, peaks alone or with the
// levels (their arithmetic beside the copy from the page cache); eight gain nothing more: they
// wait on the memory bus.
constexpr unsigned kMostReaderThreads = 6;
// A thread of its own pays off only for a slice this long (about 10 MB of CD audio).
constexpr uint64_t kLeastBlocksPerThread = 16;

struct FreeBlockDeleter {
    void operator()(uint8_t* p) const { std::free(p); }
};
using TReadBuffer = std::unique_ptr<uint8_t[], FreeBlockDeleter>;

// Page-aligned, uninitialised: only the bytes the file fills are ever touched.
TReadBuffer AllocReadBuffer(size_t bytes) {
    constexpr size_t kPage = 4096;
    const size_t rounded = (bytes + kPage - 1) / kPage * kPage;
    auto* block = static_cast<uint8_t*>(std::aligned_alloc(kPage, rounded));
    if (!block) throw EUserError("Not enough memory for the read buffer");
    return TReadBuffer(block);
}

// What the slices of one reading share. Blocks are numbered from the first data byte; every
// block but the last is 256 sectors, and each is read whole, as one thread would read it.
struct TPeakReading {
    TPeakReading(const TMmioFile& f, const TSectorTables& t, TSampleKind k, uint32_t bytes, uint32_t n)
        : file(f),
          start(f.Position()),
          table(t.Peaks),
          levels(t.Levels),
          kind(k),
          channels(std::max<uint32_t>(t.Channels, 1)),
          sectorBytes(bytes),
          count(n),
          blockBytes(size_t(bytes) * std::min(n, kSectorsPerBlock)),
          scan(PeakScanOf(k)),
          scanCount(bytes / (2 * ContainerBytesOf(k))) {}

    const TMmioFile& file;
    int64_t start;  // file offset of block 0
    uint32_t* table;
    TSectorLevel* levels;  // or none
    TSampleKind kind;
    uint32_t channels;
    uint32_t sectorBytes;
    uint32_t count;
    size_t blockBytes;  // a table of fewer sectors than a block never uses more of it
    // Only the first half of each sector is scanned.
    TPeakScan scan;
    uint32_t scanCount;

    std::atomic<bool> stop{false};
    // The first block that failed and the first that came back short (the end of the file):
    // no block after either would have been read by one thread.
    std::atomic<uint64_t> failedBlock{UINT64_MAX};
    std::atomic<uint64_t> shortBlock{UINT64_MAX};
    int failedError = 0;  // errno of failedBlock; under mutex

    std::mutex mutex;
    std::condition_variable changed;
    uint64_t blocksDone = 0;  // the shared progress count, under mutex with the two below
    uint32_t filled = 0;
    uint64_t bytesRead = 0;
    unsigned running = 0;

    static void LowerTo(std::atomic<uint64_t>& value, uint64_t block) {
        uint64_t seen = value.load();
        while (block < seen && !value.compare_exchange_weak(seen, block)) {
        }
    }
};

// Reads and scans blocks [first, last) into their part of the table; after each block calls
// blockDone, which returns false to stop.
template <typename BlockDone>
void ReadSlice(TPeakReading& r, uint8_t* buffer, uint64_t first, uint64_t last, BlockDone blockDone) {
    for (uint64_t block = first; block < last; ++block) {
        if (r.stop.load(std::memory_order_relaxed) || block > r.failedBlock.load() ||
            block > r.shortBlock.load())
            return;
        int error = 0;
        const int64_t got = r.file.ReadAt(buffer, r.blockBytes,
                                          r.start + int64_t(block * r.blockBytes), &error);
        if (got < 0) {
            std::lock_guard lock(r.mutex);
            if (block < r.failedBlock.load()) {
                r.failedBlock = block;
                r.failedError = error;
            }
            return;
        }
        if (got == 0) {  // the end of the file: nothing to show
            TPeakReading::LowerTo(r.shortBlock, block);
            return;
        }
        // A tail shorter than a sector gives no entry.
        const uint64_t firstSector = block * kSectorsPerBlock;
        const uint64_t sectors =
            std::min<uint64_t>(uint64_t(got) / r.sectorBytes, r.count - firstSector);
        uint32_t* entry = r.table + firstSector;
        const uint8_t* sector = buffer;
        if (r.levels) {
            // Peak and levels in one pass over each sector, while it is in the cache.
            ScanSectors(sector, uint32_t(sectors), r.sectorBytes, r.channels, r.kind, entry, r.levels + firstSector);
        } else {
            for (uint64_t j = 0; j < sectors; ++j, sector += r.sectorBytes)
                entry[j] = r.scan(sector, r.scanCount);
        }
        if (size_t(got) < r.blockBytes) TPeakReading::LowerTo(r.shortBlock, block);
        if (!blockDone(uint32_t(sectors), uint64_t(got))) return;
        if (size_t(got) < r.blockBytes) return;
    }
}

}  // namespace

unsigned ProgressScale(uint64_t total) {
    unsigned scale = 0;
    while ((total >> scale) > UINT32_MAX) ++scale;
    return scale;
}

std::string ReadErrorMessage(int error) {
    char message[64];
    std::snprintf(message, sizeof message, "Read Error. Windows code=%d", error);
    return message;
}

unsigned PeakReaderThreads() {
    // The cores this process may run on (taskset, a container's CPU set), not the machine's.
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    const unsigned cores = ::sched_getaffinity(0, sizeof allowed, &allowed) == 0
                               ? unsigned(CPU_COUNT(&allowed))
                               : std::thread::hardware_concurrency();
    return std::clamp(cores, 1u, kMostReaderThreads);
}

void ReadPeaks(TMmioFile& file, uint32_t* table, TSampleKind kind, uint32_t sectorBytes,
               uint32_t count, TProgress& progress) {
    ReadSectors(file, TSectorTables{table}, kind, sectorBytes, count, progress);
}

void ReadPeaks(TMmioFile& file, uint32_t* table, TSampleKind kind, uint32_t sectorBytes,
               uint32_t count, TProgress& progress, unsigned threads) {
    ReadSectors(file, TSectorTables{table}, kind, sectorBytes, count, progress, threads);
}

void ReadSectors(TMmioFile& file, const TSectorTables& tables, TSampleKind kind, uint32_t sectorBytes,
                 uint32_t count, TProgress& progress) {
    const uint64_t blocks = (uint64_t(count) + kSectorsPerBlock - 1) / kSectorsPerBlock;
    const auto threads = unsigned(std::clamp<uint64_t>(blocks / kLeastBlocksPerThread, 1,
                                                       PeakReaderThreads()));
    ReadSectors(file, tables, kind, sectorBytes, count, progress, threads);
}

void ReadSectors(TMmioFile& file, const TSectorTables& tables, TSampleKind kind, uint32_t sectorBytes,
                 uint32_t count, TProgress& progress, unsigned threads) {
    TProgressJob job(progress, "Reading WAV data", count);
    if (count == 0 || sectorBytes == 0) return;
    // Only the first half of each sector is scanned; a table of fewer sectors than a block
    // never uses more of it.
    TPeakReading r(file, tables, kind, sectorBytes, count);
    const uint64_t blocks = (uint64_t(count) + kSectorsPerBlock - 1) / kSectorsPerBlock;
    threads = unsigned(std::clamp<uint64_t>(threads, 1, blocks));
    std::vector<TReadBuffer> buffers;
    for (unsigned i = 0; i < threads; ++i) buffers.push_back(AllocReadBuffer(r.blockBytes));

    bool aborted = false;
    if (threads == 1) {
        ReadSlice(r, buffers[0].get(), 0, blocks, [&](uint32_t sectors, uint64_t bytes) {
            r.filled += sectors;
            r.bytesRead += bytes;
            progress.Step(r.filled);
            aborted = progress.Aborted();
            return !aborted;
        });
    } else {
        TJoinedThreads slices(r.stop);
        r.running = threads;
        for (unsigned i = 0; i < threads; ++i) {
            const uint64_t first = blocks * i / threads;
            const uint64_t last = blocks * (i + 1) / threads;
            uint8_t* buffer = buffers[i].get();
            try {
                slices.Start([&r, buffer, first, last] {
                    ReadSlice(r, buffer, first, last, [&r](uint32_t sectors, uint64_t bytes) {
                        {
                            std::lock_guard lock(r.mutex);
                            r.filled += sectors;
                            r.bytesRead += bytes;
                            ++r.blocksDone;
                        }
                        r.changed.notify_one();
                        return true;
                    });
                    std::lock_guard lock(r.mutex);
                    --r.running;
                    r.changed.notify_one();
                });
            } catch (const std::system_error&) {
                // No thread to be had: this slice is read here, after the others started.
                {
                    std::lock_guard lock(r.mutex);
                    r.running -= threads - i;
                }
                for (unsigned j = i; j < threads; ++j)
                    ReadSlice(r, buffers[j].get(), blocks * j / threads, blocks * (j + 1) / threads,
                              [&r](uint32_t sectors, uint64_t bytes) {
                                  std::lock_guard lock(r.mutex);
                                  r.filled += sectors;
                                  r.bytesRead += bytes;
                                  ++r.blocksDone;
                                  return true;
                              });
                break;
            }
        }
        // The progress is shown here, on the caller's thread, once per block any slice ends.
        std::unique_lock lock(r.mutex);
        uint64_t shownBlocks = 0;
        for (;;) {
            r.changed.wait(lock, [&] { return r.blocksDone != shownBlocks || r.running == 0; });
            const bool finished = r.running == 0;
            if (r.blocksDone != shownBlocks && !aborted) {
                shownBlocks = r.blocksDone;
                const uint32_t filled = r.filled;
                lock.unlock();
                progress.Step(filled);
                aborted = progress.Aborted();
                if (aborted) r.stop = true;
                lock.lock();
                continue;
            }
            shownBlocks = r.blocksDone;
            if (finished) break;
        }
    }
    if (r.failedBlock.load() < r.shortBlock.load() && !aborted)
        throw EUserError(ReadErrorMessage(r.failedError));
    if (aborted) throw EUserError("Cancelled by user");
    file.Seek(r.start + int64_t(r.bytesRead));
}

}  // namespace sw
