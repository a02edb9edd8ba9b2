#include "tracks/TimeText.h"

#include <cstdio>

namespace sw {

namespace {

// Word is uint32_t for a position below 2^32 and uint64_t past it.
template <typename Word>
std::string TimeTextOf(Word pos, const WAVEFORMATEX& format) {
    const Word bytesPerSec = format.nAvgBytesPerSec;
    const Word blockAlign = format.nBlockAlign;
    const Word samplesPerSec = format.nSamplesPerSec;
    if (bytesPerSec == 0 || blockAlign == 0 || samplesPerSec == 0) return "00:00.00";

    const Word seconds = pos / bytesPerSec;
    const Word samples = pos / blockAlign;
    // (samples mod rate) < rate, so times 75 stays in 32 bits for any rate below 57 MHz; the
    // unsigned wrap above that is the 32-bit arithmetic the text is defined by.
    const Word sectors = ((samples % samplesPerSec) * 75u) / samplesPerSec;

    char text[48];
    std::snprintf(text, sizeof text, "%.2llu:%.2d.%.2d", static_cast<unsigned long long>(seconds / 60u),
                  int(seconds % 60u), int(sectors));
    return text;
}

}  // namespace

std::string FormatTime(uint64_t pos, const WAVEFORMATEX& format) {
    if (pos <= UINT32_MAX) return TimeTextOf(uint32_t(pos), format);
    return TimeTextOf(pos, format);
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
