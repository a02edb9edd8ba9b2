#pragma once
// The backends' factories, for CreateWaveSystem.
#include <memory>

#include "WaveDevice.h"

namespace sw {

std::unique_ptr<TWaveSystem> CreatePortAudioWaveSystem();
std::unique_ptr<TWaveSystem> CreateSimWaveSystem();

// Header flag changes, atomic because the device's thread and the owner's both look at them.
void SetHeaderFlags(WAVEHDR* header, uint32_t set, uint32_t clear) noexcept;

}  // namespace sw
