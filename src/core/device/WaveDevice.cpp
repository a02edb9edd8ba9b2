/*
 * Puts format checks and header bookkeeping in front of whichever wave backend CreateWaveSystem
 * picks. Open checks the format and keeps the device the backend made; a header is then prepared,
 * queued through Write or AddBuffer, and unprepared once the device has given it back. The flag
 * word in each header is shared with the device's thread, so it is read and changed atomically.
 * Operations on a handle with no open device answer MMSYSERR_INVALHANDLE.
 */
#include "WaveDevice.h"

#include <atomic>
#include <cstdlib>
#include <cstdio>
#include <cstring>

#include "WaveBackends.h"

namespace sw {
namespace {

std::string ErrorText(MMRESULT code, const char* side) {
    std::string text;
    switch (code) {
        case MMSYSERR_NOERROR: text = "The command completed without error"; break;
        case MMSYSERR_ERROR: text = std::string("The ") + side + " device failed"; break;
        case MMSYSERR_BADDEVICEID: text = std::string("There is no ") + side + " device with that number"; break;
        case MMSYSERR_ALLOCATED: text = std::string("The ") + side + " device is already in use"; break;
        case MMSYSERR_INVALHANDLE: text = std::string("The ") + side + " device is not open"; break;
        case MMSYSERR_NODRIVER: text = std::string("No ") + side + " device is available"; break;
        case MMSYSERR_NOMEM: text = std::string("Not enough memory for the ") + side + " device"; break;
        case MMSYSERR_INVALPARAM: text = std::string("Invalid request to the ") + side + " device"; break;
        case WAVERR_BADFORMAT: text = std::string("The ") + side + " device cannot use this wave format"; break;
        case WAVERR_STILLPLAYING: text = std::string("The ") + side + " device still holds buffers"; break;
        case WAVERR_UNPREPARED: text = std::string("The buffer is not prepared for the ") + side + " device"; break;
        default: {
            // The longest text, "Unknown audio output device error 4294967295", has 44 characters
            // and fits.
            char buffer[64];
            std::snprintf(buffer, sizeof buffer, "Unknown %s device error %u", side, unsigned(code));
            text = buffer;
        }
    }
    if (text.size() > 255) text.resize(255);
    return text;
}

// The formats the devices take: PCM of 8, 16, 24 or 32 bits or 32-bit float, mono or
// stereo, whole frames.
bool IsDevicePcm(const WAVEFORMATEX& f) {
    const bool pcm = f.wFormatTag == WAVE_FORMAT_PCM &&
                     (f.wBitsPerSample == 8 || f.wBitsPerSample == 16 || f.wBitsPerSample == 24 ||
                      f.wBitsPerSample == 32);
    const bool isFloat = f.wFormatTag == WAVE_FORMAT_IEEE_FLOAT && f.wBitsPerSample == 32;
    // The block size must match exactly: stereo 24-bit gives 2 * 24 / 8 = 6, so 24-bit samples
    // padded to 4 bytes each are refused.
    return (pcm || isFloat) && (f.nChannels == 1 || f.nChannels == 2) && f.nSamplesPerSec > 0 &&
           f.nBlockAlign == f.nChannels * f.wBitsPerSample / 8;
}

}  // namespace

std::string WaveOutErrorText(MMRESULT code) { return ErrorText(code, "audio output"); }
std::string WaveInErrorText(MMRESULT code) { return ErrorText(code, "audio input"); }

uint32_t StandardFormatBit(const WAVEFORMATEX& f) {
    if (f.wFormatTag != WAVE_FORMAT_PCM || (f.nChannels != 1 && f.nChannels != 2) ||
        (f.wBitsPerSample != 8 && f.wBitsPerSample != 16))
        return 0;
    int rateIndex;
    switch (f.nSamplesPerSec) {
        case 11025: rateIndex = 0; break;
        case 22050: rateIndex = 1; break;
        case 44100: rateIndex = 2; break;
        default: return 0;
    }
    // Four bits per rate, in the order mono 8, stereo 8, mono 16, stereo 16. For 44100 Hz stereo
    // 16-bit, rateIndex is 2 and within is 3, so bit 2 * 4 + 3 = 11 is set: 0x0800,
    // WAVE_FORMAT_4S16.
    const int within = (f.nChannels == 2 ? 1 : 0) + (f.wBitsPerSample == 16 ? 2 : 0);
    return 1u << (rateIndex * 4 + within);
}

// The fallback for a backend that does not override it: the name comes from the capabilities and
// is cut as they cut it. The length is bounded by the field, so a name without a NUL is not read
// past its end.
std::string TWaveSystem::InDeviceName(uint32_t deviceId) {
    WAVEINCAPS caps;
    if (InGetDevCaps(deviceId, caps) != MMSYSERR_NOERROR) return {};
    return std::string(caps.szPname, strnlen(caps.szPname, sizeof caps.szPname));
}

// The const_cast is there because atomic_ref takes a non-const object; the flags are only loaded.
// Acquire pairs with the release in SetHeaderFlags: a thread that sees a flag change also sees
// what the other thread wrote before making it.
uint32_t HeaderFlags(const WAVEHDR* header) noexcept {
    return std::atomic_ref<uint32_t>(const_cast<WAVEHDR*>(header)->dwFlags)
        .load(std::memory_order_acquire);
}

void SetHeaderFlags(WAVEHDR* header, uint32_t set, uint32_t clear) noexcept {
    std::atomic_ref<uint32_t> flags(header->dwFlags);
    uint32_t old = flags.load(std::memory_order_relaxed);
    // A failed exchange reloads old, so a bit another thread changed meanwhile is kept and not
    // overwritten. Clearing comes before setting: a bit in both masks ends up set.
    while (!flags.compare_exchange_weak(old, (old & ~clear) | set, std::memory_order_acq_rel)) {
    }
}

std::unique_ptr<TWaveSystem> CreateWaveSystem(const std::string& name) {
    std::string chosen = name;
    if (chosen.empty()) {
        const char* env = std::getenv("SPLICEWELL_AUDIO");
        // A variable that is set but empty counts as not set.
        chosen = env && *env ? env : "portaudio";
    }
    if (chosen == "portaudio") return CreatePortAudioWaveSystem();
    if (chosen == "sim") return CreateSimWaveSystem();
    throw EUserError("Unknown audio backend \"" + chosen + "\" (use sim or portaudio)");
}

// ---- what both directions share -----------------------------------------------------------

template <typename TDevice>
TWaveDeviceHandle<TDevice>::~TWaveDeviceHandle() {
    // Reset comes first because Close refuses while headers are queued.
    if (fDevice) {
        fDevice->Reset();
        fDevice->Close();
    }
}

template <typename TDevice>
TWaveDeviceHandle<TDevice>& TWaveDeviceHandle<TDevice>::operator=(
    TWaveDeviceHandle&& other) noexcept {
    // Without this check, assigning a handle to itself would move its device into old and close
    // it.
    if (this != &other) {
        // The device held so far is reset and closed as old goes.
        TWaveDeviceHandle old(std::move(*this));
        fDevice = std::move(other.fDevice);
    }
    return *this;
}

template <typename TDevice>
MMRESULT TWaveDeviceHandle<TDevice>::CanOpen(const WAVEFORMATEX& format) const {
    // A handle holds one device at a time, so the open one must be closed first. This is tested
    // before the format: a bad format on an open handle still gives MMSYSERR_ALLOCATED.
    if (fDevice) return MMSYSERR_ALLOCATED;
    return IsDevicePcm(format) ? MMSYSERR_NOERROR : WAVERR_BADFORMAT;
}

template <typename TDevice>
MMRESULT TWaveDeviceHandle<TDevice>::Adopt(MMRESULT opened, std::unique_ptr<TDevice>& device) {
    if (opened == MMSYSERR_NOERROR) fDevice = std::move(device);
    return opened;
}

template <typename TDevice>
MMRESULT TWaveDeviceHandle<TDevice>::PrepareHeader(WAVEHDR* header) {
    if (!fDevice) return MMSYSERR_INVALHANDLE;
    if (!header || !header->lpData) return MMSYSERR_INVALPARAM;
    // Preparing a header twice succeeds without asking the device again.
    if (HeaderFlags(header) & WHDR_PREPARED) return MMSYSERR_NOERROR;
    const MMRESULT r = fDevice->Prepare(header);
    if (r == MMSYSERR_NOERROR) SetHeaderFlags(header, WHDR_PREPARED, 0);
    return r;
}

template <typename TDevice>
MMRESULT TWaveDeviceHandle<TDevice>::UnprepareHeader(WAVEHDR* header) {
    if (!fDevice) return MMSYSERR_INVALHANDLE;
    if (!header) return MMSYSERR_INVALPARAM;
    // A queued header still belongs to the device. One that was never prepared passes and is left
    // unchanged.
    if (HeaderInQueue(header)) return WAVERR_STILLPLAYING;
    SetHeaderFlags(header, 0, WHDR_PREPARED);
    return MMSYSERR_NOERROR;
}

template <typename TDevice>
MMRESULT TWaveDeviceHandle<TDevice>::Queue(WAVEHDR* header, MMRESULT (TDevice::*hand)(WAVEHDR*),
                                           bool startEmpty) {
    if (!fDevice) return MMSYSERR_INVALHANDLE;
    if (!header) return MMSYSERR_INVALPARAM;
    const uint32_t flags = HeaderFlags(header);
    if (!(flags & WHDR_PREPARED)) return WAVERR_UNPREPARED;
    if (flags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
    // The count is cleared while the header is still the caller's; once handed over, the device's
    // thread may be filling it.
    if (startEmpty) header->dwBytesRecorded = 0;
    // The flags change before the hand-over, because the device's thread may finish with the
    // header before the call returns. Marking it afterwards could put WHDR_INQUEUE back on a
    // header that is already done.
    SetHeaderFlags(header, WHDR_INQUEUE, WHDR_DONE);
    const MMRESULT r = ((*fDevice).*hand)(header);
    // The header stays prepared, so the caller can queue it again or unprepare it.
    if (r != MMSYSERR_NOERROR) SetHeaderFlags(header, 0, WHDR_INQUEUE);
    return r;
}

template <typename TDevice>
MMRESULT TWaveDeviceHandle<TDevice>::Reset() {
    return fDevice ? fDevice->Reset() : MMSYSERR_INVALHANDLE;
}

template <typename TDevice>
MMRESULT TWaveDeviceHandle<TDevice>::GetPosition(uint64_t& bytes) {
    return fDevice ? fDevice->GetPosition(bytes) : MMSYSERR_INVALHANDLE;
}

template <typename TDevice>
MMRESULT TWaveDeviceHandle<TDevice>::Close() {
    if (!fDevice) return MMSYSERR_INVALHANDLE;
    const MMRESULT r = fDevice->Close();
    // When the backend refuses, for instance with WAVERR_STILLPLAYING, the device is kept: the
    // handle stays open and the caller can Reset and then Close again.
    if (r == MMSYSERR_NOERROR) fDevice.reset();
    return r;
}

// The member templates are defined only in this source file and the header declares these
// instantiations extern, so a further device type needs a line in both places.
template class TWaveDeviceHandle<TWaveOutDevice>;
template class TWaveDeviceHandle<TWaveInDevice>;

// ---- output -------------------------------------------------------------------------------

MMRESULT TWaveOut::Open(TWaveSystem& system, uint32_t deviceId, const WAVEFORMATEX& format,
                        TMessageTarget& window) {
    if (const MMRESULT refused = CanOpen(format)) return refused;
    std::unique_ptr<TWaveOutDevice> device;
    // Adopt takes device by reference and moves it only in its body, after OpenOut has filled it,
    // so the order in which the arguments are evaluated does not matter.
    return Adopt(system.OpenOut(device, deviceId, format, window), device);
}

MMRESULT TWaveOut::Write(WAVEHDR* header) { return Queue(header, &TWaveOutDevice::Write); }
MMRESULT TWaveOut::Pause() { return fDevice ? fDevice->Pause() : MMSYSERR_INVALHANDLE; }
MMRESULT TWaveOut::Restart() { return fDevice ? fDevice->Restart() : MMSYSERR_INVALHANDLE; }

// ---- input --------------------------------------------------------------------------------

MMRESULT TWaveIn::Open(TWaveSystem& system, uint32_t deviceId, const WAVEFORMATEX& format,
                       const TWaveCallback& callback) {
    if (const MMRESULT refused = CanOpen(format)) return refused;
    std::unique_ptr<TWaveInDevice> device;
    return Adopt(system.OpenIn(device, deviceId, format, callback, 0), device);
}

MMRESULT TWaveIn::QueryFormat(TWaveSystem& system, uint32_t deviceId, const WAVEFORMATEX& format) {
    // Needs no handle, so it can be asked while a device is open. The default callback has no
    // target, so a notification through it would go nowhere.
    if (!IsDevicePcm(format)) return WAVERR_BADFORMAT;
    std::unique_ptr<TWaveInDevice> none;
    return system.OpenIn(none, deviceId, format, TWaveCallback{}, WAVE_FORMAT_QUERY);
}

MMRESULT TWaveIn::AddBuffer(WAVEHDR* header) {
    return Queue(header, &TWaveInDevice::AddBuffer, true);
}

MMRESULT TWaveIn::Start() { return fDevice ? fDevice->Start() : MMSYSERR_INVALHANDLE; }

}  // namespace sw
