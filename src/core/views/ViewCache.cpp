/*
 * Reduces the peak table to one vertical line per screen column, for the strip and for the zoomed
 * view, and converts between positions and columns. The strip and bar conversions go through
 * RoundedScale and so share its rounding and limits, while the zoomed view uses whole-number
 * arithmetic on sectors.
 */
#include "ViewCache.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "audio/WaveUtil.h"

namespace sw {

// For a height of 100, -32768 gives row 0, 0 gives row 50 and 32767 gives row 99. The 64-bit
// product keeps tall boxes from overflowing.
int32_t PeakRow(int16_t v, int32_t height) {
    const int32_t half = height / 2;
    // C++ division truncates toward zero, as the row rule asks.
    return half + int32_t(int64_t(v) * half / 32768);
}

namespace {

TViewColumn ColumnOf(int16_t min, int16_t max, int32_t height) {
    return {PeakRow(min, height), PeakRow(max, height)};
}

}  // namespace

std::vector<TViewColumn> BuildOverviewColumns(const uint32_t* peaks, uint32_t sectorCount,
                                              uint32_t width, int32_t height) {
    std::vector<TViewColumn> columns(width);
    if (!peaks) sectorCount = 0;
    for (uint32_t x = 0; x < width; ++x) {
        // Neighbouring columns share their boundary, so no sector is skipped or counted twice: 10
        // sectors on 4 columns fall into 0-1, 2-4, 5-6 and 7-9.
        const uint64_t first = uint64_t(sectorCount) * x / width;
        const uint64_t end = uint64_t(sectorCount) * (x + 1) / width;
        // Both extremes start from 0, so a column reaches the centre row even when all its peaks
        // lie on one side.
        int16_t min = 0;
        int16_t max = 0;
        for (uint64_t s = first; s < end; ++s) {
            min = std::min(min, PeakMin(peaks[s]));
            max = std::max(max, PeakMax(peaks[s]));
        }
        columns[x] = ColumnOf(min, max, height);
    }
    return columns;
}

std::vector<TViewColumn> BuildZoomColumns(const uint32_t* peaks, uint32_t sectorCount,
                                          int32_t zoomStart, uint32_t width, int32_t height) {
    std::vector<TViewColumn> columns(width, NoDataColumn);
    if (!peaks) return columns;
    for (uint32_t i = 0; i < width; ++i) {
        const int64_t s = int64_t(zoomStart) + i;
        if (s < 0 || s >= int64_t(sectorCount)) continue;
        columns[i] = ColumnOf(PeakMin(peaks[s]), PeakMax(peaks[s]), height);
    }
    return columns;
}

std::vector<TViewColumn> RecordingZoomColumns(const std::vector<TViewColumn>& old,
                                              uint32_t oldWidth, uint32_t width) {
    std::vector<TViewColumn> columns(width);  // zero: one pixel in the top row
    // The smallest of the three keeps the copy within both vectors.
    const size_t keep = std::min<size_t>({old.size(), oldWidth, width});
    std::copy_n(old.begin(), keep, columns.begin());
    return columns;
}

int64_t RoundedScale(double a, double b, double c) {
    const double r = std::nearbyint(a * b / c);  // the default rounding mode: halves to even
    // Half the 64-bit range keeps the cast defined and leaves callers room to add or subtract a
    // width afterwards.
    constexpr double limit = double(std::numeric_limits<int64_t>::max() / 2);
    return int64_t(std::clamp(r, -limit, limit));
}

int64_t StripColumnOf(int64_t p, uint32_t width, uint64_t dataSize) {
    return dataSize == 0 ? 0 : RoundedScale(double(p), width, dataSize);
}

int64_t StripPositionOf(int64_t x, uint32_t width, uint64_t dataSize) {
    return width == 0 ? 0 : RoundedScale(double(x), dataSize, width);
}

int64_t BarColumnOf(int64_t s, uint32_t barWidth, uint32_t sectorCount) {
    return sectorCount == 0 ? 0 : RoundedScale(double(s), barWidth, sectorCount);
}

int32_t BarZoomStart(int64_t x, uint32_t barWidth, uint32_t sectorCount, uint32_t zoomWidth) {
    if (barWidth == 0) return 0;
    // With 1000 sectors, a bar and a view of 100 columns each, x = 99 gives 990 - 50 = 940, which
    // the next line pulls back to 900.
    int64_t start = RoundedScale(sectorCount, double(x), barWidth) - int64_t(zoomWidth / 2);
    if (start + int64_t(barWidth) > int64_t(sectorCount)) start = int64_t(sectorCount) - barWidth;
    // Comes after the limit at the end, which goes negative when the document has fewer sectors
    // than the bar has columns.
    if (start < 0) start = 0;
    return int32_t(std::min<int64_t>(start, std::numeric_limits<int32_t>::max()));
}

int64_t ZoomColumnOf(int64_t p, uint32_t sectorBytes, int32_t zoomStart) {
    if (sectorBytes == 0) return -1;
    // Positions are never negative here, so the division is the unsigned one of the rule.
    return p / sectorBytes - zoomStart;
}

int64_t ZoomPositionOf(int64_t x, uint32_t sectorBytes, int32_t zoomStart) {
    return (x + zoomStart) * int64_t(sectorBytes);
}

}  // namespace sw
