// libFuzzer target for the finding of an unfinished recording (audio/WavRepair) over any
// bytes in memory.
//
// Besides the sanitizers it traps when a result breaks a promise of WavRepair.h: a repair
// claims no more than the bytes after its data offset hold, its RIFF size covers exactly the
// new data and its pad byte, and it changes at least one size; the bytes with the repair
// written in are found finished (a second repair changes nothing) and open in the document's
// reader with the new data size.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "audio/WavRepair.h"
#include "audio/WaveDocument.h"
#include "platform/Errors.h"
#include "platform/LittleEndian.h"

namespace {

using namespace sw;

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

class TMemoryBytes final : public TWavBytes {
public:
    TMemoryBytes(const uint8_t* data, size_t size) : fData(data), fSize(size) {}
    uint64_t Size() const override { return fSize; }
    int64_t ReadAt(void* buffer, size_t count, uint64_t offset) const override {
        if (offset >= fSize) return 0;
        const size_t n = count < fSize - offset ? count : size_t(fSize - offset);
        std::memcpy(buffer, fData + offset, n);
        return int64_t(n);
    }

private:
    const uint8_t* fData;
    size_t fSize;
};

// The repaired bytes as a file the reader can open by path.
std::string FileOf(const std::vector<uint8_t>& bytes, int& fd) {
    fd = memfd_create("fuzz_wavrepair", MFD_CLOEXEC);
    Check(fd >= 0);
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = pwrite(fd, bytes.data() + done, bytes.size() - done, off_t(done));
        Check(n > 0);
        done += size_t(n);
    }
    return "/proc/self/fd/" + std::to_string(fd);
}

class TNoPeaks final : public TOpenObserver {
public:
    void LoadingStarted(uint64_t) override {}
    void ReadPeaks(TMmioFile&, uint32_t*, TSampleKind, uint32_t, uint32_t) override {}
    bool WantsPeaks() const override { return false; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::optional<TWavRepair> repair = FindWavRepair(TMemoryBytes(data, size));
    if (!repair) return 0;
    Check(repair->DataOffset >= 20 && repair->DataOffset <= size);
    Check(repair->NewDataSize <= size - repair->DataOffset);
    Check(uint64_t(repair->NewRiffSize) ==
          uint64_t(repair->DataOffset) - 8 + repair->NewDataSize + (repair->NewDataSize & 1));
    Check(repair->NewRiffSize != repair->OldRiffSize || repair->NewDataSize != repair->OldDataSize);
    // An RF64 file's sizes are its ds64 chunk's, 64 bits each; a file in memory never passes
    // 4 GiB, so none is made RF64.
    Check(!repair->ToRf64);
    const size_t riffAt = repair->Rf64 ? 20 : 4;
    const size_t dataAt = repair->Rf64 ? 28 : repair->DataOffset - 4;
    auto size64 = [&](size_t at) { return uint64_t(GetLe32(data + at)) | uint64_t(GetLe32(data + at + 4)) << 32; };
    Check((repair->Rf64 ? size64(riffAt) : GetLe32(data + riffAt)) == repair->OldRiffSize);
    Check((repair->Rf64 ? size64(dataAt) : GetLe32(data + dataAt)) == repair->OldDataSize);

    std::vector<uint8_t> repaired(data, data + size);
    PutLe32(repaired.data() + riffAt, uint32_t(repair->NewRiffSize));
    PutLe32(repaired.data() + dataAt, uint32_t(repair->NewDataSize));
    if (repair->Rf64) {
        PutLe32(repaired.data() + riffAt + 4, uint32_t(repair->NewRiffSize >> 32));
        PutLe32(repaired.data() + dataAt + 4, uint32_t(repair->NewDataSize >> 32));
        PutLe32(repaired.data() + 4, 0xFFFFFFFFu);
        PutLe32(repaired.data() + repair->DataOffset - 4, 0xFFFFFFFFu);
    }
    Check(!FindWavRepair(TMemoryBytes(repaired.data(), repaired.size())));

    int fd = -1;
    const std::string path = FileOf(repaired, fd);
    TWaveDocument doc;
    TNoPeaks observer;
    try {
        OpenWaveDocument(doc, path, observer);
        Check(doc.FDataSize == repair->NewDataSize);
        Check(doc.FDataOffset == repair->DataOffset);
    } catch (const EUserError&) {
        Check(false);  // the repair was offered for a file the reader refuses
    }
    doc.FWaveFile.Close();
    close(fd);
    return 0;
}
