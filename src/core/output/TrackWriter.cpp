#include "output/TrackWriter.h"

#include <algorithm>
#include <memory>
#include <new>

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

uint32_t RequiredExportBytes(const std::vector<TTrackToWrite>& items) {
    uint32_t required = 0;
    for (const TTrackToWrite& item : items)
        if (item.Checked) required += item.Length + 54u;
    return required;
}

std::string TrackFileName(const std::string& folder, const std::string& name) {
    return folder + name + ".wav";
}

std::string OutputFolderOf(const std::string& dir) {
    if (dir.empty()) return "./";
    return dir.back() == '/' ? dir : dir + '/';
}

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

        // On any failure below the writer's destructor finishes the partial file.
        TWavWriter output;
        output.Create(fileName, format, item.Length + 36u, item.Length);
        uint32_t remaining = item.Length;
        do {
            const int32_t n = int32_t(std::min(remaining, kTrackCopyBlockBytes));
            const int32_t got = source.Read(buffer.get(), n);
            if (got < 0 && readErrors == TSourceReadErrors::AsOpening)
                throw EUserError(ReadErrorMessage(source.LastError()));
            if (got != n) throw EUserError("Unable to read source file");
            if (output.Write(buffer.get(), n) != n) throw EUserError("Unable to write file");
            copied += uint32_t(n);
            progress.Step(copied);
            if (progress.Aborted()) throw EUserError("Canceled by user");
            remaining -= uint32_t(n);
        } while (remaining != 0);
        output.Finish();
    }
}

void ExportCheckedTracks(const TTrackList& tracks, TWaveDocument& doc, const std::string& dir,
                         TProgress& progress) {
    TUndescribedProgress adapter(progress);
    WriteTracks(TracksToWrite(tracks), doc.FWaveFile, doc.FDataOffset, doc.FFormat,
                OutputFolderOf(dir), adapter);
}

}  // namespace sw
