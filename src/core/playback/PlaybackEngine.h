#pragma once
// The playback engine: plays the open document through an output device from a position,
// with pause, double-speed fast forward, Back and Skip between tracks, seeks and Stop, and
// stops by itself once the data has run out. Qt-free.
//
// Threads. The commands, the getters and HandleMessage are called by one thread, the
// commanding thread (the window's, or a test's). The device's buffers are refilled on a
// thread of the engine's own, which the device's MM_WOM_DONE notices wake: a commanding
// thread that is busy, or blocked, for seconds never starves the device. What the refill
// thread has to report it posts to the notices queue as WM_PLAYPOS and WM_PLAYDONE; whoever
// reads that queue hands those messages back through HandleMessage on the commanding thread,
// where the host hears of them. A command holds the refill thread off while it works and
// reports to the host only once it has let go, so the host may show a box or give the next
// command without the device waiting on it.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "audio/WaveBufferPool.h"
#include "output/RepairPreview.h"
#include "audio/WaveDocument.h"
#include "device/WaveDevice.h"
#include "platform/MessageQueue.h"
#include "playback/PlaybackHost.h"
#include "tracks/TrackList.h"

namespace sw {

// Refill thread to commanding thread, through the notices queue; wParam of both is the play
// the report belongs to (a later Play, seek, fast forward or Stop makes it stale).
// A buffer came back: lParam the data byte being heard then.
constexpr uint32_t WM_PLAYPOS = 0x472;
// Every buffer is back and nothing is left to play: the stop by itself is due.
constexpr uint32_t WM_PLAYDONE = 0x473;

inline constexpr const char* kPlaybackThreadName = "sw-playback";

class TPlaybackEngine {
public:
    // Everything given must outlive the engine. The engine reads doc (its file, format and
    // data chunk) and tracks (for Back and Skip), uses buffers only between Play and Stop
    // (recording shares them), opens its devices from system and posts its reports to
    // notices. Starts the refill thread: throws EUserError or std::system_error when it
    // cannot.
    TPlaybackEngine(TWaveDocument& doc, const TTrackList& tracks, TWaveBufferPool& buffers,
                    TWaveSystem& system, TMessageTarget& notices, TPlaybackHost& host);
    // Ends the refill thread and lets a still open device go without reporting anything;
    // buffers must still exist.
    ~TPlaybackEngine();
    TPlaybackEngine(const TPlaybackEngine&) = delete;
    TPlaybackEngine& operator=(const TPlaybackEngine&) = delete;

    TPlayState State() const { return fState; }
    bool FastForwardOn() const { return fFastForward; }
    // The data byte at which the device's stream began (its position counts from there).
    uint64_t PlayBase() const { return fPlayBase; }
    // Open exactly while playing or paused.
    const TWaveOut& Device() const { return fWaveOut; }

    // Stopped: starts at markerPos rounded down to 4 bytes on device deviceId (a device
    // that fails leaves it stopped, with nothing reported); playing: PlayFrom(markerPos);
    // paused: resumes.
    void Play(uint64_t markerPos, uint32_t deviceId = WAVE_MAPPER);
    // Whatever plays stops; then plays the data from `from` (rounded down to 4 bytes) up to
    // `to` and stops by itself there, as at the data's end. Seeks keep that end; a later Play
    // from stopped plays to the data's end again.
    void PlayStretch(uint64_t from, uint64_t to, uint32_t deviceId = WAVE_MAPPER);
    // Playing: pauses; paused: resumes. A failing device call changes nothing.
    void Pause();
    // Playing: switches fast forward over, going on from the position heard.
    void FastForward();
    // Playing: to the start of the track heard, or of the one before when the position is
    // less than nSamplesPerSec bytes (the sample rate taken as bytes) past that start.
    void Back();
    // Playing: to the start of the next track, if there is one.
    void Skip();
    // Playing or paused: hands every buffer back and lets the device go.
    void Stop();
    // Playing or paused: moves playback to position rounded down to a whole block; a
    // paused device stays paused there.
    void PlayFrom(uint64_t position);
    // The data byte being heard; 0 when stopped or when the device cannot tell.
    uint64_t GetPlayPosition();

    // The repaired sound (output/RepairPreview: the clicks as the export repairs them) in
    // place of the recording's, with the given strength, or the recording's again (none). It
    // lasts across plays; while playing or paused the switch is heard at once: the device is
    // reset and refilled from the whole frame being heard, in the new mode, as PlayFrom there
    // does (the position goes on from where it was). Only when the device cannot tell that
    // position does the switch come at the next buffer filled, from the byte after the last
    // one queued. The repair runs on the refill thread, never on the commanding thread: a
    // command that refills the device leaves the refills with repair to it. A document whose
    // samples the repair cannot read plays as it is.
    void SetRepairPreview(std::optional<TClickStrength> strength);
    std::optional<TClickStrength> RepairPreview() const { return fPreviewStrength; }
    // Whether what the device plays at data byte position (as GetPlayPosition tells it) is
    // the repaired sound: after a switch at the next buffer, the bytes queued before it still
    // play as they were.
    bool RepairedAt(uint64_t position) const;
    // The data byte from which the queued sound is in the mode now chosen.
    uint64_t RepairSwitchAt() const { return fSwitchAt; }

    // WM_PLAYPOS goes to the host's PlayPositionMoved, WM_PLAYDONE stops playback; a report
    // of an earlier play is dropped. False for any other message (not the engine's).
    bool HandleMessage(const TMessage& message);
    // Refills here, now, every buffer whose notice the refill thread has not taken yet, and
    // returns once every notice posted before the call has been handled and its reports
    // posted: for a test or a benchmark that moves a simulated device's clock and then looks.
    void WaitForRefills();

private:
    // What a command tells the host once it has let go of the refill thread.
    struct TReport {
        enum class TKind : uint8_t { State, FastForward, Position, Error } Kind;
        TPlayState State = TPlayState::Stopped;
        bool On = false;
        uint64_t Position = 0;
        std::string Message;
    };

    void Start(uint64_t markerPos, uint32_t deviceId);
    void QueueBuffer(WAVEHDR* header);
    void QueueFreeBuffers();
    // A command's refill of the free buffers: here without repair, else on the refill thread.
    void RefillFreeBuffers();
    // The preview's reads, the track starts it repairs from (commanding thread, under fLock).
    void MakePreview(TClickStrength strength);
    void GiveTrackStarts();
    void SetFastForward(bool on);
    void SetState(TPlayState state);
    bool SeekData(uint64_t position);
    uint64_t TrackStart(int index) const;
    // Hands the device notices waiting now to MMWomDone: for the refill thread (refill: the
    // buffers were played) or for a command collecting what its reset returned. Under fLock.
    // False once the engine is ending.
    bool TakeNotices(bool refill);
    // The device is done with header: refilled and written again while playing or paused;
    // when it was played, its position posted, and the end of the data once every buffer is
    // back.
    void MMWomDone(WAVEHDR* header, bool played);
    void RefillThread();
    // Runs body as a command: holding the refill thread off (once, however deeply commands
    // nest: Play calls PlayFrom), then telling the host what it reported.
    template <typename F>
    void Command(F&& body);
    void Report(TReport report) { fReports.push_back(std::move(report)); }

    TWaveDocument& fDoc;
    const TTrackList& fTracks;
    TWaveBufferPool& fBuffers;
    TWaveSystem& fSystem;
    TMessageTarget& fNotices;
    TPlaybackHost& fHost;
    // Before the device, which posts into it until it is closed. Read under fLock only, so a
    // command's reset takes back its own notices.
    TMessageQueue fDeviceNotices;

    // Written by commands only, under fLock; read freely on the commanding thread and under
    // fLock on the refill thread.
    TPlayState fState = TPlayState::Stopped;
    TWaveOut fWaveOut;  // FWaveOut; its notices go to fDeviceNotices
    uint64_t fPlayBase = 0;
    bool fFastForward = false;
    uintptr_t fPlay = 0;  // counts Play, seeks, fast forward and Stop: what a report belongs to
    static constexpr uint64_t kWholeData = UINT64_MAX;
    uint64_t fPlayEnd = kWholeData;  // data byte at which playback stops by itself
    uint64_t fReadEnd = 0;           // file offset at which reading stops, fixed at Start
    uint32_t fPlayUnit = 4;

    // Under fLock: the document's file position, the device's calls, the fast buffer, the
    // repair preview (while on; its position follows the file's).
    std::unique_ptr<uint32_t[]> fFastBuffer;  // FastBufferBytes while fast forward is on
    std::unique_ptr<TRepairPreview> fPreview;
    // Commanding thread: the preview asked for, and where the sound queued last changed
    // between the recording's and the repaired (the mode before it holds below it).
    std::optional<TClickStrength> fPreviewStrength;
    uint64_t fSwitchAt = 0;
    bool fRepairedBelowSwitch = false;
    std::mutex fLock;

    // Commanding thread only.
    int fCommandDepth = 0;  // commands inside commands (Play calls PlayFrom) lock once
    std::vector<TReport> fReports;

    std::thread fRefillThread;
};

}  // namespace sw
