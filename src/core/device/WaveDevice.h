#pragma once
// Wave output and input devices with the calls and notifications the program was written
// against (waveOut*, waveIn*), over two backends: PortAudio, and a simulated device with a
// clock the tests advance (WaveDeviceSim.h). Qt-free.
//
// Threads: a device object is used by the thread that opened it, except that the one thread
// the notifications go to may also give buffers back (the recording thread's
// TWaveIn::AddBuffer, the playback engine's refill thread's TWaveOut::Write; never at the
// same time as the opening thread's calls) and GetPosition may be asked from either.
// Notifications are posted from the backend's own thread (PortAudio's callback thread) or,
// for the simulated device, from the thread that advances its clock.
#include <cstdint>
#include <memory>
#include <string>

#include "audio/PcmFormat.h"
#include "platform/Errors.h"
#include "platform/MessageQueue.h"
#include "platform/WinTypes.h"

namespace sw {

using MMRESULT = uint32_t;

constexpr MMRESULT MMSYSERR_NOERROR = 0;
constexpr MMRESULT MMSYSERR_ERROR = 1;
constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;
constexpr MMRESULT MMSYSERR_ALLOCATED = 4;
constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
constexpr MMRESULT MMSYSERR_NODRIVER = 6;
constexpr MMRESULT MMSYSERR_NOMEM = 7;
constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
constexpr MMRESULT WAVERR_BADFORMAT = 32;
constexpr MMRESULT WAVERR_STILLPLAYING = 33;
constexpr MMRESULT WAVERR_UNPREPARED = 34;

// Notification message numbers (wParam the device handle, lParam the header or 0).
constexpr uint32_t MM_WOM_DONE = 0x3BD;
constexpr uint32_t MM_WIM_OPEN = 0x3BE;
constexpr uint32_t MM_WIM_CLOSE = 0x3BF;
constexpr uint32_t MM_WIM_DATA = 0x3C0;

// Open flag: only ask whether the format would be accepted; no device is opened.
constexpr uint32_t WAVE_FORMAT_QUERY = 0x0001;

// The standard format bits of a device's capabilities: 11/22/44 kHz x mono/stereo x 8/16 bit.
constexpr uint32_t WAVE_FORMAT_1M08 = 0x0001;
constexpr uint32_t WAVE_FORMAT_1S08 = 0x0002;
constexpr uint32_t WAVE_FORMAT_1M16 = 0x0004;
constexpr uint32_t WAVE_FORMAT_1S16 = 0x0008;
constexpr uint32_t WAVE_FORMAT_2M08 = 0x0010;
constexpr uint32_t WAVE_FORMAT_2S08 = 0x0020;
constexpr uint32_t WAVE_FORMAT_2M16 = 0x0040;
constexpr uint32_t WAVE_FORMAT_2S16 = 0x0080;
constexpr uint32_t WAVE_FORMAT_4M08 = 0x0100;
constexpr uint32_t WAVE_FORMAT_4S08 = 0x0200;
constexpr uint32_t WAVE_FORMAT_4M16 = 0x0400;
constexpr uint32_t WAVE_FORMAT_4S16 = 0x0800;

// The bit of the format mask for a PCM format, 0 for one the mask has no bit for.
uint32_t StandardFormatBit(const WAVEFORMATEX& format);

struct WAVEINCAPS {
    uint16_t wMid = 0;
    uint16_t wPid = 0;
    uint32_t vDriverVersion = 0;
    char szPname[32] = {};  // the device's name, NUL-terminated, cut to 31 characters
    uint32_t dwFormats = 0;  // WAVE_FORMAT_* bits
    uint16_t wChannels = 0;
    uint16_t wReserved1 = 0;
};

// The error text of a result code, at most 255 characters (the 256-character buffer).
std::string WaveOutErrorText(MMRESULT code);
std::string WaveInErrorText(MMRESULT code);

class TWaveOutException : public EUserError {
public:
    explicit TWaveOutException(MMRESULT code) : EUserError(WaveOutErrorText(code)), Code(code) {}
    MMRESULT Code;
};

class TWaveInException : public EUserError {
public:
    explicit TWaveInException(MMRESULT code) : EUserError(WaveInErrorText(code)), Code(code) {}
    MMRESULT Code;
};

// A header's flags as another thread may be changing them (the device hands headers back
// from its own thread).
uint32_t HeaderFlags(const WAVEHDR* header) noexcept;
inline bool HeaderInQueue(const WAVEHDR* header) noexcept {
    return (HeaderFlags(header) & WHDR_INQUEUE) != 0;
}

using HWAVEIN = uintptr_t;
// The callback of the "function" notification mode: (device, message, instance, first
// parameter (the header for MM_WIM_DATA), second parameter). Runs on the backend's thread.
using TWaveInProc = void (*)(HWAVEIN device, uint32_t msg, uintptr_t instance, uintptr_t param1,
                             uintptr_t param2);

// How an input device's notifications reach the program: posted to the main window's
// queue, handed to a callback function, or posted to a thread's queue.
struct TWaveCallback {
    enum class TKind { Window, Function, Thread };
    TKind Kind = TKind::Window;
    TMessageTarget* Target = nullptr;  // Window and Thread
    TWaveInProc Proc = nullptr;        // Function
    uintptr_t Instance = 0;            // Function

    static TWaveCallback Window(TMessageTarget& window) { return {TKind::Window, &window, nullptr, 0}; }
    static TWaveCallback Thread(TMessageTarget& thread) { return {TKind::Thread, &thread, nullptr, 0}; }
    static TWaveCallback Function(TWaveInProc proc, uintptr_t instance) {
        return {TKind::Function, nullptr, proc, instance};
    }
    // Delivers one notification; safe on a real-time thread.
    void Notify(HWAVEIN device, uint32_t msg, uintptr_t param) const noexcept {
        if (Kind == TKind::Function) {
            if (Proc) Proc(device, msg, Instance, param, 0);
        } else if (Target) {
            Target->PostMessage(msg, device, param);
        }
    }
};

// What a backend implements for one open device, output or input. Called on the opening
// thread.
class TWaveQueueDevice {
public:
    virtual ~TWaveQueueDevice() = default;
    virtual MMRESULT Prepare(WAVEHDR* header) = 0;
    // Stops and hands every queued header back (each notified); the position returns to 0.
    virtual MMRESULT Reset() = 0;
    virtual MMRESULT GetPosition(uint64_t& bytes) = 0;
    virtual MMRESULT Close() = 0;  // WAVERR_STILLPLAYING while headers are queued
};

class TWaveOutDevice : public TWaveQueueDevice {
public:
    virtual MMRESULT Write(WAVEHDR* header) = 0;  // header already marked in the queue
    virtual MMRESULT Pause() = 0;
    virtual MMRESULT Restart() = 0;
};

// Reset hands the partly filled buffer back with what it holds; Close notifies MM_WIM_CLOSE
// after the last buffer.
class TWaveInDevice : public TWaveQueueDevice {
public:
    virtual MMRESULT AddBuffer(WAVEHDR* header) = 0;  // header already marked in the queue
    virtual MMRESULT Start() = 0;
};

// A set of wave devices: what a backend offers.
class TWaveSystem {
public:
    virtual ~TWaveSystem() = default;
    virtual std::string Name() const = 0;
    virtual uint32_t OutNumDevs() = 0;
    // deviceId WAVE_MAPPER is the default device. Notifications go to window.
    virtual MMRESULT OpenOut(std::unique_ptr<TWaveOutDevice>& device, uint32_t deviceId,
                             const WAVEFORMATEX& format, TMessageTarget& window) = 0;
    virtual uint32_t InNumDevs() = 0;
    virtual MMRESULT InGetDevCaps(uint32_t deviceId, WAVEINCAPS& caps) = 0;
    // The input device's whole name, as the device lists show it (the capabilities' name
    // field holds 31 characters); empty when there is no such device. The list of input
    // devices is taken again by InNumDevs, the start of every listing.
    virtual std::string InDeviceName(uint32_t deviceId);
    // WAVE_FORMAT_QUERY in flags: only the answer, device stays empty. Otherwise MM_WIM_OPEN
    // is notified once the device is open.
    virtual MMRESULT OpenIn(std::unique_ptr<TWaveInDevice>& device, uint32_t deviceId,
                            const WAVEFORMATEX& format, const TWaveCallback& callback,
                            uint32_t flags) = 0;
};

// The backend a name picks: "sim" or "portaudio"; an empty name reads SPLICEWELL_AUDIO, and
// PortAudio is the default. An unknown name is an EUserError.
std::unique_ptr<TWaveSystem> CreateWaveSystem(const std::string& name = "");

// What an output and an input device have in common: owning the backend's open device, the
// header preparation, reset, position and close. Move-only; one that IsOpen() holds an open
// device. Closing is the owner's business (Close can fail while headers are queued); the
// destructor of a still open device resets and closes it.
template <typename TDevice>
class TWaveDeviceHandle {
public:
    TWaveDeviceHandle(TWaveDeviceHandle&&) noexcept = default;
    TWaveDeviceHandle& operator=(TWaveDeviceHandle&& other) noexcept;
    TWaveDeviceHandle(const TWaveDeviceHandle&) = delete;
    TWaveDeviceHandle& operator=(const TWaveDeviceHandle&) = delete;

    bool IsOpen() const { return bool(fDevice); }
    // The value notifications carry in wParam.
    uintptr_t Handle() const { return uintptr_t(fDevice.get()); }

    MMRESULT PrepareHeader(WAVEHDR* header);
    MMRESULT UnprepareHeader(WAVEHDR* header);
    MMRESULT Reset();
    MMRESULT GetPosition(uint64_t& bytes);  // bytes played or captured since open or reset
    MMRESULT Close();

protected:
    TWaveDeviceHandle() = default;
    ~TWaveDeviceHandle();
    // 0 when a device of this format may be opened here.
    MMRESULT CanOpen(const WAVEFORMATEX& format) const;
    // Keeps device when the backend opened it (opened is its answer).
    MMRESULT Adopt(MMRESULT opened, std::unique_ptr<TDevice>& device);
    // Marks a prepared header queued (startEmpty: its recorded count 0) and hands it to the
    // device; one the device refuses is not left queued.
    MMRESULT Queue(WAVEHDR* header, MMRESULT (TDevice::*hand)(WAVEHDR*), bool startEmpty = false);

    std::unique_ptr<TDevice> fDevice;
};

extern template class TWaveDeviceHandle<TWaveOutDevice>;
extern template class TWaveDeviceHandle<TWaveInDevice>;

// An output device (waveOut).
class TWaveOut : public TWaveDeviceHandle<TWaveOutDevice> {
public:
    TWaveOut() = default;

    MMRESULT Open(TWaveSystem& system, uint32_t deviceId, const WAVEFORMATEX& format,
                  TMessageTarget& window);
    MMRESULT Write(WAVEHDR* header);
    MMRESULT Pause();
    MMRESULT Restart();
};

// An input device (waveIn).
class TWaveIn : public TWaveDeviceHandle<TWaveInDevice> {
public:
    TWaveIn() = default;

    MMRESULT Open(TWaveSystem& system, uint32_t deviceId, const WAVEFORMATEX& format,
                  const TWaveCallback& callback);
    // 0 when the device would accept the format.
    static MMRESULT QueryFormat(TWaveSystem& system, uint32_t deviceId, const WAVEFORMATEX& format);

    MMRESULT AddBuffer(WAVEHDR* header);
    MMRESULT Start();
};

}  // namespace sw
