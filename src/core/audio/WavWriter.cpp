/*
 * Streams samples into a RIFF file whose header goes out first with provisional sizes and is
 * patched in place later. Create leaves the position at the first sample; from then on the file
 * position is the record of how much was written, so UpdateSizes, KeepData and Finish work from
 * it, and UpdateSizes restores it after patching. fWriting gates these calls: Create sets it last,
 * Finish clears it. Sizes past 32 bits go through BecomeRf64, which needs the JUNK chunk reserved
 * by Create.
 */
#include "audio/WavWriter.h"

#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

#include "audio/WavWriterTesting.h"
#include "platform/Errors.h"
#include "platform/LittleEndian.h"

namespace sw {

namespace {

void PutLe16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void PutLe32(std::vector<uint8_t>& out, uint32_t v) {
    PutLe16(out, uint16_t(v));
    PutLe16(out, uint16_t(v >> 16));
}

// The record as it lies in the fmt chunk, cut to `bytes`. Extra bytes of a non-PCM record
// beyond cbSize are not held by WAVEFORMATEX and go out as zeros.
std::vector<uint8_t> FmtChunkData(const WAVEFORMATEX& format, uint32_t bytes) {
    std::vector<uint8_t> out;
    out.reserve(18);
    PutLe16(out, format.wFormatTag);
    PutLe16(out, format.nChannels);
    PutLe32(out, format.nSamplesPerSec);
    PutLe32(out, format.nAvgBytesPerSec);
    PutLe16(out, format.nBlockAlign);
    PutLe16(out, format.wBitsPerSample);
    PutLe16(out, format.cbSize);
    // PCM asks for 16 bytes, which drops the cbSize field just appended; a record with cbSize 22
    // asks for 40 and gains 22 zeros.
    out.resize(bytes, 0);
    return out;
}

// The ds64 chunk's place (after the RIFF header) and the 32-bit value its sizes stand for.
constexpr int64_t kDs64At = 12;
constexpr uint32_t kUnsetSize = 0xFFFFFFFFu;
// 28, so the JUNK header in Create needs only the low byte of its size field.
constexpr uint32_t kDs64DataBytes = kDs64ReserveBytes - 8;

std::atomic<uint64_t> gHoleBeforeNextData{0};  // tests only

void PutLe64(uint8_t* p, uint64_t v) {
    // The sw:: is needed: the vector overload above hides the pointer version from an unqualified
    // call.
    sw::PutLe32(p, uint32_t(v));
    sw::PutLe32(p + 4, uint32_t(v >> 32));
}

}  // namespace

void wavwriter_testing::HoleBeforeNextData(uint64_t bytes) { gHoleBeforeNextData = bytes; }

uint32_t FmtChunkBytes(const WAVEFORMATEX& format) {
    return format.wFormatTag == WAVE_FORMAT_PCM ? 16u : 18u + format.cbSize;
}

TWavWriter::~TWavWriter() { Finish(); }

TWavWriter::TWavWriter(TWavWriter&& other) noexcept
    : fFile(std::move(other.fFile)),
      fRiff(other.fRiff),
      fChunk(other.fChunk),
      fWriting(std::exchange(other.fWriting, false)),
      fDs64Reserved(other.fDs64Reserved),
      fRf64(other.fRf64),
      fBlockAlign(other.fBlockAlign) {}

TWavWriter& TWavWriter::operator=(TWavWriter&& other) noexcept {
    // Without this test a self-move would finish and close the very file it is meant to keep.
    if (this != &other) {
        Finish();
        fFile = std::move(other.fFile);
        fRiff = other.fRiff;
        fChunk = other.fChunk;
        fWriting = std::exchange(other.fWriting, false);
        fDs64Reserved = other.fDs64Reserved;
        fRf64 = other.fRf64;
        fBlockAlign = other.fBlockAlign;
    }
    return *this;
}

void TWavWriter::Fail(const char* message) {
    fFile.Close();
    fWriting = false;
    throw EUserError(message);
}

void TWavWriter::Create(const std::string& path, const WAVEFORMATEX& format,
                        uint32_t riffSizeAhead, uint32_t dataSizeAhead, uint32_t openFlags,
                        TWavSizes sizes) {
    Finish();
    fDs64Reserved = sizes == TWavSizes::Rf64WhenLarge;
    fRf64 = false;
    fBlockAlign = format.nBlockAlign;
    if (!fFile.Open(path, MMIO_CREATE | MMIO_WRITE | MMIO_DENYWRITE | openFlags)) {
        const int error = fFile.LastError();
        fWriting = false;
        throw EUserError(FileErrorMessage("Cannot open file", path, error));
    }

    fRiff = MMCKINFO{};
    fRiff.fccType = mmioStringToFOURCC("WAVE");
    fRiff.cksize = riffSizeAhead;
    if (fFile.CreateChunk(fRiff, MMIO_CREATERIFF) != 0) Fail("Cannot create RIFF chunk");
    if (fDs64Reserved) {
        // Readers skip JUNK; its bytes are zeros until it becomes ds64.
        const uint8_t junk[kDs64ReserveBytes] = {'J', 'U', 'N', 'K', uint8_t(kDs64DataBytes)};
        // Written raw straight after the 12-byte RIFF header, because ds64 has to be the first
        // chunk of the form.
        if (fFile.Write(junk, int32_t(sizeof junk)) != int32_t(sizeof junk)) Fail("Cannot create RIFF chunk");
    }

    const uint32_t fmtBytes = FmtChunkBytes(format);
    fChunk = MMCKINFO{};
    fChunk.ckid = mmioStringToFOURCC("fmt ");
    fChunk.cksize = fmtBytes;
    if (fFile.CreateChunk(fChunk, 0) != 0) Fail("Cannot create fmt chunk");
    const std::vector<uint8_t> fmt = FmtChunkData(format, fmtBytes);
    if (fFile.Write(fmt.data(), int32_t(fmt.size())) != int32_t(fmt.size()))
        Fail("Cannot write to fmt chunk");
    if (fFile.Ascend(fChunk) != 0) Fail("Cannot ascend/write");

    // The fmt chunk is closed, so its record can be reused; from here fChunk.dwDataOffset marks
    // the first sample byte.
    fChunk.ckid = mmioStringToFOURCC("data");
    fChunk.cksize = dataSizeAhead;
    if (fFile.CreateChunk(fChunk, 0) != 0) Fail("cannot create data chunk");
    // The exchange takes the value and clears it in one step, so a hole serves one file at most.
    // Seeking moves the position, so the sizes count the hole as data.
    if (const uint64_t hole = gHoleBeforeNextData.exchange(0); hole > 0 && fDs64Reserved)
        fFile.Seek(fFile.Position() + int64_t(hole));
    fWriting = true;
}

void TWavWriter::Reserve(uint64_t dataBytes) {
    if (fWriting) fFile.Reserve(int64_t(fChunk.dwDataOffset) + dataBytes + (dataBytes & 1));
}

int32_t TWavWriter::Write(const void* buffer, int32_t count) {
    return fWriting ? fFile.Write(buffer, count) : -1;
}

TSpliceResult TWavWriter::SpliceFrom(const TMmioFile& source, int64_t offset, size_t count,
                                     TSplicePipe& pipe) {
    if (!fWriting) return TSpliceResult::Refusal();
    return fFile.SpliceFrom(source, offset, count, pipe);
}

// The size field is the four bytes before a chunk's data: offset 4 for RIFF, whose data starts at
// 8, and 40 for a data chunk starting at 44. The position is left after the field, so a caller
// that writes on must seek back.
bool TWavWriter::PutSizeField(const MMCKINFO& chunk, uint32_t size) {
    const uint8_t field[4] = {uint8_t(size), uint8_t(size >> 8), uint8_t(size >> 16), uint8_t(size >> 24)};
    const int64_t at = int64_t(chunk.dwDataOffset) - 4;
    return fFile.Seek(at) == at && fFile.Write(field, 4) == 4;
}

bool TWavWriter::PutAt(int64_t offset, const void* bytes, int32_t count) {
    return fFile.Seek(offset) == offset && fFile.Write(bytes, count) == count;
}

bool TWavWriter::PutDs64Sizes(uint64_t dataBytes, uint64_t riffBytes) {
    uint8_t sizes[24];
    PutLe64(sizes, riffBytes);
    PutLe64(sizes + 8, dataBytes);
    // The three sizes land at offsets 20, 28 and 36; the table length after them keeps the zeros
    // of the JUNK chunk.
    PutLe64(sizes + 16, fBlockAlign ? dataBytes / fBlockAlign : 0);  // sample frames
    return PutAt(kDs64At + 8, sizes, int32_t(sizeof sizes));
}

// Each write leaves a file that reads as what it was or as what it becomes: the ds64 sizes
// under the JUNK id first, then the id, then the data size as unset (a streamed file), last
// the RIFF id and size.
bool TWavWriter::BecomeRf64(uint64_t dataBytes, uint64_t riffBytes) {
    const uint8_t unset[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    const uint8_t rf64[8] = {'R', 'F', '6', '4', 0xFF, 0xFF, 0xFF, 0xFF};
    const bool done = PutDs64Sizes(dataBytes, riffBytes) && PutAt(kDs64At, "ds64", 4) &&
                      PutAt(int64_t(fChunk.dwDataOffset) - 4, unset, 4) && PutAt(0, rf64, 8);
    // After a failed step fRf64 stays false, so the next call repeats the whole sequence at the
    // same offsets.
    if (done) {
        fRf64 = true;
        fRiff.cksize = kUnsetSize;
        fChunk.cksize = kUnsetSize;
    }
    return done;
}

bool TWavWriter::UpdateSizes() {
    if (!fWriting) return false;
    const int64_t end = fFile.Position();
    if (end < int64_t(fChunk.dwDataOffset)) return false;
    const auto dataBytes = uint64_t(end - int64_t(fChunk.dwDataOffset));
    const auto riffBytes = uint64_t(end - int64_t(fRiff.dwDataOffset));
    // Once RF64, always RF64, even if KeepData shortens the data. Testing riffBytes is enough,
    // since it exceeds dataBytes by the header.
    if (fRf64 || riffBytes > UINT32_MAX) {
        if (!fDs64Reserved || !fFile.Flush()) return false;
        const bool ok = fRf64 ? PutDs64Sizes(dataBytes, riffBytes) : BecomeRf64(dataBytes, riffBytes);
        // Done even after a failure, or the next Write would land in the header.
        fFile.Seek(end);
        return ok && fFile.Flush();
    }
    if (!fFile.Flush()) return false;
    // RIFF size first: if the writing stops between the two, the data size is still short, which
    // is what FindWavRepair looks for.
    bool ok = PutSizeField(fRiff, uint32_t(riffBytes));
    // The sizes in the file now: Finish rewrites whichever differs from what it holds then.
    if (ok) fRiff.cksize = uint32_t(riffBytes);
    ok = ok && PutSizeField(fChunk, uint32_t(dataBytes));
    if (ok) fChunk.cksize = uint32_t(dataBytes);
    fFile.Seek(end);
    return ok && fFile.Flush();
}

bool TWavWriter::KeepData(uint64_t dataBytes) {
    if (!fWriting) return false;
    const int64_t keepTo = int64_t(fChunk.dwDataOffset) + dataBytes;
    if (fFile.Position() <= keepTo) return true;
    // The position stays at the cut, but the headers keep any larger sizes written earlier until
    // UpdateSizes or Finish runs.
    return fFile.Seek(keepTo) == keepTo && fFile.Truncate();
}

bool TWavWriter::Finish() {
    if (!fWriting) {
        fFile.Close();
        return true;
    }
    fWriting = false;
    const int64_t end = fFile.Position();
    const auto dataBytes = uint64_t(std::max<int64_t>(0, end - int64_t(fChunk.dwDataOffset)));
    // The pad byte counts here, unlike in UpdateSizes. With PCM and the reserve, samples start at
    // 80, so 4294967223 data bytes give a RIFF size of 4294967295 there, but 4294967296 here,
    // which turns the file into RF64.
    const uint64_t riffBytes = uint64_t(end - int64_t(fRiff.dwDataOffset)) + (dataBytes & 1);
    if (fDs64Reserved && (fRf64 || riffBytes > UINT32_MAX)) {
        const uint8_t pad = 0;
        // This path never ascends, so it pads by hand, and before the sizes, whose writing moves
        // the position away from the end.
        const bool padDone = (dataBytes & 1) == 0 || fFile.Write(&pad, 1) == 1;
        const bool sizesDone =
            padDone && (fRf64 ? PutDs64Sizes(dataBytes, riffBytes) : BecomeRf64(dataBytes, riffBytes));
        const bool closed = fFile.Close();
        return sizesDone && closed;
    }
    // The inner chunk goes first, so that its pad byte falls inside the RIFF size. Each step runs
    // even if the one before failed, and the file is closed regardless.
    const bool dataDone = fFile.Ascend(fChunk) == 0;
    const bool riffDone = fFile.Ascend(fRiff) == 0;
    const bool closed = fFile.Close();  // and, for an unnamed file, named
    return dataDone && riffDone && closed;
}

}  // namespace sw
