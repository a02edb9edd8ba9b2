#pragma once
// Time texts: byte positions within the data chunk shown as minutes, seconds and sectors
// (1/75 s).
#include <cstdint>
#include <string>

#include "platform/WinTypes.h"

namespace sw {

// "mm:ss.cc" for a byte count: minutes (two digits, more from 100 on), seconds 00..59 and
// sectors 00..74 taken from the sample frame within the second. Below 2^32 unsigned 32-bit
// arithmetic throughout, as the texts of short documents have always been; past it the same
// in 64 bits. A format with a zero nAvgBytesPerSec, nBlockAlign or nSamplesPerSec (only a
// malformed file carries one) gives "00:00.00".
std::string FormatTime(uint64_t pos, const WAVEFORMATEX& format);

// "mm:ss.ff" of a sector index (75 sectors a second), as FormatTime shows whole sectors.
std::string SectorTimeText(uint32_t sector);

// n with at least two digits, a leading zero below 10 ("%.2d").
std::string TwoDigits(int n);

}  // namespace sw
