#include "output/CdConverter.h"

#include <algorithm>
#include <cstring>
#include <numeric>

#include <soxr.h>

#include "platform/Errors.h"
#include "tracks/CdLayout.h"

namespace sw {

namespace {

// One noise for every conversion: a sample's dither is chosen by its place alone.
constexpr uint32_t kDitherSeed = 0x5EED0000u;
constexpr uint64_t kSegmentSeconds = 4;

// The fixed stretches of a resampled recording: segment k gives the CD frames of
// [k * 4 s, (k + 1) * 4 s) from the source frames of that time and Context either side. Each
// starts on a frame where a source and a CD sample fall on one instant, so its output lies on
// the CD frames of the whole recording, and it is always fed the same frames: whichever
// stretch of the recording is converted, a CD frame comes out the same.
struct TSegments {
    TSegments(uint64_t rate, uint64_t sourceFrames) : Rate(rate), SourceFrames(sourceFrames) {
        const uint64_t period = rate / std::gcd(rate, kCdRate);
        Frames = kSegmentSeconds * rate;
        // At least 1/16 s: far more than the resampler's filter reaches.
        Context = (rate / 16 + period - 1) / period * period;
    }
    uint64_t CdFrames() const { return kSegmentSeconds * kCdRate; }
    uint64_t In0(uint64_t k) const { return k * Frames > Context ? k * Frames - Context : 0; }
    uint64_t In1(uint64_t k) const { return std::min(SourceFrames, (k + 1) * Frames + Context); }
    uint64_t Out0(uint64_t k) const { return In0(k) * kCdRate / Rate; }

    uint64_t Rate, SourceFrames, Frames = 0, Context = 0;
};

[[noreturn]] void ConvertFailed(const char* reason) {
    throw EUserError(std::string("Unable to convert to CD audio: ") + reason);
}

}  // namespace

struct TCdConverter::TSegment {
    ~TSegment() { soxr_delete(Handle); }
    soxr_t Handle = nullptr;
    uint64_t Index = 0;
    uint64_t In0 = 0, In1 = 0;
    uint64_t OutPos = 0;       // the CD frame of the next frame the resampler gives
    uint64_t KeepFrom = 0, KeepTo = 0;
    bool Done = false;
    std::vector<float> Pending;  // kept frames not yet given
    uint64_t PendingAt = 0;      // the CD frame of Pending's first
};

TCdConverter::TCdConverter(const TSampleLayout& source, const TCdStretch& stretch)
    : fSource(source), fStretch(stretch), fInFrame(stretch.From) {
    if (source.Rate == 0) ConvertFailed("the document's rate is too low");
    if (Resamples() || source.Float || source.Bits > 16) fDither = std::make_unique<TTpdfDither>(kDitherSeed);
}

TCdConverter::~TCdConverter() = default;

void TCdConverter::Emit(const float* frames, size_t count, uint64_t at) {
    // Before the stretch, or past it.
    const uint64_t begin = fStretch.At, end = fStretch.At + fStretch.Frames;
    if (at < begin) {
        const size_t skip = size_t(std::min<uint64_t>(count, begin - at));
        frames += skip * fSource.Channels;
        count -= skip;
        at += skip;
    }
    if (count == 0 || at >= end) return;
    count = size_t(std::min<uint64_t>(count, end - at));
    // A frame the resampler did not give (it may end a frame short) is silence.
    if (at > begin + fGiven) {
        fOut.resize(fOut.size() + size_t(at - begin - fGiven) * 2, 0);
        fGiven = at - begin;
    }
    if (at < begin + fGiven) return;  // given already
    const float* stereo = frames;
    if (fSource.Channels == 1) {
        fStereo.resize(count * 2);
        for (size_t i = 0; i < count; ++i) fStereo[2 * i] = fStereo[2 * i + 1] = frames[i];
        stereo = fStereo.data();
    }
    if (fDither) fDither->SeekTo(at * 2);
    const size_t offset = fOut.size();
    fOut.resize(offset + count * 2);
    QuantizeTo16(stereo, count * 2, fOut.data() + offset, fDither.get());
    fGiven += count;
}

void TCdConverter::Collect(TSegment& segment, const float* frames, size_t count) {
    const uint64_t from = std::max(segment.OutPos, segment.KeepFrom);
    const uint64_t to = std::min(segment.OutPos + count, segment.KeepTo);
    if (to > from) {
        if (segment.Pending.empty()) segment.PendingAt = from;
        const float* first = frames + (from - segment.OutPos) * fSource.Channels;
        segment.Pending.insert(segment.Pending.end(), first, first + (to - from) * fSource.Channels);
    }
    segment.OutPos += count;
}

// The segments' frames in order: the first segment's as they come, a later one's once those
// before it are done.
void TCdConverter::EmitReady() {
    while (!fSegments.empty()) {
        TSegment& front = *fSegments.front();
        if (!front.Pending.empty()) {
            Emit(front.Pending.data(), front.Pending.size() / fSource.Channels, front.PendingAt);
            front.Pending.clear();
        }
        if (!front.Done) break;
        fSegments.erase(fSegments.begin());
    }
}

void TCdConverter::Feed(const float* frames, size_t count) {
    const TSegments geometry(fSource.Rate, fStretch.SourceFrames);
    const uint64_t outS = geometry.CdFrames();
    const uint64_t lastNeeded = fStretch.Frames == 0 ? 0 : (fStretch.At + fStretch.Frames - 1) / outS;
    auto process = [&](TSegment& segment, const float* in, size_t n) {
        fResampled.resize((n * kCdRate / fSource.Rate + 4096) * fSource.Channels);
        const size_t room = fResampled.size() / fSource.Channels;
        for (;;) {
            size_t used = 0, made = 0;
            if (soxr_error_t error = soxr_process(segment.Handle, in, n, &used, fResampled.data(), room, &made))
                ConvertFailed(error);
            Collect(segment, fResampled.data(), made);
            if (!in) {
                if (made == 0) break;
                continue;
            }
            in += used * fSource.Channels;
            n -= used;
            if ((n == 0 && made < room) || (used == 0 && made == 0)) break;
        }
    };
    auto flush = [&](TSegment& segment) {
        process(segment, nullptr, 0);
        segment.Done = true;
    };
    for (;;) {
        // A segment starts where its first frame comes.
        const uint64_t next = fSegments.empty() ? fStretch.At / outS : fSegments.back()->Index + 1;
        if (fStretch.Frames != 0 && next <= lastNeeded && fInFrame == geometry.In0(next)) {
            auto segment = std::make_unique<TSegment>();
            const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
            const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
            const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
            soxr_error_t error = nullptr;
            segment->Handle = soxr_create(double(fSource.Rate), double(kCdRate), fSource.Channels, &error, &io,
                                          &quality, &runtime);
            if (error || !segment->Handle) ConvertFailed(error ? error : "no resampler");
            segment->Index = next;
            segment->In0 = geometry.In0(next);
            segment->In1 = geometry.In1(next);
            segment->OutPos = geometry.Out0(next);
            segment->KeepFrom = next * outS;
            segment->KeepTo = (next + 1) * outS;
            fSegments.push_back(std::move(segment));
        }
        if (count == 0) break;
        // Up to the next place a segment starts or ends.
        uint64_t boundary = fInFrame + count;
        const uint64_t following = fSegments.empty() ? fStretch.At / outS : fSegments.back()->Index + 1;
        if (fStretch.Frames != 0 && following <= lastNeeded && geometry.In0(following) > fInFrame)
            boundary = std::min(boundary, geometry.In0(following));
        for (const auto& segment : fSegments)
            if (!segment->Done && segment->In1 > fInFrame) boundary = std::min(boundary, segment->In1);
        const size_t n = size_t(boundary - fInFrame);
        for (const auto& segment : fSegments)
            if (!segment->Done && fInFrame >= segment->In0 && fInFrame < segment->In1) process(*segment, frames, n);
        fInFrame += n;
        frames += n * fSource.Channels;
        count -= n;
        for (const auto& segment : fSegments)
            if (!segment->Done && fInFrame >= segment->In1) flush(*segment);
        EmitReady();
    }
}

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

    if (!Resamples()) {
        Emit(fDecoded.data(), frames, fInFrame);
        fInFrame += frames;
        return fOut;
    }
    Feed(fDecoded.data(), frames);
    return fOut;
}

std::span<const int16_t> TCdConverter::Finish() {
    fOut.clear();
    if (Resamples()) {
        // The file ended where the segments still wanted frames: they end there.
        for (const auto& segment : fSegments)
            if (!segment->Done) {
                fResampled.resize(16384 * size_t(fSource.Channels));
                for (;;) {
                    size_t made = 0;
                    if (soxr_error_t error = soxr_process(segment->Handle, nullptr, 0, nullptr, fResampled.data(),
                                                          fResampled.size() / fSource.Channels, &made))
                        ConvertFailed(error);
                    if (made == 0) break;
                    Collect(*segment, fResampled.data(), made);
                }
                segment->Done = true;
            }
        EmitReady();
    }
    // The resampler gives what the input's length implies, give or take a frame at the end;
    // the stretch must have exactly its frames.
    if (fGiven < fStretch.Frames) {
        const size_t missing = size_t(fStretch.Frames - fGiven);
        fOut.resize(fOut.size() + missing * 2, 0);
        fGiven = fStretch.Frames;
    }
    return fOut;
}

TCdSpan CdSpanOf(uint64_t start, uint64_t end, uint64_t dataSize, const WAVEFORMATEX& format,
                 bool withContext) {
    TCdSpan span;
    span.ReadFrom = start;
    span.ReadTo = end;
    TCdStretch& stretch = span.Stretch;
    stretch.At = CdFramesAt(start, dataSize, format);
    stretch.Frames = CdFramesAt(end, dataSize, format) - stretch.At;
    if (format.nBlockAlign == 0) return span;
    stretch.SourceFrames = dataSize / format.nBlockAlign;
    stretch.From = start / format.nBlockAlign;
    if (!withContext || stretch.Frames == 0 || format.nSamplesPerSec == 0) return span;
    const TSegments geometry(format.nSamplesPerSec, stretch.SourceFrames);
    const uint64_t first = stretch.At / geometry.CdFrames();
    const uint64_t last = (stretch.At + stretch.Frames - 1) / geometry.CdFrames();
    stretch.From = geometry.In0(first);
    span.ReadFrom = stretch.From * format.nBlockAlign;
    span.ReadTo = std::max(end, geometry.In1(last) * format.nBlockAlign);
    return span;
}

}  // namespace sw
