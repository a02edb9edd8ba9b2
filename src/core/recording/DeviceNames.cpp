/*
 * Turns capability records and list ids into the device names shown, with a fixed text for an
 * empty name.
 */
#include "recording/DeviceNames.h"

#include <cstring>

namespace sw {

std::string CapsName(const WAVEINCAPS& caps) {
    return std::string(caps.szPname, strnlen(caps.szPname, sizeof caps.szPname));
}

std::string InputDeviceName(TWaveSystem& system, int32_t id) {
    const std::string name = system.InDeviceName(WaveDeviceId(id));
    return name.empty() ? kUnknownDeviceText : name;
}

}  // namespace sw
