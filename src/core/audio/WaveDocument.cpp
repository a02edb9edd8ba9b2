#include "audio/WaveDocument.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "audio/WaveUtil.h"
#include "platform/Errors.h"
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

constexpr size_t kFormatRecordBytes = 18;  // WAVEFORMATEX as stored in a file
constexpr uint32_t kShortestFormatChunk = 14;
constexpr uint32_t kSectorsPerBlock = 256;  // sectors read and scanned at a time

WAVEFORMATEX ParseFormatRecord(const uint8_t (&bytes)[kFormatRecordBytes]) {
    WAVEFORMATEX f;
    f.wFormatTag = GetLe16(bytes + 0);
    f.nChannels = GetLe16(bytes + 2);
    f.nSamplesPerSec = GetLe32(bytes + 4);
    f.nAvgBytesPerSec = GetLe32(bytes + 8);
    f.nBlockAlign = GetLe16(bytes + 12);
    f.wBitsPerSample = GetLe16(bytes + 14);
    f.cbSize = GetLe16(bytes + 16);
    return f;
}

[[noreturn]] void Refuse(const char* message) { throw EUserError(message); }

// What a refused or failed open leaves: no file, no peaks, no data.
void ForgetFile(TWaveDocument& doc) {
    doc.FWaveFile.Close();
    doc.FPeaks.reset();
    doc.FSectorCount = 0;
    doc.FDataSize = 0;
}

}  // namespace

void OpenWaveDocument(TWaveDocument& doc, const std::string& path, TOpenObserver& observer) {
    ForgetFile(doc);
    if (!doc.FWaveFile.Open(path, MMIO_READ | MMIO_DENYWRITE))
        throw EUserError("Unable to open file \"" + path + "\".");

    // Every way out below that is not success passes here, whoever threw.
    try {
        TMmioFile& file = doc.FWaveFile;
        MMCKINFO riff;
        if (file.Descend(riff, nullptr, 0) != 0) Refuse("Cannot open RIFF chunk");
        if (riff.ckid != mmioStringToFOURCC("RIFF") || riff.fccType != mmioStringToFOURCC("WAVE"))
            Refuse("Not a wave file");

        uint8_t record[kFormatRecordBytes] = {};
        MMCKINFO fmt;
        fmt.ckid = mmioStringToFOURCC("fmt ");
        if (file.Descend(fmt, &riff, MMIO_FINDCHUNK) != 0) Refuse("No fmt descriptor");
        if (fmt.cksize < kShortestFormatChunk) Refuse("Bad fmt length");
        const auto wanted = int32_t(std::min<uint32_t>(fmt.cksize, kFormatRecordBytes));
        if (file.Read(record, wanted) != wanted) Refuse("Truncated file");
        if (file.Ascend(fmt) != 0) Refuse("Cannot ascend out fmt");

        const WAVEFORMATEX format = ParseFormatRecord(record);
        if (format.wFormatTag != WAVE_FORMAT_PCM) Refuse("Bad format - only PCM format supported");
        if (format.wBitsPerSample != 8 && format.wBitsPerSample != 16)
            Refuse("Bad format - Splicewell can only hande 8 or 16-bit sampled files");
        // A file of no channels has no samples; what export wrote of it other tools refuse.
        if (format.nChannels == 0) Refuse("Bad format - the file has no channels");
        // Positions are cut into sectors and time texts divide by the rate: a format that
        // gives neither cannot be shown.
        if (SectorBytesOf(format) == 0)
            Refuse("Bad format - the block size and byte rate give no whole sector");
        if (format.nSamplesPerSec == 0) Refuse("Bad format - the sample rate is zero");
        doc.FFormat = format;

        MMCKINFO data;
        data.ckid = mmioStringToFOURCC("data");
        if (file.Descend(data, &riff, MMIO_FINDCHUNK) != 0) Refuse("Cannot descend into data part");
        doc.FDataSize = data.cksize;
        observer.LoadingStarted(doc.FDataSize);

        doc.FSectorBytes = SectorBytesOf(format);
        const uint32_t sectorCount = doc.FDataSize / doc.FSectorBytes;
        TPeakTable peaks(sectorCount);  // none for a data chunk shorter than a sector

        doc.FDataOffset = data.dwDataOffset;  // the file position is there now
        observer.ReadPeaks(file, peaks.data(), format.wBitsPerSample == 16, doc.FSectorBytes,
                           sectorCount);
        doc.FSectorCount = sectorCount;
        doc.FPeaks = std::move(peaks);
    } catch (...) {
        ForgetFile(doc);
        throw;
    }
    doc.FFileName = path;
    doc.FBaseName = BaseNameOf(path);
}

// ---- reading the peaks -------------------------------------------------------------------

namespace {

struct FreeBlockDeleter {
    void operator()(uint8_t* p) const { std::free(p); }
};

// Page-aligned, uninitialised: only the bytes the file fills are ever touched.
std::unique_ptr<uint8_t[], FreeBlockDeleter> AllocReadBuffer(size_t bytes) {
    constexpr size_t kPage = 4096;
    const size_t rounded = (bytes + kPage - 1) / kPage * kPage;
    auto* block = static_cast<uint8_t*>(std::aligned_alloc(kPage, rounded));
    if (!block) throw EUserError("Not enough memory for the read buffer");
    return std::unique_ptr<uint8_t[], FreeBlockDeleter>(block);
}

// One block: up to `bytes` bytes, fewer only at the end of the file. A block of a malformed
// format can exceed what one Read takes, so it may take several.
int64_t ReadBlock(TMmioFile& file, uint8_t* buffer, size_t bytes) {
    constexpr size_t kLargestRead = size_t(1) << 30;
    size_t done = 0;
    while (done < bytes) {
        const int32_t n = file.Read(buffer + done, int32_t(std::min(bytes - done, kLargestRead)));
        if (n < 0) return -1;
        if (n == 0) break;
        done += size_t(n);
    }
    return int64_t(done);
}

}  // namespace

void ReadPeaks(TMmioFile& file, uint32_t* table, bool is16Bit, uint32_t sectorBytes,
               uint32_t count, TProgress& progress) {
    TProgressJob job(progress, "Reading WAV data", count);
    if (count == 0 || sectorBytes == 0) return;

    // A block is 256 sectors; a table of fewer sectors never uses more of it.
    const size_t blockBytes = size_t(sectorBytes) * std::min(count, kSectorsPerBlock);
    const auto buffer = AllocReadBuffer(blockBytes);
    // Only the first half of each sector is scanned.
    const auto scan = is16Bit ? PeakOf16Bit : PeakOf8Bit;
    const uint32_t scanCount = is16Bit ? sectorBytes / 4 : sectorBytes / 2;
    uint32_t filled = 0;
    while (filled < count) {
        const int64_t got = ReadBlock(file, buffer.get(), blockBytes);
        if (got < 0) {
            char message[64];
            std::snprintf(message, sizeof message, "Read Error. Windows code=%d", file.LastError());
            throw EUserError(message);
        }
        if (got == 0) break;
        // A tail shorter than a sector gives no entry; the next read finds the end.
        const uint64_t sectors = std::min<uint64_t>(uint64_t(got) / sectorBytes, count - filled);
        const uint8_t* sector = buffer.get();
        for (uint64_t j = 0; j < sectors; ++j, sector += sectorBytes)
            table[filled++] = scan(sector, scanCount);
        progress.Step(filled);
        if (progress.Aborted()) throw EUserError("Cancelled by user");
    }
}

}  // namespace sw
