#pragma once
// Test seam of the wave buffer allocation; for tests only, never for program code.
namespace sw::waveutil_testing {

// The memory block allocation after `after` more successful ones fails (0: the next one);
// -1 ends the injection. One block is allocated for a header and one for its data.
void FailBlockAllocation(int after);

// Blocks allocated by AllocWaveBuffer and not yet freed.
int LiveBlocks();

}  // namespace sw::waveutil_testing
