#include "PlaybackArithmetic.h"

#include <algorithm>

#include "audio/WaveUtil.h"

namespace sw {

int32_t ReadPlayBlock(TMmioFile& file, uint64_t dataEnd, char* dest, uint32_t* fastBuffer) {
    const int64_t position = file.Position();
    if (position < 0 || uint64_t(position) >= dataEnd) return 0;
    const uint64_t left = dataEnd - uint64_t(position);
    if (!fastBuffer) {
        const auto want = int32_t(std::min<uint64_t>(left, WaveBufferBytes));
        return std::max<int32_t>(0, file.Read(dest, want));
    }
    const auto want = int32_t(std::min<uint64_t>(left, FastBufferBytes));
    const int32_t r = file.Read(fastBuffer, want);
    if (r < 8) return 0;
    const int32_t words = r / 8;
    CopyEveryOther(dest, fastBuffer, words);
    return 4 * words;
}

int BackTrackIndex(uint32_t p, int indexAt, uint32_t startOfIndex, int count, uint32_t rewindBytes) {
    const int i = std::max(indexAt, 0);
    if (i >= count) return -1;
    if (i > 0 && int64_t(p) - int64_t(startOfIndex) < int64_t(rewindBytes)) return i - 1;
    return i;
}

int SkipTrackIndex(int indexAt, int count) {
    return indexAt >= 0 && indexAt < count - 1 ? indexAt + 1 : -1;
}

}  // namespace sw
