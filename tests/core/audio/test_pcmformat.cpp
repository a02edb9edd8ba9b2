/*
 * Checks the derived fields of wave formats, both when PcmFormat builds one from rate, channels
 * and bits and when RelabelledFormat gives an existing one a new rate and channel count. Expected
 * formats are mostly spelled out field by field and compared whole.
 */
#include <gtest/gtest.h>

#include "audio/PcmFormat.h"

using namespace sw;

namespace {

// Derives nothing: align and byteRate are taken as given, so an expected value cannot repeat an
// arithmetic mistake of the code under test.
WAVEFORMATEX Format(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, uint16_t align, uint32_t byteRate) {
    WAVEFORMATEX f;
    f.wFormatTag = tag;
    f.nChannels = channels;
    f.nSamplesPerSec = rate;
    f.wBitsPerSample = bits;
    f.nBlockAlign = align;
    f.nAvgBytesPerSec = byteRate;
    return f;
}

}  // namespace

TEST(PcmFormat, WorksOutTheBlockAlignAndByteRate) {
    EXPECT_EQ(PcmFormat(44100, 2, 16), DefaultWaveFormat());
    EXPECT_EQ(PcmFormat(8000, 1, 8), Format(WAVE_FORMAT_PCM, 1, 8000, 8, 1, 8000));
    // Packed 24-bit samples take 3 bytes: 2 * 3 = 6 a frame, 96000 * 6 = 576000 a second.
    EXPECT_EQ(PcmFormat(96000, 2, 24), Format(WAVE_FORMAT_PCM, 2, 96000, 24, 6, 576000));
}

// Relabelling keeps what the samples are and works the frame size out anew from the parts.
TEST(PcmFormat, RelabellingKeepsTheSamplesAndFollowsTheNewParts) {
    struct Case {
        const char* what;
        WAVEFORMATEX from;
        uint32_t rate;
        uint16_t channels;
        WAVEFORMATEX expected;
    };
    // The float row keeps its tag and 8-byte frame, so only the byte rate moves: 44100 * 8 =
    // 352800.
    const Case cases[] = {
        {"CD stereo to mono", DefaultWaveFormat(), 44100, 1, Format(WAVE_FORMAT_PCM, 1, 44100, 16, 2, 88200)},
        {"CD to 88.2 kHz mono", DefaultWaveFormat(), 88200, 1, Format(WAVE_FORMAT_PCM, 1, 88200, 16, 2, 176400)},
        {"24-bit mono to stereo", Format(WAVE_FORMAT_PCM, 1, 48000, 24, 3, 144000), 48000, 2,
         Format(WAVE_FORMAT_PCM, 2, 48000, 24, 6, 288000)},
        {"float stays float", Format(WAVE_FORMAT_IEEE_FLOAT, 2, 48000, 32, 8, 384000), 44100, 2,
         Format(WAVE_FORMAT_IEEE_FLOAT, 2, 44100, 32, 8, 352800)},
        {"8-bit to 11 kHz", Format(WAVE_FORMAT_PCM, 1, 22050, 8, 1, 22050), 11025, 1,
         Format(WAVE_FORMAT_PCM, 1, 11025, 8, 1, 11025)},
    };
    // EXPECT lets the later rows run after a failure.
    for (const Case& c : cases) EXPECT_EQ(RelabelledFormat(c.from, c.rate, c.channels), c.expected) << c.what;
}
