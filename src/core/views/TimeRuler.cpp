/*
 * Works out the tick positions and texts of the time ruler and the minute marks of the overview.
 * Both go through a list of steps from fine to coarse, take the first whose marks stand far enough
 * apart at the current scale, and then place a mark at each multiple of that step within the
 * document.
 */
#include "views/TimeRuler.h"

#include "tracks/TimeText.h"
#include "views/ViewCache.h"
#include "views/ZoomScale.h"

namespace sw {
namespace {

constexpr uint32_t kSectorsPerMinute = 60 * kSectorsPerSecond;

// Columns between sectors step apart at a level (at least 0; rounded down).
uint64_t StepColumns(uint32_t step, int level) {
    // With 1 column per sector and 8 sectors per column, a step of 75 sectors gives 75 / 8 = 9
    // columns.
    return uint64_t(step) * ColumnsPerSector(level) / SectorsPerColumn(level);
}

}  // namespace

// The order must stay ascending: RulerTicks takes the first step that is wide enough and falls
// back on the last one.
const std::vector<uint32_t>& RulerSteps() {
    // 1, 5, 15 and 25 sectors; 1, 2, 5, 10, 15 and 30 s; 1, 2, 5, 10, 15 and 30 min; 1 h.
    static const std::vector<uint32_t> steps = {
        1, 5, 15, 25, 75, 150, 375, 750, 1125, 2250,
        kSectorsPerMinute, 2 * kSectorsPerMinute, 5 * kSectorsPerMinute, 10 * kSectorsPerMinute,
        15 * kSectorsPerMinute, 30 * kSectorsPerMinute, 60 * kSectorsPerMinute};
    return steps;
}

std::string RulerLabel(uint32_t sector, uint32_t step) {
    const std::string text = SectorTimeText(sector);
    // Cuts the ".ff" part: for sector 9375 and a step of 75, "02:05.00" becomes "02:05".
    return step % kSectorsPerSecond == 0 ? text.substr(0, text.size() - 3) : text;
}

std::vector<TRulerTick> RulerTicks(int32_t zoomStart, uint32_t width, int level, uint32_t sectorCount,
                                   uint32_t labelColumns, uint32_t minorColumns) {
    std::vector<TRulerTick> ticks;
    if (width == 0 || sectorCount == 0 || zoomStart < 0 || uint32_t(zoomStart) >= sectorCount) return ticks;
    const std::vector<uint32_t>& steps = RulerSteps();
    uint32_t major = steps.back();
    for (uint32_t step : steps)
        if (StepColumns(step, level) >= labelColumns) {
            major = step;
            break;
        }
    uint32_t minor = 0;
    for (uint32_t step : steps) {
        if (step >= major) break;
        // Only a divisor of the labelled step will do, or the minor ticks would miss the labelled
        // times: 150 is passed over when major is 375.
        if (major % step == 0 && StepColumns(step, level) >= minorColumns) {
            minor = step;
            break;
        }
    }
    const uint32_t step = minor ? minor : major;
    const uint64_t start = uint32_t(zoomStart);
    const uint64_t span = ZoomSpanSectors(width, level);
    const uint64_t end = std::min<uint64_t>(start + span, sectorCount);  // past the last sector shown
    // Begins at the first multiple of step not before the view's start: from sector 100 with a
    // step of 75 that is 174 / 75 * 75 = 150.
    for (uint64_t s = (start + step - 1) / step * step; s < end; s += step) {
        const int64_t column = int64_t((s - start) * ColumnsPerSector(level) / SectorsPerColumn(level));
        if (column >= int64_t(width)) break;
        const bool isMajor = s % major == 0;
        ticks.push_back({column, uint32_t(s), isMajor, isMajor ? RulerLabel(uint32_t(s), major) : std::string()});
    }
    return ticks;
}

std::string ZoomLevelText(int level) {
    if (level < 0) return std::to_string(ColumnsPerSector(level)) + " px/sector";
    const uint32_t sectors = SectorsPerColumn(level);
    return std::to_string(sectors) + (sectors == 1 ? " sector/px" : " sectors/px");
}

std::vector<int64_t> OverviewMinuteColumns(uint32_t sectorCount, uint32_t width, uint32_t minColumns) {
    std::vector<int64_t> columns;
    if (sectorCount == 0 || width == 0) return columns;
    for (uint32_t minutes : {1u, 5u, 10u, 15u, 30u, 60u}) {
        const uint64_t step = uint64_t(minutes) * kSectorsPerMinute;
        // For 202500 sectors on 600 columns, one minute takes 13.3 columns and five take 66.7, so
        // a minColumns of 40 picks five. Sixty minutes is accepted however close its marks stand.
        if (double(step) * width / sectorCount < minColumns && minutes != 60) continue;
        for (uint64_t s = step; s < sectorCount; s += step)
            columns.push_back(StripColumnOf(int64_t(s), width, sectorCount));
        break;
    }
    return columns;
}

}  // namespace sw
