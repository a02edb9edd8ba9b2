/*
 * Turns a stretch of source audio, handed over in blocks of bytes, into 16-bit stereo frames for
 * CD. CdSpanOf works out which bytes to read and how many frames to skip and give; the converter
 * then takes the bytes through Put and ends with Finish. Blocks are decoded to float, resampled if
 * the rate differs, and passed to Emit, which trims and quantizes them into fOut. fSkipped and
 * fGiven carry the progress across calls.
 */
#include "output/CdConverter.h"

#include <algorithm>
#include <cstring>

#include <soxr.h>

#include "platform/Errors.h"
#include "tracks/CdLayout.h"

namespace sw {

struct TCdConverter::TResampler {
    soxr_t Handle = nullptr;
    ~TResampler() { soxr_delete(Handle); }
};

TCdConverter::TCdConverter(const TSampleLayout& source, uint32_t sectorFrames, const TCdStretch& stretch,
                           uint32_t ditherSeed)
    : fSource(source), fSectorFrames(sectorFrames), fStretch(stretch) {
    const bool resample = sectorFrames != kCdSectorFrames;
    if (resample) {
        fResampler = std::make_unique<TResampler>();
        const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
        const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
        const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
        soxr_error_t error = nullptr;
        // Rates are frames per sector times 75 sectors per second: 640 source frames per sector
        // means 48000 Hz.
        fResampler->Handle = soxr_create(double(sectorFrames) * 75.0, double(kCdSectorFrames) * 75.0,
                                         source.Channels, &error, &io, &quality, &runtime);
        if (error || !fResampler->Handle)
            throw EUserError(std::string("Unable to convert to CD audio: ") + (error ? error : "no resampler"));
    }
    // Dither is for sources that lose precision on the way to 16 bits; at the CD rate, integer
    // samples of 16 bits or fewer go without.
    if (resample || source.Float || source.Bits > 16) fDither = std::make_unique<TTpdfDither>(ditherSeed);
}

TCdConverter::~TCdConverter() = default;

// Drops the pre-roll, then caps at the stretch: with SkipFrames 1000 and Frames 3000, a first call
// of 4096 frames skips 1000, gives 3000 and ignores 96. Input that is not mono is read as two
// channels.
void TCdConverter::Emit(const float* frames, size_t count) {
    const size_t skip = size_t(std::min<uint64_t>(count, fStretch.SkipFrames - fSkipped));
    fSkipped += skip;
    frames += skip * fSource.Channels;
    count -= skip;
    count = size_t(std::min<uint64_t>(count, fStretch.Frames - fGiven));
    if (count == 0) return;
    fGiven += count;
    const float* stereo = frames;
    if (fSource.Channels == 1) {
        fStereo.resize(count * 2);
        for (size_t i = 0; i < count; ++i) fStereo[2 * i] = fStereo[2 * i + 1] = frames[i];
        stereo = fStereo.data();
    }
    const size_t at = fOut.size();
    fOut.resize(at + count * 2);
    QuantizeTo16(stereo, count * 2, fOut.data() + at, fDither.get());
}

// The span views fOut and holds until the next Put or Finish. Blocks may split a frame: with
// 4-byte frames, 3 bytes carried and 10 new ones, 1 byte completes the first frame, 8 make two
// more and 1 is carried on.
std::span<const int16_t> TCdConverter::Put(const uint8_t* bytes, size_t count) {
    fOut.clear();
    const size_t frameBytes = fSource.FrameBytes();
    // Complete a frame begun in the last block.
    if (!fCarry.empty()) {
        const size_t take = std::min(count, frameBytes - fCarry.size());
        fCarry.insert(fCarry.end(), bytes, bytes + take);
        bytes += take;
        count -= take;
        if (fCarry.size() < frameBytes) return fOut;
    }
    const size_t carried = fCarry.empty() ? 0 : 1;
    const size_t frames = carried + count / frameBytes;
    fDecoded.resize(frames * fSource.Channels);
    if (carried) DecodeToFloat(fCarry.data(), 1, fSource, fDecoded.data());
    DecodeToFloat(bytes, frames - carried, fSource, fDecoded.data() + carried * fSource.Channels);
    fCarry.assign(bytes + (frames - carried) * frameBytes, bytes + count);

    if (!fResampler) {
        Emit(fDecoded.data(), frames);
        return fOut;
    }
    const float* in = fDecoded.data();
    size_t left = frames;
    fResampled.resize((frames * kCdSectorFrames / fSectorFrames + 4096) * fSource.Channels);
    const size_t room = fResampled.size() / fSource.Channels;
    while (left != 0) {
        size_t used = 0, made = 0;
        if (soxr_error_t error = soxr_process(fResampler->Handle, in, left, &used, fResampled.data(), room, &made))
            throw EUserError(std::string("Unable to convert to CD audio: ") + error);
        Emit(fResampled.data(), made);
        in += used * fSource.Channels;
        left -= used;
        if (used == 0 && made == 0) break;
    }
    return fOut;
}

std::span<const int16_t> TCdConverter::Finish() {
    fOut.clear();
    if (fResampler) {
        fResampled.resize(16384 * size_t(fSource.Channels));
        const size_t room = fResampled.size() / fSource.Channels;
        for (;;) {
            size_t made = 0;
            // Null input tells soxr that the source has ended, so it hands out the frames it still
            // holds; made is 0 once it is drained.
            if (soxr_error_t error = soxr_process(fResampler->Handle, nullptr, 0, nullptr, fResampled.data(), room, &made))
                throw EUserError(std::string("Unable to convert to CD audio: ") + error);
            if (made == 0) break;
            Emit(fResampled.data(), made);
        }
    }
    // The resampler gives what the input's length implies, give or take a frame at the end;
    // the stretch must have exactly its sectors.
    if (fGiven < fStretch.Frames) {
        const size_t missing = size_t(fStretch.Frames - fGiven);
        fOut.resize(fOut.size() + missing * 2, 0);
        fGiven = fStretch.Frames;
    }
    return fOut;
}

TCdSpan CdSpanOf(uint32_t start, uint32_t end, uint32_t dataSize, const WAVEFORMATEX& format,
                 bool withContext) {
    TCdSpan span;
    span.ReadFrom = start;
    span.ReadTo = end;
    // Taking the difference of two positions, not converting the length, makes adjoining spans add
    // up exactly: the rounding at a shared edge cancels.
    span.Stretch.Frames = CdFramesAt(end, format) - CdFramesAt(start, format);
    const uint32_t sectorBytes = SectorBytesOf(format);
    if (withContext && sectorBytes != 0) {
        const uint32_t context = kResampleContextSectors * sectorBytes;
        // Whole sectors back from start, so the pre-roll maps onto whole CD sectors.
        const uint32_t before = std::min(start - start % sectorBytes, context) / sectorBytes * sectorBytes;
        // For sectorBytes 2560 and start 6000, with a context of at least two sectors, before is
        // 5120 and preFrom 880.
        const uint32_t preFrom = start - before;
        span.ReadFrom = preFrom;
        span.Stretch.SkipFrames = CdFramesAt(start, format) - CdFramesAt(preFrom, format);
        // Added in 64 bits so the sum cannot wrap, then held to the end of the data; Emit's cap
        // drops the frames this extra tail makes.
        span.ReadTo = uint32_t(std::min<uint64_t>(uint64_t(end) + context, dataSize));
    }
    return span;
}

}  // namespace sw
