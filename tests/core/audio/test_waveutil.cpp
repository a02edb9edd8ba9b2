// Peak scans, wave buffers and the every-other-word copy.
#include <gtest/gtest.h>

#include <algorithm>

#include <climits>

#include <cmath>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "audio/WaveBufferPool.h"
#include "audio/WaveUtil.h"
#include "audio/WaveUtilTesting.h"
#include "platform/Errors.h"

namespace {

using sw::MakePeak;
using sw::PeakMax;
using sw::PeakMin;

// The scans as the editor has always described them, a branch at a time.
uint32_t ReferencePeak16(const std::vector<int16_t>& v) {
    // Both extremes start on the zero line, so a block that never crosses it still reports 0 on
    // the far side: {5, 100} gives 0 and 100. Because min stays at or below 0 and max at or above
    // it, one sample can't move both, which is why the else branch misses nothing.
    int16_t min = 0, max = 0;
    for (int16_t x : v) {
        if (x > max)
            max = x;
        else if (x < min)
            min = x;
    }
    return MakePeak(min, max);
}

// The result is widened to 16 bits by giving the minimum a low byte of 0 and the maximum a low
// byte of 255. Byte 200 as the highest gives 72 * 256 + 255 = 18687, and bytes 0 and 255 reach
// exactly -32768 and 32767. A silent block therefore yields 0 and 255, not 0 and 0.
uint32_t ReferencePeak8(const std::vector<uint8_t>& v) {
    uint8_t lo = 128, hi = 128;
    for (uint8_t b : v) {
        if (b > hi)
            hi = b;
        else if (b < lo)
            lo = b;
    }
    return MakePeak(int16_t((lo - 128) * 256), int16_t((hi - 128) * 256 + 255));
}

struct Peak16Case {
    const char* name;
    std::vector<int16_t> samples;
    int16_t min, max;
};

class PeakOf16BitTest : public testing::TestWithParam<Peak16Case> {};

TEST_P(PeakOf16BitTest, GivesMinimumAndMaximumFromTheZeroLine) {
    const Peak16Case& c = GetParam();
    // The second argument counts samples, not bytes. In the Empty row data() may be null, so the
    // scan has to cope with a null pointer when the count is 0.
    const uint32_t entry = sw::PeakOf16Bit(c.samples.data(), uint32_t(c.samples.size()));
    EXPECT_EQ(PeakMin(entry), c.min);
    EXPECT_EQ(PeakMax(entry), c.max);
    // Comparing the packed value as well pins the layout of the whole entry, not just what the two
    // accessors extract from it.
    EXPECT_EQ(entry, MakePeak(c.min, c.max));
}

// The last argument turns each row's name into part of the test name, so names must be unique and
// made of letters, digits and underscores. The two FullRange rows hold the same pair in both
// orders, because a scan must not depend on which extreme comes first.
INSTANTIATE_TEST_SUITE_P(
    Rows, PeakOf16BitTest,
    testing::Values(Peak16Case{"Empty", {}, 0, 0},
                    Peak16Case{"Silence", {0, 0, 0, 0}, 0, 0},
                    Peak16Case{"PositivesOnlyGiveMinimumZero", {5, 100, 7, 3}, 0, 100},
                    Peak16Case{"NegativesOnlyGiveMaximumZero", {-5, -100, -7}, -100, 0},
                    Peak16Case{"Mixed", {3, -2, 9, -40, 8, 1}, -40, 9},
                    Peak16Case{"FullRange", {-32768, 32767}, -32768, 32767},
                    Peak16Case{"FullRangeReversed", {32767, -32768}, -32768, 32767},
                    Peak16Case{"OneValue", {-1}, -1, 0}),
    [](const testing::TestParamInfo<Peak16Case>& info) { return info.param.name; });

struct Peak8Case {
    const char* name;
    std::vector<uint8_t> samples;
    int16_t min, max;
};

class PeakOf8BitTest : public testing::TestWithParam<Peak8Case> {};

TEST_P(PeakOf8BitTest, ScalesToTheSixteenBitRange) {
    const Peak8Case& c = GetParam();
    const uint32_t entry = sw::PeakOf8Bit(c.samples.data(), uint32_t(c.samples.size()));
    EXPECT_EQ(PeakMin(entry), c.min);
    EXPECT_EQ(PeakMax(entry), c.max);
    // The minimum fills the upper half of the entry and is a multiple of 256, so its low byte is
    // clear; the maximum in the lower half always ends in 255.
    EXPECT_EQ(entry & 0x00FF0000u, 0u);  // bits 23..16 always 0
    EXPECT_EQ(entry & 0xFFu, 0xFFu);     // bits 7..0 always 1
}

// Expected values are the distance from 128 times 256, with 255 added for the maximum. In Mixed,
// 90 is 38 below the line and 150 is 22 above it, hence -38 * 256 and 22 * 256 + 255.
INSTANTIATE_TEST_SUITE_P(
    Rows, PeakOf8BitTest,
    testing::Values(Peak8Case{"EmptyIsSilence", {}, 0, 255},
                    Peak8Case{"Silence", {128, 128, 128}, 0, 255},
                    Peak8Case{"FullRange", {0, 255}, -32768, 32767},
                    Peak8Case{"AboveTheZeroLineOnly", {129, 200, 130}, 0, 72 * 256 + 255},
                    Peak8Case{"BelowTheZeroLineOnly", {127, 60, 100}, -68 * 256, 255},
                    Peak8Case{"Mixed", {140, 100, 150, 90}, -38 * 256, 22 * 256 + 255}),
    [](const testing::TestParamInfo<Peak8Case>& info) { return info.param.name; });

// The vectorised loops against the branch-at-a-time ones, at every length around the
// vector widths and at odd addresses.
// Deeper samples keep their top 16 bits rounded half up and held at 32767; floats are held
// at full scale. Each row: the samples as 32-bit values of full scale (24-bit rows shift
// them down), the expected entry's minimum and maximum.
struct DeepPeakCase {
    const char* name;
    std::vector<int32_t> samples;  // 32-bit; 24-bit rows use the top 24 bits
    int16_t min, max;
};

// Drops the lowest byte of each value and writes the other three in little-endian order, so
// 0x12340000 becomes 00 34 12. The cast to unsigned keeps the shift from depending on the sign.
std::vector<uint8_t> Packed24(const std::vector<int32_t>& samples) {
    std::vector<uint8_t> b;
    for (int32_t v : samples)
        for (int k = 1; k <= 3; ++k) b.push_back(uint8_t(uint32_t(v) >> (8 * k)));
    return b;
}

class DeepPeakTest : public testing::TestWithParam<DeepPeakCase> {};

TEST_P(DeepPeakTest, Int24AndInt32GiveTheRoundedTopBits) {
    const DeepPeakCase& c = GetParam();
    const auto n = uint32_t(c.samples.size());
    const uint32_t entry32 = sw::PeakOf32Bit(c.samples.data(), n);
    EXPECT_EQ(sw::PeakMin(entry32), c.min);
    EXPECT_EQ(sw::PeakMax(entry32), c.max);
    // The same values cut to 24 bits round the same way when their low byte is zero.
    bool lowBytesZero = true;
    for (int32_t v : c.samples) lowBytesZero = lowBytesZero && (v & 0xFF) == 0;
    // A nonzero low byte would be lost in packing and could change the rounding, so such rows test
    // only the 32-bit scan. Here that is FullScale alone, because INT32_MAX ends in 0xFF.
    if (lowBytesZero) {
        const std::vector<uint8_t> packed = Packed24(c.samples);
        const uint32_t entry24 = sw::PeakOf24Bit(packed.data(), n);
        EXPECT_EQ(sw::PeakMin(entry24), c.min);
        EXPECT_EQ(sw::PeakMax(entry24), c.max);
        // A sample can start at an odd address in a malformed file.
        std::vector<uint8_t> odd(packed.size() + 1);
        // Vector storage is aligned, so starting one byte in makes the first sample's address odd.
        // The entry must not change with the address.
        std::copy(packed.begin(), packed.end(), odd.begin() + 1);
        EXPECT_EQ(sw::PeakOf24Bit(odd.data() + 1, n), entry24);
    }
}

// Rounding adds 0x8000 and keeps the top 16 bits. 0x8000 becomes 0x10000 and gives 1, while
// -0x8000 becomes 0 and gives 0; -0x8100 becomes -0x100, which still rounds down to -1. 0x7FFF8000
// would round to 32768, which doesn't fit an int16_t, so it is held at 32767.
INSTANTIATE_TEST_SUITE_P(
    Rows, DeepPeakTest,
    testing::Values(
        DeepPeakCase{"Silence", {0, 0}, 0, 0},
        DeepPeakCase{"FullScale", {INT32_MIN, INT32_MAX}, -32768, 32767},
        DeepPeakCase{"HalfUpRoundsAway", {0x00008000, -0x00008000}, 0, 1},
        DeepPeakCase{"BelowHalfRoundsDown", {0x00007F00, -0x00008100}, -1, 0},
        DeepPeakCase{"NearTopIsHeld", {0x7FFF8000, 0x10000}, 0, 32767},
        DeepPeakCase{"OnlyNegative", {-0x01000000, -0x00020000}, -256, 0},
        DeepPeakCase{"OnlyPositive", {0x12340000, 0x00010000}, 0, 0x1234},
        DeepPeakCase{"Mixed24BitSteps", {0x00FFFF00, -0x01000000, 0x00000100}, -256, 256}),
    [](const testing::TestParamInfo<DeepPeakCase>& info) { return info.param.name; });

struct FloatPeakCase {
    const char* name;
    std::vector<float> samples;
    int16_t min, max;
};

class FloatPeakTest : public testing::TestWithParam<FloatPeakCase> {};

TEST_P(FloatPeakTest, IsHeldAtFullScale) {
    const FloatPeakCase& c = GetParam();
    const uint32_t entry = sw::PeakOfFloat32(c.samples.data(), uint32_t(c.samples.size()));
    EXPECT_EQ(sw::PeakMin(entry), c.min);
    EXPECT_EQ(sw::PeakMax(entry), c.max);
}

// Floats are scaled by 32768 and rounded half up: 0.25 gives 8192, and half a step gives 1 when
// positive but 0 when negative. 0.99999 scales to about 32767.67 and would round to 32768, so it
// needs the hold too. A NaN counts as silence and must not disturb the samples on either side of
// it.
INSTANTIATE_TEST_SUITE_P(
    Rows, FloatPeakTest,
    testing::Values(
        FloatPeakCase{"FullScale", {-1.0f, 1.0f}, -32768, 32767},
        FloatPeakCase{"BeyondFullScale", {-3.5f, 2.0f, 1e30f}, -32768, 32767},
        FloatPeakCase{"Infinities", {-INFINITY, INFINITY}, -32768, 32767},
        FloatPeakCase{"NanIsSilence", {NAN, -NAN}, 0, 0},
        FloatPeakCase{"NanBesideSignal", {0.25f, NAN, -0.5f}, -16384, 8192},
        FloatPeakCase{"HalfStepRoundsUp", {0.5f / 32768, -0.5f / 32768}, 0, 1},
        FloatPeakCase{"JustBelowFullScale", {0.99999f}, 0, 32767},
        FloatPeakCase{"Quiet", {1e-9f, -1e-9f}, 0, 0}),
    [](const testing::TestParamInfo<FloatPeakCase>& info) { return info.param.name; });

TEST(PeakScanOf, GivesTheScanOfEachKind) {
    // Four bytes read as each kind give different entries.
    const uint8_t bytes[8] = {0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0xC0};  // 1.0f, -2.0f
    using sw::TSampleKind;
    for (TSampleKind kind : {TSampleKind::UInt8, TSampleKind::Int16, TSampleKind::Int24,
                             TSampleKind::Int32, TSampleKind::Float32}) {
        // The scans take a sample count, so the eight bytes are divided by the container size. The
        // division rounds down: three-byte containers give 2 samples and leave the last two bytes
        // unread.
        const uint32_t n = 8 / sw::ContainerBytesOf(kind);
        uint32_t expected = 0;
        // Each scan is named directly here, so a kind that PeakScanOf maps to the wrong function
        // shows up as a different entry.
        switch (kind) {
        case TSampleKind::UInt8: expected = sw::PeakOf8Bit(bytes, n); break;
        case TSampleKind::Int16: expected = sw::PeakOf16Bit(bytes, n); break;
        case TSampleKind::Int24: expected = sw::PeakOf24Bit(bytes, n); break;
        case TSampleKind::Int32: expected = sw::PeakOf32Bit(bytes, n); break;
        case TSampleKind::Float32: expected = sw::PeakOfFloat32(bytes, n); break;
        }
        EXPECT_EQ(sw::PeakScanOf(kind)(bytes, n), expected) << int(kind);
    }
    // Ties the byte pattern to known numbers: 1.0f is held at 32767 and -2.0f at -32768.
    EXPECT_EQ(sw::PeakOfFloat32(bytes, 2), sw::MakePeak(-32768, 32767));
}

TEST(PeakScans, EqualTheBranchingScanOnRandomData) {
    // The fixed seed yields the same sequence on every run, so a failing length can be reproduced.
    std::mt19937 random(7);
    for (uint32_t n = 0; n < 300; ++n) {
        // The spreads give words in -1..1, -150..149 and the full 16-bit range. Small ones make
        // ties and near-silence common; the large one reaches both ends of the type.
        for (int spread : {3, 300, 65536}) {
            std::vector<int16_t> words(n);
            std::vector<uint8_t> bytes(n);
            for (uint32_t i = 0; i < n; ++i) {
                words[i] = int16_t(int(random() % uint32_t(spread)) - spread / 2);
                // Bytes can't spread wider than 256 values, so the two larger spreads both cover
                // 0..255, while spread 3 stays within 127..129.
                bytes[i] = uint8_t(128 + int(random() % uint32_t(spread < 256 ? spread : 256)) -
                                   (spread < 256 ? spread / 2 : 128));
            }
            ASSERT_EQ(sw::PeakOf16Bit(words.data(), n), ReferencePeak16(words)) << n;
            ASSERT_EQ(sw::PeakOf8Bit(bytes.data(), n), ReferencePeak8(bytes)) << n;

            // One spare byte in front lets the same words be scanned again from an odd address.
            std::vector<uint8_t> odd(size_t(n) * 2 + 1);
            if (n > 0) std::memcpy(odd.data() + 1, words.data(), size_t(n) * 2);  // data() may be null
            ASSERT_EQ(sw::PeakOf16Bit(odd.data() + 1, n), ReferencePeak16(words)) << n;
        }
    }
}

// ---- wave buffers ------------------------------------------------------------------------

class WaveBufferTest : public testing::Test {
protected:
    // Tests compare against the count at their start, so blocks already live elsewhere in the
    // process don't matter.
    void SetUp() override { fLiveBefore = sw::waveutil_testing::LiveBlocks(); }
    // Runs after the test body's locals are gone, so a pool declared there has already given back
    // its blocks. The failure setting is cleared first so that it can't reach the next test.
    void TearDown() override {
        sw::waveutil_testing::FailBlockAllocation(-1);
        EXPECT_EQ(sw::waveutil_testing::LiveBlocks(), fLiveBefore) << "blocks left allocated";
    }
    int fLiveBefore = 0;
};

TEST_F(WaveBufferTest, AllocatedHeaderIsReady) {
    sw::WAVEHDR* header = sw::AllocWaveBuffer(sw::WaveBufferBytes);
    ASSERT_NE(header, nullptr);
    EXPECT_NE(header->lpData, nullptr);
    EXPECT_EQ(header->dwBufferLength, uint32_t(sw::WaveBufferBytes));
    EXPECT_EQ(header->dwBytesRecorded, 0u);
    EXPECT_EQ(header->dwFlags, 0u);
    EXPECT_EQ(header->dwLoops, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(header->lpData) % 16, 0u);
    // dwUser carries the address of the handles record. The header handle equals the header's own
    // address and the data handle equals lpData.
    const auto* handles = reinterpret_cast<const sw::TWaveBufferHandles*>(header->dwUser);
    ASSERT_NE(handles, nullptr);
    EXPECT_EQ(handles->HeaderHandle, static_cast<void*>(header));
    EXPECT_EQ(handles->DataHandle, static_cast<void*>(header->lpData));
    // One block holds the header and one the samples; the handles record doesn't add a third.
    EXPECT_EQ(sw::waveutil_testing::LiveBlocks(), fLiveBefore + 2);
    // The whole data block is ours to write.
    std::memset(header->lpData, 0x5A, size_t(sw::WaveBufferBytes));
    EXPECT_EQ(uint8_t(header->lpData[sw::WaveBufferBytes - 1]), 0x5A);
    sw::FreeWaveBuffer(header);
}

TEST_F(WaveBufferTest, DataBlockFailureFreesTheHeaderBlock) {
    // The argument is the zero-based index of the allocation that fails. TearDown then finds any
    // header block left behind.
    sw::waveutil_testing::FailBlockAllocation(1);  // the header succeeds, the data fails
    EXPECT_EQ(sw::AllocWaveBuffer(sw::WaveBufferBytes), nullptr);
}

TEST_F(WaveBufferTest, HeaderBlockFailureGivesNone) {
    sw::waveutil_testing::FailBlockAllocation(0);
    EXPECT_EQ(sw::AllocWaveBuffer(sw::WaveBufferBytes), nullptr);
}

TEST_F(WaveBufferTest, NegativeSizeGivesNone) { EXPECT_EQ(sw::AllocWaveBuffer(-1), nullptr); }

TEST_F(WaveBufferTest, PoolHoldsFortyFixedBuffers) {
    sw::TWaveBufferPool pool;
    for (int i = 0; i < sw::TWaveBufferPool::size(); ++i) {
        ASSERT_NE(pool[i], nullptr);
        EXPECT_EQ(pool[i]->dwBufferLength, uint32_t(sw::WaveBufferBytes));
        // Comparing with every earlier buffer proves that no two share a data block.
        for (int j = 0; j < i; ++j) EXPECT_NE(pool[i]->lpData, pool[j]->lpData);
    }
}

TEST_F(WaveBufferTest, PoolThatCannotBeCompletedFreesWhatItMade) {
    // Each buffer takes two allocations, header then data. The first 17 use indexes 0 to 33, the
    // 18th's header is 34 and its data is 35, so the failure hits a half-made buffer with 17
    // complete ones before it.
    sw::waveutil_testing::FailBlockAllocation(2 * 17 + 1);  // the 18th buffer's data block
    try {
        // A constructor that throws gets no destructor call for its object, so the blocks made so
        // far must be released during construction. TearDown's count checks that.
        sw::TWaveBufferPool pool;
        FAIL() << "no error";
    } catch (const sw::EUserError& e) {
        EXPECT_STREQ(e.what(), "Not enough memory for the audio buffers");
    }
}

// ---- CopyEveryOther ----------------------------------------------------------------------

TEST(CopyEveryOther, TakesWordsZeroTwoFour) {
    const uint32_t src[] = {10, 11, 12, 13, 14, 15, 16, 17};
    uint32_t dest[5] = {99, 99, 99, 99, 99};
    // The count is in 32-bit words written, not words read: 4 here walks across eight source
    // words.
    sw::CopyEveryOther(dest, src, 4);
    EXPECT_EQ(dest[0], 10u);
    EXPECT_EQ(dest[1], 12u);
    EXPECT_EQ(dest[2], 14u);
    EXPECT_EQ(dest[3], 16u);
    EXPECT_EQ(dest[4], 99u);  // nothing beyond count words
}

TEST(CopyEveryOther, CountOneCopiesTheFirstWordOnly) {
    const uint32_t src[] = {0xA1B2C3D4, 0xDEADBEEF};
    uint32_t dest[2] = {0, 0};
    sw::CopyEveryOther(dest, src, 1);
    EXPECT_EQ(dest[0], 0xA1B2C3D4u);
    EXPECT_EQ(dest[1], 0u);
}

TEST(CopyEveryOther, CountZeroCopiesNothing) {
    const uint32_t src[] = {1, 2};
    uint32_t dest[1] = {77};
    sw::CopyEveryOther(dest, src, 0);
    EXPECT_EQ(dest[0], 77u);
}

TEST(CopyEveryOther, HalvesAFastForwardBlock) {
    // The four extra bytes are a guard that shows a write past the end of the buffer.
    std::vector<uint8_t> src(sw::FastBufferBytes), dest(sw::WaveBufferBytes + 4, 0xEE);
    // i * 7 alone would repeat every 256 bytes; adding i / 251 shifts the pattern, so a copy from
    // the wrong block is noticed.
    for (size_t i = 0; i < src.size(); ++i) src[i] = uint8_t(i * 7 + i / 251);
    sw::CopyEveryOther(dest.data(), src.data(), sw::WaveBufferBytes / 4);
    // Word i / 4 of the result comes from source word 2 * (i / 4), eight bytes apart. Result byte
    // 6 is byte 2 of word 1, so it must equal source byte 1 * 8 + 2 = 10.
    for (size_t i = 0; i < size_t(sw::WaveBufferBytes); ++i)
        ASSERT_EQ(dest[i], src[(i / 4) * 8 + i % 4]) << i;
    EXPECT_EQ(dest[sw::WaveBufferBytes], 0xEE);
}

}  // namespace
