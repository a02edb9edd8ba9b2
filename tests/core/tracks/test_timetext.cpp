/*
 * Checks the text made from byte positions and from sector numbers, as minutes, seconds and
 * sectors of 1/75 second. Byte positions run through a table of formats, each row a test of its
 * own; sector numbers and the two-digit padding are checked in plain loops. Fractions are cut off,
 * never rounded up, and minutes grow past two digits instead of wrapping.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/WinTypes.h"
#include "tracks/TimeText.h"

namespace {

using sw::WAVEFORMATEX;

// Byte rate and block align are given separately, not worked out from each other, so that a case
// can set just one of them to zero.
WAVEFORMATEX Format(uint32_t rate, uint32_t bytesPerSec, uint16_t blockAlign) {
    WAVEFORMATEX f;
    f.wFormatTag = sw::WAVE_FORMAT_PCM;
    f.nSamplesPerSec = rate;
    f.nAvgBytesPerSec = bytesPerSec;
    f.nBlockAlign = blockAlign;
    return f;
}

const WAVEFORMATEX kCd = sw::DefaultWaveFormat();  // 44100 Hz, 16-bit stereo
// One byte a frame, so a sector is 22050 / 75 = 294 bytes.
const WAVEFORMATEX kMono8 = Format(22050, 22050, 1);

struct TimeCase {
    const char* name;
    WAVEFORMATEX format;
    uint64_t pos;  // bytes
    const char* text;
};

// Worked through for MaxPosition: 4294967295 / 2352 gives sector 1826091, which is 24347 seconds
// and 66 sectors, so 405:47.66. One byte more is still in that sector. A zero in any one of the
// three rates or sizes gives 00:00.00, whatever the position.
const TimeCase kTimeCases[] = {
    {"Zero", kCd, 0, "00:00.00"},
    {"OneSector", kCd, 2352, "00:00.01"},
    {"OneFrameShortOfSecond", kCd, 176400 - 4, "00:00.74"},
    {"OneByteShortOfSecond", kCd, 176400 - 1, "00:00.74"},
    {"OneSecond", kCd, 176400, "00:01.00"},
    {"SixtyOneSecondsFiveSectors", kCd, 61 * 176400 + 5 * 2352, "01:01.05"},
    {"SixtyOneSecondsFiveSectorsPlus2351", kCd, 61 * 176400 + 5 * 2352 + 2351, "01:01.05"},
    {"SixtyOneSecondsSixSectors", kCd, 61 * 176400 + 6 * 2352, "01:01.06"},
    {"NinetyNineMinutes59", kCd, (99 * 60 + 59) * 176400, "99:59.00"},
    {"HundredMinutes", kCd, 100 * 60 * 176400, "100:00.00"},
    {"MaxPosition", kCd, 0xFFFFFFFFu, "405:47.66"},
    // Past 32 bits the same rule in 64 bits: on from 405:47.66, never back to 00:00.
    {"FirstPastThirtyTwoBits", kCd, uint64_t(1) << 32, "405:47.66"},
    {"ThreeSectorsPastThirtyTwoBits", kCd, (uint64_t(1) << 32) + 3 * 2352, "405:47.69"},
    {"OneTebibyte", kCd, uint64_t(1) << 40, "103884:19.08"},
    {"LargestSignedPosition", kCd, uint64_t(INT64_MAX), "871444825855:30.69"},
    {"HiResBelowThirtyTwoBits", Format(96000, 576000, 6), 0xFFFFFFFFu, "124:16.40"},
    {"HiResSideOf125Minutes", Format(96000, 576000, 6), uint64_t(7500) * 576000, "125:00.00"},
    {"Mono8Bit", kMono8, 75 * 22050 + 882, "01:15.03"},
    {"ZeroBytesPerSec", Format(44100, 0, 4), 123456, "00:00.00"},
    {"ZeroBlockAlign", Format(44100, 176400, 0), 123456, "00:00.00"},
    {"ZeroRate", Format(0, 176400, 4), 123456, "00:00.00"},
    {"AllZero", WAVEFORMATEX{}, 0xFFFFFFFFu, "00:00.00"},
};

class FormatTimeTest : public testing::TestWithParam<TimeCase> {};

TEST_P(FormatTimeTest, Text) {
    const TimeCase& c = GetParam();
    EXPECT_EQ(sw::FormatTime(c.pos, c.format), c.text);
}

INSTANTIATE_TEST_SUITE_P(Cases, FormatTimeTest, testing::ValuesIn(kTimeCases),
                         [](const testing::TestParamInfo<TimeCase>& info) {
                             // GoogleTest needs these names unique, and made of letters, digits
                             // and underscores only.
                             return std::string(info.param.name);
                         });

struct DigitsCase {
    int n;
    const char* text;
};

// Sector 56365 is 751 * 75 + 40, so 12:31.40.
TEST(SectorTimeTextTest, MinutesSecondsAndSectors) {
    for (const auto& [sector, text] : std::initializer_list<std::pair<uint32_t, const char*>>{
             {0, "00:00.00"}, {74, "00:00.74"}, {75, "00:01.00"}, {56365, "12:31.40"}, {450000, "100:00.00"}})
        EXPECT_EQ(sw::SectorTimeText(sector), text) << sector;
}

TEST(TwoDigitsTest, Table) {
    // Two digits are the least, not the most: 100 keeps all three, and a minus sign goes before
    // the padded digits without counting as one.
    const DigitsCase cases[] = {
        {0, "00"}, {1, "01"}, {9, "09"}, {10, "10"}, {99, "99"}, {100, "100"}, {-1, "-01"},
    };
    for (const DigitsCase& c : cases) {
        EXPECT_EQ(sw::TwoDigits(c.n), c.text) << "n = " << c.n;
    }
}

}  // namespace
