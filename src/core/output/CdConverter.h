#pragma once
// One stretch of the document converted to CD audio (44100 Hz, 16-bit, stereo), streaming:
// resampled with libsoxr at its high quality, mono duplicated to both channels, TPDF dither
// wherever bits are lost. A stretch keeps its time (CdFramesAt): its boundaries fall on the
// CD sectors of their times, so the cue sheets of the document and of the converted files
// agree. The dither of a sample depends on its place in the recording alone, and the
// resampler starts on a frame where the source's and the CD's sample grids meet, so every
// stretch converted gives the same samples as the whole document converted at once. Qt-free;
// one thread at a time per object.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "output/SampleConvert.h"
#include "platform/WinTypes.h"

namespace sw {

struct TCdStretch {
    uint64_t At = 0;            // the CD frame of the document (CdFramesAt) the stretch starts at
    uint64_t Frames = 0;        // CD frames the stretch must give
    uint64_t From = 0;          // the document's sample frame of the first byte fed
    uint64_t SourceFrames = 0;  // sample frames of the whole document
};

class TCdConverter {
public:
    // source: the document's layout. Throws EUserError when the resampler cannot be made.
    TCdConverter(const TSampleLayout& source, const TCdStretch& stretch);
    ~TCdConverter();
    TCdConverter(const TCdConverter&) = delete;
    TCdConverter& operator=(const TCdConverter&) = delete;

    // Whether the document needs resampling and so the audio around the stretch; whether its
    // samples lose bits on the way.
    bool Resamples() const { return fSource.Rate != kCdRate; }
    bool Dithers() const { return fDither != nullptr; }

    // Source bytes in any cut (a frame may straddle two calls); gives the CD frames (interleaved
    // stereo samples) ready so far, valid until the next call.
    std::span<const int16_t> Put(const uint8_t* bytes, size_t count);
    // The input has ended: the resampler's tail, then silence up to the stretch's frame count.
    std::span<const int16_t> Finish();

private:
    struct TSegment;
    void Feed(const float* frames, size_t count);
    void Collect(TSegment& segment, const float* frames, size_t count);
    void EmitReady();
    void Emit(const float* frames, size_t count, uint64_t at);

    TSampleLayout fSource;
    TCdStretch fStretch;
    uint64_t fGiven = 0;     // CD frames given
    uint64_t fInFrame = 0;   // the source frame of the next frame fed
    std::vector<std::unique_ptr<TSegment>> fSegments;  // being fed, in order
    std::unique_ptr<TTpdfDither> fDither;
    std::vector<uint8_t> fCarry;  // the start of a frame cut by a block's end
    std::vector<float> fDecoded, fResampled, fStereo;
    std::vector<int16_t> fOut;
};

// What the export reads for a stretch of [start, end) bytes of a document in format, and the
// CD frames it gives. withContext (a document that is resampled): the resampler runs over
// fixed stretches of the whole recording, each with a little of the audio either side, so
// that a track gives exactly the samples the whole document gives there; the reading covers
// those stretches that the track's frames fall in (up to dataSize).
struct TCdSpan {
    uint64_t ReadFrom = 0, ReadTo = 0;  // bytes of the data chunk to feed
    TCdStretch Stretch;
};
TCdSpan CdSpanOf(uint64_t start, uint64_t end, uint64_t dataSize, const WAVEFORMATEX& format,
                 bool withContext);

}  // namespace sw
