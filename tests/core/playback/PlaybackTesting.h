#pragma once
// What the playback tests share: audio bytes that tell every offset apart, and a WAV file
// that stores loud bytes after its data chunk, which must never be played.
#include <cstddef>
#include <cstdint>

#include "support/WavBytes.h"

namespace swtest {

constexpr uint32_t kBlock = 35280;  // one pool buffer

inline Bytes Pattern(size_t n) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t(i * 7 + i / 251);
    return b;
}

inline Bytes WavWithTags(uint16_t channels, uint32_t rate, uint16_t bits, const Bytes& data) {
    Bytes tags(4000, 0x7F);
    tags[0] = 'I', tags[1] = 'N', tags[2] = 'F', tags[3] = 'O';
    return Riff({Chunk("fmt ", FmtBody(channels, rate, bits)), Chunk("data", data), Chunk("LIST", tags)});
}

}  // namespace swtest
