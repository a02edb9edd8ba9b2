#pragma once
// Names of the wave input devices, as the device lists show them. Qt-free; the thread that
// uses the wave system.
#include <cstdint>
#include <string>

#include "device/WaveDevice.h"

namespace sw {

inline constexpr const char* kUnknownDeviceText = "Unknown device or multimedia error";

// The device name of a capabilities record: up to the first zero byte, at most 32 characters
// (a name that fills the field has no terminating zero).
std::string CapsName(const WAVEINCAPS& caps);

// The name of input device id (-1 the wave mapper), or kUnknownDeviceText when its
// capabilities cannot be read.
std::string InputDeviceName(TWaveSystem& system, int32_t id);

// The device id a system call takes for a list id (-1 is WAVE_MAPPER).
inline uint32_t WaveDeviceId(int32_t id) { return uint32_t(id); }

}  // namespace sw
