// Parts of a recording read again as mono: each sample kind on its full scale, the channels
// mixed, the data's end respected, and a file read the same as the bytes in memory.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "audio/PcmFormat.h"
#include "audio/SectorReRead.h"
#include "platform/Mmio.h"
#include "support/WavBytes.h"

using namespace sw;

namespace {

struct TKindCase {
    const char* what;
    uint16_t bits;
    uint16_t tag;            // 1 PCM, 3 float
    swtest::Bytes frame;     // one frame of two channels
    float mono;              // their mix
};

class MixToMonoTest : public ::testing::TestWithParam<TKindCase> {};

TEST_P(MixToMonoTest, MixesEachKindOnItsFullScale) {
    const TKindCase& c = GetParam();
    WAVEFORMATEX format = PcmFormat(44100, 2, c.bits);
    format.wFormatTag = c.tag;
    float mono = 99;
    MixToMono(c.frame.data(), 1, 2, SampleKindOf(format), &mono);
    EXPECT_NEAR(mono, c.mono, 1e-4) << c.what;
}

swtest::Bytes FloatFrame(float left, float right) {
    swtest::Bytes b(8);
    std::memcpy(b.data(), &left, 4);
    std::memcpy(b.data() + 4, &right, 4);
    return b;
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, MixToMonoTest,
    ::testing::Values(
        // 16 bits: -16384 and +8192 of 32768.
        TKindCase{"16-bit", 16, 1, {0x00, 0xC0, 0x00, 0x20}, (-0.5f + 0.25f) / 2},
        // 8 bits, offset by 128: 0 is -1, 192 is +0.5.
        TKindCase{"8-bit", 8, 1, {0x00, 0xC0}, (-1.0f + 0.5f) / 2},
        // 24 bits, little-endian: 0x400000 is +0.5, 0xC00000 is -0.5.
        TKindCase{"24-bit", 24, 1, {0x00, 0x00, 0x40, 0x00, 0x00, 0xC0}, 0.0f},
        TKindCase{"24-bit one side", 24, 1, {0x00, 0x00, 0x40, 0x00, 0x00, 0x00}, 0.25f},
        // Float: beyond full scale held there, NaN silent.
        TKindCase{"float", 32, 3, FloatFrame(2.0f, 0.5f), (1.0f + 0.5f) / 2},
        TKindCase{"float NaN", 32, 3, FloatFrame(std::nanf(""), -0.5f), -0.25f}));

// Four sectors of 16-bit stereo, each sector's left channel at its own level and the right
// channel silent.
swtest::Bytes FourSectors() {
    swtest::Bytes data;
    for (int sector = 0; sector < 4; ++sector)
        for (int f = 0; f < 588; ++f) {
            const auto v = int16_t(1000 * (sector + 1));
            data.push_back(uint8_t(v & 0xFF));
            data.push_back(uint8_t(uint16_t(v) >> 8));
            data.push_back(0);
            data.push_back(0);
        }
    return data;
}

TEST(SectorReRead, FileAndMemoryReadTheSameSectorsAndStopAtTheEnd) {
    const swtest::Bytes data = FourSectors();
    const swtest::TempFile file(swtest::Wav(2, 44100, 16, data));
    TMmioFile handle;
    ASSERT_TRUE(handle.Open(file.path(), MMIO_READ));
    const WAVEFORMATEX format = PcmFormat(44100, 2, 16);
    const TFileSectorAudio fromFile(handle, 44, data.size(), format, 2352);
    const TMemorySectorAudio fromMemory(data.data(), data.size(), format, 2352);
    for (const TSectorAudio* audio : {static_cast<const TSectorAudio*>(&fromFile), static_cast<const TSectorAudio*>(&fromMemory)}) {
        EXPECT_EQ(audio->Sectors(), 4u);
        EXPECT_EQ(audio->FramesPerSector(), 588u);
        EXPECT_EQ(audio->SampleRate(), 44100u);
        std::vector<float> mono;
        ASSERT_TRUE(audio->ReadMono(1, 2, mono));
        ASSERT_EQ(mono.size(), 2u * 588);
        EXPECT_FLOAT_EQ(mono.front(), 2000.0f / 32768 / 2);
        EXPECT_FLOAT_EQ(mono.back(), 3000.0f / 32768 / 2);
        // Past the end: what there is, then nothing.
        ASSERT_TRUE(audio->ReadMono(3, 5, mono));
        EXPECT_EQ(mono.size(), 588u);
        ASSERT_TRUE(audio->ReadMono(9, 1, mono));
        EXPECT_TRUE(mono.empty());
    }
    EXPECT_EQ(fromMemory.SectorsRead(), 3u);
}

TEST(SectorReRead, AFileThatCannotBeReadSaysSo) {
    const TMmioFile closed;
    const TFileSectorAudio audio(closed, 44, 4 * 2352, PcmFormat(44100, 2, 16), 2352);
    std::vector<float> mono;
    EXPECT_FALSE(audio.ReadMono(0, 1, mono));
}

}  // namespace
