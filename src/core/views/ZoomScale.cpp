/*
 * Extends the zoomed view from one sector a column to coarser and finer scales. Levels of 0 or
 * more draw from the peak table, merging whole sectors above 0; levels below 0 split a sector into
 * columns and read the samples. ZoomColumnAt and ZoomPositionAt convert between bytes and columns,
 * and SampleZoomColumns cuts its frames at the same rounded-up boundaries, so drawing and
 * positions agree. On a change of scale the new level is needed first, since ZoomStartKeeping
 * works out the start from it.
 */
#include "views/ZoomScale.h"

#include <algorithm>
#include <limits>

#include "audio/WaveUtil.h"
#include "views/ViewCache.h"

namespace sw {
namespace {

// Division rounding towards minus infinity: columns left of the view stay negative.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0); }

TViewColumn ColumnOf(int16_t min, int16_t max, int32_t height) { return {PeakRow(min, height), PeakRow(max, height)}; }

}  // namespace

int ZoomMinLevel(uint32_t sectorFrames) {
    // The loop tests the next finer level: at -6, 588 / 128 is 4, so it goes on to -7, where 588 /
    // 256 is 2 and it stops. The bound of -16 keeps the shift within 32 bits.
    int level = 0;
    while (level > -16 && sectorFrames / (2u << -level) >= kZoomFinestFrames) --level;
    return level;
}

uint32_t ZoomSpanSectors(uint32_t width, int level) {
    if (level >= 0) return uint32_t(std::min<uint64_t>(uint64_t(width) * SectorsPerColumn(level), UINT32_MAX));
    const uint32_t c = ColumnsPerSector(level);
    // Rounds up: 130 columns at 128 a sector touch 2 sectors.
    return (width + c - 1) / c;
}

int64_t ZoomColumnAt(int64_t p, uint32_t sectorBytes, int32_t zoomStart, int level) {
    if (sectorBytes == 0) return -1;
    const int64_t sectors = p / sectorBytes - zoomStart;
    // One sector left of the view at level 1 must be column -1; plain division would give 0 and
    // put it inside the view.
    if (level >= 0) return FloorDiv(sectors, SectorsPerColumn(level));
    const int64_t c = ColumnsPerSector(level);
    return sectors * c + (p % sectorBytes) * c / sectorBytes;
}

int64_t ZoomPositionAt(int64_t x, uint32_t sectorBytes, uint32_t blockAlign, int32_t zoomStart, int level) {
    if (level >= 0) return (x * SectorsPerColumn(level) + zoomStart) * int64_t(sectorBytes);
    const int64_t c = ColumnsPerSector(level);
    // Rounding down keeps part within 0 to c - 1 left of the view too: x = -1 with c = 4 is sector
    // -1, part 3.
    const int64_t sector = FloorDiv(x, c);
    const int64_t part = x - sector * c;
    // The first frame whose column is x: ceil(part * sectorBytes / c) on frames.
    const int64_t frameBytes = std::max<uint32_t>(blockAlign, 1);
    const int64_t frames = sectorBytes / frameBytes;
    // With 588 frames and 128 columns, column 1 begins at 4.6 frames, so frame 5 is taken; frame 4
    // would map back to column 0 in ZoomColumnAt.
    const int64_t frame = (part * frames + c - 1) / c;
    return (sector + zoomStart) * int64_t(sectorBytes) + frame * frameBytes;
}

std::vector<TViewColumn> BuildScaledZoomColumns(const uint32_t* peaks, uint32_t sectorCount, int32_t zoomStart,
                                                uint32_t width, int32_t height, int level) {
    if (level <= 0) return BuildZoomColumns(peaks, sectorCount, zoomStart, width, height);
    std::vector<TViewColumn> columns(width, NoDataColumn);
    if (!peaks) return columns;
    const uint32_t k = SectorsPerColumn(level);
    for (uint32_t i = 0; i < width; ++i) {
        // Both ends are clipped to the table, so a column partly outside it still shows the
        // sectors it has.
        const int64_t first = std::max<int64_t>(int64_t(zoomStart) + int64_t(i) * k, 0);
        const int64_t end = std::min<int64_t>(int64_t(zoomStart) + int64_t(i + 1) * k, sectorCount);
        if (first >= end) continue;
        int16_t min = 0, max = 0;
        for (int64_t s = first; s < end; ++s) {
            min = std::min(min, PeakMin(peaks[s]));
            max = std::max(max, PeakMax(peaks[s]));
        }
        columns[i] = ColumnOf(min, max, height);
    }
    return columns;
}

std::vector<TViewColumn> SampleZoomColumns(const uint8_t* data, size_t bytes, const WAVEFORMATEX& format,
                                           uint32_t sectorBytes, uint32_t width, int32_t height, int level) {
    std::vector<TViewColumn> columns(width, NoDataColumn);
    const uint32_t blockAlign = format.nBlockAlign;
    const bool is16 = format.wBitsPerSample == 16;
    // A sector smaller than one frame would hold no frames to share out.
    if (!data || blockAlign == 0 || sectorBytes < blockAlign) return columns;
    const uint32_t c = ColumnsPerSector(std::min(level, 0));
    const uint64_t sectorFrames = sectorBytes / blockAlign;
    const size_t sampleBytes = is16 ? 2 : 1;
    const size_t totalFrames = bytes / blockAlign;
    for (uint32_t x = 0; x < width; ++x) {
        const uint64_t sector = x / c;
        const uint64_t part = x % c;
        // The end below is the next column's first, so neighbours neither skip nor share a frame.
        const uint64_t first = sector * sectorFrames + (part * sectorFrames + c - 1) / c;
        const uint64_t end = std::min<uint64_t>(sector * sectorFrames + ((part + 1) * sectorFrames + c - 1) / c,
                                                totalFrames);
        if (first >= end) continue;
        int16_t min = 0, max = 0;
        for (uint64_t f = first; f < end; ++f)
            for (size_t b = f * blockAlign; b + sampleBytes <= (f + 1) * blockAlign; b += sampleBytes) {
                // 16-bit samples are read low byte first; 8-bit ones are centred on 128 and
                // widened, so 0 becomes -32768 and 255 becomes 32512, the scale PeakRow expects.
                const int16_t v = is16 ? int16_t(uint16_t(data[b] | data[b + 1] << 8)) : int16_t((int(data[b]) - 128) * 256);
                min = std::min(min, v);
                max = std::max(max, v);
            }
        columns[x] = ColumnOf(min, max, height);
    }
    return columns;
}

// The clamp needs minLevel no higher than kZoomMaxLevel, which holds for ZoomMinLevel's results of
// 0 or less.
int StepZoomLevel(int level, int step, int minLevel) { return std::clamp(level + step, minLevel, kZoomMaxLevel); }

int32_t ZoomStartKeeping(int64_t anchorPos, uint32_t sectorBytes, int64_t anchorColumn, int level,
                         uint32_t sectorCount) {
    if (sectorBytes == 0 || sectorCount == 0) return 0;
    const int64_t sector = anchorPos / sectorBytes;
    // At level 1, sector 100 in column 40 goes back 80 sectors to start at 20. Below level 0 the
    // start can only be a whole sector, so the anchor may land some columns off.
    const int64_t back = level >= 0 ? anchorColumn * SectorsPerColumn(level) : anchorColumn / ColumnsPerSector(level);
    const int64_t start = std::clamp<int64_t>(sector - back, 0, int64_t(sectorCount) - 1);
    return int32_t(std::min<int64_t>(start, std::numeric_limits<int32_t>::max()));
}

}  // namespace sw
