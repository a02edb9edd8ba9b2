// The time ruler's ticks at each zoom level, the zoom level's text and the overview's minute
// marks.
#include <gtest/gtest.h>

#include "views/TimeRuler.h"
#include "views/ZoomScale.h"

using namespace sw;

namespace {

std::vector<std::string> Labels(const std::vector<TRulerTick>& ticks) {
    std::vector<std::string> labels;
    for (const TRulerTick& t : ticks)
        if (t.Major) labels.push_back(t.Label);
    return labels;
}

}  // namespace

TEST(TimeRuler, LabelledTicksAdaptToTheZoomAndReadMinutesSecondsSectors) {
    constexpr uint32_t kHour = 75 * 3600;
    const struct {
        const char* name;
        // The sector drawn at column 0; it need not fall on a tick.
        int32_t zoomStart;
        uint32_t width;
        // A power of two: level 6 puts 64 sectors in a column, level -4 spreads one sector over 16
        // columns.
        int level;
        std::vector<std::string> labels;  // the first few
        // Column of the first labelled tick. From sector 44635 the next whole second is sector
        // 44700 (09:56), 65 columns on; at level -1, 65 sectors take 130 columns.
        int64_t firstColumn;
        // At 4 sectors a column, 60 columns span 240 sectors, or 3.2 s, so the labels go 5 s (375
        // sectors) apart.
        uint32_t majorStep;  // sectors
    } rows[] = {
        // 60 columns for a label: at 1 sector a column, a second (75 sectors) apart.
        {"one sector a column", 44635, 400, 0, {"09:56", "09:57", "09:58", "09:59", "10:00"}, 65, 75},
        {"64 sectors a column: a minute apart", 0, 600, 6, {"00:00", "01:00", "02:00"}, 0, 4500},
        {"4 sectors a column: 5 s apart", 750, 400, 2, {"00:10", "00:15", "00:20", "00:25"}, 0, 375},
        {"2 columns a sector: 1 s apart", 75 * 61 + 10, 400, -1, {"01:02", "01:03"}, 130, 75},
        {"16 columns a sector: 5 sectors apart", 4500, 400, -4, {"01:00.00", "01:00.05", "01:00.10"}, 0, 5},
        {"128 columns a sector: every sector", 4573, 400, -7, {"01:00.73", "01:00.74", "01:01.00"}, 0, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The last two arguments are the least distances in columns, 60 between labels and 8
        // between ticks.
        const std::vector<TRulerTick> ticks = RulerTicks(row.zoomStart, row.width, row.level, kHour, 60, 8);
        const std::vector<std::string> labels = Labels(ticks);
        // Fatal, because the iterator range below would run past the end of a shorter vector. It
        // also proves that a major tick exists, so the find_if result can be dereferenced.
        ASSERT_GE(labels.size(), row.labels.size());
        EXPECT_EQ(std::vector<std::string>(labels.begin(), labels.begin() + long(row.labels.size())), row.labels);
        const auto firstMajor = std::find_if(ticks.begin(), ticks.end(), [](const auto& t) { return t.Major; });
        EXPECT_EQ(firstMajor->Column, row.firstColumn);
        // Starting at -1 lets the first tick stand at column 0.
        int64_t lastColumn = -1;
        for (const TRulerTick& t : ticks) {
            EXPECT_GT(t.Column, lastColumn) << "ticks in order, one a column";
            EXPECT_LT(t.Column, int64_t(row.width));
            lastColumn = t.Column;
            // Steps count from the start of the document, not from zoomStart, so scrolling doesn't
            // change which sectors carry labels.
            EXPECT_EQ(t.Major, t.Sector % row.majorStep == 0) << t.Sector;
            EXPECT_EQ(t.Major, !t.Label.empty());
            // Each tick stands where the zoomed view draws its sector.
            EXPECT_EQ(t.Column, ZoomColumnAt(int64_t(t.Sector) * 2352, 2352, row.zoomStart, row.level));
        }
        // From each major tick, walk back to the nearest earlier one and stop there. The test j--
        // > 0 compares before it decrements, so the unsigned index ends after 0 without wrapping
        // inside the body.
        for (size_t i = 1; i < ticks.size(); ++i)
            if (ticks[i].Major)
                for (size_t j = i; j-- > 0;)
                    if (ticks[j].Major) {
                        EXPECT_GE(ticks[i].Column - ticks[j].Column, 60) << "labels overlap";
                        break;
                    }
    }
}

TEST(TimeRuler, MinorTicksDivideTheLabelledStepAndKeepTheirDistance) {
    // One sector a column, a second between labels: minor ticks every 15 sectors (5 does not
    // leave 8 columns), five to a second.
    const std::vector<TRulerTick> ticks = RulerTicks(0, 300, 0, 100000, 60, 8);
    ASSERT_GE(ticks.size(), 6u);
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(ticks[i].Sector, 15 * i);
        // Counting by index works because the view starts at sector 0: ticks 0 and 5 are sectors 0
        // and 75.
        EXPECT_EQ(ticks[i].Major, i % 5 == 0);
    }
    // Labels so far apart that no divisor of the step is coarse enough: none at all.
    for (const TRulerTick& t : RulerTicks(0, 300, 0, 100000, 60, 80)) EXPECT_TRUE(t.Major);
}

TEST(TimeRuler, NoTicksPastTheDocumentOrWithoutOne) {
    const std::vector<TRulerTick> ticks = RulerTicks(0, 1000, 0, 200, 80, 8);
    ASSERT_FALSE(ticks.empty());
    EXPECT_LT(ticks.back().Sector, 200u);
    // Three ways to have nothing to draw: no sectors, no width, and a start beyond the last
    // sector.
    EXPECT_TRUE(RulerTicks(0, 1000, 0, 0, 80, 8).empty());
    EXPECT_TRUE(RulerTicks(0, 0, 0, 200, 80, 8).empty());
    EXPECT_TRUE(RulerTicks(300, 1000, 0, 200, 80, 8).empty());
    // The last position a 32-bit document holds: no overflow in the columns.
    const uint32_t last = UINT32_MAX / 2352;
    for (const TRulerTick& t : RulerTicks(int32_t(last - 100), 1000, -7, last, 80, 8)) {
        EXPECT_GE(t.Column, 0);
        EXPECT_LT(t.Sector, last);
    }
}

TEST(TimeRuler, ZoomLevelText) {
    const struct {
        int level;
        const char* text;
    } rows[] = {{0, "1 sector/px"}, {1, "2 sectors/px"}, {6, "64 sectors/px"}, {-1, "2 px/sector"}, {-7, "128 px/sector"}};
    for (const auto& row : rows) EXPECT_EQ(ZoomLevelText(row.level), row.text) << row.level;
}

// A minute is 4500 sectors. With 80 minutes on 160 columns it takes 2 columns, under the 6 asked
// for, so the marks go 5 minutes or 10 columns apart. Column 0 gets no mark, nor does a minute
// that falls on the width itself, such as 300 in the second row.
TEST(TimeRuler, OverviewMarksEveryMinuteOrCoarserWhereCrowded) {
    const struct {
        const char* name;
        uint32_t sectors;
        uint32_t width;
        std::vector<int64_t> columns;
    } rows[] = {
        {"17 minutes on 1020 columns: every minute, 60 apart", 17 * 4500, 1020,
         {60, 120, 180, 240, 300, 360, 420, 480, 540, 600, 660, 720, 780, 840, 900, 960}},
        {"a mark at the very end is left out", 3 * 4500, 300, {100, 200}},
        {"80 minutes on 160 columns: every 5 minutes", 80 * 4500, 160,
         {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150}},
        {"under a minute: none", 4000, 500, {}},
        {"no data", 0, 500, {}},
    };
    for (const auto& row : rows) EXPECT_EQ(OverviewMinuteColumns(row.sectors, row.width, 6), row.columns) << row.name;
}
