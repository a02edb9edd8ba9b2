#pragma once
// The backends' factories, for CreateWaveSystem.
#include <memory>

#include "WaveDevice.h"

namespace sw {

std::unique_ptr<TWaveSystem> CreatePortAudioWaveSystem();
std::unique_ptr<TWaveSystem> CreateSimWaveSystem();

// What the PortAudio output device has seen, for the playback benchmark.
struct TPaOutStats {
    uint64_t Underflows = 0;    // callbacks PortAudio flagged with an output underflow
    int64_t FirstCopyNs = 0;    // steady clock when the callback first took data after open or reset
    double OutputLatency = 0;   // seconds, as the stream reports it
};
// false when handle (TWaveOut::Handle) is not an open PortAudio output device.
bool PortAudioOutStats(uintptr_t handle, TPaOutStats& stats);

// Header flag changes, atomic because the device's thread and the owner's both look at them.
void SetHeaderFlags(WAVEHDR* header, uint32_t set, uint32_t clear) noexcept;

}  // namespace sw
