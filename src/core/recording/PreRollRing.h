#pragma once
// The audio heard before a voice-activated start: the last bytes of the buffers skipped while
// waiting, kept in a ring made before the recording starts, so the file can begin with the
// attack of the first note. Nothing allocates once made. Qt-free; the recording thread only.
#include <cstdint>
#include <memory>

namespace sw {

class TPreRollRing {
public:
    // Keeps up to capacityBytes (0: nothing); the caller rounds it to whole sample frames.
    explicit TPreRollRing(uint32_t capacityBytes);

    uint32_t Capacity() const { return fCapacity; }
    // Bytes held now: the last Capacity() bytes pushed, or all of them when fewer.
    uint32_t Size() const { return fSize; }

    void Push(const void* bytes, uint32_t count);

    // Hands the bytes held, oldest first, to write(const uint8_t* bytes, uint32_t count) in at
    // most two pieces, then forgets them.
    template <typename Write>
    void Drain(Write write) {
        const uint32_t oldest = (fHead + fCapacity - fSize) % (fCapacity ? fCapacity : 1);
        const uint32_t first = fSize < fCapacity - oldest ? fSize : fCapacity - oldest;
        if (first > 0) write(fBytes.get() + oldest, first);
        if (fSize > first) write(fBytes.get(), fSize - first);
        fSize = 0;
        fHead = 0;
    }

private:
    std::unique_ptr<uint8_t[]> fBytes;
    uint32_t fCapacity;
    uint32_t fHead = 0;  // where the next byte goes
    uint32_t fSize = 0;
};

}  // namespace sw
