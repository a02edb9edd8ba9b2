#pragma once
// The column caches of the overview strip and the zoomed view, and the arithmetic that maps
// data positions to screen columns. Qt-free; window thread.
#include <cstdint>
#include <vector>

#include "ViewColumn.h"

namespace sw {

// A zoomed-view column whose sector lies beyond the peak table: drawn as nothing, so that
// no data is never mistaken for silence.
constexpr TViewColumn NoDataColumn{0, -1};
inline bool HasLine(const TViewColumn& c) { return c.Bottom >= c.Top; }

// Row of the peak value v in a box `height` rows high: negative values above the centre row.
int32_t PeakRow(int16_t v, int32_t height);

// Strip columns: column x covers the sectors sectorCount*x/width up to, not including,
// sectorCount*(x+1)/width; a column with no sector is the centre pixel.
std::vector<TViewColumn> BuildOverviewColumns(const uint32_t* peaks, uint32_t sectorCount,
                                              uint32_t width, int32_t height);

// Zoomed-view columns in document form: column i shows sector zoomStart + i when the table
// holds it, NoDataColumn otherwise.
std::vector<TViewColumn> BuildZoomColumns(const uint32_t* peaks, uint32_t sectorCount,
                                          int32_t zoomStart, uint32_t width, int32_t height);

// Zoomed-view columns in recording form: the first min(oldWidth, width) columns of `old`
// (as far as it has them) are kept, the rest are zero.
std::vector<TViewColumn> RecordingZoomColumns(const std::vector<TViewColumn>& old,
                                              uint32_t oldWidth, uint32_t width);

// Round(a * b / c) in floating point, halves to the even neighbour; c must not be 0.
int64_t RoundedScale(double a, double b, double c);

// Column of the byte position p on a strip `width` columns wide; 0 when there is no data.
int64_t StripColumnOf(int64_t p, uint32_t width, uint64_t dataSize);
// Byte position under strip column x (x may lie outside the strip); 0 for a zero width.
int64_t StripPositionOf(int64_t x, uint32_t width, uint64_t dataSize);
// Column of sector s on the zoom bar; 0 when there are no sectors.
int64_t BarColumnOf(int64_t s, uint32_t barWidth, uint32_t sectorCount);

// The zoom start that centres bar column x in the zoomed view, kept inside the document:
// never beyond sectorCount - barWidth, never below 0.
int32_t BarZoomStart(int64_t x, uint32_t barWidth, uint32_t sectorCount, uint32_t zoomWidth);

// Zoomed-view column of byte position p, and the sector start under view column x.
int64_t ZoomColumnOf(int64_t p, uint32_t sectorBytes, int32_t zoomStart);
int64_t ZoomPositionOf(int64_t x, uint32_t sectorBytes, int32_t zoomStart);

}  // namespace sw
