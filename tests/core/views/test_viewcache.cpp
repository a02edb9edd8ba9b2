// The views' column caches and the arithmetic between data positions and screen columns.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "audio/WaveUtil.h"
#include "views/ViewCache.h"

namespace sw {
bool operator==(const TViewColumn& a, const TViewColumn& b) {
    return a.Top == b.Top && a.Bottom == b.Bottom;
}
void PrintTo(const TViewColumn& c, std::ostream* os) { *os << "{" << c.Top << ", " << c.Bottom << "}"; }
}  // namespace sw

using namespace sw;

namespace {

struct RowCase {
    int16_t v;
    int32_t height;
    int32_t row;
};

TEST(PeakRowTest, MapsValuesTruncatingTowardZero) {
    const RowCase cases[] = {
        {0, 100, 50},
        {-32768, 100, 0},       // the most negative value is the top row
        {32767, 100, 99},       // the most positive stays inside the box
        {-1, 100, 50},          // truncation, not floor: a tiny negative value stays centred
        {1, 100, 50},
        {-32767, 100, 1},
        {16384, 100, 75},
        {-16384, 100, 25},
        {-32768, 5, 0},         // odd height: half is 2
        {32767, 5, 3},
        {12345, 1, 0},          // a box one row high has only row 0
        {-32768, 72, 0},
        {32767, 72, 71},
    };
    for (const RowCase& c : cases)
        EXPECT_EQ(PeakRow(c.v, c.height), c.row) << "v=" << c.v << " height=" << c.height;
}

// A table with a recognisable peak in each sector: sector s has minimum -(s+1)*100 and
// maximum (s+1)*200.
std::vector<uint32_t> Ramp(uint32_t count) {
    std::vector<uint32_t> t(count);
    for (uint32_t s = 0; s < count; ++s)
        t[s] = MakePeak(int16_t(-int32_t(s + 1) * 100), int16_t((s + 1) * 200));
    return t;
}

TEST(OverviewColumnsTest, EachColumnTakesTheExtremesOfItsShareOfSectors) {
    const std::vector<uint32_t> peaks = Ramp(10);
    const int32_t h = 65536;  // half = 32768: a row is centre + value
    // Width 4 over 10 sectors: shares [0,2) [2,5) [5,7) [7,10).
    const std::vector<TViewColumn> got = BuildOverviewColumns(peaks.data(), 10, 4, h);
    const std::vector<TViewColumn> want = {
        {32768 - 200, 32768 + 400},
        {32768 - 500, 32768 + 1000},
        {32768 - 700, 32768 + 1400},
        {32768 - 1000, 32768 + 2000},
    };
    EXPECT_EQ(got, want);
}

TEST(OverviewColumnsTest, ExtremesStartFromZero) {
    // Sectors that never cross zero still reach the centre row.
    const std::vector<uint32_t> peaks = {MakePeak(100, 300), MakePeak(-400, -50)};
    const std::vector<TViewColumn> got = BuildOverviewColumns(peaks.data(), 2, 2, 65536);
    const std::vector<TViewColumn> want = {{32768, 32768 + 300}, {32768 - 400, 32768}};
    EXPECT_EQ(got, want);
}

TEST(OverviewColumnsTest, StripWiderThanTheDocumentHasCentrePixels) {
    const std::vector<uint32_t> peaks = Ramp(3);
    const std::vector<TViewColumn> got = BuildOverviewColumns(peaks.data(), 3, 8, 65536);
    const TViewColumn centre{32768, 32768};
    // Shares: 3x/8 .. 3(x+1)/8 hold sector 0 at column 2, 1 at column 5, 2 at column 7.
    const std::vector<TViewColumn> want = {
        centre, centre, {32768 - 100, 32768 + 200}, centre, centre, {32768 - 200, 32768 + 400},
        centre, {32768 - 300, 32768 + 600},
    };
    EXPECT_EQ(got, want);
}

TEST(OverviewColumnsTest, NoTableOrNoWidth) {
    EXPECT_TRUE(BuildOverviewColumns(nullptr, 0, 0, 72).empty());
    const std::vector<TViewColumn> none = BuildOverviewColumns(nullptr, 0, 3, 72);
    EXPECT_EQ(none, (std::vector<TViewColumn>(3, TViewColumn{36, 36})));
}

TEST(OverviewColumnsTest, SharesOfLongDocumentsNeedWideProducts) {
    // 3,000,000 sectors over 2000 columns: sectors x 1500 no longer fits in 32 bits.
    const uint32_t n = 3'000'000;
    std::vector<uint32_t> peaks(n, 0);
    peaks[2'250'000] = MakePeak(-32768, 32767);  // first sector of column 1500
    peaks[n - 1] = MakePeak(-16384, 16384);      // last sector, last column
    const std::vector<TViewColumn> got = BuildOverviewColumns(peaks.data(), n, 2000, 100);
    ASSERT_EQ(got.size(), 2000u);
    EXPECT_EQ(got[1500], (TViewColumn{0, 99}));
    EXPECT_EQ(got[1499], (TViewColumn{50, 50}));
    EXPECT_EQ(got[1999], (TViewColumn{25, 75}));
}

TEST(ZoomColumnsTest, OneSectorPerColumnFromTheZoomStart) {
    const std::vector<uint32_t> peaks = Ramp(5);
    struct Case {
        int32_t zoomStart;
        uint32_t width;
        std::vector<TViewColumn> want;
    };
    const int32_t c = 32768;
    const Case cases[] = {
        {0, 3, {{c - 100, c + 200}, {c - 200, c + 400}, {c - 300, c + 600}}},
        {3, 4, {{c - 400, c + 800}, {c - 500, c + 1000}, NoDataColumn, NoDataColumn}},
        {5, 2, {NoDataColumn, NoDataColumn}},
        {0, 0, {}},
    };
    for (const Case& k : cases)
        EXPECT_EQ(BuildZoomColumns(peaks.data(), 5, k.zoomStart, k.width, 65536), k.want)
            << "zoomStart=" << k.zoomStart << " width=" << k.width;
    EXPECT_EQ(BuildZoomColumns(nullptr, 0, 0, 2, 72), (std::vector<TViewColumn>(2, NoDataColumn)));
    EXPECT_FALSE(HasLine(NoDataColumn));
    EXPECT_TRUE(HasLine(TViewColumn{36, 36}));
}

TEST(ZoomColumnsTest, RecordingKeepsTheLeadingColumns) {
    const std::vector<TViewColumn> old = {{1, 2}, {3, 4}, {5, 6}, {7, 8}, {9, 10}};
    const TViewColumn z{0, 0};
    struct Case {
        uint32_t oldWidth;
        uint32_t width;
        std::vector<TViewColumn> want;
    };
    const Case cases[] = {
        {5, 3, {{1, 2}, {3, 4}, {5, 6}}},
        {5, 7, {{1, 2}, {3, 4}, {5, 6}, {7, 8}, {9, 10}, z, z}},
        {2, 4, {{1, 2}, {3, 4}, z, z}},
        {9, 6, {{1, 2}, {3, 4}, {5, 6}, {7, 8}, {9, 10}, z}},  // never beyond what old holds
        {5, 0, {}},
    };
    for (const Case& k : cases)
        EXPECT_EQ(RecordingZoomColumns(old, k.oldWidth, k.width), k.want)
            << "oldWidth=" << k.oldWidth << " width=" << k.width;
    EXPECT_EQ(RecordingZoomColumns({}, 0, 3), (std::vector<TViewColumn>(3, z)));
}

TEST(ScreenPositionTest, StripColumnsRoundHalvesToEven) {
    struct Case {
        int64_t p;
        uint32_t width;
        uint64_t dataSize;
        int64_t column;
    };
    const Case cases[] = {
        {0, 10, 4, 0},
        {1, 10, 4, 2},     // 2.5
        {3, 10, 4, 8},     // 7.5
        {4, 10, 4, 10},    // the end of the data is one past the last column
        {2, 3, 4, 2},      // 1.5
        {5, 10, 4, 12},    // beyond the data
        {123, 10, 0, 0},   // no data
        {4'000'000'000, 800, 4'294'967'295u, 745},
        {4'800'000'000, 800, 4'704'000'000u, 816},  // a side past 4 GiB
    };
    for (const Case& c : cases)
        EXPECT_EQ(StripColumnOf(c.p, c.width, c.dataSize), c.column)
            << "p=" << c.p << " width=" << c.width << " size=" << c.dataSize;
}

TEST(ScreenPositionTest, StripPositionsOfColumns) {
    struct Case {
        int64_t x;
        uint32_t width;
        uint64_t dataSize;
        int64_t p;
    };
    const Case cases[] = {
        {0, 4, 10, 0},
        {1, 4, 10, 2},      // 2.5
        {3, 4, 10, 8},      // 7.5
        {4, 4, 10, 10},
        {-3, 4, 10, -8},    // left of the strip: negative, for the caller to clamp
        {12, 4, 10, 30},    // right of it: no upper bound
        {7, 0, 10, 0},
        {799, 800, 4'294'967'295u, 4'289'598'586},
        {400, 800, 4'704'000'000u, 2'352'000'000},
        {799, 800, 4'704'000'000u, 4'698'120'000},  // past 2^32
    };
    for (const Case& c : cases)
        EXPECT_EQ(StripPositionOf(c.x, c.width, c.dataSize), c.p)
            << "x=" << c.x << " width=" << c.width << " size=" << c.dataSize;
}

TEST(ScreenPositionTest, BarColumnsOfSectors) {
    struct Case {
        int64_t s;
        uint32_t barWidth;
        uint32_t sectorCount;
        int64_t column;
    };
    const Case cases[] = {
        {0, 100, 1000, 0}, {5, 100, 1000, 0}, {15, 100, 1000, 2},  // 0.5 and 1.5
        {1000, 100, 1000, 100}, {10, 100, 4, 250}, {7, 100, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BarColumnOf(c.s, c.barWidth, c.sectorCount), c.column)
            << "s=" << c.s << " width=" << c.barWidth << " sectors=" << c.sectorCount;
}

TEST(ScreenPositionTest, BarStartCentresTheClickAndStaysInsideTheDocument) {
    struct Case {
        int64_t x;
        uint32_t barWidth;
        uint32_t sectorCount;
        uint32_t zoomWidth;
        int32_t start;
    };
    const Case cases[] = {
        {0, 200, 1000, 200, 0},        // near the start: would be -100
        {100, 200, 1000, 200, 400},    // the clicked sector 500 in the middle
        {199, 200, 1000, 200, 800},    // near the end: sectorCount - barWidth
        {-50, 200, 1000, 200, 0},      // dragged left of the bar
        {5000, 200, 1000, 200, 800},   // dragged far right of it
        {100, 200, 50, 200, 0},        // a document shorter than the bar
        {1, 2, 5, 0, 2},               // Round(2.5) is 2
        {3, 2, 9, 0, 7},               // Round(13.5) is 14, then kept at 9 - 2
        {10, 0, 1000, 200, 0},         // no bar
    };
    for (const Case& c : cases)
        EXPECT_EQ(BarZoomStart(c.x, c.barWidth, c.sectorCount, c.zoomWidth), c.start)
            << "x=" << c.x << " bar=" << c.barWidth << " sectors=" << c.sectorCount
            << " zoom=" << c.zoomWidth;
}

TEST(ScreenPositionTest, ZoomColumnsAndPositions) {
    EXPECT_EQ(ZoomColumnOf(2352 * 5 + 7, 2352, 3), 2);
    EXPECT_EQ(ZoomColumnOf(2352 * 2, 2352, 3), -1);
    EXPECT_EQ(ZoomColumnOf(0, 2352, 0), 0);
    EXPECT_EQ(ZoomPositionOf(2, 2352, 3), 2352 * 5);
    EXPECT_EQ(ZoomPositionOf(-2, 2352, 0), -4704);
}

}  // namespace
