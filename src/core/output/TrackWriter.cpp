#include "output/TrackWriter.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <span>

#include <sys/stat.h>
#include <unistd.h>

#include "audio/WavWriter.h"
#include "output/CdConverter.h"
#include "output/FlacTrackWriter.h"
#include "output/SampleConvert.h"
#include "tracks/CdLayout.h"
#include "platform/Errors.h"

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

std::unique_ptr<uint8_t[]> AllocCopyBuffer() {
    try {
        return std::make_unique_for_overwrite<uint8_t[]>(kTrackCopyBlockBytes);
    } catch (const std::bad_alloc&) {
        throw EUserError("Not enough memory for the copy buffer");
    }
}

}  // namespace

std::vector<TTrackToWrite> TracksToWrite(const TTrackList& tracks) {
    std::vector<TTrackToWrite> items;
    items.reserve(tracks.Count());
    for (size_t i = 0; i < tracks.Count(); ++i) {
        const TTrackRow& row = tracks.Row(i);
        items.push_back({row.Checked, row.Name, row.Data.Start, row.Data.Length});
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
        WAVEFORMATEX f = source;
        f.wFormatTag = WAVE_FORMAT_PCM;
        f.wBitsPerSample = 24;
        f.nBlockAlign = uint16_t(3 * f.nChannels);
        f.nAvgBytesPerSec = f.nSamplesPerSec * f.nBlockAlign;
        f.cbSize = 0;
        return f;
    }
    return source;
}

uint64_t RequiredExportBytes(const std::vector<TTrackToWrite>& items, const WAVEFORMATEX& source,
                             TExportFormat format) {
    if (!ToCd(format) || IsCdFormat(source)) return RequiredExportBytes(items);
    uint64_t required = 0;
    for (const TTrackToWrite& item : items)
        if (item.Checked) required += (CdFramesAt(item.Start + item.Length, source) - CdFramesAt(item.Start, source)) * 4u + 54u;
    return required;
}

namespace {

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
        if (error != EEXIST || attempt >= 100) throw EUserError("Cannot open file");
    }
}

// One track's file while it is written: under a hidden name beside the final one, so the final
// name only ever holds a whole track. Removed unless it was moved into place.
class TTrackSink {
public:
    virtual ~TTrackSink() = default;
    // Source bytes of the stretch, in order; false on a failed write (LastError()).
    virtual bool Put(const uint8_t* bytes, uint32_t count) = 0;
    // The stretch has been fed whole: what a converter still holds.
    virtual bool End() { return true; }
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
    TWavSink(const std::string& finalName, const WAVEFORMATEX& format, uint32_t dataBytes) {
        // The sizes ahead claim no data, so a file left by a killed program claims nothing.
        const uint32_t emptyRiff = 4 + 8 + FmtChunkBytes(format) + 8;
        fPath = CreateBeside(finalName, [&](const std::string& path) {
            try {
                fWriter.Create(path, format, emptyRiff, 0, MMIO_EXCLUSIVE);
                return 0;
            } catch (const EUserError&) {
                const int error = fWriter.LastError();
                if (error == EEXIST) return error;
                // Only new files are made: one there now is ours, cut short in its header.
                struct stat st {};
                if (::lstat(path.c_str(), &st) != 0) throw;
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
    bool Put(const uint8_t* bytes, uint32_t count) override {
        return fWriter.Write(bytes, int32_t(count)) == int32_t(count);
    }
    int LastError() const override { return fWriter.LastError(); }

protected:
    bool Close() override { return fWriter.Finish(); }
    TWavWriter fWriter;
};

// CD audio in a WAV file.
class TCdWavSink : public TWavSink {
public:
    TCdWavSink(const std::string& finalName, const TSampleLayout& layout, uint32_t sectorFrames,
               const TCdStretch& stretch, uint32_t seed)
        : TWavSink(finalName, CdFormat(), uint32_t(stretch.Frames * 4u)),
          fConverter(layout, sectorFrames, stretch, seed) {}
    bool Put(const uint8_t* bytes, uint32_t count) override { return Write(fConverter.Put(bytes, count)); }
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
              const TFlacTags& tags, std::unique_ptr<TCdConverter> converter, uint32_t seed)
        : fLayout(layout), fConverter(std::move(converter)) {
        if (!fConverter && layout.Float) fDither = std::make_unique<TTpdfDither>(seed);
        fBits = stream.Bits;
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
    int LastError() const override { return fWriter.LastError(); }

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
        return frames == 0 || fWriter.Write(fSamples.data(), uint32_t(frames));
    }
    bool Write(std::span<const int16_t> samples) {
        fSamples.assign(samples.begin(), samples.end());
        return samples.empty() || fWriter.Write(fSamples.data(), uint32_t(samples.size() / 2));
    }

    TSampleLayout fLayout;
    unsigned fBits = 16;
    std::unique_ptr<TCdConverter> fConverter;
    std::unique_ptr<TTpdfDither> fDither;
    TFlacTrackWriter fWriter;
    std::vector<uint8_t> fCarry;
    std::vector<float> fFloats;
    std::vector<int32_t> fSamples;
};

// What one track reads of the document and how its file is made.
struct TTrackPlan {
    uint32_t ReadFrom = 0, ReadTo = 0;  // bytes of the data chunk fed to the sink
    TCdStretch Stretch;
};

TTrackPlan PlanTrack(const TTrackToWrite& item, const WAVEFORMATEX& format, const TExportOptions& options,
                     bool convertToCd, uint32_t sectorFrames) {
    TTrackPlan plan{item.Start, item.Start + item.Length, {}};
    if (!convertToCd) return plan;
    const bool context = sectorFrames != kCdSectorFrames;
    const TCdSpan span = CdSpanOf(item.Start, item.Start + item.Length,
                                  std::max(options.DataSize, item.Start + item.Length), format, context);
    if (span.Stretch.Frames * 4u > 0xFFFFFFFFu - 44u)
        throw EUserError("The track \"" + item.Name + "\" is too long for a WAV file at CD format");
    return {span.ReadFrom, span.ReadTo, span.Stretch};
}

std::unique_ptr<TTrackSink> MakeSink(const std::string& fileName, const TTrackToWrite& item, int number,
                                     const TTrackPlan& plan, const WAVEFORMATEX& format,
                                     const TSampleLayout& layout, uint32_t sectorFrames,
                                     const TExportOptions& options, bool convertToCd) {
    const uint32_t seed = 0x5EED0000u + uint32_t(number);
    switch (options.Format) {
    case TExportFormat::AsRecorded:
        return std::make_unique<TWavSink>(fileName, format, item.Length);
    case TExportFormat::Cd:
        if (!convertToCd) return std::make_unique<TWavSink>(fileName, format, item.Length);
        return std::make_unique<TCdWavSink>(fileName, layout, sectorFrames, plan.Stretch, seed);
    case TExportFormat::Flac:
    case TExportFormat::FlacCd: {
        const WAVEFORMATEX out = ExportedFormat(format, options.Format);
        // A CD-format document goes to FLAC as it stands, as it goes to WAV.
        const bool cd = options.Format == TExportFormat::FlacCd && convertToCd;
        TFlacStream stream{out.nSamplesPerSec, out.nChannels, out.wBitsPerSample,
                           cd ? plan.Stretch.Frames : item.Length / format.nBlockAlign};
        std::unique_ptr<TCdConverter> converter;
        if (cd) converter = std::make_unique<TCdConverter>(layout, sectorFrames, plan.Stretch, seed);
        return std::make_unique<TFlacSink>(fileName, layout, stream, TFlacTags{item.Name, number, options.Album},
                                           std::move(converter), seed);
    }
    }
    throw EUserError("Unknown export format");
}

}  // namespace

void WriteTracks(const std::vector<TTrackToWrite>& items, TMmioFile& source, uint32_t dataOffset,
                 const WAVEFORMATEX& format, const std::string& outputFolder,
                 TExportProgress& progress, TSourceReadErrors readErrors, const TExportOptions& options) {
    uint32_t total = 0;
    for (const TTrackToWrite& item : items)
        if (item.Checked) total += item.Length;

    TSampleLayout layout;
    const bool converts = options.Format != TExportFormat::AsRecorded;
    if (converts && !SampleLayoutOf(format, layout))
        throw EUserError("Unable to convert to CD audio: the document's format is not supported");
    const uint32_t sectorFrames = format.nBlockAlign ? SectorBytesOf(format) / format.nBlockAlign : 0;
    if (converts && sectorFrames == 0) throw EUserError("Unable to convert to CD audio: the document's rate is too low");
    // A CD-format document is written as it stands.
    const bool convertToCd = (options.Format == TExportFormat::Cd || options.Format == TExportFormat::FlacCd) &&
                             !IsCdFormat(format);
    const char* extension = TrackFileExtension(options.Format);

    const std::unique_ptr<uint8_t[]> buffer = AllocCopyBuffer();
    TProgressJob job(progress, "Writing tracks", total);
    uint32_t copied = 0;
    progress.Step(copied);  // lets the dialog paint before the first track

    int number = 0;
    for (const TTrackToWrite& item : items) {
        if (!item.Checked) continue;
        ++number;
        const TTrackPlan plan = PlanTrack(item, format, options, convertToCd, sectorFrames);
        if (source.Seek(int64_t(dataOffset) + int64_t(plan.ReadFrom)) == -1)
            throw EUserError("Seek failed on input file");
        const std::string fileName = TrackFileName(outputFolder, item.Name, extension);
        progress.Describe("Writing: " + item.Name);
        // The open document is refused before anything is written.
        if (mmioCheckReplaceable(fileName) != 0) throw EUserError("Cannot open file");

        const std::unique_ptr<TTrackSink> track =
            MakeSink(fileName, item, number, plan, format, layout, sectorFrames, options, convertToCd);
        const uint32_t trackEnd = item.Start + item.Length;
        std::string failure;
        uint32_t position = plan.ReadFrom;
        try {
            do {
                const int32_t n = int32_t(std::min(plan.ReadTo - position, kTrackCopyBlockBytes));
                const int32_t got = source.Read(buffer.get(), n);
                // The resampler's look past the track ends quietly where the file does.
                const bool fileEnded = got != n;
                if (fileEnded && (got < 0 || position + uint32_t(got) < trackEnd)) {
                    failure = got < 0 && readErrors == TSourceReadErrors::AsOpening
                                  ? ReadErrorMessage(source.LastError())
                                  : "Unable to read source file" + Reason(got < 0 ? source.LastError() : 0);
                    break;
                }
                if (!track->Put(buffer.get(), uint32_t(got))) {
                    failure = WriteFailure(fileName, track->LastError());
                    break;
                }
                // Progress counts the track's own bytes, not the resampler's context.
                const uint32_t from = std::max(position, item.Start);
                const uint32_t to = std::min(position + uint32_t(got), trackEnd);
                position += uint32_t(got);
                if (to > from || item.Length == 0) {
                    copied += to > from ? to - from : 0;
                    progress.Step(copied);
                    if (progress.Aborted()) {
                        failure = "Canceled by user";
                        break;
                    }
                }
                if (fileEnded) break;
            } while (position < plan.ReadTo);
            if (failure.empty() && !track->End()) failure = WriteFailure(fileName, track->LastError());
        } catch (const EUserError& e) {
            failure = e.what();  // the converter's own
        }

        if (failure.empty()) {
            const int error = track->FinishAs(fileName);
            if (error == EACCES) throw EUserError("Cannot open file");
            if (error != 0) throw EUserError(WriteFailure(fileName, error));
            continue;
        }
        // What was written stays under a name that says it is not the whole track.
        const std::string partial = PartialFileName(outputFolder, item.Name, extension);
        if (track->FinishAs(partial) == 0)
            failure += ". The part written is kept as \"" + partial + "\".";
        throw EUserError(failure);
    }
}

void ExportCheckedTracks(const TTrackList& tracks, TWaveDocument& doc, const std::string& dir,
                         TProgress& progress) {
    TUndescribedProgress adapter(progress);
    WriteTracks(TracksToWrite(tracks), doc.FWaveFile, doc.FDataOffset, doc.FFormat,
                OutputFolderOf(dir), adapter);
}

}  // namespace sw
