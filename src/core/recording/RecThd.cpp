#include "RecThd.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <system_error>

#include "audio/WaveUtil.h"
#include "platform/Errors.h"

namespace sw {
namespace {

constexpr int kRecThreadNiceBoost = 5;
// The finder's table is made for this much audio before the recording starts (a limit set
// shorter makes it smaller); a longer recording grows it on the recording thread.
constexpr uint32_t kLiveSplitReserveSectors = 2 * 60 * 60 * 75;

uint32_t LiveSplitReserve(const TLiveSplitRule& rule, const TRecSettings& settings, const WAVEFORMATEX& format) {
    const uint32_t sectorBytes = SectorBytesOf(format);
    if (rule.Mode == TLiveSplitMode::Off || sectorBytes == 0) return 0;
    return uint32_t(std::min<uint64_t>(kLiveSplitReserveSectors, settings.StopAfterBytes / sectorBytes + 1));
}

// Above the program's other threads, as the thread priority "highest" is within its class:
// a lower nice value for this thread alone, not a real-time class that could starve the
// machine. Most users may not lower it; the thread then runs at the normal priority.
void RaiseThreadPriority() {
    const auto tid = id_t(::gettid());
    errno = 0;
    const int now = ::getpriority(PRIO_PROCESS, tid);
    if (errno == 0) ::setpriority(PRIO_PROCESS, tid, now - kRecThreadNiceBoost);
}

}  // namespace

void WaveInCallback(HWAVEIN device, uint32_t msg, uintptr_t instance, uintptr_t param1,
                    uintptr_t /*param2*/) {
    if (instance) reinterpret_cast<TMessageQueue*>(instance)->PostMessage(msg, device, param1);
}

namespace {

// The pre-roll in whole sample frames; none without a voice-activated start.
uint32_t PreRollBytes(const WAVEFORMATEX& format, const TRecSettings& settings) {
    if (!settings.StartOnVoice || format.nBlockAlign == 0) return 0;
    const uint64_t bytes = uint64_t(settings.PreRollMs) * format.nAvgBytesPerSec / 1000;
    return uint32_t(bytes / format.nBlockAlign * format.nBlockAlign);
}

std::unique_ptr<TEndOfSideDetector> MakeEndOfSide(const WAVEFORMATEX& format, const TRecSettings& settings) {
    if (!settings.StopOnEndOfSide) return nullptr;
    TEndOfSideRules rules;
    rules.RunSectors = settings.EndOfSideSeconds * 75;
    rules.MarginSectors = settings.EndOfSideMarginSeconds * 75;
    rules.SilenceLevel = settings.SilenceLevel;
    // No more levels than the time limit can bring.
    const uint32_t sectorBytes = SectorBytesOf(format);
    uint32_t history = kEndOfSideHistorySectors;
    if (settings.StopOnTime && sectorBytes > 0)
        history = uint32_t(std::min<uint64_t>(history, settings.StopAfterBytes / sectorBytes + 1));
    return std::make_unique<TEndOfSideDetector>(format, rules, history);
}

}  // namespace

TWaveRecordThd::TWaveRecordThd(TMessageTarget& window, const std::string& fileName,
                               const WAVEFORMATEX& format, const TRecSettings& settings,
                               const TLiveSplitRule& liveSplit)
    : FWindow(window),
      FWaveFormat(format),
      FSettings(settings),
      fScanner(liveSplit.Mode == TLiveSplitMode::Relative
                   ? TSectorPeakScanner(SectorBytesOf(format), SampleKindOf(format), format.nChannels)
                   : TSectorPeakScanner(SectorBytesOf(format), SampleKindOf(format))),
      fFinder(liveSplit, LiveSplitReserve(liveSplit, settings, format)),
      fPreRoll(PreRollBytes(format, settings)),
      fEndOfSide(MakeEndOfSide(format, settings)) {
    if (liveSplit.Mode != TLiveSplitMode::Off && fScanner.SectorBytes() > 0) {
        fNewEntries.reserve(size_t(FastBufferBytes) / fScanner.SectorBytes() + 2);
        if (liveSplit.Mode == TLiveSplitMode::Relative) fNewLevels.reserve(fNewEntries.capacity());
    }
    if (FSettings.ToFile && !fileName.empty()) {
        fFileName = fileName;
        // Room for ds64 from the start: a long side at a high rate passes 4 GiB.
        FFile.Create(fileName, FWaveFormat, 0, FmtChunkBytes(FWaveFormat), 0, TWavSizes::Rf64WhenLarge);
        // From the first moment the file is a valid, empty WAV that stays in its folder.
        FFile.UpdateSizes();
        mmioSyncFolderOf(fileName);
        fRefreshBytes = uint32_t(uint64_t(FWaveFormat.nAvgBytesPerSec) * FSettings.HeaderRefreshMs / 1000);
    }
    FStarted = !FSettings.StartOnVoice;
    try {
        fThread = std::thread([this] { Execute(); });
    } catch (const std::system_error&) {
        FinishFile();
        throw EUserError("Unable to create thread");
    }
    if (!FReady.Wait(kRecThreadReadyMs)) {
        // The thread may yet start: it is told to stop and joined, so nothing outlives us.
        PostStop();
        fThread.join();
        FinishFile();
        throw EUserError(kRecThreadNotReadyText);
    }
}

TWaveRecordThd::~TWaveRecordThd() {
    if (fThread.joinable()) {
        if (!Finished()) PostStop();
        fThread.join();
    }
    FinishFile();
}

void TWaveRecordThd::BeginStopping() {
    std::lock_guard giveBack(fGiveBack);
    FStopping.store(true, std::memory_order_release);
}

bool TWaveRecordThd::PostStop() { return fQueue.PostMessage(WM_RECSTOP, 0, 0); }

void TWaveRecordThd::WaitFor() {
    if (fThread.joinable()) fThread.join();
}

void TWaveRecordThd::Execute() {
    // A name to find it by in top -H and the benchmarks.
    pthread_setname_np(pthread_self(), kRecThreadName);
    RaiseThreadPriority();
    // The queue exists with the object, so messages posted from here on reach the loop.
    FReady.Set();
    bool terminated = false;
    try {
        while (!terminated) {
            TMessage message;
            if (!fQueue.Get(message, -1)) continue;
            switch (message.Msg) {
                case MM_WIM_DATA:
                    ProcessBuffer(HWAVEIN(message.WParam), reinterpret_cast<WAVEHDR*>(message.LParam));
                    break;
                case MM_WIM_CLOSE:
                case WM_RECSTOP: terminated = true; break;
                default: break;
            }
        }
    } catch (...) {
        // Whatever ended the loop, the file is finished below.
    }
    try {
        // A side that ended is cut at the margin after its run-out: the last pass sees that much.
        const uint32_t sectorBytes = fScanner.SectorBytes();
        const bool cut = fEndOfSide && fEndOfSide->Ended() && sectorBytes > 0;
        // The samples as written, read again through a reader of our own (the writer's handle
        // writes only), so the last pass is the one the opened recording would get.
        TMmioFile reader;
        std::optional<TFileSectorAudio> audio;
        if (FFile.IsWriting() && fFinder.Rule().Mode == TLiveSplitMode::Relative && reader.Open(fFileName, MMIO_READ))
            audio.emplace(reader, FFile.DataOffset(), uint64_t(FFile.DataBytes()), FWaveFormat, sectorBytes);
        if (fFinder.Finish(cut ? fEndOfSide->KeepBytes() / sectorBytes : UINT32_MAX, audio ? &*audio : nullptr))
            PublishSplits();
    } catch (...) {
        // No memory for the last pass: the splits found while recording stand.
    }
    FinishFile();
    fFinished.store(true, std::memory_order_release);
}

void TWaveRecordThd::ProcessBuffer(HWAVEIN device, WAVEHDR* header) {
    if (!header) return;
    const uint32_t recorded = header->dwBytesRecorded;
    // The first half only, the counts the overview's peak scan uses.
    const TSampleKind kind = SampleKindOf(FWaveFormat);
    const uint32_t level = PeakScanOf(kind)(header->lpData, recorded / (2 * ContainerBytesOf(kind)));
    const int16_t min = PeakMin(level);
    const int16_t max = PeakMax(level);
    const bool signal = min < -FSettings.SilenceLevel || max > FSettings.SilenceLevel;
    uintptr_t flags = 0;
    if (signal) {
        if (!FStarted) {
            FStarted = true;
            // The file starts with the pre-roll: the last of the skipped bytes, as captured.
            FSkippedBytes -= fPreRoll.Size();
            FWindow.PostMessage(WM_RECSTARTED, 0, FSkippedBytes);
            fPreRoll.Drain([this](const uint8_t* bytes, uint32_t count) { Record(bytes, count); });
        }
        FSilentBytes = 0;
        flags |= kRecFlagSignal;
    } else if (FStarted) {
        FSilentBytes += recorded;
    }
    if (FStarted) {
        Record(header->lpData, recorded);
        flags |= kRecFlagWritten;
    } else {
        FSkippedBytes += recorded;
        fPreRoll.Push(header->lpData, recorded);
    }
    {
        std::lock_guard giveBack(fGiveBack);
        if (FStopping.load(std::memory_order_acquire)) return;
        if (TWaveIn* in = fDevice.load(std::memory_order_acquire); in && in->Handle() == device)
            in->AddBuffer(header);
    }
    if (FWrittenBytes > FSettings.StopAfterBytes || FSilentBytes > FSettings.SilenceStopBytes ||
        fWriteFailed.load(std::memory_order_relaxed) || fSideEnded.load(std::memory_order_relaxed))
        flags |= kRecFlagStop;
    FWindow.PostMessage(WM_RECLEVEL, flags, level);
}

void TWaveRecordThd::Record(const void* bytes, uint32_t count) {
    if (count == 0) return;
    WriteAudio(bytes, count);
    // The finder sees what the file holds: nothing after a failed write.
    if (!fWriteFailed.load(std::memory_order_relaxed)) FindSplits(bytes, count);
    FWrittenBytes += count;
    if (fEndOfSide && !fSideEnded.load(std::memory_order_relaxed) && fEndOfSide->Feed(bytes, count))
        fSideEnded.store(true, std::memory_order_release);
}

void TWaveRecordThd::WriteAudio(const void* bytes, uint32_t count) {
    // After a failed write nothing more goes in: the file keeps an unbroken run of audio.
    if (!FFile.IsWriting() || fWriteFailed.load(std::memory_order_relaxed)) return;
    if (FFile.Write(bytes, int32_t(count)) != int32_t(count)) {
        fWriteError.store(FFile.LastError(), std::memory_order_relaxed);
        fWriteFailed.store(true, std::memory_order_release);
        return;
    }
    // Refreshed now unless the next buffer too would still leave the header within its lag,
    // so it never lags by more even while a write is under way. Here, off the device's
    // callback: the two syncs may wait on the disk.
    const uint64_t unclaimed = FWrittenBytes + count - fRefreshedBytes;
    if (unclaimed + WaveBufferBytes <= fRefreshBytes) return;
    // A disk that takes the audio but not its header keeps nothing safe: a failed write.
    if (!FFile.UpdateSizes()) {
        fWriteError.store(FFile.LastError(), std::memory_order_relaxed);
        fWriteFailed.store(true, std::memory_order_release);
        return;
    }
    fRefreshedBytes = FWrittenBytes + count;
}

void TWaveRecordThd::FindSplits(const void* bytes, uint32_t count) {
    if (fFinder.Rule().Mode == TLiveSplitMode::Off) return;
    fNewEntries.clear();
    fNewLevels.clear();
    const bool relative = fFinder.Rule().Mode == TLiveSplitMode::Relative;
    fScanner.Feed(bytes, count, [this, relative](uint32_t entry, const TSectorLevel& level) {
        fNewEntries.push_back(entry);
        if (relative) fNewLevels.push_back(level);
    });
    if (fFinder.Feed(fNewEntries.data(), relative ? fNewLevels.data() : nullptr, uint32_t(fNewEntries.size())))
        PublishSplits();
}

void TWaveRecordThd::PublishSplits() {
    {
        std::lock_guard lock(fSplitsLock);
        fSharedSplits.clear();
        for (uint32_t sector : fFinder.Splits())
            fSharedSplits.push_back(uint64_t(sector) * fScanner.SectorBytes());
    }
    fSplitsVersion.fetch_add(1, std::memory_order_acq_rel);
}

uint32_t TWaveRecordThd::FoundSplits(std::vector<uint64_t>& positions) const {
    std::lock_guard lock(fSplitsLock);
    positions = fSharedSplits;
    return fSplitsVersion.load(std::memory_order_acquire);
}

void TWaveRecordThd::FinishFile() {
    // The run-out after the margin goes, with the buffers that came after the stop.
    if (fEndOfSide && fEndOfSide->Ended()) FFile.KeepData(fEndOfSide->KeepBytes());
    FFile.Finish();
}

}  // namespace sw
