#include "audio/WavWriter.h"

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/Errors.h"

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
    out.resize(bytes, 0);
    return out;
}

}  // namespace

uint32_t FmtChunkBytes(const WAVEFORMATEX& format) {
    return format.wFormatTag == WAVE_FORMAT_PCM ? 16u : 18u + format.cbSize;
}

TWavWriter::~TWavWriter() { Finish(); }

TWavWriter::TWavWriter(TWavWriter&& other) noexcept
    : fFile(std::move(other.fFile)),
      fRiff(other.fRiff),
      fChunk(other.fChunk),
      fWriting(std::exchange(other.fWriting, false)) {}

TWavWriter& TWavWriter::operator=(TWavWriter&& other) noexcept {
    if (this != &other) {
        Finish();
        fFile = std::move(other.fFile);
        fRiff = other.fRiff;
        fChunk = other.fChunk;
        fWriting = std::exchange(other.fWriting, false);
    }
    return *this;
}

void TWavWriter::Fail(const char* message) {
    fFile.Close();
    fWriting = false;
    throw EUserError(message);
}

void TWavWriter::Create(const std::string& path, const WAVEFORMATEX& format,
                        uint32_t riffSizeAhead, uint32_t dataSizeAhead, uint32_t openFlags) {
    Finish();
    if (!fFile.Open(path, MMIO_CREATE | MMIO_WRITE | MMIO_DENYWRITE | openFlags)) {
        const int error = fFile.LastError();
        fWriting = false;
        throw EUserError(FileErrorMessage("Cannot open file", path, error));
    }

    fRiff = MMCKINFO{};
    fRiff.fccType = mmioStringToFOURCC("WAVE");
    fRiff.cksize = riffSizeAhead;
    if (fFile.CreateChunk(fRiff, MMIO_CREATERIFF) != 0) Fail("Cannot create RIFF chunk");

    const uint32_t fmtBytes = FmtChunkBytes(format);
    fChunk = MMCKINFO{};
    fChunk.ckid = mmioStringToFOURCC("fmt ");
    fChunk.cksize = fmtBytes;
    if (fFile.CreateChunk(fChunk, 0) != 0) Fail("Cannot create fmt chunk");
    const std::vector<uint8_t> fmt = FmtChunkData(format, fmtBytes);
    if (fFile.Write(fmt.data(), int32_t(fmt.size())) != int32_t(fmt.size()))
        Fail("Cannot write to fmt chunk");
    if (fFile.Ascend(fChunk) != 0) Fail("Cannot ascend/write");

    fChunk.ckid = mmioStringToFOURCC("data");
    fChunk.cksize = dataSizeAhead;
    if (fFile.CreateChunk(fChunk, 0) != 0) Fail("cannot create data chunk");
    fWriting = true;
}

void TWavWriter::Reserve(uint32_t dataBytes) {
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

bool TWavWriter::PutSizeField(const MMCKINFO& chunk, uint32_t size) {
    const uint8_t field[4] = {uint8_t(size), uint8_t(size >> 8), uint8_t(size >> 16), uint8_t(size >> 24)};
    const int64_t at = int64_t(chunk.dwDataOffset) - 4;
    return fFile.Seek(at) == at && fFile.Write(field, 4) == 4;
}

bool TWavWriter::UpdateSizes() {
    if (!fWriting) return false;
    const int64_t end = fFile.Position();
    if (end < int64_t(fChunk.dwDataOffset) || end - int64_t(fRiff.dwDataOffset) > int64_t(UINT32_MAX))
        return false;
    if (!fFile.Flush()) return false;
    const auto riffBytes = uint32_t(end - int64_t(fRiff.dwDataOffset));
    const auto dataBytes = uint32_t(end - int64_t(fChunk.dwDataOffset));
    bool ok = PutSizeField(fRiff, riffBytes);
    // The sizes in the file now: Finish rewrites whichever differs from what it holds then.
    if (ok) fRiff.cksize = riffBytes;
    ok = ok && PutSizeField(fChunk, dataBytes);
    if (ok) fChunk.cksize = dataBytes;
    fFile.Seek(end);
    return ok && fFile.Flush();
}

bool TWavWriter::KeepData(uint32_t dataBytes) {
    if (!fWriting) return false;
    const int64_t keepTo = int64_t(fChunk.dwDataOffset) + dataBytes;
    if (fFile.Position() <= keepTo) return true;
    return fFile.Seek(keepTo) == keepTo && fFile.Truncate();
}

bool TWavWriter::Finish() {
    if (!fWriting) {
        fFile.Close();
        return true;
    }
    fWriting = false;
    const bool dataDone = fFile.Ascend(fChunk) == 0;
    const bool riffDone = fFile.Ascend(fRiff) == 0;
    const bool closed = fFile.Close();  // and, for an unnamed file, named
    return dataDone && riffDone && closed;
}

}  // namespace sw
