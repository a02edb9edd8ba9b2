// The zoomed view's scale: columns and positions at every level, the peak table over several
// sectors a column and the samples under a fraction of a sector.
#include <gtest/gtest.h>

#include <vector>

#include "audio/WaveUtil.h"
#include "views/ViewCache.h"
#include "views/ZoomScale.h"

using namespace sw;

namespace {

constexpr uint32_t kSector = 2352;  // 588 frames of 16-bit stereo

struct TLevelCase {
    int level;
    int32_t zoomStart;
};

class ZoomScaleTest : public ::testing::TestWithParam<TLevelCase> {};

// Every column's left edge maps back to that column, and the next frame before it to the one
// before: the two mappings agree at every level.
TEST_P(ZoomScaleTest, PositionsAndColumnsAgree) {
    const TLevelCase& c = GetParam();
    for (int64_t x = -3; x < 300; ++x) {
        const int64_t p = ZoomPositionAt(x, kSector, 4, c.zoomStart, c.level);
        if (p < 0) continue;
        EXPECT_EQ(p % 4, 0) << x;
        EXPECT_EQ(ZoomColumnAt(p, kSector, c.zoomStart, c.level), x) << "level " << c.level << " column " << x;
        if (p >= 4) {
            EXPECT_EQ(ZoomColumnAt(p - 4, kSector, c.zoomStart, c.level), x - 1) << "level " << c.level << " column " << x;
        }
    }
    // Sector s starts in the column its level puts it in.
    const int64_t s = c.zoomStart + 40;
    const int64_t expected = c.level >= 0 ? 40 / int64_t(SectorsPerColumn(c.level)) : 40 * int64_t(ColumnsPerSector(c.level));
    EXPECT_EQ(ZoomColumnAt(s * kSector, kSector, c.zoomStart, c.level), expected);
}

INSTANTIATE_TEST_SUITE_P(Levels, ZoomScaleTest,
                         ::testing::Values(TLevelCase{0, 0}, TLevelCase{0, 17}, TLevelCase{1, 5}, TLevelCase{6, 3},
                                           TLevelCase{-1, 9}, TLevelCase{-3, 0}, TLevelCase{-7, 2}));

TEST(ZoomScale, LevelsRangeFromAFewFramesToManySectors) {
    EXPECT_EQ(ZoomMinLevel(588), -7);  // 4.6 frames a column at 44100 Hz
    EXPECT_EQ(ZoomMinLevel(294), -6);  // 22050 Hz
    EXPECT_EQ(ZoomMinLevel(106), -4);  // 8000 Hz: 6.6 frames
    EXPECT_EQ(ZoomMinLevel(3), 0);
    EXPECT_EQ(StepZoomLevel(0, -1, -7), -1);
    EXPECT_EQ(StepZoomLevel(-7, -1, -7), -7);
    EXPECT_EQ(StepZoomLevel(kZoomMaxLevel, 1, -7), kZoomMaxLevel);
    EXPECT_EQ(ZoomSpanSectors(100, 0), 100u);
    EXPECT_EQ(ZoomSpanSectors(100, 2), 400u);
    EXPECT_EQ(ZoomSpanSectors(100, -3), 13u);  // 8 columns a sector, the last one in part
    EXPECT_EQ(ZoomStartKeeping(500 * kSector, kSector, 50, 1, 1200), 400);
    EXPECT_EQ(ZoomStartKeeping(500 * kSector, kSector, 50, -1, 1200), 475);
    EXPECT_EQ(ZoomStartKeeping(10 * kSector, kSector, 50, 2, 1200), 0);
    EXPECT_EQ(ZoomStartKeeping(1199 * kSector, kSector, -500, 0, 1200), 1199);
}

TEST(ZoomScale, CoarserColumnsTakeTheLoudestOfTheirSectors) {
    std::vector<uint32_t> peaks;
    for (int s = 0; s < 10; ++s) peaks.push_back(MakePeak(int16_t(-100 * s), int16_t(200 * s)));
    const std::vector<TViewColumn> columns = BuildScaledZoomColumns(peaks.data(), 10, 1, 6, 1000, 2);
    // Column 0: sectors 1..4; column 1: 5..8; column 2: 9 alone; then nothing.
    EXPECT_EQ(columns[0].Top, PeakRow(-400, 1000));
    EXPECT_EQ(columns[0].Bottom, PeakRow(800, 1000));
    EXPECT_EQ(columns[1].Bottom, PeakRow(1600, 1000));
    EXPECT_EQ(columns[2].Top, PeakRow(-900, 1000));
    EXPECT_FALSE(HasLine(columns[3]));
    EXPECT_EQ(BuildScaledZoomColumns(peaks.data(), 10, 1, 6, 1000, 0)[0].Bottom, PeakRow(200, 1000));
}

TEST(ZoomScale, FinerColumnsShowTheirShareOfTheSamples) {
    struct Case {
        const char* what;
        uint16_t channels, bits;
    };
    for (const Case& c : {Case{"16-bit stereo", 2, 16}, Case{"8-bit mono", 1, 8}}) {
        SCOPED_TRACE(c.what);
        WAVEFORMATEX format = DefaultWaveFormat();
        format.nChannels = c.channels;
        format.wBitsPerSample = c.bits;
        format.nBlockAlign = uint16_t(c.channels * c.bits / 8);
        const uint32_t frames = 8;  // a small sector
        const uint32_t sectorBytes = frames * format.nBlockAlign;
        // Two sectors; frame f holds f * 1000 on its last channel, -f * 500 on the first.
        std::vector<uint8_t> data;
        for (uint32_t f = 0; f < 2 * frames; ++f)
            for (uint16_t ch = 0; ch < c.channels; ++ch) {
                const int v = ch + 1 == c.channels ? int(f) * 1000 : -int(f) * 500;
                if (c.bits == 16) {
                    data.push_back(uint8_t(v & 0xFF));
                    data.push_back(uint8_t((v >> 8) & 0xFF));
                } else {
                    data.push_back(uint8_t(128 + v / 256));
                }
            }
        const int32_t h = 65536;  // one row a sample step, so the rows show the values
        // Four columns a sector: two frames each; the data ends inside column 7.
        const std::vector<TViewColumn> columns =
            SampleZoomColumns(data.data(), data.size() - format.nBlockAlign, format, sectorBytes, 9, h, -2);
        auto value = [&](int v) { return c.bits == 16 ? v : v / 256 * 256; };
        EXPECT_EQ(columns[1].Bottom, PeakRow(int16_t(value(3000)), h));  // frames 2 and 3
        EXPECT_EQ(columns[5].Bottom, PeakRow(int16_t(value(11000)), h));  // frames 10 and 11
        if (c.channels == 2) {
            EXPECT_EQ(columns[5].Top, PeakRow(-5500, h));
        }
        EXPECT_EQ(columns[7].Bottom, PeakRow(int16_t(value(14000)), h));  // frame 14 alone
        EXPECT_FALSE(HasLine(columns[8]));
    }
}

}  // namespace
