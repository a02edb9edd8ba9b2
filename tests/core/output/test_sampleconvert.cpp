// The sample conversions under the CD and FLAC export: decoding every layout, quantising with
// and without dither, and which formats are taken.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "output/SampleConvert.h"

using namespace sw;

namespace {

// Small inputs with results worked out by hand pin the conversions. Known bytes are decoded to
// floats and integers through the layout that SampleLayoutOf fills in, known floats are quantised
// without dither, and long constant runs are quantised with dither and judged by their average.
// Format builds the headers for the decoding and acceptance tests: an align of 0 derives the block
// from whole-byte containers, so 12 bits in 2 channels give 4, while another value can contradict
// the other fields.
WAVEFORMATEX Format(uint16_t tag, uint16_t bits, uint16_t channels, uint16_t align = 0) {
    WAVEFORMATEX f;
    f.wFormatTag = tag;
    f.wBitsPerSample = bits;
    f.nChannels = channels;
    f.nSamplesPerSec = 48000;
    f.nBlockAlign = align ? align : uint16_t(channels * ((bits + 7) / 8));
    f.nAvgBytesPerSec = f.nSamplesPerSec * f.nBlockAlign;
    return f;
}

TEST(SampleConvert, DecodesEveryLayoutToFullScale) {
    struct Case {
        const char* name;
        WAVEFORMATEX format;
        std::vector<uint8_t> bytes;
        std::vector<float> values;
        std::vector<int32_t> integers;  // empty for float
    };
    const float oneFloat = 1.0f, minusQuarter = -0.25f;
    std::vector<uint8_t> floats(8);
    std::memcpy(floats.data(), &oneFloat, 4);
    std::memcpy(floats.data() + 4, &minusQuarter, 4);
    const Case cases[] = {
        {"8-bit unsigned", Format(1, 8, 1), {0x80, 0xFF, 0x00, 0xC0}, {0, 127 / 128.f, -1, 0.5f}, {0, 127, -128, 64}},
        {"16-bit", Format(1, 16, 2), {0x00, 0x80, 0xFF, 0x7F, 0x00, 0x40, 0xFF, 0xFF},
         {-1, 32767 / 32768.f, 0.5f, -1 / 32768.f}, {-32768, 32767, 16384, -1}},
        {"24-bit", Format(1, 24, 1), {0x00, 0x00, 0x80, 0x01, 0x00, 0x00}, {-1, 1 / 8388608.f}, {-8388608, 1}},
        {"32-bit", Format(1, 32, 1), {0x00, 0x00, 0x00, 0xC0}, {-0.5f}, {-1073741824}},
        {"float", Format(3, 32, 2), floats, {1, -0.25f}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TSampleLayout layout;
        ASSERT_TRUE(SampleLayoutOf(c.format, layout));
        // The decoders count frames while the tables list single samples: the four 16-bit stereo
        // values are two frames.
        const size_t frames = c.values.size() / layout.Channels;
        std::vector<float> got(c.values.size());
        DecodeToFloat(c.bytes.data(), frames, layout, got.data());
        // Exact comparison works because full scale is a power of two and these values fit a
        // float: 0xC0 in 8 bits is 192 - 128 = 64, and 64 / 128 is 0.5.
        EXPECT_EQ(got, c.values);
        if (c.integers.empty()) continue;
        std::vector<int32_t> ints(c.integers.size());
        DecodeToInt(c.bytes.data(), frames, layout, ints.data());
        EXPECT_EQ(ints, c.integers);
    }
}

TEST(SampleConvert, TakesPcmAndThirtyTwoBitFloatInOneOrTwoChannels) {
    struct Case {
        WAVEFORMATEX format;
        bool taken;
    };
    // The 16-bit stereo row with an align of 8 is refused because two 2-byte samples make a block
    // of 4.
    const Case cases[] = {
        {Format(1, 8, 1), true},   {Format(1, 16, 2), true},  {Format(1, 24, 2), true},
        {Format(1, 32, 1), true},  {Format(3, 32, 2), true},  {Format(3, 64, 2), false},
        {Format(1, 16, 6), false}, {Format(2, 4, 2), false},  {Format(1, 16, 2, 8), false},
        {Format(1, 12, 2), true},  // 12 valid bits in 2-byte containers
    };
    for (const Case& c : cases) {
        TSampleLayout layout;
        EXPECT_EQ(SampleLayoutOf(c.format, layout), c.taken)
            << c.format.wFormatTag << "/" << c.format.wBitsPerSample << "/" << c.format.nChannels;
    }
}

TEST(SampleConvert, QuantisingRoundsAndClampsWithoutDither) {
    // 1.0 scales to 32768, one past the 16-bit maximum, and is clamped to 32767, while -1.0 fits
    // exactly. 1/65536 is half a 16-bit step and gives 0, but 128 steps at 24 bits. NaN must come
    // out as 0.
    const std::vector<float> in = {0.0f, 0.5f, 1.0f, 1.5f, -1.0f, -2.0f, 1 / 65536.f, std::nanf("")};
    std::vector<int16_t> out(in.size());
    QuantizeTo16(in.data(), in.size(), out.data(), nullptr);
    EXPECT_EQ(out, (std::vector<int16_t>{0, 16384, 32767, 32767, -32768, -32768, 0, 0}));
    std::vector<int32_t> wide(in.size());
    QuantizeToInt(in.data(), in.size(), 24, wide.data(), nullptr);
    EXPECT_EQ(wide, (std::vector<int32_t>{0, 4194304, 8388607, 8388607, -8388608, -8388608, 128, 0}));
}

// TPDF dither: the noise stays within one step either side, averages out, and makes a level
// below one step come through on average instead of being rounded away.
TEST(SampleConvert, DitherKeepsSubStepLevelsOnAverage) {
    // One generator runs on through the three levels, so its fixed seed makes the whole test
    // repeatable.
    TTpdfDither dither(42);
    constexpr size_t kCount = 200000;
    for (float steps : {0.0f, 0.25f, -0.4f}) {
        SCOPED_TRACE(steps);
        const std::vector<float> in(kCount, steps / 32768.0f);
        std::vector<int16_t> out(kCount);
        QuantizeTo16(in.data(), kCount, out.data(), &dither);
        double sum = 0;
        for (int16_t v : out) {
            // Up to one step of noise plus half a step of rounding.
            ASSERT_LE(std::abs(v - steps), 1.5f);
            sum += v;
        }
        // Over 200000 samples the average itself scatters by about 0.5 / sqrt(200000), or 0.001
        // step, well inside the tolerance. Plain rounding would turn -0.4 into 0 every time and
        // miss by 0.4.
        EXPECT_NEAR(sum / kCount, steps, 0.01);
    }
    TTpdfDither a(7), b(7);
    EXPECT_EQ(a.Next(), b.Next()) << "the same seed gives the same noise";
}

}  // namespace
