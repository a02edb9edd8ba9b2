#pragma once
// The time ruler over the zoomed view and the minute marks of the overview strip: where the
// ticks go and what they read, for any zoom level, without any drawing. Times are in sectors
// (1/75 s) and read as minutes:seconds.sectors. Qt-free; window thread.
#include <cstdint>
#include <string>
#include <vector>

namespace sw {

struct TRulerTick {
    int64_t Column = 0;   // the view column the tick stands at
    uint32_t Sector = 0;  // the time it marks
    bool Major = false;   // a long tick with a label
    std::string Label;    // empty for a minor tick
};

// The steps between ticks, in sectors: each a round time ("mm:ss.ff" counts sectors, so a
// fraction of a second is a whole number of them).
const std::vector<uint32_t>& RulerSteps();

// The ticks over width columns of the zoomed view from sector zoomStart at a zoom level (as
// ZoomScale.h counts them), for a document of sectorCount sectors: labelled ticks at least
// labelColumns apart (room for a label), minor ticks between them at least minorColumns
// apart where a step divides the labelled one, none beyond the document's end.
std::vector<TRulerTick> RulerTicks(int32_t zoomStart, uint32_t width, int level, uint32_t sectorCount,
                                   uint32_t labelColumns, uint32_t minorColumns);

// A tick's label for a step: "mm:ss" when the step is whole seconds, "mm:ss.ff" otherwise.
std::string RulerLabel(uint32_t sector, uint32_t step);

// The zoom level as the status line shows it: "1 sector/px", "8 sectors/px", "4 px/sector".
std::string ZoomLevelText(int level);

// The strip columns of the overview's time marks on a strip width columns wide showing
// sectorCount sectors: every minute, or every 5, 10, 15, 30 or 60 minutes where marks a
// minute apart would stand closer than minColumns.
std::vector<int64_t> OverviewMinuteColumns(uint32_t sectorCount, uint32_t width, uint32_t minColumns);

}  // namespace sw
