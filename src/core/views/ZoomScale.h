#pragma once
// The zoomed view's scale: level 0 is one sector a column, the default; level n > 0 is 2^n
// sectors a column (min and max of the peak table over them), level n < 0 is 2^-n columns a
// sector, drawn from the samples themselves. Qt-free; window thread.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/WinTypes.h"
#include "views/ViewColumn.h"

namespace sw {

constexpr int kZoomMaxLevel = 6;        // 64 sectors a column
constexpr int kZoomFinestFrames = 4;    // the finest level keeps at least this many frames a column

// The finest level for sectors of sectorFrames sample frames (-7 for 588: 4.6 frames a column).
int ZoomMinLevel(uint32_t sectorFrames);
inline uint32_t SectorsPerColumn(int level) { return level > 0 ? 1u << level : 1u; }
inline uint32_t ColumnsPerSector(int level) { return level < 0 ? 1u << -level : 1u; }

// Sectors that width columns from a sector boundary cover, a part-covered one included.
uint32_t ZoomSpanSectors(uint32_t width, int level);

// Column of byte position p with column 0 at sector zoomStart (may lie outside the view);
// -1 without a sector size.
int64_t ZoomColumnAt(int64_t p, uint32_t sectorBytes, int32_t zoomStart, int level);
// The byte position at the left edge of column x, on a sample frame (blockAlign bytes).
int64_t ZoomPositionAt(int64_t x, uint32_t sectorBytes, uint32_t blockAlign, int32_t zoomStart, int level);

// Columns at a level of 0 or more from the peak table: column i shows the sectors from
// zoomStart + i * SectorsPerColumn(level), NoDataColumn where the table holds none of them.
std::vector<TViewColumn> BuildScaledZoomColumns(const uint32_t* peaks, uint32_t sectorCount, int32_t zoomStart,
                                                uint32_t width, int32_t height, int level);

// Columns at a level below 0 from sample bytes (PCM as the format says, 8-bit unsigned or
// 16-bit signed) that begin on the view's first sector: column x shows its share of frames,
// all channels together; NoDataColumn past the bytes given.
std::vector<TViewColumn> SampleZoomColumns(const uint8_t* data, size_t bytes, const WAVEFORMATEX& format,
                                           uint32_t sectorBytes, uint32_t width, int32_t height, int level);

// The level a step finer (-1) or coarser (+1) than level, kept in [minLevel, kZoomMaxLevel].
int StepZoomLevel(int level, int step, int minLevel);

// The zoom start that puts byte position anchorPos in view column anchorColumn at level, kept
// inside [0, sectorCount).
int32_t ZoomStartKeeping(int64_t anchorPos, uint32_t sectorBytes, int64_t anchorColumn, int level,
                         uint32_t sectorCount);

}  // namespace sw
