/*
 * Keeps the newest pushed bytes in a fixed ring, overwriting the oldest.
 */
#include "recording/PreRollRing.h"

#include <cstring>

namespace sw {

TPreRollRing::TPreRollRing(uint32_t capacityBytes)
    : fBytes(capacityBytes > 0 ? std::make_unique<uint8_t[]>(capacityBytes) : nullptr),
      fCapacity(capacityBytes) {}

void TPreRollRing::Push(const void* bytes, uint32_t count) {
    if (fCapacity == 0 || count == 0) return;
    const auto* from = static_cast<const uint8_t*>(bytes);
    // Only the last Capacity() bytes of a long push can stay.
    if (count > fCapacity) {
        from += count - fCapacity;
        count = fCapacity;
    }
    // A push that passes the end is split: with capacity 8, head 6 and count 5, two bytes fill 6
    // and 7, three go to 0, and the head becomes 3.
    const uint32_t toEnd = fCapacity - fHead;
    const uint32_t first = count < toEnd ? count : toEnd;
    std::memcpy(fBytes.get() + fHead, from, first);
    std::memcpy(fBytes.get(), from + first, count - first);
    fHead = (fHead + count) % fCapacity;
    fSize = fSize + count > fCapacity ? fCapacity : fSize + count;
}

}  // namespace sw
