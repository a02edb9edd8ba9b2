/*
 * Decodes the raw bytes of a fmt chunk into one normalised format with its valid bits and speaker
 * mask, or throws with a message for the user. The fields are decoded first, then an extensible
 * header is reduced to its plain equivalent, and only then is the format judged. Plain 8- and
 * 16-bit PCM takes a short path with few checks; the other accepted formats must pass stricter
 * ones, and both paths end in the same sector and rate check.
 */
#include "audio/WaveFormat.h"

#include <bit>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/Errors.h"
#include "platform/LittleEndian.h"

namespace sw {

namespace {

constexpr uint32_t kExtensibleChunkBytes = 40;
constexpr uint16_t kExtensibleExtraBytes = 22;
constexpr uint32_t kLowestRate = 8000;
constexpr uint32_t kHighestRate = 192000;
// Masked off before speakers are counted, so a mask of 0x80000000 alone names no speaker and
// passes even for mono.
constexpr uint32_t kSpeakerAll = 0x80000000u;
// Every sub-format GUID of a format tag is the tag followed by these bytes.
constexpr uint8_t kGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                   0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

constexpr const char* kSupported = "only 8, 16, 24 or 32-bit PCM and 32-bit float are supported";

[[noreturn]] void Refuse(const std::string& message) { throw EUserError(message); }

std::string Bad(const std::string& what) { return "Bad format - " + what; }

// The checks 8- and 16-bit files always had, in their order and with their messages.
void CheckSectorAndRate(const WAVEFORMATEX& f) {
    // Positions are cut into sectors and time texts divide by the rate: a format that gives
    // neither cannot be shown.
    if (SectorBytesOf(f) == 0) Refuse(Bad("the block size and byte rate give no whole sector"));
    if (f.nSamplesPerSec == 0) Refuse(Bad("the sample rate is zero"));
}

}  // namespace

TParsedFormat ParseWaveFormat(const uint8_t* bytes, uint32_t chunkSize) {
    TParsedFormat parsed;
    WAVEFORMATEX& f = parsed.Format;
    f.wFormatTag = GetLe16(bytes + 0);
    f.nChannels = GetLe16(bytes + 2);
    f.nSamplesPerSec = GetLe32(bytes + 4);
    f.nAvgBytesPerSec = GetLe32(bytes + 8);
    f.nBlockAlign = GetLe16(bytes + 12);
    // A 14-byte chunk ends before this field. The 0 matches no supported depth, so such a PCM file
    // is refused below as 0-bit.
    f.wBitsPerSample = chunkSize >= 16 ? GetLe16(bytes + 14) : 0;
    f.cbSize = chunkSize >= 18 ? GetLe16(bytes + 16) : 0;
    parsed.ValidBits = f.wBitsPerSample;

    const bool extensible = f.wFormatTag == WAVE_FORMAT_EXTENSIBLE;
    if (extensible) {
        // Must precede the reads at offsets 18 to 39, since the caller supplies no more bytes than
        // the chunk has.
        if (chunkSize < kExtensibleChunkBytes)
            Refuse(Bad("extensible header of " + std::to_string(chunkSize) +
                       " bytes (40 are needed)"));
        if (f.cbSize < kExtensibleExtraBytes)
            Refuse(Bad("extensible header with " + std::to_string(f.cbSize) +
                       " extra bytes (22 are needed)"));
        // The GUID fills bytes 24 to 39: two bytes of format tag, then the 14 compared here.
        const uint8_t* guid = bytes + 24;
        if (std::memcmp(guid + 2, kGuidTail, sizeof kGuidTail) != 0)
            Refuse(Bad("extensible header of an unknown sub-format; " + std::string(kSupported)));
        const uint16_t validBits = GetLe16(bytes + 18);
        parsed.ValidBits = validBits == 0 ? f.wBitsPerSample : validBits;  // 0: all of them
        parsed.ChannelMask = GetLe32(bytes + 20);
        // From here on the tag is the sub-format's; extensible, taken earlier, still keeps such a
        // file off the short path below.
        f.wFormatTag = GetLe16(guid);
        f.cbSize = 0;
    }

    if (f.wFormatTag != WAVE_FORMAT_PCM && f.wFormatTag != WAVE_FORMAT_IEEE_FLOAT)
        Refuse(Bad("compressed format tag " + std::to_string(f.wFormatTag) + "; " + kSupported));
    const bool isFloat = f.wFormatTag == WAVE_FORMAT_IEEE_FLOAT;
    const uint16_t bits = f.wBitsPerSample;
    if (!isFloat && !extensible && (bits == 8 || bits == 16)) {
        // A file of no channels has no samples; what export wrote of it other tools refuse.
        if (f.nChannels == 0) Refuse(Bad("the file has no channels"));
        CheckSectorAndRate(f);
        return parsed;
    }

    if (isFloat && bits != 32)
        Refuse(Bad(std::to_string(bits) + "-bit float; only 32-bit float is supported"));
    if (!isFloat && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        Refuse(Bad(std::to_string(bits) + "-bit PCM; " + kSupported));
    // Can fail only for an extensible header, as a plain one copies its valid bits from bits: 20
    // in 24 passes, 24 in 16 does not.
    if (parsed.ValidBits > bits)
        Refuse(Bad(std::to_string(parsed.ValidBits) + " valid bits in " + std::to_string(bits) +
                   "-bit samples"));
    if (isFloat && parsed.ValidBits != 32)
        Refuse(Bad(std::to_string(parsed.ValidBits) + " valid bits in 32-bit float samples"));
    if (f.nChannels == 0) Refuse(Bad("the file has no channels"));
    if (f.nChannels > 2)
        Refuse(Bad(std::to_string(f.nChannels) + " channels; only mono and stereo are supported"));
    // Fewer speakers than channels is accepted, so a mask of 0 passes. For stereo 0x3 passes and
    // 0x7 is refused.
    if (std::popcount(parsed.ChannelMask & ~kSpeakerAll) > f.nChannels) {
        char mask[16];
        std::snprintf(mask, sizeof mask, "0x%X", unsigned(parsed.ChannelMask));
        Refuse(Bad("speaker mask " + std::string(mask) + " names more speakers than the " +
                   std::to_string(f.nChannels) + " channels"));
    }
    if (f.nSamplesPerSec < kLowestRate || f.nSamplesPerSec > kHighestRate)
        Refuse(Bad(std::to_string(f.nSamplesPerSec) +
                   " Hz; only 8000 to 192000 Hz are supported"));
    // The depth is a multiple of 8 by now, so the division is exact: 24-bit stereo gives 6.
    const uint32_t frameBytes = uint32_t(f.nChannels) * (bits / 8u);
    if (f.nBlockAlign != frameBytes)
        Refuse(Bad("block align " + std::to_string(f.nBlockAlign) + " for " +
                   std::to_string(f.nChannels) + " channels of " + std::to_string(bits) +
                   " bits"));
    // The limits above keep the product within 192000 * 8 = 1536000, so it cannot wrap.
    if (f.nAvgBytesPerSec != f.nSamplesPerSec * frameBytes)
        Refuse(Bad("byte rate " + std::to_string(f.nAvgBytesPerSec) + " for " +
                   std::to_string(f.nSamplesPerSec) + " Hz frames of " +
                   std::to_string(frameBytes) + " bytes"));
    CheckSectorAndRate(f);
    return parsed;
}

}  // namespace sw
