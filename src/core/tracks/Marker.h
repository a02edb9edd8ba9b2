#pragma once
// The marker's clamping rule, shared by the editor's views, the session and the command line.
#include <cstdint>

namespace sw {

// A byte position for the marker: below zero is 0; a non-zero position at or beyond the end
// of the data (when there is data) is the start of the last sector that holds data, a partial
// one included, so a split made there still lies inside the data; without a sector size, the
// last byte. Without data a position is kept as it is.
constexpr uint64_t ClampMarker(int64_t pos, uint64_t dataSize, uint32_t sectorBytes) {
    if (pos <= 0) return 0;
    if (dataSize != 0 && uint64_t(pos) >= dataSize)
        return sectorBytes == 0 ? dataSize - 1 : sectorBytes * ((dataSize - 1) / sectorBytes);
    return uint64_t(pos);
}

}  // namespace sw
