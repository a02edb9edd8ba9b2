/*
 * Reads input device names from the wave system; a failed capabilities query gives a fixed text,
 * never the unset record.
 */
#include "recording/DeviceNames.h"

#include <cstring>

namespace sw {

std::string CapsName(const WAVEINCAPS& caps) {
    return std::string(caps.szPname, strnlen(caps.szPname, sizeof caps.szPname));
}

std::string InputDeviceName(TWaveSystem& system, int32_t id) {
    WAVEINCAPS caps;
    if (system.InGetDevCaps(WaveDeviceId(id), caps) != MMSYSERR_NOERROR) return kUnknownDeviceText;
    return CapsName(caps);
}

}  // namespace sw
