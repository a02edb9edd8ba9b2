#include "WaveDevice.h"

#include <atomic>
#include <cstdlib>
#include <cstdio>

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
            char buffer[64];
            std::snprintf(buffer, sizeof buffer, "Unknown %s device error %u", side, unsigned(code));
            text = buffer;
        }
    }
    if (text.size() > 255) text.resize(255);
    return text;
}

// The formats the devices take: PCM, 8 or 16 bits, mono or stereo, whole frames.
bool IsDevicePcm(const WAVEFORMATEX& f) {
    return f.wFormatTag == WAVE_FORMAT_PCM && (f.wBitsPerSample == 8 || f.wBitsPerSample == 16) &&
           (f.nChannels == 1 || f.nChannels == 2) && f.nSamplesPerSec > 0 &&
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
    const int within = (f.nChannels == 2 ? 1 : 0) + (f.wBitsPerSample == 16 ? 2 : 0);
    return 1u << (rateIndex * 4 + within);
}

WAVEFORMATEX PcmFormat(uint32_t rate, uint16_t channels, uint16_t bits) {
    WAVEFORMATEX f;
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = channels;
    f.nSamplesPerSec = rate;
    f.nBlockAlign = uint16_t(channels * bits / 8);
    f.nAvgBytesPerSec = rate * f.nBlockAlign;
    f.wBitsPerSample = bits;
    return f;
}

uint32_t HeaderFlags(const WAVEHDR* header) noexcept {
    return std::atomic_ref<uint32_t>(const_cast<WAVEHDR*>(header)->dwFlags)
        .load(std::memory_order_acquire);
}

void SetHeaderFlags(WAVEHDR* header, uint32_t set, uint32_t clear) noexcept {
    std::atomic_ref<uint32_t> flags(header->dwFlags);
    uint32_t old = flags.load(std::memory_order_relaxed);
    while (!flags.compare_exchange_weak(old, (old & ~clear) | set, std::memory_order_acq_rel)) {
    }
}

std::unique_ptr<TWaveSystem> CreateWaveSystem(const std::string& name) {
    std::string chosen = name;
    if (chosen.empty()) {
        const char* env = std::getenv("SPLICEWELL_AUDIO");
        chosen = env && *env ? env : "portaudio";
    }
    if (chosen == "portaudio") return CreatePortAudioWaveSystem();
    if (chosen == "sim") return CreateSimWaveSystem();
    throw EUserError("Unknown audio backend \"" + chosen + "\" (use sim or portaudio)");
}

namespace {

// Header preparation is the same for both directions.
template <typename Device>
MMRESULT PrepareHeaderOn(Device* device, WAVEHDR* header) {
    if (!device) return MMSYSERR_INVALHANDLE;
    if (!header || !header->lpData) return MMSYSERR_INVALPARAM;
    if (HeaderFlags(header) & WHDR_PREPARED) return MMSYSERR_NOERROR;
    const MMRESULT r = device->Prepare(header);
    if (r == MMSYSERR_NOERROR) SetHeaderFlags(header, WHDR_PREPARED, 0);
    return r;
}

MMRESULT UnprepareHeaderOf(bool open, WAVEHDR* header) {
    if (!open) return MMSYSERR_INVALHANDLE;
    if (!header) return MMSYSERR_INVALPARAM;
    if (HeaderInQueue(header)) return WAVERR_STILLPLAYING;
    SetHeaderFlags(header, 0, WHDR_PREPARED);
    return MMSYSERR_NOERROR;
}

}  // namespace

// ---- output -------------------------------------------------------------------------------

TWaveOut::~TWaveOut() {
    if (fDevice) {
        fDevice->Reset();
        fDevice->Close();
    }
}

TWaveOut& TWaveOut::operator=(TWaveOut&& other) noexcept {
    if (this != &other) {
        TWaveOut old(std::move(*this));
        fDevice = std::move(other.fDevice);
    }
    return *this;
}

MMRESULT TWaveOut::Open(TWaveSystem& system, uint32_t deviceId, const WAVEFORMATEX& format,
                        TMessageTarget& window) {
    if (fDevice) return MMSYSERR_ALLOCATED;
    if (!IsDevicePcm(format)) return WAVERR_BADFORMAT;
    std::unique_ptr<TWaveOutDevice> device;
    const MMRESULT r = system.OpenOut(device, deviceId, format, window);
    if (r == MMSYSERR_NOERROR) fDevice = std::move(device);
    return r;
}

MMRESULT TWaveOut::PrepareHeader(WAVEHDR* header) { return PrepareHeaderOn(fDevice.get(), header); }

MMRESULT TWaveOut::UnprepareHeader(WAVEHDR* header) {
    return UnprepareHeaderOf(bool(fDevice), header);
}

MMRESULT TWaveOut::Write(WAVEHDR* header) {
    if (!fDevice) return MMSYSERR_INVALHANDLE;
    if (!header) return MMSYSERR_INVALPARAM;
    const uint32_t flags = HeaderFlags(header);
    if (!(flags & WHDR_PREPARED)) return WAVERR_UNPREPARED;
    if (flags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
    SetHeaderFlags(header, WHDR_INQUEUE, WHDR_DONE);
    const MMRESULT r = fDevice->Write(header);
    if (r != MMSYSERR_NOERROR) SetHeaderFlags(header, 0, WHDR_INQUEUE);
    return r;
}

MMRESULT TWaveOut::Pause() { return fDevice ? fDevice->Pause() : MMSYSERR_INVALHANDLE; }
MMRESULT TWaveOut::Restart() { return fDevice ? fDevice->Restart() : MMSYSERR_INVALHANDLE; }
MMRESULT TWaveOut::Reset() { return fDevice ? fDevice->Reset() : MMSYSERR_INVALHANDLE; }

MMRESULT TWaveOut::GetPosition(uint32_t& bytes) {
    return fDevice ? fDevice->GetPosition(bytes) : MMSYSERR_INVALHANDLE;
}

MMRESULT TWaveOut::Close() {
    if (!fDevice) return MMSYSERR_INVALHANDLE;
    const MMRESULT r = fDevice->Close();
    if (r == MMSYSERR_NOERROR) fDevice.reset();
    return r;
}

// ---- input --------------------------------------------------------------------------------

TWaveIn::~TWaveIn() {
    if (fDevice) {
        fDevice->Reset();
        fDevice->Close();
    }
}

TWaveIn& TWaveIn::operator=(TWaveIn&& other) noexcept {
    if (this != &other) {
        TWaveIn old(std::move(*this));
        fDevice = std::move(other.fDevice);
    }
    return *this;
}

MMRESULT TWaveIn::Open(TWaveSystem& system, uint32_t deviceId, const WAVEFORMATEX& format,
                       const TWaveCallback& callback) {
    if (fDevice) return MMSYSERR_ALLOCATED;
    if (!IsDevicePcm(format)) return WAVERR_BADFORMAT;
    std::unique_ptr<TWaveInDevice> device;
    const MMRESULT r = system.OpenIn(device, deviceId, format, callback, 0);
    if (r == MMSYSERR_NOERROR) fDevice = std::move(device);
    return r;
}

MMRESULT TWaveIn::QueryFormat(TWaveSystem& system, uint32_t deviceId, const WAVEFORMATEX& format) {
    if (!IsDevicePcm(format)) return WAVERR_BADFORMAT;
    std::unique_ptr<TWaveInDevice> none;
    return system.OpenIn(none, deviceId, format, TWaveCallback{}, WAVE_FORMAT_QUERY);
}

MMRESULT TWaveIn::PrepareHeader(WAVEHDR* header) { return PrepareHeaderOn(fDevice.get(), header); }

MMRESULT TWaveIn::UnprepareHeader(WAVEHDR* header) {
    return UnprepareHeaderOf(bool(fDevice), header);
}

MMRESULT TWaveIn::AddBuffer(WAVEHDR* header) {
    if (!fDevice) return MMSYSERR_INVALHANDLE;
    if (!header) return MMSYSERR_INVALPARAM;
    const uint32_t flags = HeaderFlags(header);
    if (!(flags & WHDR_PREPARED)) return WAVERR_UNPREPARED;
    if (flags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
    header->dwBytesRecorded = 0;
    SetHeaderFlags(header, WHDR_INQUEUE, WHDR_DONE);
    const MMRESULT r = fDevice->AddBuffer(header);
    if (r != MMSYSERR_NOERROR) SetHeaderFlags(header, 0, WHDR_INQUEUE);
    return r;
}

MMRESULT TWaveIn::Start() { return fDevice ? fDevice->Start() : MMSYSERR_INVALHANDLE; }
MMRESULT TWaveIn::Reset() { return fDevice ? fDevice->Reset() : MMSYSERR_INVALHANDLE; }

MMRESULT TWaveIn::GetPosition(uint32_t& bytes) {
    return fDevice ? fDevice->GetPosition(bytes) : MMSYSERR_INVALHANDLE;
}

MMRESULT TWaveIn::Close() {
    if (!fDevice) return MMSYSERR_INVALHANDLE;
    const MMRESULT r = fDevice->Close();
    if (r == MMSYSERR_NOERROR) fDevice.reset();
    return r;
}

}  // namespace sw
