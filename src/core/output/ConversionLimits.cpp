/*
 * Checks a source format against the limits of CD conversion and of FLAC, and puts the first limit
 * it breaks into words for the user. An empty string means the format passes. Both functions read
 * only the format's fields and keep no state, so neither depends on the other having run.
 */
#include "output/ConversionLimits.h"

#include <FLAC/format.h>

namespace sw {

namespace {

constexpr uint32_t kLowestCdSourceRate = 8000;
constexpr uint32_t kHighestCdSourceRate = 192000;
// The highest rate the encoder takes (its streamable subset's, which it keeps to).
constexpr uint32_t kHighestSubsetRate = 655350;

}  // namespace

std::string CdConversionRefusal(const WAVEFORMATEX& source) {
    if (source.nChannels < 1 || source.nChannels > 2)
        return "Unable to convert to CD audio: the document has " + std::to_string(source.nChannels) +
               " channels; only mono and stereo convert";
    // Both ends are allowed: 8000 and 192000 pass, 7999 and 192001 are refused. A rate of 0 is
    // refused here too.
    if (source.nSamplesPerSec < kLowestCdSourceRate || source.nSamplesPerSec > kHighestCdSourceRate)
        return "Unable to convert to CD audio: the document's rate of " + std::to_string(source.nSamplesPerSec) +
               " Hz is outside " + std::to_string(kLowestCdSourceRate) + "-" + std::to_string(kHighestCdSourceRate) +
               " Hz";
    return {};
}

std::string FlacStreamRefusal(const WAVEFORMATEX& format) {
    if (format.nChannels < 1 || format.nChannels > FLAC__MAX_CHANNELS)
        return "Unable to write FLAC: the document has " + std::to_string(format.nChannels) +
               " channels; FLAC holds 1 to " + std::to_string(FLAC__MAX_CHANNELS);
    // The library's own constants set the bounds and fill the message, so the test and its text
    // cannot drift apart.
    if (format.wBitsPerSample < FLAC__MIN_BITS_PER_SAMPLE || format.wBitsPerSample > FLAC__MAX_BITS_PER_SAMPLE)
        return "Unable to write FLAC: " + std::to_string(format.wBitsPerSample) + "-bit samples; FLAC is written at " +
               std::to_string(FLAC__MIN_BITS_PER_SAMPLE) + " to " + std::to_string(FLAC__MAX_BITS_PER_SAMPLE) + " bits";
    if (format.nSamplesPerSec < 1 || format.nSamplesPerSec > kHighestSubsetRate)
        return "Unable to write FLAC: the document's rate of " + std::to_string(format.nSamplesPerSec) +
               " Hz is outside 1-" + std::to_string(kHighestSubsetRate) + " Hz";
    return {};
}

}  // namespace sw
