// The wave devices over PortAudio callback streams.
//
// The callback thread never allocates or blocks: headers reach it through preallocated
// lock-free queues, and it hands them back by flag changes and a posted notification (a
// ring push and an eventfd write). Every other call runs on the thread that owns the device.
// Reset and Close first stop the stream (Pa_AbortStream), after which the callback no longer
// runs, so they can walk the headers without racing it.
#include <pa_linux_alsa.h>
#include <portaudio.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "InputDeviceTable.h"
#include "QuietAudioProbe.h"
#include "WaveBackends.h"

namespace sw {
namespace {

// Gives a header to the callback thread, counted as queued before it can be seen there.
template <typename Queue>
MMRESULT HandOver(Queue& incoming, std::atomic<int>& queued, WAVEHDR* header) {
    queued.fetch_add(1, std::memory_order_relaxed);
    if (!incoming.Push(header)) {
        queued.fetch_sub(1, std::memory_order_relaxed);
        return MMSYSERR_NOMEM;
    }
    return MMSYSERR_NOERROR;
}

constexpr unsigned long kFramesPerBuffer = 1024;  // fewer than 256 gave xruns on PulseAudio
constexpr size_t kHeaderSlots = 64;               // the pool has 40; a power of two

MMRESULT FromPaError(PaError e) {
    switch (e) {
        case paNoError: return MMSYSERR_NOERROR;
        case paInsufficientMemory: return MMSYSERR_NOMEM;
        case paInvalidDevice:
        case paDeviceUnavailable: return MMSYSERR_NODRIVER;
        case paSampleFormatNotSupported:
        case paInvalidSampleRate:
        case paInvalidChannelCount: return WAVERR_BADFORMAT;
        case paBadStreamPtr: return MMSYSERR_INVALHANDLE;
        default: return MMSYSERR_ERROR;
    }
}

// The document's own samples: PortAudio takes every kind as it is stored (24 bits packed).
PaSampleFormat SampleFormatOf(const WAVEFORMATEX& f) {
    switch (SampleKindOf(f)) {
        case TSampleKind::UInt8: return paUInt8;
        case TSampleKind::Int24: return paInt24;
        case TSampleKind::Int32: return paInt32;
        case TSampleKind::Float32: return paFloat32;
        default: return paInt16;
    }
}

// The PortAudio device for a wave device number among the devices with output (or input)
// channels; WAVE_MAPPER is the default one.
PaDeviceIndex DeviceFor(uint32_t deviceId, bool output) {
    if (deviceId == WAVE_MAPPER) return output ? Pa_GetDefaultOutputDevice() : Pa_GetDefaultInputDevice();
    const PaDeviceIndex count = Pa_GetDeviceCount();
    uint32_t seen = 0;
    for (PaDeviceIndex i = 0; i < count; ++i) {
        const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
        if (!info || (output ? info->maxOutputChannels : info->maxInputChannels) <= 0) continue;
        if (seen++ == deviceId) return i;
    }
    return paNoDevice;
}

uint32_t CountDevices(bool output) {
    const PaDeviceIndex count = Pa_GetDeviceCount();
    uint32_t n = 0;
    for (PaDeviceIndex i = 0; i < count; ++i) {
        const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
        if (info && (output ? info->maxOutputChannels : info->maxInputChannels) > 0) ++n;
    }
    return n;
}

PaStreamParameters ParametersFor(PaDeviceIndex device, const WAVEFORMATEX& format, bool output) {
    const PaDeviceInfo* info = Pa_GetDeviceInfo(device);
    PaStreamParameters p{};
    p.device = device;
    p.channelCount = format.nChannels;
    p.sampleFormat = SampleFormatOf(format);
    p.suggestedLatency = info ? (output ? info->defaultHighOutputLatency : info->defaultHighInputLatency) : 0.1;
    p.hostApiSpecificStreamInfo = nullptr;
    return p;
}

// An input entry's stream parameters. A PulseAudio source is opened through the ALSA plug-in
// by a device name of its own, which alsa carries: alsa and entry must outlive the parameters.
PaStreamParameters InputParameters(const TInputEntry& entry, const WAVEFORMATEX& format,
                                   PaAlsaStreamInfo& alsa) {
    PaStreamParameters p = ParametersFor(entry.Index, format, false);
    if (entry.AlsaPcm.empty()) return p;
    PaAlsa_InitializeStreamInfo(&alsa);
    alsa.deviceString = entry.AlsaPcm.c_str();
    p.device = paUseHostApiSpecificDeviceSpecification;
    p.hostApiSpecificStreamInfo = &alsa;
    return p;
}

// PortAudio's devices as the input table takes them.
std::vector<TPaDeviceSummary> DeviceSummaries() {
    std::vector<TPaDeviceSummary> devices;
    const PaDeviceIndex count = Pa_GetDeviceCount();
    for (PaDeviceIndex i = 0; i < count; ++i) {
        const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
        if (!info) continue;
        const PaHostApiInfo* host = Pa_GetHostApiInfo(info->hostApi);
        devices.push_back({i, host && host->name ? host->name : "", info->name ? info->name : "",
                           info->maxInputChannels > 0});
    }
    return devices;
}

// One PortAudio callback stream of a device; aborted and closed when its device goes.
class TPaStream {
public:
    TPaStream() = default;
    ~TPaStream() {
        if (fStream) {
            Pa_AbortStream(fStream);
            Pa_CloseStream(fStream);
        }
    }
    TPaStream(const TPaStream&) = delete;
    TPaStream& operator=(const TPaStream&) = delete;

    PaError Open(const PaStreamParameters* in, const PaStreamParameters* out, double rate,
                 PaStreamCallback* callback, void* user) {
        const PaError e = Pa_OpenStream(&fStream, in, out, rate, kFramesPerBuffer, paClipOff,
                                        callback, user);
        if (e != paNoError) fStream = nullptr;
        return e;
    }
    PaError Start() { return Pa_StartStream(fStream); }
    // Stops the callback at once; a stream that is not running is no error.
    PaError Abort() {
        const PaError e = Pa_AbortStream(fStream);
        return e == paStreamIsStopped ? paNoError : e;
    }
    // Stops and closes it; on failure the stream stays open.
    PaError Close() {
        if (const PaError e = Abort()) return e;
        if (const PaError e = Pa_CloseStream(fStream)) return e;
        fStream = nullptr;
        return paNoError;
    }
    const PaStreamInfo* Info() const { return Pa_GetStreamInfo(fStream); }

private:
    PaStream* fStream = nullptr;
};

// ---- output -------------------------------------------------------------------------------

class TPaWaveOut : public TWaveOutDevice {
public:
    TPaWaveOut(const WAVEFORMATEX& format, TMessageTarget& window)
        : fWindow(window), fBlockAlign(format.nBlockAlign),
          fSilence(format.wBitsPerSample == 8 ? 0x80 : 0) {}

    MMRESULT Open(PaDeviceIndex device, const WAVEFORMATEX& format) {
        const PaStreamParameters out = ParametersFor(device, format, true);
        if (Pa_IsFormatSupported(nullptr, &out, format.nSamplesPerSec) != paFormatIsSupported)
            return WAVERR_BADFORMAT;
        const PaError e = fStream.Open(nullptr, &out, format.nSamplesPerSec, &TPaWaveOut::Callback, this);
        if (e != paNoError) return FromPaError(e);
        // Bytes handed to the stream reach the listener this many callbacks later; one more
        // for the host's own period.
        const PaStreamInfo* info = fStream.Info();
        const double latency = info ? info->outputLatency : 0.1;
        fOutputLatency = latency;
        fLatencyCallbacks = std::clamp<size_t>(
            size_t(std::ceil(latency * format.nSamplesPerSec / kFramesPerBuffer)) + 1, 1,
            kHistory - 1);
        return FromPaError(fStream.Start());
    }

    MMRESULT Prepare(WAVEHDR*) override { return MMSYSERR_NOERROR; }

    MMRESULT Write(WAVEHDR* header) override { return HandOver(fIncoming, fQueued, header); }

    // The stream keeps running and plays silence, so no queued audio is dropped (a stopped
    // ALSA stream loses what the host still held).
    MMRESULT Pause() override {
        fPaused.store(true, std::memory_order_release);
        return MMSYSERR_NOERROR;
    }
    MMRESULT Restart() override {
        fPaused.store(false, std::memory_order_release);
        return MMSYSERR_NOERROR;
    }

    MMRESULT Reset() override {
        if (const PaError e = fStream.Abort()) return FromPaError(e);
        // The callback is stopped: everything it held comes back, oldest first.
        for (size_t i = 0; i < fPendingCount; ++i) Done(fPending[(fPendingFirst + i) % kHeaderSlots].Header);
        fPendingFirst = fPendingCount = 0;
        if (fCurrent) Done(fCurrent);
        fCurrent = nullptr;
        fOffset = 0;
        WAVEHDR* header = nullptr;
        while (fIncoming.Pop(header)) Done(header);
        fConsumed = 0;
        fHistory.fill(0);
        fHistoryNext = 0;
        fHeard.store(0, std::memory_order_release);
        fAwaitingFirstCopy = true;
        return FromPaError(fStream.Start());
    }

    MMRESULT GetPosition(uint64_t& bytes) override {
        bytes = fHeard.load(std::memory_order_acquire);
        return MMSYSERR_NOERROR;
    }

    MMRESULT Close() override {
        if (fQueued.load(std::memory_order_acquire) > 0) return WAVERR_STILLPLAYING;
        return FromPaError(fStream.Close());
    }

    void Stats(TPaOutStats& stats) const noexcept {
        stats.Underflows = fUnderflows.load(std::memory_order_relaxed);
        stats.FirstCopyNs = fFirstCopyNs.load(std::memory_order_acquire);
        stats.OutputLatency = fOutputLatency;
    }

private:
    static constexpr size_t kHistory = 64;
    struct TPending {
        WAVEHDR* Header;
        uint64_t End;  // data bytes consumed when its last byte went out
    };

    void Done(WAVEHDR* header) noexcept {
        SetHeaderFlags(header, WHDR_DONE, WHDR_INQUEUE);
        fQueued.fetch_sub(1, std::memory_order_acq_rel);
        fWindow.PostMessage(MM_WOM_DONE, uintptr_t(this), uintptr_t(header));
    }

    // ---- called by the PortAudio callback thread ----
    static int Callback(const void*, void* output, unsigned long frames,
                        const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags flags, void* self) {
        auto* me = static_cast<TPaWaveOut*>(self);
        if (flags & paOutputUnderflow) me->fUnderflows.fetch_add(1, std::memory_order_relaxed);
        me->Fill(static_cast<uint8_t*>(output), frames * me->fBlockAlign);
        return paContinue;
    }

    void Fill(uint8_t* out, size_t bytes) noexcept {
        size_t data = 0;
        if (!fPaused.load(std::memory_order_acquire)) {
            while (data < bytes) {
                if (!fCurrent && !fIncoming.Pop(fCurrent)) break;
                const size_t n = std::min<size_t>(bytes - data, fCurrent->dwBufferLength - fOffset);
                std::memcpy(out + data, fCurrent->lpData + fOffset, n);
                data += n;
                fOffset += uint32_t(n);
                fConsumed += n;
                if (fOffset >= fCurrent->dwBufferLength) {
                    if (fPendingCount < kHeaderSlots)
                        fPending[(fPendingFirst + fPendingCount++) % kHeaderSlots] = {fCurrent, fConsumed};
                    else
                        Done(fCurrent);
                    fCurrent = nullptr;
                    fOffset = 0;
                }
            }
        }
        if (data < bytes) std::memset(out + data, fSilence, bytes - data);
        if (data > 0 && fAwaitingFirstCopy) {
            fAwaitingFirstCopy = false;
            fFirstCopyNs.store(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count(),
                               std::memory_order_release);
        }

        fHistory[fHistoryNext] = data;
        fHistoryNext = (fHistoryNext + 1) % kHistory;
        uint64_t notHeard = 0;
        for (size_t k = 1; k <= fLatencyCallbacks; ++k)
            notHeard += fHistory[(fHistoryNext + kHistory - k) % kHistory];
        const uint64_t heard = fConsumed > notHeard ? fConsumed - notHeard : 0;
        fHeard.store(heard, std::memory_order_release);
        while (fPendingCount > 0 && fPending[fPendingFirst].End <= heard) {
            Done(fPending[fPendingFirst].Header);
            fPendingFirst = (fPendingFirst + 1) % kHeaderSlots;
            --fPendingCount;
        }
    }

    TMessageTarget& fWindow;
    const uint32_t fBlockAlign;
    const uint8_t fSilence;
    size_t fLatencyCallbacks = 1;
    TBoundedQueue<WAVEHDR*, kHeaderSlots> fIncoming;
    std::atomic<bool> fPaused{false};
    std::atomic<int> fQueued{0};
    std::atomic<uint64_t> fHeard{0};
    double fOutputLatency = 0;
    // For measuring (PortAudioOutStats): cheap enough for the callback, no allocation.
    std::atomic<uint64_t> fUnderflows{0};
    std::atomic<int64_t> fFirstCopyNs{0};
    // Owned by the callback while the stream runs.
    bool fAwaitingFirstCopy = true;
    WAVEHDR* fCurrent = nullptr;
    uint32_t fOffset = 0;
    uint64_t fConsumed = 0;
    std::array<TPending, kHeaderSlots> fPending{};
    size_t fPendingFirst = 0;
    size_t fPendingCount = 0;
    std::array<uint64_t, kHistory> fHistory{};
    size_t fHistoryNext = 0;
    // Last, so that the stream has stopped before what its callback uses goes.
    TPaStream fStream;
};

// ---- input --------------------------------------------------------------------------------

class TPaWaveIn : public TWaveInDevice {
public:
    explicit TPaWaveIn(const WAVEFORMATEX& format, const TWaveCallback& callback)
        : fCallback(callback), fBlockAlign(format.nBlockAlign) {}

    MMRESULT Open(const PaStreamParameters& in, const WAVEFORMATEX& format) {
        const PaError e = fStream.Open(&in, nullptr, format.nSamplesPerSec, &TPaWaveIn::Callback, this);
        if (e != paNoError) return FromPaError(e);
        fCallback.Notify(HWAVEIN(this), MM_WIM_OPEN, 0);
        return MMSYSERR_NOERROR;
    }

    MMRESULT Prepare(WAVEHDR*) override { return MMSYSERR_NOERROR; }

    MMRESULT AddBuffer(WAVEHDR* header) override { return HandOver(fIncoming, fQueued, header); }

    MMRESULT Start() override {
        if (fStarted) return MMSYSERR_NOERROR;
        const PaError e = fStream.Start();
        if (e == paNoError) fStarted = true;
        return FromPaError(e);
    }

    MMRESULT Reset() override {
        if (const PaError e = fStream.Abort()) return FromPaError(e);
        fStarted = false;
        if (fCurrent) {
            fCurrent->dwBytesRecorded = fOffset;
            Filled(fCurrent);
        }
        fCurrent = nullptr;
        fOffset = 0;
        WAVEHDR* header = nullptr;
        while (fIncoming.Pop(header)) {
            header->dwBytesRecorded = 0;
            Filled(header);
        }
        fCaptured.store(0, std::memory_order_release);
        return MMSYSERR_NOERROR;
    }

    MMRESULT GetPosition(uint64_t& bytes) override {
        bytes = fCaptured.load(std::memory_order_acquire);
        return MMSYSERR_NOERROR;
    }

    MMRESULT Close() override {
        if (fQueued.load(std::memory_order_acquire) > 0) return WAVERR_STILLPLAYING;
        if (const PaError e = fStream.Close()) return FromPaError(e);
        fStarted = false;
        fCallback.Notify(HWAVEIN(this), MM_WIM_CLOSE, 0);
        return MMSYSERR_NOERROR;
    }

private:
    void Filled(WAVEHDR* header) noexcept {
        SetHeaderFlags(header, WHDR_DONE, WHDR_INQUEUE);
        fQueued.fetch_sub(1, std::memory_order_acq_rel);
        fCallback.Notify(HWAVEIN(this), MM_WIM_DATA, uintptr_t(header));
    }

    // ---- called by the PortAudio callback thread ----
    static int Callback(const void* input, void*, unsigned long frames,
                        const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags, void* self) {
        auto* me = static_cast<TPaWaveIn*>(self);
        if (input) me->Take(static_cast<const uint8_t*>(input), frames * me->fBlockAlign);
        return paContinue;
    }

    void Take(const uint8_t* in, size_t bytes) noexcept {
        size_t done = 0;
        while (done < bytes) {
            if (!fCurrent && !fIncoming.Pop(fCurrent)) break;  // no buffer: the rest is lost
            const size_t n = std::min<size_t>(bytes - done, fCurrent->dwBufferLength - fOffset);
            std::memcpy(fCurrent->lpData + fOffset, in + done, n);
            done += n;
            fOffset += uint32_t(n);
            if (fOffset >= fCurrent->dwBufferLength) {
                fCurrent->dwBytesRecorded = fOffset;
                Filled(fCurrent);
                fCurrent = nullptr;
                fOffset = 0;
            }
        }
        fCaptured.fetch_add(done, std::memory_order_acq_rel);
    }

    TWaveCallback fCallback;
    const uint32_t fBlockAlign;
    bool fStarted = false;
    TBoundedQueue<WAVEHDR*, kHeaderSlots> fIncoming;
    std::atomic<int> fQueued{0};
    std::atomic<uint64_t> fCaptured{0};
    WAVEHDR* fCurrent = nullptr;  // owned by the callback while the stream runs
    uint32_t fOffset = 0;
    // Last, so that the stream has stopped before what its callback uses goes.
    TPaStream fStream;
};

// ---- the system ---------------------------------------------------------------------------

class TPortAudioSystem : public TWaveSystem {
public:
    // PortAudio's start-up (about 50 ms of probing the sound libraries) runs on a thread of
    // its own, so a program can do its own start-up meanwhile; the first call waits for it.
    TPortAudioSystem() {
        try {
            fStarting = std::thread([this] { fInitialised = InitialiseQuietly(); });
        } catch (const std::system_error&) {
            fInitialised = InitialiseQuietly();
        }
    }
    ~TPortAudioSystem() override {
        if (Ready()) Pa_Terminate();
    }
    TPortAudioSystem(const TPortAudioSystem&) = delete;
    TPortAudioSystem& operator=(const TPortAudioSystem&) = delete;

    std::string Name() const override { return "portaudio"; }

    uint32_t OutNumDevs() override { return Ready() ? CountDevices(true) : 0; }

    MMRESULT OpenOut(std::unique_ptr<TWaveOutDevice>& device, uint32_t deviceId,
                     const WAVEFORMATEX& format, TMessageTarget& window) override {
        if (!Ready()) return MMSYSERR_NODRIVER;
        const PaDeviceIndex index = DeviceFor(deviceId, true);
        if (index == paNoDevice) return deviceId == WAVE_MAPPER ? MMSYSERR_NODRIVER : MMSYSERR_BADDEVICEID;
        auto out = std::make_unique<TPaWaveOut>(format, window);
        const MMRESULT r = out->Open(index, format);
        if (r == MMSYSERR_NOERROR) device = std::move(out);
        return r;
    }

    uint32_t InNumDevs() override {
        if (!Ready()) return 0;
        const std::lock_guard lock(fInputsLock);
        fInputs = TakeInputs();
        return uint32_t(fInputs->Entries.size());
    }

    std::string InDeviceName(uint32_t deviceId) override {
        if (!Ready()) return {};
        const std::lock_guard lock(fInputsLock);
        const TInputDeviceTable& inputs = Inputs();
        if (deviceId == WAVE_MAPPER)
            return Pa_GetDefaultInputDevice() == paNoDevice ? std::string() : inputs.DefaultName;
        return deviceId < inputs.Entries.size() ? inputs.Entries[deviceId].Name : std::string();
    }

    MMRESULT InGetDevCaps(uint32_t deviceId, WAVEINCAPS& caps) override {
        if (!Ready()) return MMSYSERR_NODRIVER;
        const std::lock_guard lock(fInputsLock);
        const std::optional<TInputEntry> entry = InputFor(deviceId);
        const PaDeviceInfo* info = entry ? Pa_GetDeviceInfo(entry->Index) : nullptr;
        if (!info) return MMSYSERR_BADDEVICEID;
        caps = WAVEINCAPS{};
        std::strncpy(caps.szPname, entry->Name.c_str(), sizeof caps.szPname - 1);
        caps.wChannels = uint16_t(std::min(info->maxInputChannels, 2));
        for (uint32_t rate : {11025u, 22050u, 44100u})
            for (uint16_t channels : {uint16_t(1), uint16_t(2)})
                for (uint16_t bits : {uint16_t(8), uint16_t(16)}) {
                    const WAVEFORMATEX f = PcmFormat(rate, channels, bits);
                    PaAlsaStreamInfo alsa;
                    const PaStreamParameters in = InputParameters(*entry, f, alsa);
                    if (Pa_IsFormatSupported(&in, nullptr, rate) == paFormatIsSupported)
                        caps.dwFormats |= StandardFormatBit(f);
                }
        return MMSYSERR_NOERROR;
    }

    MMRESULT OpenIn(std::unique_ptr<TWaveInDevice>& device, uint32_t deviceId,
                    const WAVEFORMATEX& format, const TWaveCallback& callback,
                    uint32_t flags) override {
        if (!Ready()) return MMSYSERR_NODRIVER;
        const std::lock_guard lock(fInputsLock);
        const std::optional<TInputEntry> entry = InputFor(deviceId);
        if (!entry) return deviceId == WAVE_MAPPER ? MMSYSERR_NODRIVER : MMSYSERR_BADDEVICEID;
        PaAlsaStreamInfo alsa;
        const PaStreamParameters in = InputParameters(*entry, format, alsa);
        if (Pa_IsFormatSupported(&in, nullptr, format.nSamplesPerSec) != paFormatIsSupported)
            return WAVERR_BADFORMAT;
        if (flags & WAVE_FORMAT_QUERY) return MMSYSERR_NOERROR;
        auto dev = std::make_unique<TPaWaveIn>(format, callback);
        const MMRESULT r = dev->Open(in, format);
        if (r == MMSYSERR_NOERROR) device = std::move(dev);
        return r;
    }

private:
    static bool InitialiseQuietly() {
        const TQuietAudioProbe quiet;
        return Pa_Initialize() == paNoError;
    }

    // Whether PortAudio started, once its start-up has ended.
    bool Ready() {
        std::call_once(fJoined, [this] {
            if (fStarting.joinable()) fStarting.join();
        });
        return fInitialised;
    }

    static TInputDeviceTable TakeInputs() {
        return MakeInputDeviceTable(DeviceSummaries(), Pa_GetDefaultInputDevice(), ListPulseSources());
    }
    // The table InNumDevs last took; taken here when nothing listed the devices first.
    const TInputDeviceTable& Inputs() {
        if (!fInputs) fInputs = TakeInputs();
        return *fInputs;
    }
    // The entry of an input device id; WAVE_MAPPER is PortAudio's default input device.
    std::optional<TInputEntry> InputFor(uint32_t deviceId) {
        if (deviceId == WAVE_MAPPER) {
            const PaDeviceIndex index = Pa_GetDefaultInputDevice();
            if (index == paNoDevice) return std::nullopt;
            return TInputEntry{index, "", Inputs().DefaultName};
        }
        const TInputDeviceTable& inputs = Inputs();
        if (deviceId >= inputs.Entries.size()) return std::nullopt;
        return inputs.Entries[deviceId];
    }

    bool fInitialised = false;  // written by fStarting, read after Ready() joined it
    std::mutex fInputsLock;
    std::optional<TInputDeviceTable> fInputs;  // under fInputsLock
    std::thread fStarting;
    std::once_flag fJoined;
};

}  // namespace

std::unique_ptr<TWaveSystem> CreatePortAudioWaveSystem() { return std::make_unique<TPortAudioSystem>(); }

bool PortAudioOutStats(uintptr_t handle, TPaOutStats& stats) {
    const auto* device = dynamic_cast<const TPaWaveOut*>(reinterpret_cast<const TWaveOutDevice*>(handle));
    if (!device) return false;
    device->Stats(stats);
    return true;
}

}  // namespace sw
