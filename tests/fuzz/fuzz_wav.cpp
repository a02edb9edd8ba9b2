// libFuzzer target for the WAV reader (audio/WaveDocument): any bytes become a file, which is
// opened as the editor opens one, peaks included.
//
// Besides the sanitizers it traps when a result breaks a promise of WaveDocument.h: a refused
// file gives one of the reader's messages and leaves no file and no peaks, and the file is
// free again; an opened one holds a PCM 8- or 16-bit format of one channel or more with a
// whole sector, as many entries as whole sectors, each equal to the scan of the first half of
// its sector as read from the input (0 where the input ends first), and the file is
// deny-write while open.
// Some inputs press Abort after the first block, which must cancel cleanly.
//
// A data chunk may claim up to 4 GiB (an RF64 one more); the peak table and the read buffer
// are sized by that claim (address space only: pages the file never fills are never
// touched). Under ASan that is not so, since a freed block's shadow is written in full, so a
// claim whose table or buffer would pass kLargestBlock is ended from the observer, before
// they are made: that still runs the failure routine. The large claims are covered by the
// document tests.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

#include "audio/WaveDocument.h"
#include "core/audio/DocumentTesting.h"
#include "audio/WaveUtil.h"
#include "audio/WavRepair.h"
#include "platform/Errors.h"
#include "platform/Mmio.h"

namespace {

using namespace sw;

constexpr uint64_t kLargestBlock = uint64_t(64) << 20;  // bytes

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

// Thrown by the observer to end a claim too large for the sanitizers.
struct TooLargeToFuzz {};

// A file in memory, reached by path as the program reaches files; reused for every input.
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

    const std::string& Fill(const uint8_t* data, size_t size) {
        Check(ftruncate(fFd, 0) == 0);
        size_t done = 0;
        while (done < size) {
            const ssize_t n = pwrite(fFd, data + done, size - done, off_t(done));
            Check(n > 0);
            done += size_t(n);
        }
        return fPath;
    }

private:
    int fFd = -1;
    std::string fPath;
};

class FuzzProgress : public TProgress {
public:
    explicit FuzzProgress(bool abortAfterFirstBlock) : fAbort(abortAfterFirstBlock) {}
    void Begin(const std::string& description, uint32_t maximum) override {
        Check(description == "Reading WAV data");
        ++begins;
        this->maximum = maximum;
    }
    void Step(uint32_t position) override {
        Check(begins == 1 && ends == 0);
        Check(position >= last && position <= maximum);  // a block may hold no whole sector
        last = position;
        ++steps;
    }
    bool Aborted() const override { return fAbort && steps >= 1; }
    void End() override { ++ends; }

    int begins = 0, ends = 0, steps = 0;
    uint32_t maximum = 0, last = 0;

private:
    bool fAbort;
};

class FuzzObserver : public TOpenObserver {
public:
    FuzzObserver(const TWaveDocument& doc, bool abort) : progress(abort), fDoc(doc) {}
    // The format is taken by now: the table and buffer sizes follow from it.
    void LoadingStarted(uint64_t dataSize) override {
        ++loadings;
        loadedSize = dataSize;
        const uint64_t sectorBytes = SectorBytesOf(fDoc.FFormat);
        Check(sectorBytes > 0);
        const uint64_t count = dataSize / sectorBytes;
        const uint64_t blockBytes = std::min<uint64_t>(count, 256) * sectorBytes;
        if (count * 4 > kLargestBlock || blockBytes > kLargestBlock) throw TooLargeToFuzz();
    }
    void ReadPeaks(TMmioFile& file, uint32_t* table, sw::TSampleKind kind, uint32_t sectorBytes,
                   uint32_t count) override {
        Check(loadings == 1);
        Check(count == 0 || table != nullptr);
        sw::ReadPeaks(file, table, kind, sectorBytes, count, progress);
    }
    FuzzProgress progress;
    int loadings = 0;
    uint64_t loadedSize = 0;

private:
    const TWaveDocument& fDoc;
};

// One sector's entry, worked out independently of the reader (the tests' reference scan).
uint32_t ScanSector(const uint8_t* s, uint32_t sectorBytes, const WAVEFORMATEX& f) {
    return swtest::ReferencePeaks(s, sectorBytes, sectorBytes, 1, f.wBitsPerSample,
                                  f.wFormatTag == WAVE_FORMAT_IEEE_FLOAT)[0];
}

bool CanOpenForWriting(const std::string& path) {
    TMmioFile writer;
    return writer.Open(path, MMIO_WRITE);
}

const std::set<std::string>& Messages() {
    static const std::set<std::string> messages = {
        "Cannot open RIFF chunk",
        "Not a wave file",
        "No fmt descriptor",
        "Bad fmt length",
        "Truncated file",
        "Cannot ascend out fmt",
        "Bad format - the file has no channels",
        "Bad format - the block size and byte rate give no whole sector",
        "Bad format - the sample rate is zero",
        "Cannot descend into data part",
        "The RF64 file has no ds64 chunk",
        "Not enough memory for the peak table",
        "Not enough memory for the read buffer",
        "Cancelled by user",
    };
    return messages;
}

// The refusals that name the file's own figures: their fixed parts.
bool IsFormatRefusal(const std::string& m) {
    static const char* const kTails[] = {
        "are supported", "is supported", "(40 are needed)", "(22 are needed)",
        " valid bits in ", " channels of ", " Hz frames of ", " names more speakers than the "};
    if (m.rfind("Bad format - ", 0) != 0) return false;
    for (const char* tail : kTails)
        if (m.find(tail) != std::string::npos) return true;
    return false;
}

void CheckOpened(const TWaveDocument& doc, const FuzzObserver& observer, const uint8_t* data,
                 size_t size) {
    const WAVEFORMATEX& f = doc.FFormat;
    const bool plainOld = f.wFormatTag == WAVE_FORMAT_PCM && doc.FChannelMask == 0 &&
                          (f.wBitsPerSample == 8 || f.wBitsPerSample == 16);
    Check(f.wFormatTag == WAVE_FORMAT_PCM || f.wFormatTag == WAVE_FORMAT_IEEE_FLOAT);
    Check(f.wFormatTag == WAVE_FORMAT_PCM ? f.wBitsPerSample % 8 == 0 && f.wBitsPerSample <= 32
                                          : f.wBitsPerSample == 32);
    Check(doc.FValidBits <= f.wBitsPerSample && doc.FValidBits > 0);
    // Other than 8- and 16-bit PCM, a format opens only with its figures in agreement.
    if (!plainOld)
        Check(f.nChannels <= 2 && f.nSamplesPerSec >= 8000 && f.nSamplesPerSec <= 192000 &&
              f.nBlockAlign == f.nChannels * f.wBitsPerSample / 8 &&
              f.nAvgBytesPerSec == f.nSamplesPerSec * f.nBlockAlign);
    Check(f.nChannels != 0);
    Check(f.nSamplesPerSec != 0);
    Check(doc.FSectorBytes == SectorBytesOf(f) && doc.FSectorBytes > 0);
    Check(observer.loadings == 1 && observer.loadedSize == doc.FDataSize);
    Check(doc.FSectorCount == doc.FDataSize / doc.FSectorBytes);
    Check(bool(doc.FPeaks) == (doc.FSectorCount > 0));
    Check(!doc.FPeaks || doc.FPeaks.size() == doc.FSectorCount);
    Check(doc.FDataOffset >= 20 && doc.FDataOffset <= size);
    Check(observer.progress.begins == 1 && observer.progress.ends == 1);
    Check(observer.progress.maximum == doc.FSectorCount);

    const size_t available = size - doc.FDataOffset;
    const uint64_t held = available / doc.FSectorBytes;  // whole sectors in the input
    // Every entry the input reaches, and a stretch of those beyond it, which stay 0.
    const uint64_t checked = std::min<uint64_t>(doc.FSectorCount, held + 1024);
    for (uint64_t i = 0; i < checked; ++i) {
        const uint32_t entry = doc.FPeaks.data()[i];
        const uint32_t expected =
            i < held ? ScanSector(data + doc.FDataOffset + i * doc.FSectorBytes, doc.FSectorBytes,
                                  f)
                     : 0;
        Check(entry == expected);
        Check(PeakMin(entry) <= 0 && PeakMax(entry) >= 0);
    }
    if (doc.FSectorCount > checked) Check(doc.FPeaks.data()[doc.FSectorCount - 1] == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static MemoryFile input("fuzz_wav");
    const std::string& path = input.Fill(data, size);
    TWaveDocument doc;
    // One input in four presses Abort as soon as the first block is read.
    FuzzObserver observer(doc, size % 4 == 3);
    auto checkRefused = [&] {
        Check(!doc.IsOpen());
        Check(!doc.FPeaks && doc.FSectorCount == 0 && doc.FDataSize == 0);
        Check(doc.FFileName.empty());
        Check(observer.progress.begins == observer.progress.ends);
        Check(CanOpenForWriting(path));
    };
    try {
        OpenWaveDocument(doc, path, observer);
    } catch (const EUserError& e) {
        const std::string m = e.what();
        // An RF64 file whose ds64 chunk claims more sectors than the peak table counts.
        // A refusal of a file the repair would mend says so after the message.
        const std::string_view hint(kUnfinishedHint);
        const std::string base = m.ends_with(hint) ? m.substr(0, m.size() - hint.size()) : m;
        const bool tooLong = base.starts_with("The file holds ") &&
                             base.ends_with(" can be opened. The recording in it is kept whole.");
        Check(Messages().count(base) == 1 || IsFormatRefusal(base) || tooLong);
        checkRefused();
        return 0;
    } catch (const TooLargeToFuzz&) {
        checkRefused();
        return 0;
    }
    Check(doc.IsOpen());
    Check(doc.FFileName == path && doc.FBaseName == BaseNameOf(path));
    Check(!CanOpenForWriting(path));
    CheckOpened(doc, observer, data, size);
    return 0;
}

// Refuses to fuzz when the harness cannot open a plain WAV file: a fuzzer that silently
// finds nothing would look like a pass.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static const uint8_t kWav[] = {
        'R', 'I', 'F', 'F', 36 + 8, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0,
        1, 0, 1, 0, 0x22, 0x56, 0, 0, 0x22, 0x56, 0, 0, 1, 0, 8, 0,
        'd', 'a', 't', 'a', 8, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};
    MemoryFile probe("fuzz_wav_probe");
    TWaveDocument doc;
    FuzzObserver observer(doc, false);
    try {
        OpenWaveDocument(doc, probe.Fill(kWav, sizeof kWav), observer);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fuzz_wav: the probe WAV is refused: %s\n", e.what());
        std::abort();
    }
    if (doc.FDataOffset != 44 || doc.FDataSize != 8 || doc.FSectorBytes != 294) {
        std::fprintf(stderr, "fuzz_wav: the probe WAV is not read as expected\n");
        std::abort();
    }
    return 0;
}
