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

// SectorLevelOf and ScanSectors as they are on a processor with AVX2 and no AVX-512.
TSectorLevel Avx2SectorLevelOf(const void* sector, uint32_t frames, uint32_t channels, TSampleKind kind);
void Avx2ScanSectors(const void* first, uint32_t count, uint32_t sectorBytes, uint32_t channels, TSampleKind kind,
                     uint32_t* entries, TSectorLevel* levels);

// Whether this machine takes the vector path (AVX2 at least).
bool VectorScanHere();

}  // namespace sw::sectorlevels_testing
