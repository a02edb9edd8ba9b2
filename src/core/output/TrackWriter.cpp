#include "output/TrackWriter.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <span>
#include <system_error>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include "audio/PcmFormat.h"
#include "audio/WavWriter.h"
#include "output/CdConverter.h"
#include "output/ConversionLimits.h"
#include "output/CoverArt.h"
#include "output/FlacTrackWriter.h"
#include "output/LoudnessMeter.h"
#include "output/TrackTags.h"
#include "output/SampleConvert.h"
#include "tracks/CdLayout.h"
#include "platform/Errors.h"
#include "platform/JoinedThreads.h"
#include "platform/SplicePipe.h"
#include "platform/TempFiles.h"

namespace sw {

namespace {


class TUndescribedProgress : public TExportProgress {
public:
    explicit TUndescribedProgress(TProgress& inner) : fInner(inner) {}
    void Begin(const std::string& description, uint32_t maximum) override {
        fInner.Begin(description, maximum);
    }
    void Step(uint32_t position) override { fInner.Step(position); }
    bool Aborted() const override { return fInner.Aborted(); }
    void End() override { fInner.End(); }
    void Describe(const std::string&) override {}

private:
    TProgress& fInner;
};

}  // namespace

std::vector<TTrackToWrite> TracksToWrite(const TTrackList& tracks) {
    std::vector<TTrackToWrite> items;
    items.reserve(tracks.Count());
    for (size_t i = 0; i < tracks.Count(); ++i) {
        const TTrackRow& row = tracks.Row(i);
        items.push_back({row.Checked, row.Name, row.Data.Start, row.Data.Length, row.Tags()});
    }
    return items;
}

uint64_t RequiredExportBytes(const std::vector<TTrackToWrite>& items) {
    uint64_t required = 0;
    for (const TTrackToWrite& item : items)
        if (item.Checked) required += uint64_t(item.Length) + 54u;
    return required;
}

const char* TrackFileExtension(TExportFormat format) {
    return format == TExportFormat::Flac || format == TExportFormat::FlacCd ? ".flac" : ".wav";
}

std::string TrackFileName(const std::string& folder, const std::string& name, const char* extension) {
    return folder + name + extension;
}

std::string OutputFolderOf(const std::string& dir) {
    if (dir.empty()) return "./";
    return dir.back() == '/' ? dir : dir + '/';
}

std::string PartialFileName(const std::string& folder, const std::string& name, const char* extension) {
    return folder + name + ".partial" + extension;
}

namespace {

bool ToCd(TExportFormat format) { return format == TExportFormat::Cd || format == TExportFormat::FlacCd; }

}  // namespace

WAVEFORMATEX ExportedFormat(const WAVEFORMATEX& source, TExportFormat format) {
    if (ToCd(format)) return CdFormat();
    if (format == TExportFormat::Flac && source.wFormatTag == WAVE_FORMAT_IEEE_FLOAT) {
        return PcmFormat(source.nSamplesPerSec, source.nChannels, 24);
    }
    return source;
}

uint64_t RequiredExportBytes(const std::vector<TTrackToWrite>& items, const WAVEFORMATEX& source,
                             TExportFormat format) {
    if (!ToCd(format) || IsCdFormat(source)) return RequiredExportBytes(items);
    uint64_t dataSize = 0;  // the last row ends where the data does
    for (const TTrackToWrite& item : items) dataSize = std::max(dataSize, item.Start + item.Length);
    uint64_t required = 0;
    for (const TTrackToWrite& item : items)
        if (item.Checked)
            required += (CdFramesAt(item.Start + item.Length, dataSize, source) - CdFramesAt(item.Start, dataSize, source)) * 4u + 54u;
    return required;
}

namespace {

// The most bytes of audio a plain WAV file is given: the whole file stays below 4 GiB.
constexpr uint64_t kLongestPlainWavData = 0xFFFFFFFFu - 44u;
// Below this a track's WAV file keeps the 32-bit sizes with room for its INFO chunk.
constexpr uint64_t kLongestTaggedWavData = kLongestPlainWavData - (uint64_t(1) << 20);

std::string Reason(int error) { return error ? std::string(": ") + std::strerror(error) : ""; }

std::string WriteFailure(const std::string& fileName, int error) {
    return "Unable to write file \"" + fileName + "\"" + Reason(error);
}

// A hidden name beside finalName, made by create(path) (0, or the errno), trying the next name
// while one is taken. The path made; throws "Cannot open file" for any other failure.
template <class TCreate>
std::string CreateBeside(const std::string& finalName, TCreate create) {
    for (int attempt = 0;; ++attempt) {
        const std::string path = mmioTempPathBeside(finalName, attempt);
        const int error = create(path);
        if (error == 0) return path;
        if (error != EEXIST || attempt >= 100) throw EUserError(FileErrorMessage("Cannot open file", finalName, error));
    }
}

// One track's file while it is written: under a hidden name beside the final one, so the final
// name only ever holds a whole track. Removed unless it was moved into place.
class TTrackSink {
public:
    virtual ~TTrackSink() = default;
    // Source bytes of the stretch, in order; false on a failed write (LastError()).
    virtual bool Put(const uint8_t* bytes, uint32_t count) = 0;
    // The same for bytes the kernel copies from source (TMmioFile::SpliceFrom); refused by a
    // sink that has to see the bytes.
    virtual TSpliceResult SpliceFrom(const TMmioFile&, int64_t, size_t, TSplicePipe&) {
        return TSpliceResult::Refusal();
    }
    // The stretch has been fed whole: what a converter still holds.
    virtual bool End() { return true; }
    // The loudness of what was written, where it was measured.
    virtual std::unique_ptr<TLoudnessMeter> TakeMeter() { return nullptr; }
    // Whether any sample has reached the file: one without is no part of a track worth keeping.
    virtual bool HoldsData() const = 0;
    virtual int LastError() const = 0;
    // Closes the file with its sizes made to match and gives it name: 0, or the errno.
    int FinishAs(const std::string& name) {
        if (!Close()) return LastError() ? LastError() : EIO;
        const int error = mmioReplaceFile(fPath, name);
        if (error == 0) fPath.clear();
        return error;
    }

protected:
    virtual bool Close() = 0;
    // Subclasses' destructors call this after closing their file.
    void RemoveUnlessPlaced() {
        if (!fPath.empty()) ::unlink(fPath.c_str());
        fPath.clear();
    }
    std::string fPath;
};

// A WAV file of the given format.
class TWavSink : public TTrackSink {
public:
    TWavSink(const std::string& finalName, const WAVEFORMATEX& format, uint64_t dataBytes,
             TWavSizes sizes = TWavSizes::Fixed32) {
        // The sizes ahead claim no data, so a file left by a killed program claims nothing.
        const uint32_t reserve = sizes == TWavSizes::Rf64WhenLarge ? kDs64ReserveBytes : 0;
        const uint32_t emptyRiff = 4 + reserve + 8 + FmtChunkBytes(format) + 8;
        fPath = CreateBeside(finalName, [&](const std::string& path) {
            try {
                fWriter.Create(path, format, emptyRiff, 0, MMIO_EXCLUSIVE | MMIO_UNNAMED, sizes);
                return 0;
            } catch (const EUserError&) {
                const int error = fWriter.LastError();
                if (error == EEXIST) return error;
                // Only new files are made: one there now is ours, cut short in its header.
                struct stat st {};
                if (::lstat(path.c_str(), &st) != 0) return error;
                ::unlink(path.c_str());
                throw EUserError(WriteFailure(finalName, error));
            }
        });
        // Ext4 would otherwise allocate as the file grows, block by block.
        fWriter.Reserve(dataBytes);
    }
    ~TWavSink() override {
        fWriter.Finish();
        RemoveUnlessPlaced();
    }
    void SetTrailingChunks(std::string chunks) { fWriter.SetTrailingChunks(std::move(chunks)); }
    bool Put(const uint8_t* bytes, uint32_t count) override {
        return fWriter.Write(bytes, int32_t(count)) == int32_t(count);
    }
    TSpliceResult SpliceFrom(const TMmioFile& source, int64_t offset, size_t count, TSplicePipe& pipe) override {
        return fWriter.SpliceFrom(source, offset, count, pipe);
    }
    int LastError() const override { return fWriter.LastError(); }
    bool HoldsData() const override { return fWriter.DataBytes() > 0; }

protected:
    bool Close() override { return fWriter.Finish(); }
    TWavWriter fWriter;
};

// CD audio in a WAV file.
class TCdWavSink : public TWavSink {
public:
    TCdWavSink(const std::string& finalName, const TSampleLayout& layout, const TCdStretch& stretch)
        : TWavSink(finalName, CdFormat(), uint32_t(stretch.Frames * 4u)), fConverter(layout, stretch) {}
    bool Put(const uint8_t* bytes, uint32_t count) override { return Write(fConverter.Put(bytes, count)); }
    TSpliceResult SpliceFrom(const TMmioFile&, int64_t, size_t, TSplicePipe&) override {
        return TSpliceResult::Refusal();
    }
    bool End() override { return Write(fConverter.Finish()); }

private:
    bool Write(std::span<const int16_t> samples) {
        const int32_t n = int32_t(samples.size_bytes());
        return n == 0 || fWriter.Write(samples.data(), n) == n;
    }
    TCdConverter fConverter;
};

// A FLAC file, at the document's format or through the CD converter.
class TFlacSink : public TTrackSink {
public:
    TFlacSink(const std::string& finalName, const TSampleLayout& layout, const TFlacStream& stream,
              const TFlacTags& tags, std::unique_ptr<TCdConverter> converter, uint32_t seed, bool gain)
        : fLayout(layout), fConverter(std::move(converter)) {
        if (!fConverter && layout.Float) fDither = std::make_unique<TTpdfDither>(seed);
        fBits = stream.Bits;
        if (gain) fMeter = std::make_unique<TLoudnessMeter>(stream.Channels, stream.Rate, TLoudnessMeter::TPeak::Sample);
        fPath = CreateBeside(finalName, [&](const std::string& path) {
            return fWriter.Create(path, stream, tags) ? 0 : fWriter.LastError();
        });
    }
    ~TFlacSink() override {
        fWriter.Finish();
        RemoveUnlessPlaced();
    }
    bool Put(const uint8_t* bytes, uint32_t count) override {
        if (fConverter) return Write(fConverter->Put(bytes, count));
        const size_t frameBytes = fLayout.FrameBytes();
        // Whole frames only: a frame cut by a block's end waits for the rest.
        if (!fCarry.empty()) {
            const size_t take = std::min<size_t>(count, frameBytes - fCarry.size());
            fCarry.insert(fCarry.end(), bytes, bytes + take);
            bytes += take;
            count -= uint32_t(take);
            if (fCarry.size() < frameBytes) return true;
            if (!WriteFrames(fCarry.data(), 1)) return false;
            fCarry.clear();
        }
        const size_t frames = count / frameBytes;
        fCarry.assign(bytes + frames * frameBytes, bytes + count);
        return WriteFrames(bytes, frames);
    }
    bool End() override { return !fConverter || Write(fConverter->Finish()); }
    std::unique_ptr<TLoudnessMeter> TakeMeter() override { return std::move(fMeter); }
    int LastError() const override { return fWriter.LastError(); }
    bool HoldsData() const override { return fFramesWritten; }

protected:
    bool Close() override { return fWriter.Finish(); }

private:
    bool WriteFrames(const uint8_t* bytes, size_t frames) {
        const size_t count = frames * fLayout.Channels;
        fSamples.resize(count);
        if (fLayout.Float) {
            fFloats.resize(count);
            DecodeToFloat(bytes, frames, fLayout, fFloats.data());
            QuantizeToInt(fFloats.data(), count, fBits, fSamples.data(), fDither.get());
        } else {
            DecodeToInt(bytes, frames, fLayout, fSamples.data());
        }
        if (fMeter && frames > 0) Measure(bytes, frames);
        fFramesWritten = fFramesWritten || frames != 0;
        return frames == 0 || fWriter.Write(fSamples.data(), uint32_t(frames));
    }
    // 16-bit samples go to the meter as they stand: a conversion would cost what a tenth of
    // the measuring does.
    void Measure(const uint8_t* bytes, size_t frames) {
        const bool asStored = !fLayout.Float && fLayout.Bits == 16 && fLayout.ContainerBytes == 2 &&
                              reinterpret_cast<uintptr_t>(bytes) % alignof(int16_t) == 0;
        if (asStored) fMeter->AddShort(reinterpret_cast<const int16_t*>(bytes), frames);
        else fMeter->AddInt(fSamples.data(), frames, fBits);
    }
    bool Write(std::span<const int16_t> samples) {
        fSamples.assign(samples.begin(), samples.end());
        if (fMeter && !samples.empty()) fMeter->AddShort(samples.data(), samples.size() / 2);
        fFramesWritten = fFramesWritten || !samples.empty();
        return samples.empty() || fWriter.Write(fSamples.data(), uint32_t(samples.size() / 2));
    }

    TSampleLayout fLayout;
    unsigned fBits = 16;
    std::unique_ptr<TCdConverter> fConverter;
    std::unique_ptr<TTpdfDither> fDither;
    std::unique_ptr<TLoudnessMeter> fMeter;
    TFlacTrackWriter fWriter;
    std::vector<uint8_t> fCarry;
    std::vector<float> fFloats;
    std::vector<int32_t> fSamples;
    bool fFramesWritten = false;  // frames went to the encoder
};

// What one track reads of the document and how its file is made.
struct TTrackPlan {
    uint64_t ReadFrom = 0, ReadTo = 0;  // bytes of the data chunk fed to the sink
    TCdStretch Stretch;
};

TTrackPlan PlanTrack(const TTrackToWrite& item, const WAVEFORMATEX& format, const TExportOptions& options,
                     bool convertToCd) {
    TTrackPlan plan{item.Start, item.Start + item.Length, {}};
    // A disc's WAV file stays a plain one: burners take no RF64.
    if (!convertToCd && options.Format == TExportFormat::Cd && item.Length > kLongestPlainWavData)
        throw EUserError("The track \"" + item.Name + "\" is too long for a WAV file at CD format");
    if (!convertToCd) return plan;
    const bool context = format.nSamplesPerSec != CdFormat().nSamplesPerSec;
    TCdSpan span = CdSpanOf(item.Start, item.Start + item.Length,
                            std::max(options.DataSize, item.Start + item.Length), format, context);
    if (options.WholeSectors)
        span.Stretch.Frames = (span.Stretch.At + span.Stretch.Frames) / kCdSectorFrames * kCdSectorFrames - span.Stretch.At;
    if (span.Stretch.Frames * 4u > kLongestPlainWavData)
        throw EUserError("The track \"" + item.Name + "\" is too long for a WAV file at CD format");
    return {span.ReadFrom, span.ReadTo, span.Stretch};
}

// A WAV track with its INFO chunk, where the tags call for one.
std::unique_ptr<TTrackSink> Tagged(std::unique_ptr<TWavSink> sink, const TExportOptions& options,
                                   const TTrackPlace& place) {
    if (WantsInfoChunk(options.Tags, *place.Tags)) sink->SetTrailingChunks(InfoChunk(options.Tags, options.Album, place));
    return sink;
}

std::unique_ptr<TTrackSink> MakeSink(const std::string& fileName, const TTrackToWrite& item, int number,
                                     const TTrackPlace& place, const TCoverImage* cover,
                                     const TTrackPlan& plan, const WAVEFORMATEX& format,
                                     const TSampleLayout& layout,
                                     const TExportOptions& options, bool convertToCd) {
    const uint32_t seed = 0x5EED0000u + uint32_t(number);
    switch (options.Format) {
    case TExportFormat::AsRecorded:
        // Past what 32-bit sizes hold, the track's file becomes RF64, which carries no INFO chunk.
        if (item.Length > kLongestTaggedWavData)
            return std::make_unique<TWavSink>(fileName, format, item.Length, TWavSizes::Rf64WhenLarge);
        return Tagged(std::make_unique<TWavSink>(fileName, format, item.Length), options, place);
    case TExportFormat::Cd:
        if (!convertToCd) return Tagged(std::make_unique<TWavSink>(fileName, format, item.Length), options, place);
        return Tagged(std::make_unique<TCdWavSink>(fileName, layout, plan.Stretch), options, place);
    case TExportFormat::Flac:
    case TExportFormat::FlacCd: {
        const WAVEFORMATEX out = ExportedFormat(format, options.Format);
        // A CD-format document goes to FLAC as it stands, as it goes to WAV.
        const bool cd = options.Format == TExportFormat::FlacCd && convertToCd;
        TFlacStream stream{out.nSamplesPerSec, out.nChannels, out.wBitsPerSample,
                           cd ? plan.Stretch.Frames : item.Length / format.nBlockAlign};
        std::unique_ptr<TCdConverter> converter;
        if (cd) converter = std::make_unique<TCdConverter>(layout, plan.Stretch);
        const TFlacTags tags{VorbisComments(options.Tags, options.Album, place), cover};
        return std::make_unique<TFlacSink>(fileName, layout, stream, tags, std::move(converter), seed, options.Gain);
    }
    }
    throw EUserError("Unknown export format");
}

}  // namespace

namespace {

// Why the export cannot hold the source's time exactly in format ("" when it can).
std::string ConversionRefusal(const WAVEFORMATEX& source, TExportFormat format) {
    if (ToCd(format) && !IsCdFormat(source))
        if (std::string refusal = CdConversionRefusal(source); !refusal.empty()) return refusal;
    if (format == TExportFormat::Flac) return FlacStreamRefusal(ExportedFormat(source, format));
    return {};
}

// A thread of its own pays off only for an export this long (about 15 MB of CD audio).
constexpr uint64_t kLeastBytesForWorkers = 16 * uint64_t(kTrackCopyBlockBytes);
constexpr unsigned kMostExportWorkers = 4;  // more only wait on the disk and the memory bus

using TCopyBuffer = std::unique_ptr<uint8_t[], decltype(&std::free)>;

// Page-aligned, so the kernel copies whole pages in and out of it.
TCopyBuffer AllocCopyBuffer() {
    constexpr size_t kPage = 4096;
    const size_t rounded = (size_t(kTrackCopyBlockBytes) + kPage - 1) / kPage * kPage;
    auto* block = static_cast<uint8_t*>(std::aligned_alloc(kPage, rounded));
    if (!block) throw EUserError("Not enough memory for the copy buffer");
    return TCopyBuffer(block, &std::free);
}

// One checked track as the workers share it.
struct TTrackJob {
    const TTrackToWrite* Item = nullptr;
    int Number = 0;  // among the checked tracks, from 1
    std::string FileName;
    TTrackPlace Place;
    // Set by the job's worker, read by the caller once every worker has ended.
    std::string Failure;                    // empty: written whole, or never failed
    std::unique_ptr<TTrackSink> CutShort;   // the failing track's file, kept unnamed
    int64_t ReadEnd = -1;                   // source offset past the last byte read
    bool Written = false;                   // whole, under its name
    uint32_t Clicks = 0;                    // repaired in it
    std::unique_ptr<TLoudnessMeter> Meter;  // the loudness of what was written
};

// What the workers of one export share. Jobs start in list order; a job stops at its next
// block when the user aborts or a job before it in the list fails, so the failure reported
// is the first in list order, as a single worker would meet it.
struct TExport {
    TExport(std::vector<TTrackJob>& j, const TMmioFile& s, uint32_t offset, const WAVEFORMATEX& f,
            TSourceReadErrors errors, const TExportOptions& o, const TSampleLayout& l, uint32_t frames,
            bool toCd, const TCoverImage* c)
        : jobs(j), source(s), dataOffset(offset), format(f), readErrors(errors), options(o), layout(l),
          sectorFrames(frames), convertToCd(toCd), cover(c) {}

    std::vector<TTrackJob>& jobs;
    const TMmioFile& source;
    uint32_t dataOffset;
    const WAVEFORMATEX& format;
    TSourceReadErrors readErrors;
    const TExportOptions& options;
    const TSampleLayout& layout;
    uint32_t sectorFrames;
    bool convertToCd;
    const TCoverImage* cover;

    std::atomic<size_t> next{0};  // the next job to start
    std::atomic<bool> aborted{false};
    std::atomic<size_t> firstFailed{SIZE_MAX};

    std::mutex mutex;
    std::condition_variable changed;
    uint64_t copied = 0;   // the shared progress count, under mutex with the two below
    size_t started = 0;    // jobs begun
    unsigned running = 0;  // workers not yet ended

    bool Stops(size_t job) const {
        return aborted.load(std::memory_order_relaxed) ||
               firstFailed.load(std::memory_order_relaxed) < job;
    }
    void Failed(size_t job, std::string message) {
        jobs[job].Failure = std::move(message);
        size_t seen = firstFailed.load();
        while (job < seen && !firstFailed.compare_exchange_weak(seen, job)) {
        }
    }
};

// Writes job `index`: its file under a temporary name, renamed when whole. started() is called
// before anything is written, copied(bytes) after every block that holds bytes of the track.
template <typename Started, typename Copied>
void WriteJob(TExport& e, size_t index, uint8_t* buffer, TSplicePipe* pipe, Started started, Copied copied) {
    TTrackJob& job = e.jobs[index];
    const TTrackToWrite& item = *job.Item;
    TTrackPlan plan;
    try {
        plan = PlanTrack(item, e.format, e.options, e.convertToCd);
    } catch (const EUserError& error) {
        return e.Failed(index, error.what());
    }
    started();
    // The open document is refused before anything is written.
    if (const int error = mmioCheckReplaceable(job.FileName))
        return e.Failed(index, FileErrorMessage("Cannot open file", job.FileName, error));
    std::unique_ptr<TTrackSink> track;
    try {
        track = MakeSink(job.FileName, item, job.Number, job.Place, e.cover, plan, e.format, e.layout, e.options,
                         e.convertToCd);
    } catch (const EUserError& error) {
        return e.Failed(index, error.what());
    } catch (const std::bad_alloc&) {
        return e.Failed(index, "Not enough memory for the copy buffer");
    }
    const uint64_t trackEnd = item.Start + item.Length;
    // With the sound repaired, every block passes through the program.
    std::unique_ptr<TRepairStream> repair;
    if (e.options.Repair.Any()) {
        const uint32_t frameBytes = e.layout.FrameBytes();
        const uint64_t own = (item.Start - plan.ReadFrom) / frameBytes;
        repair = std::make_unique<TRepairStream>(e.layout, e.options.Repair, own, own + item.Length / frameBytes);
        pipe = nullptr;
    }
    auto put = [&](const uint8_t* bytes, uint32_t count) {
        if (!repair) return track->Put(bytes, count);
        const std::span<const uint8_t> out = repair->Put(bytes, count);
        return out.empty() || track->Put(out.data(), uint32_t(out.size()));
    };
    e.source.AdviseSequential(int64_t(e.dataOffset) + int64_t(plan.ReadFrom), int64_t(plan.ReadTo - plan.ReadFrom));
    std::string failure;
    uint64_t position = plan.ReadFrom;
    try {
        do {
            const auto n = int32_t(std::min<uint64_t>(plan.ReadTo - position, kTrackCopyBlockBytes));
            const int64_t at = int64_t(e.dataOffset) + int64_t(position);
            int error = 0;
            int32_t got = -1;
            bool written = false;  // by the kernel, or failed doing so (writeError)
            int writeError = 0;
            if (pipe) {
                const TSpliceResult r = track->SpliceFrom(e.source, at, size_t(n), *pipe);
                if (r.Refused) {
                    pipe = nullptr;  // through the buffer from here on
                } else if (r.ReadError == 0 && r.Read < n) {
                    // The file ends inside the block: as the buffer's copy has it, below.
                } else {
                    got = r.ReadError ? -1 : int32_t(r.Read);
                    error = r.ReadError;
                    written = true;
                    writeError = r.WriteError;
                }
            }
            if (!written) got = int32_t(e.source.ReadAt(buffer, size_t(n), at, &error));
            if (got > 0) job.ReadEnd = at + got;
            // The resampler's look past the track ends quietly where the file does.
            const bool fileEnded = got != n;
            if (fileEnded && (got < 0 || position + uint32_t(got) < trackEnd)) {
                failure = got < 0 && e.readErrors == TSourceReadErrors::AsOpening
                              ? ReadErrorMessage(error)
                              : "Unable to read source file" + Reason(got < 0 ? error : 0);
                break;
            }
            if (written ? writeError != 0 : !put(buffer, uint32_t(got))) {
                failure = WriteFailure(job.FileName, written ? writeError : track->LastError());
                break;
            }
            // Progress counts the track's own bytes, not the resampler's context.
            const uint64_t from = std::max(position, item.Start);
            const uint64_t to = std::min(position + uint32_t(got), trackEnd);
            position += uint32_t(got);
            if (to > from || item.Length == 0) {
                copied(to > from ? uint32_t(to - from) : 0u);
                if (e.aborted.load()) {
                    failure = "Canceled by user";
                    break;
                }
            }
            // Cut short for a failure before it in the list: its file goes, unnamed.
            if (e.Stops(index)) return;
            if (fileEnded) break;
        } while (position < plan.ReadTo);
        if (failure.empty() && repair) {
            const std::span<const uint8_t> rest = repair->Finish();
            if (!rest.empty() && !track->Put(rest.data(), uint32_t(rest.size())))
                failure = WriteFailure(job.FileName, track->LastError());
        }
        if (failure.empty() && !track->End()) failure = WriteFailure(job.FileName, track->LastError());
    } catch (const EUserError& error) {
        failure = error.what();  // the converter's own
    }

    if (failure.empty()) {
        job.Meter = track->TakeMeter();
        const int error = track->FinishAs(job.FileName);
        if (error == EACCES) return e.Failed(index, FileErrorMessage("Cannot open file", job.FileName, error));
        if (error != 0) return e.Failed(index, WriteFailure(job.FileName, error));
        job.Written = true;
        if (repair) job.Clicks = repair->Repaired();
        return;
    }
    // A file that holds none of the track is not worth keeping as a part of it.
    if (track->HoldsData()) job.CutShort = std::move(track);
    e.Failed(index, std::move(failure));
}

// What one worker copies with: its buffer, and a pipe where the kernel can copy the bytes
// of a track written as it stands without the buffer.
struct TCopyKit {
    explicit TCopyKit(bool straight) : buffer(AllocCopyBuffer()) {
        if (straight) pipe.emplace();
    }
    TSplicePipe* Pipe() { return pipe && pipe->Usable() ? &*pipe : nullptr; }

    TCopyBuffer buffer;
    std::optional<TSplicePipe> pipe;
};

// A worker: takes the next job until none is left or the export stops.
void RunWorker(TExport& e, TCopyKit& kit) {
    for (;;) {
        if (e.aborted.load() || e.firstFailed.load() != SIZE_MAX) break;
        const size_t index = e.next.fetch_add(1);
        if (index >= e.jobs.size()) break;
        WriteJob(
            e, index, kit.buffer.get(), kit.Pipe(),
            [&] {
                {
                    std::lock_guard lock(e.mutex);
                    e.started = std::max(e.started, index + 1);
                }
                e.changed.notify_one();
            },
            [&](uint32_t bytes) {
                {
                    std::lock_guard lock(e.mutex);
                    e.copied += bytes;
                }
                e.changed.notify_one();
            });
    }
    {
        std::lock_guard lock(e.mutex);
        --e.running;
    }
    e.changed.notify_one();
}

}  // namespace

namespace {

// REPLAYGAIN_TRACK_GAIN/PEAK of each track written whole and measured, and with album also
// REPLAYGAIN_ALBUM_GAIN/PEAK over them all. The first failure's message, or "".
std::string AddGains(std::vector<TTrackJob>& jobs, bool album) {
    std::vector<const TLoudnessMeter*> meters;
    double albumPeak = 0;
    for (const TTrackJob& job : jobs)
        if (job.Written && job.Meter) {
            meters.push_back(job.Meter.get());
            albumPeak = std::max(albumPeak, job.Meter->SamplePeak());
        }
    if (meters.empty()) return "";
    const std::optional<double> albumLoudness = album ? AlbumLoudness(meters) : std::nullopt;
    std::string failure;
    for (TTrackJob& job : jobs) {
        if (!job.Written || !job.Meter) continue;
        TTagList gains;
        if (const std::optional<double> loudness = job.Meter->Integrated()) {
            gains.emplace_back("REPLAYGAIN_TRACK_GAIN", GainText(*loudness));
            gains.emplace_back("REPLAYGAIN_TRACK_PEAK", PeakText(job.Meter->SamplePeak()));
        }
        if (albumLoudness) {
            gains.emplace_back("REPLAYGAIN_ALBUM_GAIN", GainText(*albumLoudness));
            gains.emplace_back("REPLAYGAIN_ALBUM_PEAK", PeakText(albumPeak));
        }
        if (gains.empty()) continue;
        if (const int error = AppendFlacComments(job.FileName, gains); error != 0 && failure.empty())
            failure = WriteFailure(job.FileName, error);
    }
    return failure;
}

}  // namespace

unsigned ExportWorkers(const std::vector<TTrackToWrite>& items) {
    uint64_t bytes = 0;
    unsigned checked = 0;
    for (const TTrackToWrite& item : items)
        if (item.Checked) {
            bytes += item.Length;
            ++checked;
        }
    if (bytes < kLeastBytesForWorkers) return 1;
    const unsigned cores = std::clamp(std::thread::hardware_concurrency(), 1u, kMostExportWorkers);
    return std::clamp(checked, 1u, cores);
}

void WriteTracks(const std::vector<TTrackToWrite>& items, TMmioFile& source, uint32_t dataOffset,
                 const WAVEFORMATEX& format, const std::string& outputFolder,
                 TExportProgress& progress, TSourceReadErrors readErrors, const TExportOptions& options) {
    WriteTracks(items, source, dataOffset, format, outputFolder, progress, readErrors, options,
                ExportWorkers(items));
}

void WriteTracks(const std::vector<TTrackToWrite>& items, TMmioFile& source, uint32_t dataOffset,
                 const WAVEFORMATEX& format, const std::string& outputFolder,
                 TExportProgress& progress, TSourceReadErrors readErrors, const TExportOptions& options,
                 unsigned workers) {
    uint64_t total = 0;
    for (const TTrackToWrite& item : items)
        if (item.Checked) total += item.Length;
    const unsigned scale = ProgressScale(total);

    if (const std::string refusal = ConversionRefusal(format, options.Format); !refusal.empty())
        throw EUserError(refusal);
    TSampleLayout layout;
    const bool converts = options.Format != TExportFormat::AsRecorded || options.Repair.Any();
    if (converts && !SampleLayoutOf(format, layout))
        throw EUserError(options.Format == TExportFormat::AsRecorded
                             ? "Unable to repair the sound: the document's format is not supported"
                             : "Unable to convert to CD audio: the document's format is not supported");
    const uint32_t sectorFrames = format.nBlockAlign ? SectorBytesOf(format) / format.nBlockAlign : 0;
    if (converts && sectorFrames == 0) throw EUserError("Unable to convert to CD audio: the document's rate is too low");
    // A CD-format document is written as it stands.
    const bool convertToCd = (options.Format == TExportFormat::Cd || options.Format == TExportFormat::FlacCd) &&
                             !IsCdFormat(format);
    const char* extension = TrackFileExtension(options.Format);

    std::vector<TTrackJob> jobs;
    int number = 0;
    const size_t checked = size_t(std::count_if(items.begin(), items.end(), [](const TTrackToWrite& i) { return i.Checked; }));
    for (const TTrackToWrite& item : items)
        if (item.Checked) {
            TTrackJob& job = jobs.emplace_back();
            job.Item = &item;
            job.Number = ++number;
            job.FileName = TrackFileName(outputFolder, item.Name, extension);
            job.Place = {item.Name, &item.Tags, TrackNumberOf(options.Tags, size_t(number - 1)),
                         TrackTotalOf(options.Tags, checked)};
        }
    const bool flac = options.Format == TExportFormat::Flac || options.Format == TExportFormat::FlacCd;
    std::optional<TCoverImage> cover;
    if (flac && !options.CoverPath.empty() && !jobs.empty()) cover = ReadCoverImage(options.CoverPath);
    workers = unsigned(std::clamp<size_t>(workers, 1, std::max<size_t>(jobs.size(), 1)));
    for (const TTrackJob& job : jobs)
        if (std::string refusal = FileNameTooLong(job.FileName); !refusal.empty()) throw EUserError(refusal);
    RemoveDeadTemporaries(outputFolder);

    // Written as it stands, a track's bytes need not pass through the program.
    const bool straight = !options.Repair.Any() && (options.Format == TExportFormat::AsRecorded ||
                                                    (options.Format == TExportFormat::Cd && !convertToCd));
    std::vector<std::unique_ptr<TCopyKit>> kits;
    for (unsigned i = 0; i < workers; ++i) kits.push_back(std::make_unique<TCopyKit>(straight));
    TProgressJob progressJob(progress, "Writing tracks", uint32_t(total >> scale));
    uint64_t shown = 0;
    progress.Step(0);  // lets the dialog paint before the first track
    if (jobs.empty()) return;
    if (source.Seek(int64_t(dataOffset) + int64_t(jobs.front().Item->Start)) == -1)
        throw EUserError("Seek failed on input file");

    TExport e(jobs, source, dataOffset, format, readErrors, options, layout, sectorFrames, convertToCd,
              cover ? &*cover : nullptr);
    if (workers == 1) {
        // On this thread: the progress sees every block as it ends.
        for (size_t index = 0; index < jobs.size() && e.firstFailed.load() == SIZE_MAX; ++index)
            WriteJob(
                e, index, kits[0]->buffer.get(), kits[0]->Pipe(),
                [&] { progress.Describe("Writing: " + jobs[index].Item->Name); },
                [&](uint32_t bytes) {
                    shown += bytes;
                    progress.Step(uint32_t(shown >> scale));
                    if (progress.Aborted()) e.aborted = true;
                });
    } else {
        TJoinedThreads threads(e.aborted);
        e.running = workers;
        unsigned begun = 0;
        try {
            for (; begun < workers; ++begun) {
                TCopyKit& kit = *kits[begun];
                threads.Start([&e, &kit] { RunWorker(e, kit); });
            }
        } catch (const std::system_error&) {
            // Fewer threads than asked: the ones there share the work.
            std::lock_guard lock(e.mutex);
            e.running -= workers - begun;
        }
        // The progress is shown here, on the caller's thread: each track's name in list
        // order as it begins, the common count once per block any worker ends.
        std::unique_lock lock(e.mutex);
        size_t described = 0;
        for (;;) {
            e.changed.wait(lock, [&] {
                return e.copied != shown || e.started != described || e.running == 0;
            });
            const bool finished = e.running == 0;
            const size_t started = e.started;
            const uint64_t copied = e.copied;
            lock.unlock();
            for (; described < started; ++described)
                progress.Describe("Writing: " + jobs[described].Item->Name);
            if (copied != shown) {
                shown = copied;
                if (!e.aborted.load()) {
                    progress.Step(uint32_t(shown >> scale));
                    if (progress.Aborted()) e.aborted = true;
                }
            }
            lock.lock();
            if (finished) break;
        }
    }

    int64_t readEnd = -1;
    for (const TTrackJob& job : jobs) readEnd = job.ReadEnd >= 0 ? job.ReadEnd : readEnd;
    if (readEnd >= 0) source.Seek(readEnd);
    if (options.Repair.Declick)
        for (const TTrackJob& job : jobs)
            if (job.Written) progress.Repaired(job.Item->Name, job.Clicks);
    const size_t failed = e.firstFailed.load();
    // The album's gain only for the whole album; the tracks written before a failure keep theirs.
    const std::string gainFailure = AddGains(jobs, failed == SIZE_MAX);
    if (failed == SIZE_MAX) {
        if (!gainFailure.empty()) throw EUserError(gainFailure);
        return;
    }
    TTrackJob& job = jobs[failed];
    std::string failure = job.Failure;
    if (job.CutShort) {
        // What was written stays under a name that says it is not the whole track.
        const std::string partial = PartialFileName(outputFolder, job.Item->Name, extension);
        if (job.CutShort->FinishAs(partial) == 0)
            failure += ". The part written is kept as \"" + partial + "\".";
    }
    // Tracks cut short for this failure lose their temporary files here.
    for (TTrackJob& other : jobs) other.CutShort.reset();
    throw EUserError(failure);
}

void ExportCheckedTracks(const TTrackList& tracks, TWaveDocument& doc, const std::string& dir,
                         TProgress& progress) {
    TUndescribedProgress adapter(progress);
    WriteTracks(TracksToWrite(tracks), doc.FWaveFile, doc.FDataOffset, doc.FFormat,
                OutputFolderOf(dir), adapter);
}

}  // namespace sw
