#pragma once
// The playback engine's buffer and position arithmetic, without widgets or devices: what one
// buffer reads from the document, which position is being heard, where Back and Skip go.
#include <cstdint>
#include <functional>

#include "platform/Mmio.h"

namespace sw {

// The step of a play stream for frames of blockAlign bytes: whole 32-bit words of whole
// frames (4 bytes for the 8- and 16-bit formats, 12 for packed 24-bit stereo, 8 for 32-bit
// stereo). Play starts on it and fast forward keeps every other one.
constexpr uint32_t PlayUnitOf(uint32_t blockAlign) {
    uint32_t unit = 4;
    while (blockAlign != 0 && unit % blockAlign != 0) unit += 4;
    return unit;
}

// Reads the next block of a play stream from file's position into dest (WaveBufferBytes
// long). Reading stops at dataEnd, the file offset just past the data chunk, so whatever
// the file stores after the audio is never played. With fastBuffer (FastBufferBytes long) it
// reads up to two blocks there and keeps every other unit of `unit` bytes (PlayUnitOf, so
// whole frames): the same stretch of audio in half the bytes. Returns the bytes now in
// dest; 0 at the end of the data or on a read error (a read of fewer than two units gives 0
// in fast forward).
int32_t ReadPlayBlock(TMmioFile& file, uint64_t dataEnd, char* dest, uint32_t* fastBuffer,
                      uint32_t unit = 4);
// The same from any stream of the data: read(buffer, count) gives its next bytes, fewer than
// count only at its end or on an error (negative); `left` bytes of it may be played.
int32_t ReadPlayBlock(const std::function<int32_t(void* buffer, int32_t count)>& read, uint64_t left, char* dest,
                      uint32_t* fastBuffer, uint32_t unit = 4);

// The file offset just past the data chunk.
inline uint64_t PlayDataEnd(uint32_t dataOffset, uint64_t dataSize) {
    return uint64_t(dataOffset) + dataSize;
}

// The data position being heard: the stream began at playBase and the device has played
// deviceBytes; in fast forward each byte played stands for two of the file.
inline uint64_t PlayPositionOf(uint64_t playBase, uint64_t deviceBytes, bool fastForward) {
    return playBase + (fastForward ? 2 * deviceBytes : deviceBytes);
}

// position rounded down to a whole number of blocks of blockAlign bytes.
inline uint64_t AlignDown(uint64_t position, uint32_t blockAlign) {
    return blockAlign == 0 ? position : position / blockAlign * blockAlign;
}

// The track Back goes to from position p, or -1 for none. indexAt: the track holding p (-1
// before the first); startOfIndex: the start of track max(indexAt, 0) (ignored when count
// is 0). Within `rewindBytes` (the sample rate, compared as bytes) of a track's start it
// goes to the previous track.
int BackTrackIndex(uint64_t p, int indexAt, uint64_t startOfIndex, int count, uint32_t rewindBytes);
// The track Skip goes to, or -1 when the track holding the position is the last (or none).
int SkipTrackIndex(int indexAt, int count);

}  // namespace sw
