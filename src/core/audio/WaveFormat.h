#pragma once
// The fmt chunk of a WAV file, read into the opened document's format. Pure: any thread.
#include <cstddef>
#include <cstdint>

#include "platform/WinTypes.h"

namespace sw {

// The most of a fmt chunk that is read: the extensible header's 40 bytes.
constexpr size_t kFormatChunkBytesRead = 40;

// What the fmt chunk gives after the checks (see TWaveDocument: FFormat, FValidBits,
// FChannelMask).
struct TParsedFormat {
    WAVEFORMATEX Format;
    uint16_t ValidBits = 0;
    uint32_t ChannelMask = 0;
};

// bytes: the first min(chunkSize, kFormatChunkBytesRead) bytes of a fmt chunk of chunkSize
// bytes (at least 14). Throws EUserError with the user's message for a format the program
// does not open: plain 8- and 16-bit PCM keep the checks and messages they always had, the
// other formats say what the file is and what is supported.
TParsedFormat ParseWaveFormat(const uint8_t* bytes, uint32_t chunkSize);

}  // namespace sw
