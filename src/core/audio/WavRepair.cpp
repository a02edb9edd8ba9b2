#include "audio/WavRepair.h"

#include <algorithm>
#include <cstring>

#include "audio/WaveFormat.h"
#include "platform/Errors.h"
#include "platform/LittleEndian.h"
#include "platform/Mmio.h"
#include "platform/WinTypes.h"

namespace sw {

namespace {

constexpr uint64_t kChunkHeaderBytes = 8;
constexpr uint32_t kDs64Bytes = 28;  // RIFF, data and sample count sizes, table length
constexpr uint32_t kUnsetSize = 0xFFFFFFFFu;  // what a streaming writer leaves in a size

bool ReadExactly(const TWavBytes& bytes, void* buffer, size_t count, uint64_t offset) {
    return bytes.ReadAt(buffer, count, offset) == int64_t(count);
}

bool IsChunkId(const uint8_t* id) {
    return std::all_of(id, id + 4, [](uint8_t c) { return c >= 0x20 && c <= 0x7E; });
}

constexpr uint32_t kShortestFormatChunk = 14;  // as the document's reader requires

// The sector a format the document's reader opens is rounded to; 0 for any other.
uint32_t SectorBytesOfChunk(const uint8_t* bytes, uint32_t chunkSize) {
    try {
        return SectorBytesOf(ParseWaveFormat(bytes, chunkSize).Format);
    } catch (const EUserError&) {
        return 0;
    }
}

// True when the bytes from `at` to the end are whole chunks (a last pad byte may be missing):
// then the data chunk before them was finished and is not the last chunk.
bool OnlyChunksFrom(const TWavBytes& bytes, uint64_t at, uint64_t size) {
    if (at >= size) return false;
    while (at + kChunkHeaderBytes <= size) {
        uint8_t header[kChunkHeaderBytes];
        if (!ReadExactly(bytes, header, sizeof header, at) || !IsChunkId(header)) return false;
        const uint32_t claim = GetLe32(header + 4);
        const uint64_t end = at + kChunkHeaderBytes + claim + (claim & 1);
        if (end > size + (claim & 1)) return false;
        at = end;
    }
    return at >= size;
}

// Writes size at offset of file: false when the write did not go through whole.
bool PutSize(TMmioFile& file, int64_t offset, uint32_t size) {
    uint8_t field[4];
    PutLe32(field, size);
    return file.Seek(offset) == offset && file.Write(field, 4) == 4;
}

class TMmioBytes final : public TWavBytes {
public:
    explicit TMmioBytes(const TMmioFile& file) : fFile(file) {}
    uint64_t Size() const override { return uint64_t(std::max<int64_t>(fFile.Size(), 0)); }
    int64_t ReadAt(void* buffer, size_t count, uint64_t offset) const override {
        int error = 0;
        return fFile.ReadAt(buffer, count, int64_t(offset), &error);
    }

private:
    const TMmioFile& fFile;
};

std::string ErrorText(int error) { return std::strerror(error); }

// The repair of the data chunk at dataAt, the last one unless its claim says otherwise.
// rf64: the claims are the ds64 chunk's; canBecomeRf64: a plain WAV with room for ds64.
std::optional<TWavRepair> RepairOf(const TWavBytes& bytes, uint64_t dataAt, uint64_t riffClaim, uint64_t claim,
                                   uint32_t sectorBytes, bool rf64, bool canBecomeRf64) {
    const uint64_t size = bytes.Size();
    const uint64_t held = size - dataAt;
    // Without ds64 both sizes must fit their 32 bits, the pad byte of an odd size included.
    const uint64_t most = rf64 || canBecomeRf64 ? held : uint64_t(UINT32_MAX) - (dataAt - kChunkHeaderBytes) - 1;
    const uint64_t whole = std::min(held, most) / sectorBytes * sectorBytes;
    const bool unset = (!rf64 && claim == kUnsetSize) || (rf64 && claim == 0);
    if (!unset && claim < held && OnlyChunksFrom(bytes, dataAt + claim + (claim & 1), size))
        return std::nullopt;
    const bool dataShort = unset || claim < whole;
    const bool riffUnset = riffClaim == 0 || (!rf64 && riffClaim == kUnsetSize);
    if (!dataShort && !riffUnset) return std::nullopt;
    // A claim is kept only where it is true: within the file, no whole sector short.
    const uint64_t newData = !dataShort && claim <= held ? claim : whole;
    const uint64_t newRiff = dataAt - kChunkHeaderBytes + newData + (newData & 1);
    const bool toRf64 = !rf64 && newRiff > UINT32_MAX;
    TWavRepair repair{uint32_t(dataAt), riffClaim, claim, newRiff, newData, rf64 || toRf64, toRf64};
    if (repair.NewRiffSize == riffClaim && repair.NewDataSize == claim) return std::nullopt;
    return repair;
}

// True when the first chunk of a plain WAV can take the ds64 sizes: the JUNK chunk a writer
// keeps for them, or the ds64 chunk of a change to RF64 that was cut short.
bool HasDs64Room(const TWavBytes& bytes) {
    uint8_t header[kChunkHeaderBytes];
    return ReadExactly(bytes, header, sizeof header, 12) &&
           (std::memcmp(header, "JUNK", 4) == 0 || std::memcmp(header, "ds64", 4) == 0) &&
           GetLe32(header + 4) >= kDs64Bytes;
}

bool PutSize64(TMmioFile& file, int64_t offset, uint64_t size) {
    uint8_t field[8];
    PutLe32(field, uint32_t(size));
    PutLe32(field + 4, uint32_t(size >> 32));
    return file.Seek(offset) == offset && file.Write(field, 8) == 8;
}

}  // namespace

std::optional<TWavRepair> FindWavRepair(const TWavBytes& bytes) {
    const uint64_t size = bytes.Size();
    uint8_t head[12];
    if (!ReadExactly(bytes, head, sizeof head, 0) || std::memcmp(head + 8, "WAVE", 4) != 0) return std::nullopt;
    const bool rf64 = std::memcmp(head, "RF64", 4) == 0 || std::memcmp(head, "BW64", 4) == 0;
    if (!rf64 && std::memcmp(head, "RIFF", 4) != 0) return std::nullopt;
    uint64_t riffClaim = GetLe32(head + 4);
    // An RF64 file keeps its sizes in the ds64 chunk that opens the form.
    uint64_t ds64Data = 0;
    if (rf64) {
        uint8_t ds64[kChunkHeaderBytes + 16];
        if (!ReadExactly(bytes, ds64, sizeof ds64, 12) || std::memcmp(ds64, "ds64", 4) != 0 || GetLe32(ds64 + 4) < 24)
            return std::nullopt;
        auto le64 = [](const uint8_t* p) { return uint64_t(GetLe32(p)) | uint64_t(GetLe32(p + 4)) << 32; };
        riffClaim = le64(ds64 + 8);
        ds64Data = le64(ds64 + 16);
    }

    uint32_t sectorBytes = 0;  // 0 until a usable fmt chunk is seen
    uint64_t at = 12;
    while (at + kChunkHeaderBytes <= size) {
        uint8_t header[kChunkHeaderBytes];
        if (!ReadExactly(bytes, header, sizeof header, at)) return std::nullopt;
        const uint32_t claim = GetLe32(header + 4);
        const uint64_t dataAt = at + kChunkHeaderBytes;
        if (std::memcmp(header, "fmt ", 4) == 0 && sectorBytes == 0) {
            uint8_t record[kFormatChunkBytesRead] = {};
            if (claim < kShortestFormatChunk ||
                !ReadExactly(bytes, record, std::min<size_t>(claim, sizeof record), dataAt))
                return std::nullopt;
            sectorBytes = SectorBytesOfChunk(record, claim);
            if (sectorBytes == 0) return std::nullopt;
        } else if (std::memcmp(header, "data", 4) == 0 && sectorBytes != 0) {
            if (dataAt > UINT32_MAX) return std::nullopt;
            // An RF64 file's sizes are the ds64 chunk's; a 0 there is unset.
            if (rf64) return RepairOf(bytes, dataAt, riffClaim, ds64Data, sectorBytes, true, false);
            return RepairOf(bytes, dataAt, riffClaim, claim, sectorBytes, false, HasDs64Room(bytes));
        }
        at = dataAt + claim + (claim & 1);
    }
    return std::nullopt;
}

std::optional<TWavRepair> FindWavRepair(const std::string& path) {
    TMmioFile file;
    if (!file.Open(path, MMIO_READ | MMIO_DENYWRITE)) return std::nullopt;
    return FindWavRepair(TMmioBytes(file));
}

std::optional<TWavRepair> RepairWav(const std::string& path) {
    TMmioFile file;
    if (!file.Open(path, MMIO_READWRITE | MMIO_DENYWRITE))
        throw EUserError("Unable to repair file \"" + path + "\": " + ErrorText(file.LastError()) + ".");
    const std::optional<TWavRepair> repair = FindWavRepair(TMmioBytes(file));
    if (!repair) return std::nullopt;
    // The RIFF size first: a repair cut short leaves the data size short, which the next
    // repair still finds. A file made RF64 gets its ds64 sizes under the old id first, the
    // RIFF id last, so that every step between is a file the next repair takes.
    const auto putId = [&file](int64_t offset, const char* id) {
        return file.Seek(offset) == offset && file.Write(id, 4) == 4;
    };
    const bool written =
        repair->Rf64 ? PutSize64(file, 20, repair->NewRiffSize) && PutSize64(file, 28, repair->NewDataSize) &&
                           (!repair->ToRf64 || putId(12, "ds64")) &&
                           PutSize(file, int64_t(repair->DataOffset) - 4, kUnsetSize) &&
                           (!repair->ToRf64 || putId(0, "RF64")) && PutSize(file, 4, kUnsetSize)
                     : PutSize(file, 4, uint32_t(repair->NewRiffSize)) &&
                           PutSize(file, int64_t(repair->DataOffset) - 4, uint32_t(repair->NewDataSize));
    if (!written || !file.Flush())
        throw EUserError("Cannot write the repaired sizes into \"" + path + "\": " +
                         ErrorText(file.LastError()) + ".");
    return repair;
}

}  // namespace sw
