#pragma once
// The recorder: opens the input device in the mode of the preferences with the 40 buffers of
// the pool, runs the recording thread that writes the file, turns the thread's level reports
// into the meter, the lamps, the sweep and the recorded time, and stops. Driven on one thread
// (the window's), reporting to a TRecorderHost. Qt-free.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/WaveBufferPool.h"
#include "device/WaveDevice.h"
#include "recording/RecSettings.h"
#include "recording/RecThd.h"
#include "recording/RecorderHost.h"

namespace sw {

// Where the input device's notifications go, as the preferences number them.
constexpr int kRecModeWindow = 0;          // the host's queue, forwarded to the thread
constexpr int kRecModeIndirectThread = 1;  // a callback that posts to the thread
constexpr int kRecModeDirectThread = 2;    // the thread's queue

inline constexpr const char* kAddBuffersFailedText = "Unable to add wave data blocks";

// The question before a recording replaces an existing file.
std::string ReplaceRecordingQuestion(const std::string& name);
// The refusal of the open document's file (or a link to it) as the file to record into.
std::string RecordingIsTheDocumentText(const std::string& name);
inline constexpr const char* kCloseInputFailedText = "Cannot close wavein?";
inline constexpr const char* kSideEndedText = "Turn the record over and press Record";

class TRecorder {
public:
    explicit TRecorder(TRecorderHost& host) : fHost(host) {}
    // A recording still running is stopped as StopQuietly does.
    ~TRecorder();
    TRecorder(const TRecorder&) = delete;
    TRecorder& operator=(const TRecorder&) = delete;

    // Whether a recording may go into fileName: throws EUserError (RecordingIsTheDocumentText)
    // when it names the file of the open document openDocument ("" none), by device and
    // inode, so a link to it too; asks the host before an existing file is replaced and
    // returns false when it says No. Test mode or no name: true, nothing asked. Called before
    // Start, while the document is still open; Start itself replaces without asking.
    bool CheckTarget(const std::string& fileName, const TRecSettings& settings,
                     const std::string& openDocument);
    // Makes the file (unless test mode or no name) and the thread, opens the device of
    // settings.DeviceID in mode, adds every buffer of buffers (each refusal is shown), tells
    // the host RecordingStarted and starts the device. Throws EUserError (the file's or
    // thread's text, an unknown mode) or TWaveInException (the device refused; the file made
    // holds no audio). buffers and system must outlive the recording. Nothing happens while
    // a recording runs.
    void Start(TWaveSystem& system, TWaveBufferPool& buffers, const std::string& fileName,
               const WAVEFORMATEX& format, const TRecSettings& settings, int mode);
    // Stop's recording side: the device is reset (its buffers written), closed, the thread
    // ended; then the host hears RecordingStopped, a failed write, the file to open and,
    // when the end of side stopped it, SideEnded.
    void Stop();
    // The same stop for a host that is going away: nothing is drained, shown or opened.
    void StopQuietly();
    bool Recording() const { return fRecording; }

    // The process priority boost (0 none) a recording starts with; a stop with a boost
    // brings the process back to normal.
    void SetPriority(int boost) { FRecPriority = boost; }

    // The host's messages: the "Window" mode's device notifications (passed on to the
    // thread), WM_RECLEVEL and WM_RECSTARTED. False for a message that is not the recorder's.
    bool HandleMessage(const TMessage& message);
    void ForwardDeviceMessage(const TMessage& message);
    void RecLevel(uintptr_t wParam, uintptr_t lParam);
    void RecStarted(uintptr_t lParam) { FRecSkipped = uint64_t(lParam); }

    // Bytes the device has captured since the start; 0 when not recording.
    uint64_t GetRecordPosition();

    const TRecLights& Lights() const { return fLights; }
    // The clip lamp's click clears its latch.
    void SetClipLed(bool value);
    int32_t SweepPos() const { return FSweepPos; }
    // The bytes skipped before the voice started.
    uint64_t SkippedBytes() const { return FRecSkipped; }
    // The settings of the recording running or last run.
    const TRecSettings& Settings() const { return FRecSettings; }
    // The last recording was stopped by the end of side.
    bool SideEnded() const { return fSideEnded; }
    // The errno of the write that stopped the last recording (ENOSPC: the disk was full); 0
    // when none failed.
    int WriteError() const { return fWriteError; }

    // The auto-split the recording thread runs over what the next recording records (Off,
    // the default: none).
    void SetLiveSplit(const TLiveSplitRule& rule) { fLiveSplit = rule; }
    // A split by hand at the position recorded now (rounded down to a sector), as the S key
    // makes it; nothing when not recording.
    void SplitHere();
    // The splits of the recording running or last run, byte positions into its audio: those
    // the finder has found so far (after the stop, the auto-split of the whole recording) and
    // those made by hand, ascending, each once, none at 0.
    std::vector<uint64_t> Splits() const;
    const std::vector<uint64_t>& FoundSplits() const { return fFoundSplits; }
    const std::vector<uint64_t>& HandSplits() const { return fHandSplits; }
    // The sweep column that shows the audio at byte pos of the recording; -1 when the trace
    // no longer (or not yet) shows it.
    int32_t SweepColumnOf(uint64_t pos) const;

private:
    // The common stop; report false when the host is going. True when a write failed.
    bool EndCapture(bool report);
    void SetLights(const TRecLights& lights);
    // Takes the thread's splits when they changed; tells the host of a change.
    void TakeFoundSplits();
    void SplitsChanged();

    TRecorderHost& fHost;
    std::unique_ptr<TWaveRecordThd> FRecThread;  // before FWaveIn: the device goes first
    TWaveIn FWaveIn;
    TWaveBufferPool* fBuffers = nullptr;  // the pool the device holds while recording
    TRecSettings FRecSettings;
    std::string FRecFileName;
    int fMode = kRecModeWindow;  // of the recording running: a change of preference waits
    int FRecPriority = 0;
    uint64_t FRecSkipped = 0;
    int32_t FSweepPos = 0;
    TRecLights fLights;
    bool fRecording = false;
    TLiveSplitRule fLiveSplit;
    std::vector<uint64_t> fFoundSplits;
    std::vector<uint64_t> fHandSplits;
    uint32_t fSplitsVersion = 0;  // of the thread's splits last taken
    uint32_t fSectorBytes = 0;
    // The recorded bytes at the report each sweep column shows (kNoColumnBytes: none).
    std::vector<uint64_t> fColumnBytes;
    static constexpr uint64_t kNoColumnBytes = UINT64_MAX;
    bool fSideEnded = false;
    int fWriteError = 0;
};

}  // namespace sw
