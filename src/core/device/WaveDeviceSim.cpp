/*
 * Simulates wave input and output in memory, with no clock of its own: sound moves only when
 * Advance is called with a byte count. Headers given to a device wait in its queue; advancing
 * copies output bytes into fPlayed, or fills input buffers from the bytes SetInputFile loaded, and
 * hands back each header as it completes. Devices enter themselves in the system's lists when
 * constructed and leave when destroyed, so the system must outlive them. Those lists also limit it
 * to one open output and one open input. Values set in Faults make chosen calls fail.
 */
#include "WaveDeviceSim.h"

#include <algorithm>
#include <cstring>
#include <deque>

#include "platform/Mmio.h"
#include "WaveBackends.h"

namespace sw {

// Guarded by a lock because the playback engine's refill thread writes headers while the
// test's thread advances the clock and asks the position.
class TSimWaveOut : public TWaveOutDevice {
public:
    TSimWaveOut(TSimWaveSystem& system, TMessageTarget& window) : fSystem(system), fWindow(window) {
        fSystem.fOutputs.push_back(this);
    }
    // OpenOut refuses a new output while this list has an entry, so the device must be destroyed,
    // not merely closed, before another can be opened.
    ~TSimWaveOut() override { std::erase(fSystem.fOutputs, this); }

    MMRESULT Prepare(WAVEHDR*) override {
        std::lock_guard lock(fLock);
        // The count is compared before it is raised, so it is zero-based: with PrepareOutFailsAt
        // at 2 the third call fails. A failed call counts too, so the next one succeeds.
        if (fPrepares++ == fSystem.Faults.PrepareOutFailsAt) return MMSYSERR_NOMEM;
        return MMSYSERR_NOERROR;
    }
    MMRESULT Write(WAVEHDR* header) override {
        std::lock_guard lock(fLock);
        fSystem.fWriteLengths.push_back(header->dwBufferLength);
        fQueue.push_back(header);
        return MMSYSERR_NOERROR;
    }
    MMRESULT Pause() override {
        std::lock_guard lock(fLock);
        // A nonzero fault is itself the result returned, and the paused state stays as it was.
        if (fSystem.Faults.PauseOut) return fSystem.Faults.PauseOut;
        fPaused = true;
        return MMSYSERR_NOERROR;
    }
    MMRESULT Restart() override {
        std::lock_guard lock(fLock);
        if (fSystem.Faults.RestartOut) return fSystem.Faults.RestartOut;
        fPaused = false;
        return MMSYSERR_NOERROR;
    }
    MMRESULT Reset() override {
        std::lock_guard lock(fLock);
        // As the real call, a reset leaves a paused device paused.
        fPosition = 0;
        // Cleared along with the queue; otherwise the next header written would begin partway
        // through its data.
        fOffset = 0;
        while (!fQueue.empty()) Done();
        return MMSYSERR_NOERROR;
    }
    MMRESULT GetPosition(uint64_t& bytes) override {
        std::lock_guard lock(fLock);
        if (fSystem.Faults.PositionOut) return fSystem.Faults.PositionOut;
        bytes = fPosition;
        return MMSYSERR_NOERROR;
    }
    MMRESULT Close() override {
        std::lock_guard lock(fLock);
        return fQueue.empty() ? MMSYSERR_NOERROR : WAVERR_STILLPLAYING;
    }

    // Holds the lock throughout, so headers written meanwhile wait for the next advance.
    void Advance(uint32_t bytes) {
        std::lock_guard lock(fLock);
        // Example: with headers of 100 and 50 bytes queued, advancing by 120 finishes the first
        // and leaves fOffset at 20 in the second, fPosition having grown by 120. When the queue
        // runs dry the remaining bytes are dropped, so the position counts only data really
        // played.
        while (!fPaused && bytes > 0 && !fQueue.empty()) {
            WAVEHDR* header = fQueue.front();
            const uint32_t n = std::min(bytes, header->dwBufferLength - fOffset);
            const auto* from = reinterpret_cast<const uint8_t*>(header->lpData) + fOffset;
            fSystem.fPlayed.insert(fSystem.fPlayed.end(), from, from + n);
            fOffset += n;
            fPosition += n;
            bytes -= n;
            // A header of length zero gives n = 0 and is completed here without using up any
            // bytes.
            if (fOffset == header->dwBufferLength) {
                fOffset = 0;
                Done();
            }
        }
    }
    size_t Queued() const {
        std::lock_guard lock(fLock);
        return fQueue.size();
    }
    bool Paused() const {
        std::lock_guard lock(fLock);
        return fPaused;
    }

private:
    void Done() {
        WAVEHDR* header = fQueue.front();
        fQueue.pop_front();
        SetHeaderFlags(header, WHDR_DONE, WHDR_INQUEUE);
        fWindow.PostMessage(MM_WOM_DONE, uintptr_t(this), uintptr_t(header));
    }

    mutable std::mutex fLock;
    TSimWaveSystem& fSystem;
    TMessageTarget& fWindow;
    std::deque<WAVEHDR*> fQueue;
    uint32_t fOffset = 0;    // bytes of the front header already played
    uint64_t fPosition = 0;  // bytes since open or reset
    bool fPaused = false;
    int fPrepares = 0;
};

// Guarded by a lock because the thread the notifications go to gives buffers back while
// the test's thread advances the clock; recursive because a callback may add a buffer from
// inside the notification.
class TSimWaveIn : public TWaveInDevice {
public:
    // The source is copied, so a later SetInputFile affects only devices opened after it. The
    // position starts at InputPositionAtOpen, which lets a recording begin from a nonzero count;
    // Reset sets it to zero.
    TSimWaveIn(TSimWaveSystem& system, const WAVEFORMATEX& format, const TWaveCallback& callback)
        : fSystem(system), fCallback(callback), fSource(system.fInput),
          fSilence(format.wBitsPerSample == 8 ? 0x80 : 0), fPosition(system.InputPositionAtOpen) {
        fSystem.fInputs.push_back(this);
    }
    ~TSimWaveIn() override { std::erase(fSystem.fInputs, this); }

    // Kept apart from the constructor so that the callback gets the handle of a fully built
    // device. OpenIn calls it before handing the device over, so the notification precedes its
    // return.
    void Opened() { fCallback.Notify(HWAVEIN(this), MM_WIM_OPEN, 0); }

    MMRESULT Prepare(WAVEHDR*) override { return MMSYSERR_NOERROR; }
    MMRESULT AddBuffer(WAVEHDR* header) override {
        std::lock_guard lock(fLock);
        fQueue.push_back(header);
        return MMSYSERR_NOERROR;
    }
    MMRESULT Start() override {
        std::lock_guard lock(fLock);
        fStarted = true;
        return MMSYSERR_NOERROR;
    }
    MMRESULT Reset() override {
        std::lock_guard lock(fLock);
        fStarted = false;
        // fRead is not rewound, so a recording started after a reset goes on through the source
        // from where the last one stopped.
        fPosition = 0;
        while (!fQueue.empty()) {
            // Only the front buffer can be partly filled: with 300 bytes in it and two more
            // buffers queued, the three report 300, 0 and 0.
            fQueue.front()->dwBytesRecorded = fOffset;
            fOffset = 0;
            Filled();
        }
        return MMSYSERR_NOERROR;
    }
    MMRESULT GetPosition(uint64_t& bytes) override {
        std::lock_guard lock(fLock);
        bytes = fPosition;
        return MMSYSERR_NOERROR;
    }
    MMRESULT Close() override {
        std::lock_guard lock(fLock);
        if (!fQueue.empty()) return WAVERR_STILLPLAYING;
        fCallback.Notify(HWAVEIN(this), MM_WIM_CLOSE, 0);
        return MMSYSERR_NOERROR;
    }

    void Advance(uint32_t bytes) {
        std::lock_guard lock(fLock);
        // fStarted and the queue are tested again for each buffer because a callback run from
        // Filled may change them on this same thread, which the recursive lock lets in.
        while (fStarted && bytes > 0 && !fQueue.empty()) {
            WAVEHDR* header = fQueue.front();
            const uint32_t n = std::min(bytes, header->dwBufferLength - fOffset);
            for (uint32_t i = 0; i < n; ++i) {
                // Past the end of the source the buffer gets silence: 10 bytes left for a 16-byte
                // buffer give 10 of data and 6 of fSilence. With no source loaded, all of it is
                // silence.
                header->lpData[fOffset + i] =
                    char(fRead < fSource.size() ? fSource[fRead] : fSilence);
                ++fRead;
            }
            fOffset += n;
            fPosition += n;
            bytes -= n;
            if (fOffset == header->dwBufferLength) {
                header->dwBytesRecorded = fOffset;
                // Cleared before Filled, since a callback that re-enters the device must find the
                // offset belonging to the next buffer.
                fOffset = 0;
                Filled();
            }
        }
    }

private:
    void Filled() {
        WAVEHDR* header = fQueue.front();
        // Removed before the notification, so a callback can queue the same header again and have
        // it go to the back.
        fQueue.pop_front();
        SetHeaderFlags(header, WHDR_DONE, WHDR_INQUEUE);
        fCallback.Notify(HWAVEIN(this), MM_WIM_DATA, uintptr_t(header));
    }

    std::recursive_mutex fLock;
    TSimWaveSystem& fSystem;
    TWaveCallback fCallback;
    std::vector<uint8_t> fSource;
    uint8_t fSilence;
    std::deque<WAVEHDR*> fQueue;
    size_t fRead = 0;        // bytes of the source taken so far
    uint32_t fOffset = 0;    // bytes of the front buffer filled
    uint64_t fPosition = 0;  // bytes since open or reset
    bool fStarted = false;
};

TSimWaveSystem::TSimWaveSystem() = default;
TSimWaveSystem::~TSimWaveSystem() = default;

MMRESULT TSimWaveSystem::OpenOut(std::unique_ptr<TWaveOutDevice>& device, uint32_t deviceId,
                                 const WAVEFORMATEX&, TMessageTarget& window) {
    // Id 0 and WAVE_MAPPER both name the one simulated device.
    if (deviceId != WAVE_MAPPER && deviceId != 0) return MMSYSERR_BADDEVICEID;
    if (Faults.OpenOut) return Faults.OpenOut;
    if (!fOutputs.empty()) return MMSYSERR_ALLOCATED;
    device = std::make_unique<TSimWaveOut>(*this, window);
    return MMSYSERR_NOERROR;
}

MMRESULT TSimWaveSystem::InGetDevCaps(uint32_t deviceId, WAVEINCAPS& caps) {
    if (deviceId != WAVE_MAPPER && deviceId != 0) return MMSYSERR_BADDEVICEID;
    caps = WAVEINCAPS{};
    // The structure was zeroed above and the copy stops one byte short, so the name stays
    // terminated.
    std::strncpy(caps.szPname, "Simulated input", sizeof caps.szPname - 1);
    caps.dwFormats = InputFormats;
    caps.wChannels = 2;
    return MMSYSERR_NOERROR;
}

MMRESULT TSimWaveSystem::OpenIn(std::unique_ptr<TWaveInDevice>& device, uint32_t deviceId,
                                const WAVEFORMATEX& format, const TWaveCallback& callback,
                                uint32_t flags) {
    if (deviceId != WAVE_MAPPER && deviceId != 0) return MMSYSERR_BADDEVICEID;
    const uint32_t bit = StandardFormatBit(format);
    // A format with a standard bit must have that bit in InputFormats; one without a bit depends
    // on InputAcceptsOthers alone.
    if (bit ? !(InputFormats & bit) : !InputAcceptsOthers) return WAVERR_BADFORMAT;
    // A query ends before the fault and the in-use check, so it can succeed while an input is
    // open.
    if (flags & WAVE_FORMAT_QUERY) return MMSYSERR_NOERROR;
    if (Faults.OpenIn) return Faults.OpenIn;
    if (!fInputs.empty()) return MMSYSERR_ALLOCATED;
    auto in = std::make_unique<TSimWaveIn>(*this, format, callback);
    in->Opened();
    device = std::move(in);
    return MMSYSERR_NOERROR;
}

void TSimWaveSystem::Advance(uint32_t bytes) {
    // The loops run over copies because devices edit these lists as they come and go, which would
    // invalidate the iterators. Outputs advance before inputs, each by the full count.
    for (TSimWaveOut* out : std::vector<TSimWaveOut*>(fOutputs)) out->Advance(bytes);
    for (TSimWaveIn* in : std::vector<TSimWaveIn*>(fInputs)) in->Advance(bytes);
}

size_t TSimWaveSystem::QueuedOutput() const {
    size_t n = 0;
    // A partly played header still counts as one.
    for (const TSimWaveOut* out : fOutputs) n += out->Queued();
    return n;
}

bool TSimWaveSystem::OutputPaused() const {
    return !fOutputs.empty() && fOutputs.front()->Paused();
}

bool TSimWaveSystem::SetInputFile(const std::string& path) {
    TMmioFile file;
    if (!file.Open(path, MMIO_READ)) return false;
    MMCKINFO riff;
    riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
    if (file.Descend(riff, nullptr, MMIO_FINDRIFF) != 0) return false;
    MMCKINFO data;
    data.ckid = mmioFOURCC('d', 'a', 't', 'a');
    if (file.Descend(data, &riff, MMIO_FINDCHUNK) != 0) return false;
    // A test input; a size claimed beyond the file only shortens the read.
    std::vector<uint8_t> bytes(std::min<uint32_t>(data.cksize, 256u << 20));
    // The buffer is capped at 256 MiB, so its size fits the signed length. The file's format is
    // not examined: its bytes are recorded as they stand, whatever format the device is opened
    // with.
    const int32_t n = file.Read(bytes.data(), int32_t(bytes.size()));
    if (n < 0) return false;
    bytes.resize(size_t(n));
    // Replaced only once everything has succeeded, so a failed call keeps the earlier input.
    fInput = std::move(bytes);
    return true;
}

std::unique_ptr<TWaveSystem> CreateSimWaveSystem() { return std::make_unique<TSimWaveSystem>(); }

}  // namespace sw
