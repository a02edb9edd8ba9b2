#include "RecThd.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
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
    return std::min(kLiveSplitReserveSectors, settings.StopAfterBytes / sectorBytes + 1);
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

TWaveRecordThd::TWaveRecordThd(TMessageTarget& window, const std::string& fileName,
                               const WAVEFORMATEX& format, const TRecSettings& settings,
                               const TLiveSplitRule& liveSplit)
    : FWindow(window),
      FWaveFormat(format),
      FSettings(settings),
      fScanner(SectorBytesOf(format), format.wBitsPerSample == 16),
      fFinder(liveSplit, LiveSplitReserve(liveSplit, settings, format)) {
    if (liveSplit.Mode != TLiveSplitMode::Off && fScanner.SectorBytes() > 0)
        fNewEntries.reserve(size_t(FastBufferBytes) / fScanner.SectorBytes() + 2);
    if (FSettings.ToFile && !fileName.empty()) {
        FFile.Create(fileName, FWaveFormat, 0, FmtChunkBytes(FWaveFormat));
        const uint32_t step = FWaveFormat.nAvgBytesPerSec * kHeaderRefreshSeconds;
        fNextRefresh = step > 0 ? step : WaveBufferBytes;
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
        if (fFinder.Finish()) PublishSplits();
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
    const uint32_t level = FWaveFormat.wBitsPerSample == 16 ? PeakOf16Bit(header->lpData, recorded / 4)
                                                             : PeakOf8Bit(header->lpData, recorded / 2);
    const int16_t min = PeakMin(level);
    const int16_t max = PeakMax(level);
    const bool signal = min < -FSettings.SilenceLevel || max > FSettings.SilenceLevel;
    uintptr_t flags = 0;
    if (signal) {
        if (!FStarted) {
            FStarted = true;
            FWindow.PostMessage(WM_RECSTARTED, 0, FSkippedBytes);
        }
        FSilentBytes = 0;
        flags |= kRecFlagSignal;
    } else if (FStarted) {
        FSilentBytes += recorded;
    }
    if (FStarted) {
        if (recorded > 0) WriteAudio(header);
        if (recorded > 0 && !fWriteFailed.load(std::memory_order_relaxed)) FindSplits(header);
        FWrittenBytes += recorded;
        flags |= kRecFlagWritten;
    } else {
        FSkippedBytes += recorded;
    }
    {
        std::lock_guard giveBack(fGiveBack);
        if (FStopping.load(std::memory_order_acquire)) return;
        if (TWaveIn* in = fDevice.load(std::memory_order_acquire); in && in->Handle() == device)
            in->AddBuffer(header);
    }
    if (FWrittenBytes > FSettings.StopAfterBytes || FSilentBytes > FSettings.SilenceStopBytes ||
        fWriteFailed.load(std::memory_order_relaxed))
        flags |= kRecFlagStop;
    FWindow.PostMessage(WM_RECLEVEL, flags, level);
}

void TWaveRecordThd::WriteAudio(const WAVEHDR* header) {
    // After a failed write nothing more goes in: the file keeps an unbroken run of audio.
    if (!FFile.IsWriting() || fWriteFailed.load(std::memory_order_relaxed)) return;
    const auto count = int32_t(header->dwBytesRecorded);
    if (FFile.Write(header->lpData, count) != count) {
        fWriteFailed.store(true, std::memory_order_release);
        return;
    }
    if (FWrittenBytes + header->dwBytesRecorded >= fNextRefresh) {
        fNextRefresh += FWaveFormat.nAvgBytesPerSec * kHeaderRefreshSeconds;
        FFile.UpdateSizes();
    }
}

void TWaveRecordThd::FindSplits(const WAVEHDR* header) {
    if (fFinder.Rule().Mode == TLiveSplitMode::Off) return;
    fNewEntries.clear();
    fScanner.Feed(header->lpData, header->dwBytesRecorded, [this](uint32_t entry) { fNewEntries.push_back(entry); });
    if (fFinder.Feed(fNewEntries.data(), uint32_t(fNewEntries.size()))) PublishSplits();
}

void TWaveRecordThd::PublishSplits() {
    {
        std::lock_guard lock(fSplitsLock);
        fSharedSplits.clear();
        for (uint32_t sector : fFinder.Splits()) fSharedSplits.push_back(sector * fScanner.SectorBytes());
    }
    fSplitsVersion.fetch_add(1, std::memory_order_acq_rel);
}

uint32_t TWaveRecordThd::FoundSplits(std::vector<uint32_t>& positions) const {
    std::lock_guard lock(fSplitsLock);
    positions = fSharedSplits;
    return fSplitsVersion.load(std::memory_order_acquire);
}

void TWaveRecordThd::FinishFile() { FFile.Finish(); }

}  // namespace sw
