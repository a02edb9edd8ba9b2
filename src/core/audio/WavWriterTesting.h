#pragma once
// Test seam of the WAV writer; for tests only, never for program code.
#include <cstdint>

namespace sw::wavwriter_testing {

// The next file created with the ds64 reserve starts its data with a hole of `bytes` (a
// sparse stretch of zeros that costs no disk), so a test reaches sizes past 4 GiB while
// writing a few buffers. Used once; 0 ends it.
void HoleBeforeNextData(uint64_t bytes);

}  // namespace sw::wavwriter_testing
