#include "tracks/TimeText.h"

#include <cstdio>

namespace sw {

std::string FormatTime(uint32_t pos, const WAVEFORMATEX& format) {
    const uint32_t bytesPerSec = format.nAvgBytesPerSec;
    const uint32_t blockAlign = format.nBlockAlign;
    const uint32_t samplesPerSec = format.nSamplesPerSec;
    if (bytesPerSec == 0 || blockAlign == 0 || samplesPerSec == 0) return "00:00.00";

    const uint32_t seconds = pos / bytesPerSec;
    const uint32_t samples = pos / blockAlign;
    // (samples mod rate) < rate, so times 75 stays in 32 bits for any rate below 57 MHz; the
    // unsigned wrap above that is the 32-bit arithmetic the text is defined by.
    const uint32_t sectors = ((samples % samplesPerSec) * 75u) / samplesPerSec;

    char text[32];
    std::snprintf(text, sizeof text, "%.2d:%.2d.%.2d", int(seconds / 60u), int(seconds % 60u),
                  int(sectors));
    return text;
}

std::string FormatLongTime(uint64_t pos, const WAVEFORMATEX& format) {
    if (pos <= UINT32_MAX || format.nBlockAlign == 0 || format.nSamplesPerSec == 0) return FormatTime(uint32_t(pos), format);
    // Whole seconds and the sector within them are the sectors since the start.
    return SectorTimeText(uint32_t(pos / format.nBlockAlign * 75 / format.nSamplesPerSec));
}

std::string SectorTimeText(uint32_t sector) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2d:%.2d.%.2d", int(sector / 4500u), int(sector / 75u % 60u),
                  int(sector % 75u));
    return text;
}

std::string TwoDigits(int n) {
    char text[16];
    std::snprintf(text, sizeof text, "%.2d", n);
    return text;
}

}  // namespace sw
