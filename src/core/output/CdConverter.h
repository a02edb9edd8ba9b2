#pragma once
// One stretch of the document converted to CD audio (44100 Hz, 16-bit, stereo), streaming:
// resampled with libsoxr at its high quality, mono duplicated to both channels, TPDF dither
// wherever bits are lost. A sector of the source (SectorBytesOf: rate / 75 frames, truncated)
// becomes one CD sector of 588 frames, so a track keeps its sector count and the cue sheets of
// the document and of the converted files agree. Qt-free; one thread at a time per object.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "output/SampleConvert.h"

namespace sw {

constexpr uint32_t kCdSectorFrames = 588;

// Source sample frames of pre-roll read before a stretch and after it (where the document has
// them), so the resampler's filter sees the neighbouring audio and a track cut from a
// continuous recording joins its neighbours without a click. Whole sectors, so the output they
// give is a whole number of CD frames.
constexpr uint32_t kResampleContextSectors = 4;

struct TCdStretch {
    uint64_t SkipFrames = 0;  // CD frames the pre-roll gives, dropped
    uint64_t Frames = 0;      // CD frames the stretch itself must give
};

class TCdConverter {
public:
    // source: the document's layout, with sectorFrames sample frames per sector. Throws
    // EUserError when the resampler cannot be made.
    TCdConverter(const TSampleLayout& source, uint32_t sectorFrames, const TCdStretch& stretch,
                 uint32_t ditherSeed);
    ~TCdConverter();
    TCdConverter(const TCdConverter&) = delete;
    TCdConverter& operator=(const TCdConverter&) = delete;

    // Whether the document needs resampling (its sectors are not 588 frames) and so the
    // pre-roll; whether its samples lose bits on the way.
    bool Resamples() const { return fResampler != nullptr; }
    bool Dithers() const { return fDither != nullptr; }

    // Source bytes in any cut (a frame may straddle two calls); gives the CD frames (interleaved
    // stereo samples) ready so far, valid until the next call.
    std::span<const int16_t> Put(const uint8_t* bytes, size_t count);
    // The input has ended: the resampler's tail, then silence up to the stretch's frame count.
    std::span<const int16_t> Finish();

private:
    void Emit(const float* frames, size_t count);

    TSampleLayout fSource;
    uint32_t fSectorFrames;
    TCdStretch fStretch;
    uint64_t fSkipped = 0, fGiven = 0;  // CD frames dropped and given
    struct TResampler;
    std::unique_ptr<TResampler> fResampler;
    std::unique_ptr<TTpdfDither> fDither;
    std::vector<uint8_t> fCarry;  // the start of a frame cut by a block's end
    std::vector<float> fDecoded, fResampled, fStereo;
    std::vector<int16_t> fOut;
};

// What the export reads for a stretch of [start, end) bytes of a document in format, and the
// CD frames it gives. withContext (a document that is resampled): up to
// kResampleContextSectors whole sectors before start (fewer near the start of the data) and
// after end (up to dataSize).
struct TCdSpan {
    uint32_t ReadFrom = 0, ReadTo = 0;  // bytes of the data chunk to feed
    TCdStretch Stretch;
};
TCdSpan CdSpanOf(uint32_t start, uint32_t end, uint32_t dataSize, const WAVEFORMATEX& format,
                 bool withContext);

}  // namespace sw
