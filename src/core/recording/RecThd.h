#pragma once
// The recording thread: owns the WAV file being recorded, takes each filled input buffer off
// its own message queue, measures it, decides the voice-activated start, writes it, gives it
// back to the device and reports its level and status to the main window. Qt-free.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include <vector>

#include "audio/SectorPeakScanner.h"
#include "audio/WavWriter.h"
#include "platform/MessageQueue.h"
#include "device/WaveDevice.h"
#include "recording/EndOfSideDetector.h"
#include "recording/PreRollRing.h"
#include "recording/RecSettings.h"
#include "tracks/LiveSplitFinder.h"

namespace sw {

// Thread messages (the values of the window messages they stand for).
constexpr uint32_t WM_RECSTOP = 0x46F;
// Thread to window: wParam the status flags, lParam MakePeak(min, max) of the buffer.
constexpr uint32_t WM_RECLEVEL = 0x470;
// Thread to window: lParam the bytes captured before the voice started.
constexpr uint32_t WM_RECSTARTED = 0x471;

// Status flags of WM_RECLEVEL.
constexpr uintptr_t kRecFlagSignal = 0x01;
constexpr uintptr_t kRecFlagStop = 0x08;
constexpr uintptr_t kRecFlagWritten = 0x10;

inline constexpr int kRecThreadReadyMs = 10240;
inline constexpr const char* kRecThreadName = "sw-record";

inline constexpr const char* kRecThreadNotReadyText = "Semaphore timeout. Recording thread not ready?";
inline constexpr const char* kZombieThreadText =
    "PostThreadMessage() failed. May have created zombie thread";
inline constexpr const char* kRecordingWriteFailedText =
    "Cannot write to the recording file (is the disk full?). The recording was stopped; "
    "the audio captured before the failure is kept in the file.";

// The callback of the "Indirect Thread" mode: posts the notification to the queue whose
// ThreadID() is instance. Runs on the driver's thread; allocates and blocks nothing.
void WaveInCallback(HWAVEIN device, uint32_t msg, uintptr_t instance, uintptr_t param1,
                    uintptr_t param2);

// A manual-reset event, initially clear.
class TRecReadyEvent {
public:
    void Set() {
        std::lock_guard lock(fLock);
        fSet = true;
        fChanged.notify_all();
    }
    // True when set within timeoutMs.
    bool Wait(int timeoutMs) {
        std::unique_lock lock(fLock);
        return fChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return fSet; });
    }

private:
    std::mutex fLock;
    std::condition_variable fChanged;
    bool fSet = false;
};

class TWaveRecordThd {
public:
    // Creates the file (unless test mode or no name; an existing file is replaced), then
    // starts the thread and returns once it takes messages. Throws EUserError with the file
    // step's text (no thread runs then) or kRecThreadNotReadyText. Window thread.
    // liveSplit: the auto-split the thread runs over what it records (Off: none).
    TWaveRecordThd(TMessageTarget& window, const std::string& fileName,
                   const WAVEFORMATEX& format, const TRecSettings& settings,
                   const TLiveSplitRule& liveSplit = {});
    // Ends the thread if it still runs (it is told to stop and waited for), then finishes a
    // file still open. Window thread.
    ~TWaveRecordThd();
    TWaveRecordThd(const TWaveRecordThd&) = delete;
    TWaveRecordThd& operator=(const TWaveRecordThd&) = delete;

    // Where device notifications for the thread are posted, and its id for WaveInCallback.
    TMessageTarget& Queue() { return fQueue; }
    uintptr_t ThreadID() const { return uintptr_t(&fQueue); }

    // The device the thread gives buffers back to; set before the device is opened (the
    // thread reads it only for notifications that come after). Window thread.
    void SetDevice(TWaveIn* device) { fDevice.store(device, std::memory_order_release); }

    // Posts WM_RECSTOP; false when it could not be posted (the caller tells the user
    // kZombieThreadText). Any thread.
    bool PostStop();
    // Waits until the thread has ended. Window thread.
    void WaitFor();
    bool Finished() const { return fFinished.load(std::memory_order_acquire); }

    // Called before the device is reset: later buffers are still written, but neither given
    // back nor reported. Returns once no buffer is being given back: from then on the thread
    // leaves the device alone, so it may be reset and closed. Window thread.
    void BeginStopping();

    // Read after WaitFor (the thread's own counters).
    uint64_t SkippedBytes() const { return FSkippedBytes; }
    uint64_t WrittenBytes() const { return FWrittenBytes; }
    // A write to the file came back short: the recording was asked to stop and nothing was
    // written after it.
    bool WriteFailed() const { return fWriteFailed.load(std::memory_order_acquire); }
    // The errno of the failed write (ENOSPC: the disk is full); 0 while none failed.
    int WriteError() const { return WriteFailed() ? fWriteError.load(std::memory_order_relaxed) : 0; }
    // The end of side stopped the recording; the file is cut to the run's start and margin.
    bool SideEnded() const { return fSideEnded.load(std::memory_order_acquire); }

    // The splits found so far in the audio recorded (byte positions into it, in the order
    // the auto-split makes them); once the thread has ended, those of the whole recording.
    // Returns the count of changes made to them, for a caller that polls. Any thread.
    uint32_t FoundSplits(std::vector<uint64_t>& positions) const;
    uint32_t FoundSplitsVersion() const { return fSplitsVersion.load(std::memory_order_acquire); }

private:
    void Execute();
    void ProcessBuffer(HWAVEIN device, WAVEHDR* header);
    // Recorded bytes into the file and the end-of-side watch; counted in FWrittenBytes.
    void Record(const void* bytes, uint32_t count);
    void WriteAudio(const void* bytes, uint32_t count);
    // Feeds recorded bytes' sectors to the finder and publishes what it changed.
    void FindSplits(const void* bytes, uint32_t count);
    void PublishSplits();
    void FinishFile();

    TMessageTarget& FWindow;
    TWavWriter FFile;  // not writing: no file (test mode, no name, or finished)
    uint64_t FSkippedBytes = 0;
    uint64_t FSilentBytes = 0;
    uint64_t FWrittenBytes = 0;  // past 4 GiB the file becomes RF64
    TRecReadyEvent FReady;
    WAVEFORMATEX FWaveFormat{};
    TRecSettings FSettings;
    bool FStarted = false;

    TMessageQueue fQueue;
    std::atomic<TWaveIn*> fDevice{nullptr};
    std::atomic<bool> fWriteFailed{false};
    std::atomic<int> fWriteError{0};  // stored before fWriteFailed is set
    std::atomic<bool> fFinished{false};
    std::atomic<bool> FStopping{false};
    std::mutex fGiveBack;  // held while a buffer is given back to the device
    uint32_t fRefreshBytes = 0;  // the audio the header may lag by, in bytes
    uint64_t fRefreshedBytes = 0;  // the audio the header claims
    // The live split finder, fed on this thread with what was recorded, and what it found
    // as the other threads see it.
    TSectorPeakScanner fScanner;
    TLiveSplitFinder fFinder;
    std::string fFileName;  // the file being written, read again for the last pass of the splits
    std::vector<uint32_t> fNewEntries;
    std::vector<TSectorLevel> fNewLevels;
    mutable std::mutex fSplitsLock;
    std::vector<uint64_t> fSharedSplits;  // under fSplitsLock
    std::atomic<uint32_t> fSplitsVersion{0};
    // Made before the thread starts: the thread allocates nothing.
    TPreRollRing fPreRoll;
    std::unique_ptr<TEndOfSideDetector> fEndOfSide;
    std::atomic<bool> fSideEnded{false};
    std::thread fThread;
};

}  // namespace sw
