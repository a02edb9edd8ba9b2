#pragma once
// The simulated wave devices, for tests: nothing plays until the test advances the clock.
// The output side keeps every byte it played; the input side captures the data chunk of a
// WAV file (then silence). One output and one input device. Notifications are delivered on
// the thread that calls Advance (or Reset and Close), so a test sees them in a fixed order;
// the devices take buffers back from the thread their notifications go to meanwhile.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "WaveDevice.h"

namespace sw {

class TSimWaveOut;
class TSimWaveIn;

class TSimWaveSystem : public TWaveSystem {
public:
    // Results the next calls give, to reach the failure paths of the callers.
    struct TFaults {
        MMRESULT OpenOut = MMSYSERR_NOERROR;
        int PrepareOutFailsAt = -1;  // the n-th PrepareHeader after an open fails (0 first)
        MMRESULT PauseOut = MMSYSERR_NOERROR;
        MMRESULT RestartOut = MMSYSERR_NOERROR;
        MMRESULT PositionOut = MMSYSERR_NOERROR;
        MMRESULT OpenIn = MMSYSERR_NOERROR;
    };

    TSimWaveSystem();
    ~TSimWaveSystem() override;
    std::string Name() const override { return "sim"; }

    uint32_t OutNumDevs() override { return 1; }
    MMRESULT OpenOut(std::unique_ptr<TWaveOutDevice>& device, uint32_t deviceId,
                     const WAVEFORMATEX& format, TMessageTarget& window) override;
    uint32_t InNumDevs() override { return 1; }
    MMRESULT InGetDevCaps(uint32_t deviceId, WAVEINCAPS& caps) override;
    MMRESULT OpenIn(std::unique_ptr<TWaveInDevice>& device, uint32_t deviceId,
                    const WAVEFORMATEX& format, const TWaveCallback& callback,
                    uint32_t flags) override;

    // Moves the clock on by `bytes` bytes of audio: an open, unpaused output device plays
    // that much of its queue (less if the queue runs dry), a started input device captures
    // that much into its buffers.
    void Advance(uint32_t bytes);

    // Everything played since the system was made or ClearPlayed, in order.
    const std::vector<uint8_t>& Played() const { return fPlayed; }
    void ClearPlayed() { fPlayed.clear(); }
    // dwBufferLength of every header written, in order.
    const std::vector<uint32_t>& WriteLengths() const { return fWriteLengths; }
    // Headers now queued on the output device (0 when none is open).
    size_t QueuedOutput() const;
    bool OutputOpen() const { return !fOutputs.empty(); }
    bool OutputPaused() const;

    // What the input device captures: a WAV file's data chunk; false (and no change) when
    // the file cannot be read as WAV.
    bool SetInputFile(const std::string& path);
    void SetInputBytes(std::vector<uint8_t> bytes) { fInput = std::move(bytes); }
    // The formats the input device accepts (WAVE_FORMAT_* bits); formats without a bit are
    // accepted when InputAcceptsOthers.
    uint32_t InputFormats = 0x0FFF;
    bool InputAcceptsOthers = true;
    // The position the input device opens at, as after hours of capture, none of it captured.
    uint64_t InputPositionAtOpen = 0;

    TFaults Faults;

private:
    friend class TSimWaveOut;
    friend class TSimWaveIn;
    std::vector<TSimWaveOut*> fOutputs;
    std::vector<TSimWaveIn*> fInputs;
    std::vector<uint8_t> fPlayed;
    std::vector<uint32_t> fWriteLengths;
    std::vector<uint8_t> fInput;
};

}  // namespace sw
