#pragma once
// Test seam of the sector levels: the sample-by-sample path that machines without the vector
// one take; for tests only, never for program code.
#include <cstdint>

#include "audio/SectorLevels.h"

namespace sw::sectorlevels_testing {

// SectorLevelOf and ScanSector as they are without the vector sums.
TSectorLevel PortableSectorLevelOf(const void* sector, uint32_t frames, uint32_t channels, TSampleKind kind);
uint32_t PortableScanSector(const void* sector, uint32_t sectorBytes, uint32_t channels, TSampleKind kind,
                            TSectorLevel& level);

// Whether this machine takes the vector path.
bool VectorScanHere();

}  // namespace sw::sectorlevels_testing
