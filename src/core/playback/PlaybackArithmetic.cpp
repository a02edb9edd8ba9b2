#include "PlaybackArithmetic.h"

#include <algorithm>
#include <cstring>

#include "audio/WaveUtil.h"

namespace sw {

int32_t ReadPlayBlock(TMmioFile& file, uint64_t dataEnd, char* dest, uint32_t* fastBuffer,
                      uint32_t unit) {
    const int64_t position = file.Position();
    if (position < 0 || uint64_t(position) >= dataEnd) return 0;
    return ReadPlayBlock([&file](void* buffer, int32_t count) { return file.Read(buffer, count); },
                         dataEnd - uint64_t(position), dest, fastBuffer, unit);
}

int32_t ReadPlayBlock(const std::function<int32_t(void* buffer, int32_t count)>& read, uint64_t left, char* dest,
                      uint32_t* fastBuffer, uint32_t unit) {
    if (left == 0) return 0;
    if (!fastBuffer) {
        const auto want = int32_t(std::min<uint64_t>(left, WaveBufferBytes));
        return std::max<int32_t>(0, read(dest, want));
    }
    const auto want = int32_t(std::min<uint64_t>(left, FastBufferBytes));
    const int32_t r = read(fastBuffer, want);
    const auto pair = int32_t(2 * unit);
    if (r < pair) return 0;
    const int32_t units = r / pair;
    if (unit == 4) {
        CopyEveryOther(dest, fastBuffer, units);
    } else {
        const auto* from = reinterpret_cast<const char*>(fastBuffer);
        for (int32_t i = 0; i < units; ++i)
            std::memcpy(dest + size_t(i) * unit, from + size_t(i) * pair, unit);
    }
    return int32_t(unit) * units;
}

int BackTrackIndex(uint64_t p, int indexAt, uint64_t startOfIndex, int count, uint32_t rewindBytes) {
    const int i = std::max(indexAt, 0);
    if (i >= count) return -1;
    if (i > 0 && int64_t(p) - int64_t(startOfIndex) < int64_t(rewindBytes)) return i - 1;
    return i;
}

int SkipTrackIndex(int indexAt, int count) {
    return indexAt >= 0 && indexAt < count - 1 ? indexAt + 1 : -1;
}

}  // namespace sw
