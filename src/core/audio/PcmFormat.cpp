/*
 * Builds format records, deriving block align and byte rate from the other parts.
 */
#include "audio/PcmFormat.h"

namespace sw {

WAVEFORMATEX PcmFormat(uint32_t rate, uint16_t channels, uint16_t bits) {
    WAVEFORMATEX f;
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = channels;
    f.nSamplesPerSec = rate;
    // Two channels of 16 bits give 4 bytes, and 176400 a second at 44100 Hz.
    f.nBlockAlign = uint16_t(channels * bits / 8);
    f.nAvgBytesPerSec = rate * f.nBlockAlign;
    f.wBitsPerSample = bits;
    return f;
}

WAVEFORMATEX RelabelledFormat(const WAVEFORMATEX& format, uint32_t rate, uint16_t channels) {
    WAVEFORMATEX f = PcmFormat(rate, channels, format.wBitsPerSample);
    // PcmFormat set the PCM tag, which would mislabel float samples.
    f.wFormatTag = format.wFormatTag;
    return f;
}

}  // namespace sw
