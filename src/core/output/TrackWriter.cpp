#include "output/TrackWriter.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

#include <sys/stat.h>
#include <unistd.h>

#include "audio/WavWriter.h"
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

std::string TrackFileName(const std::string& folder, const std::string& name) {
    return folder + name + ".wav";
}

std::string OutputFolderOf(const std::string& dir) {
    if (dir.empty()) return "./";
    return dir.back() == '/' ? dir : dir + '/';
}

std::string PartialFileName(const std::string& folder, const std::string& name) {
    return folder + name + ".partial.wav";
}

namespace {

std::string Reason(int error) { return error ? std::string(": ") + std::strerror(error) : ""; }

// A track's file while it is written: a hidden name beside the final one, so the final name
// only ever holds a whole track. Removed unless it was moved into place.
class TTrackInProgress {
public:
    TTrackInProgress(const std::string& finalName, const WAVEFORMATEX& format) {
        // The sizes ahead claim no data, so a file left by a killed program claims nothing.
        const uint32_t emptyRiff = 4 + 8 + FmtChunkBytes(format) + 8;
        for (int attempt = 0;; ++attempt) {
            const std::string path = mmioTempPathBeside(finalName, attempt);
            try {
                fWriter.Create(path, format, emptyRiff, 0, MMIO_EXCLUSIVE);
                fPath = path;
                return;
            } catch (const EUserError&) {
                const int error = fWriter.LastError();
                if (error == EEXIST && attempt < 100) continue;
                // Only new files are made: one there now is ours, cut short in its header.
                struct stat st {};
                if (error == EEXIST || ::lstat(path.c_str(), &st) != 0) throw;
                ::unlink(path.c_str());
                throw EUserError("Unable to write file \"" + finalName + "\"" + Reason(error));
            }
        }
    }
    ~TTrackInProgress() {
        fWriter.Finish();
        if (!fPath.empty()) ::unlink(fPath.c_str());
    }
    TTrackInProgress(const TTrackInProgress&) = delete;
    TTrackInProgress& operator=(const TTrackInProgress&) = delete;

    TWavWriter& Writer() { return fWriter; }

    // Closes the file with its sizes made to match and gives it name: 0, or the errno.
    int FinishAs(const std::string& name) {
        if (!fWriter.Finish()) return fWriter.LastError() ? fWriter.LastError() : EIO;
        const int error = mmioReplaceFile(fPath, name);
        if (error == 0) fPath.clear();
        return error;
    }

private:
    TWavWriter fWriter;
    std::string fPath;
};

}  // namespace

void WriteTracks(const std::vector<TTrackToWrite>& items, TMmioFile& source, uint32_t dataOffset,
                 const WAVEFORMATEX& format, const std::string& outputFolder,
                 TExportProgress& progress, TSourceReadErrors readErrors) {
    uint32_t total = 0;
    for (const TTrackToWrite& item : items)
        if (item.Checked) total += item.Length;

    const std::unique_ptr<uint8_t[]> buffer = AllocCopyBuffer();
    TProgressJob job(progress, "Writing tracks", total);
    uint32_t copied = 0;
    progress.Step(copied);  // lets the dialog paint before the first track

    for (const TTrackToWrite& item : items) {
        if (!item.Checked) continue;
        if (source.Seek(int64_t(dataOffset) + int64_t(item.Start)) == -1)
            throw EUserError("Seek failed on input file");
        const std::string fileName = TrackFileName(outputFolder, item.Name);
        progress.Describe("Writing: " + item.Name);
        // The open document is refused before anything is written.
        if (mmioCheckReplaceable(fileName) != 0) throw EUserError("Cannot open file");

        TTrackInProgress track(fileName, format);
        // Ext4 would otherwise allocate as the file grows, block by block.
        track.Writer().Reserve(item.Length);
        std::string failure;
        uint32_t remaining = item.Length;
        do {
            const int32_t n = int32_t(std::min(remaining, kTrackCopyBlockBytes));
            const int32_t got = source.Read(buffer.get(), n);
            if (got != n) {
                failure = got < 0 && readErrors == TSourceReadErrors::AsOpening
                              ? ReadErrorMessage(source.LastError())
                              : "Unable to read source file" + Reason(got < 0 ? source.LastError() : 0);
                break;
            }
            if (track.Writer().Write(buffer.get(), n) != n) {
                failure = "Unable to write file \"" + fileName + "\"" +
                          Reason(track.Writer().LastError());
                break;
            }
            copied += uint32_t(n);
            progress.Step(copied);
            if (progress.Aborted()) {
                failure = "Canceled by user";
                break;
            }
            remaining -= uint32_t(n);
        } while (remaining != 0);

        if (failure.empty()) {
            const int error = track.FinishAs(fileName);
            if (error == EACCES) throw EUserError("Cannot open file");
            if (error != 0) throw EUserError("Unable to write file \"" + fileName + "\"" + Reason(error));
            continue;
        }
        // What was copied stays under a name that says it is not the whole track.
        const std::string partial = PartialFileName(outputFolder, item.Name);
        if (track.FinishAs(partial) == 0)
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
