/*
 * Runs one wave document's editing session: opening and closing it, dividing it into tracks, undo
 * and redo, and writing sheets, CD copies and track files. A command opens a TEditStep, which has
 * fTracks record its edits into fOpenStep; commands called inside it share that step, and the
 * outermost one's end pushes it to fHistory. Commands that build the list anew add a TRebuildStep
 * and a TUpdateBatch, and since locals end in reverse order, their order of declaration matters.
 * Row changes come back through the observer methods, which pass them on to fListObserver.
 * Questions, notices, long runs and change messages go to the host.
 */
#include "session/EditorSession.h"

#include <algorithm>

#include <sys/stat.h>

#include "audio/PcmFormat.h"
#include "audio/WavRepair.h"
#include "output/CoverArt.h"
#include "output/SampleConvert.h"
#include "platform/Errors.h"
#include "platform/FileIdentity.h"
#include "tracks/CdLayout.h"
#include "tracks/AutoCut.h"
#include "tracks/CdSheets.h"
#include "tracks/CueSheet.h"
#include "tracks/SnapSplit.h"
#include "tracks/TimeText.h"

namespace sw {

// Tells the host that many rows change, for the life of the object; batches nest in the host.
class TEditorSession::TUpdateBatch {
public:
    explicit TUpdateBatch(TSessionHost& host) : fHost(host) {
        fHost.Changed(TSessionChange::UpdatesSuspended);
    }
    ~TUpdateBatch() { fHost.Changed(TSessionChange::UpdatesResumed); }
    TUpdateBatch(const TUpdateBatch&) = delete;
    TUpdateBatch& operator=(const TUpdateBatch&) = delete;

private:
    TSessionHost& fHost;
};

// One command's changes as one undo step, for the life of the object; a command inside another
// belongs to the outer one's step.
class TEditorSession::TEditStep {
public:
    TEditStep(TEditorSession& session, std::string caption) : fSession(session) {
        // Only the outermost step sets a caption and starts recording. AutoSplit takes the depth
        // to 1 and each SplitAtMarker under it to 2 and back, so the whole run is one "Auto Split"
        // in the history.
        if (fSession.fStepDepth++ > 0) return;
        fSession.fOpenStep = TUndoStep{};
        fSession.fOpenStep.Caption = std::move(caption);
        fSession.fTracks.Record(&fSession.fOpenStep.Tracks);
    }
    ~TEditStep() {
        if (--fSession.fStepDepth > 0) return;
        // The list records through a pointer into fOpenStep, so it is detached before the step is
        // moved away and replaced.
        fSession.fTracks.Record(nullptr);
        // A command that changed nothing (a split on a boundary) leaves no step; one that
        // failed half-way keeps what it did, for the user to take back.
        if (!fSession.fOpenStep.Empty()) fSession.fHistory.Push(std::move(fSession.fOpenStep));
        fSession.fOpenStep = TUndoStep{};
        fSession.fHost.Changed(TSessionChange::History);
    }
    TEditStep(const TEditStep&) = delete;
    TEditStep& operator=(const TEditStep&) = delete;

private:
    TEditorSession& fSession;
};

// A command that builds the list anew (an auto-split, a cue sheet, a track list, Clear All
// Splits): when the list ends as it began, the command changed nothing, so it leaves no step
// and the modified flag as it was. Made after the command's TEditStep, so it ends first.
class TEditorSession::TRebuildStep {
public:
    explicit TRebuildStep(TEditorSession& session)
        : fSession(session), fModified(session.FModified), fOutermost(session.fStepDepth == 1),
          fFileName(session.fDoc.FFileName) {
        // The constructor expects the command's own TEditStep to be open already: depth 1 then
        // means there is no outer command. The rows are copied only in that case, as nothing is
        // compared otherwise.
        if (!fOutermost) return;
        for (size_t i = 0; i < session.fTracks.Count(); ++i) fRows.push_back(session.fTracks.Row(i));
    }
    ~TRebuildStep() {
        // Another document, another number of rows or one differing row means the command did
        // change something, and the step stays as recorded.
        if (!fOutermost || fSession.fDoc.FFileName != fFileName || fSession.fTracks.Count() != fRows.size())
            return;
        for (size_t i = 0; i < fRows.size(); ++i)
            if (!(fSession.fTracks.Row(i) == fRows[i])) return;
        // With the track edits emptied as well, the TEditStep that ends next finds no row changes
        // to push. The flag needs putting back because the removals and splits on the way have set
        // it.
        fSession.fTracks.Record(nullptr);  // the step's end then records nothing more
        fSession.fOpenStep.Tracks = TTrackEdits{};
        fSession.SetModified(fModified);
    }
    TRebuildStep(const TRebuildStep&) = delete;
    TRebuildStep& operator=(const TRebuildStep&) = delete;

private:
    TEditorSession& fSession;
    const bool fModified;
    const bool fOutermost;  // a command inside another belongs to the outer one's judgement
    const std::string fFileName;  // a cue sheet may open another document
    std::vector<TTrackRow> fRows;
};

// A cue sheet loads into this session; the question about another file goes to the host.
class TEditorSession::TCueHost final : public TCueLoadHost {
public:
    explicit TCueHost(TEditorSession& session) : fSession(session) {}
    bool DocumentOpen() const override { return fSession.HasDocument(); }
    std::string DocumentFileName() const override { return fSession.fDoc.FFileName; }
    WAVEFORMATEX DocumentFormat() const override { return fSession.fDoc.FFormat; }
    uint32_t DocumentSectorBytes() const override { return fSession.fDoc.FSectorBytes; }
    uint64_t DocumentDataSize() const override { return fSession.fDoc.FDataSize; }
    TCueAnswer AskOpenAssociated(const std::string& name) override {
        // Any answer but yes or no, a dismissed question included, counts as Cancel.
        switch (fSession.fHost.Ask(OpenAssociatedQuestion(name), saYes | saNo | saCancel, saYes)) {
            case saYes: return TCueAnswer::Yes;
            case saNo: return TCueAnswer::No;
            default: return TCueAnswer::Cancel;
        }
    }
    void OpenAssociated(const std::string& name) override {
        fSession.fHost.Changed(TSessionChange::StopPlayback);
        // Open runs inside the cue sheet's own step here. Its Close may ask about unsaved changes
        // and leave by EAbort, and its ForgetHistory restarts the open step, so that undo cannot
        // reach back into the document before.
        fSession.Open(name);
    }
    void ResetTracks() override { fSession.ResetTracks(); }
    void SplitAt(uint64_t pos) override { fSession.SplitAt(int64_t(pos)); }
    void NameTrackAt(uint64_t pos, const std::string& name) override {
        const int row = fSession.fTracks.TrackIndexAt(pos);
        // Names from a sheet take the lenient way: a name that cannot be used gives a notice,
        // where Rename would throw and end the load. A position no track covers gives a negative
        // row and is passed over.
        if (row >= 0) fSession.NameTrackFromOutside(size_t(row), name);
    }
    void UncheckTrackAt(uint64_t pos) override {
        const int row = fSession.fTracks.TrackIndexAt(pos);
        if (row >= 0) fSession.fTracks.SetChecked(size_t(row), false);
    }
    bool TracksEmpty() const override { return fSession.fTracks.Empty(); }
    void TagTrackAt(uint64_t pos, const TTrackTags& tags) override {
        const int row = fSession.fTracks.TrackIndexAt(pos);
        if (row >= 0) fSession.fTracks.SetTags(size_t(row), tags);
    }
    // What the sheet leaves out stays as typed.
    void TakeAlbum(const TAlbum& read) override {
        TAlbum album = fSession.fAlbum;
        MergeAlbum(album, read);
        // ChangeAlbum and not SetAlbum: LoadCueSheet has a step open already, and the album
        // belongs to it.
        fSession.ChangeAlbum(album);
    }
    void Warn(const std::string& message) override { fSession.fHost.Warn(message); }

private:
    TEditorSession& fSession;
};

TEditorSession::TEditorSession(TSessionHost& host) : fHost(host) {
    // The session puts itself between the list and the outside observer, so it sees each removal
    // before passing it on.
    fTracks.SetObserver(this);
}

TEditorSession::~TEditorSession() { fTracks.SetObserver(nullptr); }

void TEditorSession::SetTrackListObserver(TTrackListObserver* observer) {
    fListObserver = observer;
    fTracks.SetObserver(this);  // pays what the rows owe, so the new observer hears it
}

void TEditorSession::RowInserted(size_t index) {
    if (fListObserver) fListObserver->RowInserted(index);
}

void TEditorSession::RowRemoved(size_t index) {
    // A removed row counts as an edit whoever asked for it; DeleteSplit relies on this and sets no
    // flag itself. Code that removes rows without editing, such as Close, has to clear the flag
    // afterwards.
    SetModified(true);
    if (fListObserver) fListObserver->RowRemoved(index);
}

void TEditorSession::RowChanged(size_t index, unsigned changes) {
    if (fListObserver) fListObserver->RowChanged(index, changes);
}

void TEditorSession::RowsOwed(size_t from) {
    if (fListObserver) fListObserver->RowsOwed(from);
}

void TEditorSession::Open(const std::string& path, TOpenPeaks peaks) {
    // Close comes first because it may throw EAbort when the user keeps the unsaved document;
    // fOpenAhead is then still in place, as nothing has been moved yet.
    Close();
    std::unique_ptr<TOpenAhead> ahead = std::move(fOpenAhead);
    // An unfinished recording is read after the question: a repair changes its sizes, and
    // the file must be free to be written.
    if (FindWavRepair(path)) {
        ahead.reset();
        OfferRepair(path);
    }
    // What was read ahead serves only when no repair was found, the peaks are wanted and Take
    // accepts the path; the tests run in that order, so Take is not tried when the peaks are to be
    // skipped. In the other cases the document is opened and read here.
    if (!ahead || peaks != TOpenPeaks::Read || !ahead->Take(path, fDoc)) {
        ahead.reset();  // stops its reading and lets its file go before the file is opened here
        struct TReader final : TOpenObserver {
            TSessionHost& host;
            bool wantsPeaks;
            TReader(TSessionHost& h, bool wants) : host(h), wantsPeaks(wants) {}
            bool WantsPeaks() const override { return wantsPeaks; }
            void LoadingStarted(uint64_t dataSize) override {
                host.ShowStatus("Loading " + std::to_string(dataSize / 1024) + "kb");
            }
            void ReadPeaks(TMmioFile& file, uint32_t* table, TSampleKind kind, uint32_t sectorBytes,
                           uint32_t count) override {
                ReadSectors(file, TSectorTables{table}, kind, sectorBytes, count);
            }
            bool ReadSectors(TMmioFile& file, const TSectorTables& tables, TSampleKind kind, uint32_t sectorBytes,
                             uint32_t count) override {
                // The host runs the reading so that it can show progress. The lambda refers to
                // this call's arguments, so it must have finished when RunReading returns.
                host.RunReading([&](TProgress& progress) {
                    sw::ReadSectors(file, tables, kind, sectorBytes, count, progress);
                });
                // Tells the caller whether levels were filled along with the peaks; ReadPeaks
                // passes a table set with the peaks alone.
                return tables.Levels != nullptr;
            }
        } reader(fHost, peaks == TOpenPeaks::Read);
        OpenWaveDocument(fDoc, path, reader);
        // Kept for later: Export and WriteCdCopy choose by it how errors in reading the source are
        // treated. Close has set it to false, which is what a document taken from the read-ahead
        // keeps.
        fPeaksSkipped = peaks == TOpenPeaks::Skip;
    }
    fHost.Changed(TSessionChange::Opened);
    // The first row is made through a recorded step like any other, so the history is forgotten
    // right after; otherwise Undo could take away the only track of a file just opened.
    ResetTracks();
    ForgetHistory();
    fHost.Changed(TSessionChange::Loaded);
}

void TEditorSession::OfferRepair(const std::string& path) {
    // Without damage to repair no question is asked, and any answer but yes leaves the file as it
    // is.
    if (!FindWavRepair(path) || fHost.Ask(kRepairQuestion, saYes | saNo, saYes) != saYes) return;
    // A file that cannot be written still opens, as its header says.
    try {
        RepairWav(path);
    } catch (const EUserError& error) {
        fHost.Warn(error.what());
    }
}

void TEditorSession::Close() {
    // The only way out by refusal, and it comes before anything has changed, so the document stays
    // whole. With FConfirmChanges off, unsaved changes go without a question.
    if (FModified && FConfirmChanges &&
        fHost.Ask("There are unsaved changes. Press OK to ignore and continue, Cancel to abort and return",
                  saOk | saCancel, saCancel) != saOk)
        throw EAbort();
    // Playback is told to stop before the peaks and the file go, as it may still be reading them.
    fHost.Changed(TSessionChange::StopPlayback);
    fDoc.FPeaks.reset();
    fDoc.FLevels.reset();
    fDoc.FSectorCount = 0;
    fDoc.FWaveFile.Close();
    ClearTracks();
    fDoc.FDataSize = 0;
    SetMarker(0);
    fDoc.FFileName.clear();
    fPeaksSkipped = false;
    fCdCopyPath.clear();
    fAlbum = TAlbum();
    // Has to follow ClearTracks, whose removed rows set the flag. ForgetHistory comes after it for
    // a like reason: clearing the tracks has just recorded a step.
    SetModified(false);
    ForgetHistory();
    fHost.Changed(TSessionChange::Closed);
}

uint64_t TEditorSession::MarkerFor(int64_t pos) const {
    // An open document with no data has nowhere to put a marker but 0, so clamping is left out for
    // it.
    return fDoc.IsOpen() && fDoc.FDataSize == 0 ? 0 : ClampMarker(pos, fDoc.FDataSize, fDoc.FSectorBytes);
}

void TEditorSession::SetMarker(int64_t pos) {
    fPreviousMarker = FMarkerPos;
    FMarkerPos = MarkerFor(pos);
    fHost.Changed(TSessionChange::Marker);
}

bool TEditorSession::CanSplit() const {
    // SplitPosition gives 0 where no split can be made; 0 is free for that, since the document's
    // start is a boundary already.
    return TTrackList::SplitPosition(FMarkerPos, fDoc.FSectorBytes, fDoc.FDataSize) != 0;
}

void TEditorSession::Split() {
    if (FSnapSplits && CanSplit()) {
        // The sector count and the peak table can differ in length, so the search is held to the
        // shorter and never reads past the table.
        const uint32_t count = std::min(fDoc.FSectorCount, fDoc.FPeaks.size());
        // The marker itself moves to the quiet sector, so what the user sees is where the split
        // falls. SplitAtMarker then tests the new place again.
        SetMarker(SnapToQuietSector(fDoc.FPeaks.data(), count, fDoc.FSectorBytes, FMarkerPos));
    }
    SplitAtMarker();
}

void TEditorSession::SplitAtMarker() {
    if (!CanSplit()) return;
    TEditStep step(*this, "Split at " + TimeAt(TTrackList::SplitPosition(FMarkerPos, fDoc.FSectorBytes, fDoc.FDataSize)));
    // The host's last steps of a split run also when it fails.
    struct TSplitEnd {
        TSessionHost& host;
        ~TSplitEnd() { host.Changed(TSessionChange::Split); }
    } end{fHost};
    // Made after end and step, so it goes first: updates resume, then the host hears Split, and
    // last the step is closed and the history announced.
    TUpdateBatch batch(fHost);
    fTracks.Split(FMarkerPos, fDoc.FSectorBytes, fDoc.FDataSize, fDoc.FBaseName, FTrackColors);
    SetModified(true);
}

void TEditorSession::SplitAt(int64_t pos) {
    // The marker moves even when no split can be made there, and a run of splits leaves it at the
    // last one; PlaceSplits sets it back to 0 for that reason.
    SetMarker(pos);
    SplitAtMarker();
}

std::string TEditorSession::TimeAt(uint64_t pos) const { return FormatTime(pos, fDoc.FFormat); }

bool TEditorSession::DeleteSplit(size_t row) {
    // A single row has no split to delete.
    if (fTracks.Count() < 2 || row >= fTracks.Count()) return false;
    // The split that goes is the one the row's start or, for the first row, its end makes.
    TEditStep step(*this, "Delete Split at " + TimeAt(fTracks.Row(row == 0 ? 1 : row).Data.Start));
    TUpdateBatch batch(fHost);
    return fTracks.DeleteSplit(row);
}

bool TEditorSession::MoveSplit(size_t row, int64_t pos) {
    // The first row's start is the document's start and cannot move. The sector size is tested
    // because the rounding below divides by it.
    if (row == 0 || row >= fTracks.Count() || fDoc.FSectorBytes == 0) return false;
    const uint32_t sector = fDoc.FSectorBytes;
    const TTrackData& before = fTracks.Row(row - 1).Data;
    const TTrackData& after = fTracks.Row(row).Data;
    // A sector boundary at least a sector past the row before's start and before this row's end.
    const int64_t lowest = int64_t(before.Start) + sector;
    // The last boundary strictly before the row's end. With sectors of 2352, a row from 23520 of
    // length 23520 ends at 47040, and 47039 / 2352 gives 19, so the highest place is 44688 and one
    // sector is left to the row.
    const int64_t highest = (int64_t(after.Start) + after.Length - 1) / sector * sector;
    // Also what std::clamp needs: its result is undefined when the lower bound is above the upper.
    if (highest < lowest) return false;
    // The position is rounded down to a sector before it is held to the range; a negative one
    // becomes 0 and is then raised to the lowest place.
    const int64_t to = std::clamp(pos < 0 ? 0 : pos / sector * sector, lowest, highest);
    // A split dropped where it was is no edit, unless it is marked doubtful: then the move goes
    // through even to the same place.
    if (uint64_t(to) == after.Start && !after.Doubtful) return false;
    TEditStep step(*this, "Move Split to " + TimeAt(uint64_t(to)));
    TUpdateBatch batch(fHost);
    fTracks.MoveSplit(row, uint64_t(to));
    SetModified(true);
    return true;
}

void TEditorSession::AcceptSplit(size_t row) {
    // Only a doubtful split can be accepted, so accepting one twice leaves no second step.
    if (row >= fTracks.Count() || !fTracks.Row(row).Data.Doubtful) return;
    TEditStep step(*this, "Accept Split at " + TimeAt(fTracks.Row(row).Data.Start));
    fTracks.SetDoubtful(row, false);
}

void TEditorSession::SetDoubtful(size_t row, bool doubtful) {
    // Opens no step of its own, unlike AcceptSplit.
    if (row < fTracks.Count()) fTracks.SetDoubtful(row, doubtful);
}

void TEditorSession::Rename(size_t row, const std::string& name) {
    // The refusal is thrown before the step is made, so a bad name leaves the history untouched.
    if (const std::string refusal = TrackNameRefusal(name); !refusal.empty()) throw EUserError(refusal);
    TEditStep step(*this, "Rename Track");
    fTracks.SetName(row, name);
}

void TEditorSession::SetChecked(size_t row, bool checked) {
    TEditStep step(*this, checked ? "Check Track" : "Uncheck Track");
    fTracks.SetChecked(row, checked);
}

void TEditorSession::CheckAll(bool checked) {
    TEditStep step(*this, checked ? "Check All" : "Uncheck All");
    TUpdateBatch batch(fHost);
    fTracks.CheckAll(checked);
}

void TEditorSession::ChangeFormat(uint32_t rate, uint16_t channels) {
    const WAVEFORMATEX format = RelabelledFormat(fDoc.FFormat, rate, channels);
    if (format == fDoc.FFormat) return;
    TEditStep step(*this, "Change Format");
    // The list records only track edits, so the format goes into the open step by hand, both
    // before and after; TakeStep puts back one or the other.
    fOpenStep.FormatChanged = true;
    fOpenStep.FormatBefore = fDoc.FFormat;
    fOpenStep.FormatAfter = format;
    fDoc.FFormat = format;
}

void TEditorSession::SetRecordingFormat(const WAVEFORMATEX& format) {
    // An open document's format is its own; a recording's format fills the place only while there
    // is none.
    if (!fDoc.IsOpen()) fDoc.FFormat = format;
}

namespace {

// Works on its own copy and puts each text field through TagLine. SetTrackTags compares the result
// with the stored tags, so text that differs only in what TagLine takes out is no edit.
TTrackTags OneLineTags(TTrackTags tags) {
    for (std::string* text : {&tags.Artist, &tags.Songwriter, &tags.Date, &tags.Genre, &tags.Comment, &tags.Isrc,
                              &tags.Flags})
        *text = TagLine(*text);
    for (std::string& rem : tags.OtherRem) rem = TagLine(rem);
    return tags;
}

TAlbum OneLineAlbum(TAlbum album) {
    for (std::string* text : {&album.Title, &album.Artist, &album.Songwriter, &album.Date, &album.Genre,
                              &album.Comment, &album.CoverPath, &album.Catalog})
        *text = TagLine(*text);
    for (std::string& rem : album.OtherRem) rem = TagLine(rem);
    return album;
}

}  // namespace

void TEditorSession::ChangeAlbum(const TAlbum& album) {
    // Expects a step to be open, as in SetAlbum, ImportTrackList and a cue sheet's TakeAlbum,
    // because the change is written straight into fOpenStep.
    const TAlbum clean = OneLineAlbum(album);
    if (clean == fAlbum) return;
    // The album before is taken once a step, at the first change; later ones only move After. If
    // one command goes from A to B and then to C, undo leads back to A and redo to C.
    if (!fOpenStep.Album) fOpenStep.Album = std::make_shared<TUndoStep::TAlbumChange>(TUndoStep::TAlbumChange{fAlbum, {}});
    fOpenStep.Album->After = clean;
    fAlbum = clean;
    SetModified(true);
    fHost.Changed(TSessionChange::Album);
}

void TEditorSession::SetAlbum(const TAlbum& album) {
    TEditStep step(*this, "Album");
    ChangeAlbum(album);
}

void TEditorSession::SetTrackTags(size_t row, const TTrackTags& tags) {
    if (row >= fTracks.Count()) return;
    const TTrackTags clean = OneLineTags(tags);
    // Compared before the step is made, so typing the same tags again neither marks the document
    // modified nor adds to the history.
    if (fTracks.Row(row).Tags() == clean) return;
    TEditStep step(*this, "Track Artist");
    fTracks.SetTags(row, clean);
    SetModified(true);
}

std::string TEditorSession::CoverPath() const {
    // A cover chosen for the album goes before one found beside the document.
    return fAlbum.CoverPath.empty() ? CoverBeside() : fAlbum.CoverPath;
}

std::string TEditorSession::CoverBeside() const { return HasDocument() ? FindCoverBeside(fDoc.FFileName) : ""; }

void TEditorSession::Undo() {
    if (CanUndo()) TakeStep(true);
}

void TEditorSession::Redo() {
    if (CanRedo()) TakeStep(false);
}

void TEditorSession::TakeStep(bool back) {
    // A reference into the history, so it is used up before Undone or Redone moves the place
    // there.
    const TUndoStep& step = back ? fHistory.StepToUndo() : fHistory.StepToRedo();
    {
        TUpdateBatch batch(fHost);
        if (back)
            fTracks.Undo(step.Tracks);
        else
            fTracks.Redo(step.Tracks);
        if (step.FormatChanged) fDoc.FFormat = back ? step.FormatBefore : step.FormatAfter;
        if (step.Album) {
            fAlbum = back ? step.Album->Before : step.Album->After;
            fHost.Changed(TSessionChange::Album);
        }
    }
    if (back)
        fHistory.Undone();
    else
        fHistory.Redone();
    // Comes after the rows have changed, since a removed row sets the flag, and after the history
    // has moved, since AtSaved looks at the new place. Undoing back to the last save thus clears
    // the flag.
    SetModified(!fHistory.AtSaved());
    fHost.Changed(TSessionChange::History);
}

void TEditorSession::ForgetHistory() {
    fHistory.Clear();
    // Inside a command, as when a cue sheet opens another document, the edits made so far are
    // dropped too, because they concern the old rows. The depth and the caption stay, and
    // recording starts afresh, so the rest of the command still becomes one step. The list is
    // detached while the step it writes to is replaced.
    if (fStepDepth > 0) {
        fTracks.Record(nullptr);
        const std::string caption = fOpenStep.Caption;
        fOpenStep = TUndoStep{};
        fOpenStep.Caption = caption;
        fTracks.Record(&fOpenStep.Tracks);
    }
    fHost.Changed(TSessionChange::History);
}

void TEditorSession::NameTrackFromOutside(size_t row, const std::string& name) {
    bool replaced = false;
    const std::string safe = SafeTrackName(name, &replaced);
    // Rows count from 0 and the notices from 1: row 0 is "Track 1: ".
    const std::string track = "Track " + std::to_string(row + 1) + ": ";
    // A title the track rules refuse as a file name ("AC/DC") leaves the name the track has.
    if (!TrackNameRefusal(safe).empty()) {
        fHost.ShowNotice(track + "the name \"" + safe + "\" cannot name a file and was left out");
        return;
    }
    if (replaced)
        fHost.ShowNotice(track + "control characters or bytes that are not UTF-8 in its name were replaced: \"" + safe +
                         "\"");
    fTracks.SetName(row, safe);
}

void TEditorSession::ResetTracks() {
    // The automatic names come from the file's name, which may hold anything but '/'.
    bool replaced = false;
    // The base name is rewritten only when something in it was replaced, and before Reset names
    // the first track after it. The notice shows it up to its first dot, or whole when it has
    // none.
    if (std::string safe = SafeTrackName(fDoc.FBaseName, &replaced); replaced) {
        fHost.ShowNotice("The file's name holds control characters or bytes that are not UTF-8; its tracks are named "
                         "after \"" + safe.substr(0, safe.find('.')) + "\"");
        fDoc.FBaseName = std::move(safe);
    }
    // Under another command this step joins that command's. Only when called by itself does it
    // appear as "Reset Tracks".
    TEditStep step(*this, "Reset Tracks");
    TUpdateBatch batch(fHost);
    fTracks.SetFormat(fDoc.FFormat);
    fTracks.Reset(fDoc.FBaseName, fDoc.FDataSize, FTrackColors[0]);
    fHost.Changed(TSessionChange::TracksReset);
}

void TEditorSession::ClearTracks() {
    TEditStep step(*this, "Clear Tracks");
    TUpdateBatch batch(fHost);
    fTracks.Clear();
}

bool TEditorSession::ClearAllSplits() {
    if (fTracks.Empty()) return false;
    // Asked before the step is opened, so a refusal leaves nothing to record. The default answer
    // is none of the buttons.
    if (fHost.Ask("Are you sure you want to lose all your split points and start over?", saYes | saNo,
                  saNone) != saYes)
        return false;
    TEditStep step(*this, "Clear All Splits");
    // On a list that already has just the one row a reset would make, the command ends as it began
    // and leaves no step.
    const TRebuildStep rebuild(*this);
    ResetTracks();
    return true;
}

void TEditorSession::AutoSplit(int16_t lo, int16_t hi, int relpos, uint32_t minRun) {
    // The list repaints once, after the last split.
    TEditStep step(*this, "Auto Split");
    const TRebuildStep rebuild(*this);
    TUpdateBatch batch(fHost);
    // The scan starts from one track over the whole document, so earlier splits do not mix with
    // the new ones. The TRebuildStep above has already copied the old rows to compare with.
    ResetTracks();
    const uint32_t count = std::min(fDoc.FSectorCount, fDoc.FPeaks.size());
    ScanSilences(fDoc.FPeaks.data(), count, fDoc.FSectorBytes, TSilenceBounds{lo, hi}, relpos, minRun,
                 [this](uint64_t pos) { SplitAt(int64_t(pos)); });
}

TSectorView TEditorSession::DocumentSectors() const {
    const uint32_t count = std::min(fDoc.FSectorCount, fDoc.FPeaks.size());
    // The levels are handed on only when they cover every sector of the view; otherwise the view
    // has none, and whoever reads it must test for null.
    return TSectorView{fDoc.FPeaks.data(), fDoc.FLevels.size() >= count ? fDoc.FLevels.data() : nullptr, count};
}

TFileSectorAudio TEditorSession::DocumentAudio() const {
    return TFileSectorAudio(fDoc.FWaveFile, fDoc.FDataOffset, fDoc.FDataSize, fDoc.FFormat, fDoc.FSectorBytes);
}

TRelativeSplitPlan TEditorSession::AutoSplitRelative(const TRelativeSplitOptions& options) {
    TEditStep step(*this, "Auto Split");
    const TRebuildStep rebuild(*this);
    TUpdateBatch batch(fHost);
    ResetTracks();
    const TFileSectorAudio audio = DocumentAudio();
    // The splits are made through the callback while the plan is worked out, so the rows exist
    // when the loop below looks for the doubtful ones. Row 0 is left out there, as no split begins
    // it.
    TRelativeSplitPlan plan = SplitRelativeToNoise(DocumentSectors(), fDoc.FSectorBytes, options,
                                                   [this](uint64_t pos) { SplitAt(int64_t(pos)); }, &audio);
    // The splits to check are marked for the review pass, as the track list's doubtful ones.
    for (uint32_t sector : plan.Doubtful)
        if (const int row = fTracks.TrackIndexAt(uint64_t(sector) * fDoc.FSectorBytes); row > 0) fTracks.SetDoubtful(size_t(row), true);
    return plan;
}

void TEditorSession::ShowRecordingTracks(const std::string& fileName, const WAVEFORMATEX& format,
                                         const std::vector<uint64_t>& positions, uint64_t recordedBytes) {
    // With a document open the list belongs to it, and a recording must not overwrite its rows.
    if (fDoc.IsOpen()) return;
    // A split at or past the recorded end is made once the recording has reached it; one at
    // the start makes no row.
    const auto rows = 1 + size_t(std::count_if(positions.begin(), positions.end(),
                                               [&](uint64_t pos) { return pos > 0 && pos < recordedBytes; }));
    // The rows are built anew only when the splits differ or the recording has reached one more of
    // them; otherwise the last row just grows. With splits at 23520 and 47040, 30000 recorded
    // bytes call for 2 rows and 50000 for 3, so the second split appears on the first call past
    // 47040.
    if (positions != fRecordingSplits || fTracks.Count() != rows) {
        TUpdateBatch batch(fHost);
        fRecordingSplits = positions;
        std::string baseName = BaseNameOf(fileName);
        fTracks.SetFormat(format);
        fTracks.Reset(baseName, recordedBytes, FTrackColors[0]);
        const uint32_t sectorBytes = SectorBytesOf(format);
        for (uint64_t pos : positions) fTracks.Split(pos, sectorBytes, recordedBytes, baseName, FTrackColors);
    } else {
        fTracks.Extend(recordedBytes);
    }
    FModified = false;
}

void TEditorSession::EndRecordingTracks() {
    // Cleared even when a document has been opened meanwhile, so that the next recording does not
    // take the old positions for its own. The rows then belong to the document and stay.
    fRecordingSplits.clear();
    if (fDoc.IsOpen()) return;
    // The rows were no edit: nothing to undo, nothing unsaved.
    TUpdateBatch batch(fHost);
    fTracks.Clear();
    FModified = false;
}

void TEditorSession::PlaceSplits(const std::vector<uint64_t>& positions) {
    if (positions.empty()) return;
    TEditStep step(*this, "Splits of the Recording");
    TUpdateBatch batch(fHost);
    for (uint64_t pos : positions) SplitAt(int64_t(pos));
    SetMarker(0);
}

TGuidePlan TEditorSession::ImportTrackList(const std::vector<TListedTrack>& all, const TGuideOptions& options,
                                           const std::string& side) {
    // The album is kept in a local because listed refers into it for the rest of the method.
    const TListedAlbum album = ListedSide(all, side);
    const std::vector<TListedTrack>& listed = album.Tracks;
    TEditStep step(*this, "Import Track List");
    const TRebuildStep rebuild(*this);
    TUpdateBatch batch(fHost);
    ResetTracks();
    std::vector<uint32_t> lengths;
    for (const TListedTrack& track : listed) lengths.push_back(track.Seconds);
    const TFileSectorAudio audio = DocumentAudio();
    TGuidePlan plan = PlanTrackListGuide(DocumentSectors(), lengths, options, &audio);
    // All the splits are made before any naming, since a split changes which row covers a
    // position. The names below are then placed by position, not by counting rows.
    for (const TGuideBoundary& b : plan.Boundaries) SplitAt(int64_t(b.Sector) * fDoc.FSectorBytes);
    auto nameAt = [&](uint64_t pos, const TListedTrack& track, bool doubtful) {
        const int row = fTracks.TrackIndexAt(pos);
        if (row < 0) return;
        NameTrackFromOutside(size_t(row), track.Name);
        fTracks.SetDoubtful(size_t(row), doubtful);
        // A track listed without an artist keeps the tags its row has; with one, only the artist
        // is replaced.
        if (!track.Artist.empty()) {
            TTrackTags tags = fTracks.Row(size_t(row)).Tags();
            tags.Artist = TagLine(track.Artist);
            fTracks.SetTags(size_t(row), tags);
        }
    };
    if (!listed.empty() && !fTracks.Empty()) {
        nameAt(0, listed.front(), false);
        // Boundary k begins track k + 1, and the shorter of the two lists ends the loop. Three
        // listed tracks and two boundaries name the row at 0 after the first, then the rows at the
        // boundaries after the second and third.
        for (size_t k = 0; k < plan.Boundaries.size() && k + 1 < listed.size(); ++k)
            nameAt(uint64_t(plan.Boundaries[k].Sector) * fDoc.FSectorBytes, listed[k + 1], plan.Boundaries[k].Doubtful());
        // Side numbers go into the album only when the list was numbered; otherwise the ones there
        // stay. The change joins the open import step.
        if (album.Numbered) {
            TAlbum numbered = fAlbum;
            numbered.FirstTrack = album.FirstTrack;
            numbered.TrackTotal = album.TrackTotal;
            ChangeAlbum(numbered);
        }
        SetModified(true);
    }
    return plan;
}

void TEditorSession::SaveCueSheet(const std::string& path) {
    // The name must lead from the sheet's folder to the file, whatever folder it was opened from.
    WriteCueSheetFile(path, CueSheetText(CdFileName(fDoc.FFileName, path), fTracks, fAlbum));
    // Reached only once the sheet is written; a failure that throws leaves the document modified.
    // MarkSaved notes the place in the history that TakeStep later compares with.
    SetModified(false);
    fHistory.MarkSaved();
}

bool TEditorSession::NeedsCdCopy() const { return HasDocument() && !IsCdFormat(fDoc.FFormat); }

void TEditorSession::WriteCdCopy(const std::string& path) {
    // The copy holds the whole document whatever the splits: one written here stays good.
    if (path == fCdCopyPath && HasCdCopy()) return;
    const std::string name = path.substr(path.rfind('/') + 1);
    // The whole document goes out as a single track named after the file without its last four
    // characters, so the path must end in an extension such as ".wav": "side.cd.wav" gives
    // "side.cd".
    const std::vector<TTrackToWrite> whole = {{true, name.substr(0, name.size() - 4), 0, fDoc.FDataSize}};
    const std::string folder = FolderOf(path);
    TExportOptions options = CdCopyOptions();
    options.WholeSectors = true;
    fHost.RunExport([&](TExportProgress& progress) {
        WriteTracks(whole, fDoc.FWaveFile, fDoc.FDataOffset, fDoc.FFormat, OutputFolderOf(folder), progress,
                    fPeaksSkipped ? TSourceReadErrors::AsOpening : TSourceReadErrors::Export, options);
    });
    // Remembered only after the export has returned without throwing, so a copy broken off does
    // not become the known one.
    fCdCopyPath = path;
}

bool TEditorSession::HasCdCopy() const {
    // The size a finished copy must have: 44 bytes of header and 4 bytes a frame. For 588 frames
    // that is 44 + 2352 = 2396. A copy cut short differs and does not count.
    const uint64_t size = 44 + CdCopyFrames(fDoc.FDataSize, fDoc.FFormat) * 4;
    auto whole = [size](const std::string& path) {
        struct stat st {};
        return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && uint64_t(st.st_size) == size;
    };
    // The copy written in this session is looked for first, as it may lie in another folder, then
    // one beside the document under the usual name.
    return whole(fCdCopyPath) || whole(CdCopyPath(fDoc.FBaseName, fDoc.FFileName));
}

void TEditorSession::SaveCdCueSheet(const std::string& path, bool cdCopy) {
    // A document already in CD format needs no copy, so the sheet then names the document itself
    // whatever was asked.
    cdCopy = cdCopy && NeedsCdCopy();
    const std::string copy = CdCopyPath(fDoc.FBaseName, path);
    const TCdDisc disc = CdDisc(CdFileName(cdCopy ? copy : fDoc.FFileName, path), cdCopy);
    // The whole text is made before the copy, so a refusal costs neither a long export nor a file
    // left behind. The sheet is written last and does not appear if the copy fails.
    const std::string text = CdCueSheetText(disc, fTracks, fDoc.FFormat);  // refuses a name before writing
    if (cdCopy) WriteCdCopy(copy);
    WriteCueSheetFile(path, text);
    SetModified(false);
    fHistory.MarkSaved();
}

void TEditorSession::SaveTocFile(const std::string& path, bool cdCopy) {
    cdCopy = cdCopy && NeedsCdCopy();
    const std::string copy = CdCopyPath(fDoc.FBaseName, path);
    const TCdDisc disc = CdDisc(CdFileName(cdCopy ? copy : fDoc.FFileName, path), cdCopy);
    // Same order as in SaveCdCueSheet: the text first, then the copy, then the file. Unlike there,
    // writing this file does not count as saving, and the modified flag stays.
    const std::string text = TocFileText(disc, fTracks, fDoc.FFormat);
    if (cdCopy) WriteCdCopy(copy);
    WriteCueSheetFile(path, text);
}

TBurnCheck TEditorSession::BurnCheck(bool assumingCdCopy) const {
    TCdCopyState copy;
    if (NeedsCdCopy()) {
        // With assumingCdCopy the caller can check a burn before the copy is made, as if it were
        // there already.
        copy.Exists = assumingCdCopy || HasCdCopy();
        copy.Name = fDoc.FBaseName + ".cd.wav";
    }
    return CheckBurn(fDoc.FFormat, fTracks, fAlbum.Title.empty() ? fDoc.FBaseName : fAlbum.Title, FDiscMinutes, copy);
}

void TEditorSession::LoadCueSheet(TByteSource& source, const std::string& sheetPath) {
    TCueHost host(*this);
    TEditStep step(*this, "Load Cue Sheet");
    const TRebuildStep rebuild(*this);
    // Made last, so the updates resume before the rows are compared. If the sheet opened another
    // document, the file name differs and the TRebuildStep leaves the step alone.
    TUpdateBatch batch(fHost);
    sw::LoadCueSheet(source, host, sheetPath);
}

void TEditorSession::LoadCueSheet(const std::string& path) {
    TFileSource source(path);
    LoadCueSheet(source, path);
}

uint64_t TEditorSession::RequiredExportBytes() const { return sw::RequiredExportBytes(TracksToWrite()); }

uint64_t TEditorSession::RequiredExportBytes(TExportFormat format) const {
    return sw::RequiredExportBytes(TracksToWrite(), fDoc.FFormat, format);
}

TCdDisc TEditorSession::CdDisc(const std::string& fileName, bool cdCopy) const {
    TCdDisc disc{fileName, fAlbum.Title.empty() ? fDoc.FBaseName : fAlbum.Title, fAlbum.Artist, cdCopy};
    // The disc only points at the session's album, so it must not outlive the session, and it
    // shows later album changes.
    disc.Album = &fAlbum;
    return disc;
}

TExportOptions TEditorSession::CdCopyOptions() const {
    // The copy is the disc's audio, not a track: no tags.
    return {TExportFormat::Cd, fDoc.FDataSize, fDoc.FBaseName};
}

TExportOptions TEditorSession::ExportOptions(TExportFormat format) const {
    TExportOptions options{format, fDoc.FDataSize, fDoc.FBaseName};
    options.Tags = fAlbum;
    // The cover is looked up now, so a picture found beside the document goes along even when none
    // was chosen.
    options.CoverPath = CoverPath();
    options.Gain = fMeasureGain;
    return options;
}

void TEditorSession::Export(const std::string& outputFolder, TExportFormat format, const TRepairSettings& repair) {
    const std::vector<TTrackToWrite> items = TracksToWrite();
    TExportOptions options = ExportOptions(format);
    options.Repair = repair;
    fHost.RunExport([&](TExportProgress& progress) {
        WriteTracks(items, fDoc.FWaveFile, fDoc.FDataOffset, fDoc.FFormat, outputFolder, progress,
                    fPeaksSkipped ? TSourceReadErrors::AsOpening : TSourceReadErrors::Export, options);
    });
    // Reached only when every checked track was written.
    SetModified(false);
    fHistory.MarkSaved();
}

std::vector<TTrackLevels> TEditorSession::MeasureLevels() {
    std::vector<TTrackLevels> levels;
    const std::vector<TTrackToWrite> items = TracksToWrite();
    // The lambda fills a local by reference, so the host has to finish the reading before
    // RunReading returns.
    fHost.RunReading([&](TProgress& progress) {
        levels = MeasureTrackLevels(items, fDoc.FWaveFile, fDoc.FDataOffset, fDoc.FFormat, progress);
    });
    return levels;
}

void TEditorSession::SetModified(bool modified) {
    // The host hears of the flag only when it turns, so a run of edits sends one message.
    if (modified == FModified) return;
    FModified = modified;
    fHost.Changed(TSessionChange::Modified);
}

// Colours repeat every 8 tracks, and the added 8 keeps a negative index in range: 10 gives 2, and
// -1 gives 7, where the plain remainder would be -1.
uint32_t TEditorSession::TrackColor(int index) const { return FTrackColors[size_t((index % 8 + 8) % 8)]; }

}  // namespace sw
