#pragma once
// Snap for hand-placed splits: the quietest sector near the marker, by the peak table.
#include <cstdint>

namespace sw {

// Half a second each side, in whole sectors (75 a second).
constexpr uint32_t kSnapReachSectors = 37;

// The byte position of the start of the quietest sector (the smallest of its largest sample
// and its smallest sample's magnitude) among those within reach sectors of the one holding
// pos; of equally quiet ones the nearest, then the earlier. Sector 0 and sectors past count
// are not candidates. pos itself when there is no candidate (no peaks, no sector size).
uint64_t SnapToQuietSector(const uint32_t* peaks, uint32_t count, uint32_t sectorBytes, uint64_t pos,
                           uint32_t reach = kSnapReachSectors);

}  // namespace sw
