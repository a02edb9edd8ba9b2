#pragma once
// Format records built from their parts: the block align and byte rate worked out once, here.
// Pure: any thread.
#include <cstdint>

#include "platform/WinTypes.h"

namespace sw {

// A PCM format from its parts (block align and byte rate worked out).
WAVEFORMATEX PcmFormat(uint32_t rate, uint16_t channels, uint16_t bits);

// format relabelled to rate and channels: the samples stay what they are (their tag and
// bits, also 24 and 32 bits and float), the block align and byte rate follow the new parts.
WAVEFORMATEX RelabelledFormat(const WAVEFORMATEX& format, uint32_t rate, uint16_t channels);

}  // namespace sw
