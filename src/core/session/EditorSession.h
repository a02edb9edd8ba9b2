#pragma once
// The editing session: the open document, its track list, the marker, the modified flag and
// the track colours, with the editing rules the editor and the command line share. Qt-free;
// it reaches the user only through its TSessionHost. Window thread (or the command line's only
// thread).
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/WaveDocument.h"
#include "output/TrackLevels.h"
#include "output/TrackWriter.h"
#include "session/OpenAhead.h"
#include "session/SessionHost.h"
#include "session/UndoHistory.h"
#include "tracks/AlbumTags.h"
#include "tracks/BurnCheck.h"
#include "tracks/CdSheets.h"
#include "tracks/Marker.h"
#include "tracks/RelativeSplit.h"
#include "tracks/TrackList.h"
#include "tracks/TrackListGuide.h"
#include "tracks/TrackListSides.h"
#include "tracks/TrackListText.h"

namespace sw {

class TByteSource;

enum class TOpenPeaks { Read, Skip };

class TEditorSession : private TTrackListObserver {
public:
    explicit TEditorSession(TSessionHost& host);
    ~TEditorSession() override;
    TEditorSession(const TEditorSession&) = delete;
    TEditorSession& operator=(const TEditorSession&) = delete;

    // The list view that mirrors the tracks (the session itself watches the list first).
    // Without one, or with one that reads rows on demand (WantsEveryRow false), names a split
    // owes later rows are given when they are read.
    void SetTrackListObserver(TTrackListObserver* observer);

    // Closes what is open (see Close), then opens path and makes its one track. A recording
    // that was never finished is first offered for repair (the host's Yes rewrites its
    // sizes; a repair that fails is a warning and the file opens as its header says). Throws
    // EUserError with the user's message, or EAbort for a Cancel of the close question.
    // TOpenPeaks::Skip leaves the data unread and the document without a peak table, for a
    // caller that only splits by time and exports: the export is then the file's one read,
    // and reports a failed read as opening would have.
    // A document read ahead (TOpenPeaks::Read only) is taken over, when it is path's, instead
    // of reading the file again.
    void Open(const std::string& path, TOpenPeaks peaks = TOpenPeaks::Read);
    // The next Open (only that one) takes its document from ahead when it can.
    void SetOpenAhead(std::unique_ptr<TOpenAhead> ahead) { fOpenAhead = std::move(ahead); }
    // With unsaved changes and FConfirmChanges, asks first (Cancel throws EAbort); then stops
    // playback through the host, closes the file and clears tracks, marker and flag. Harmless
    // when nothing is open.
    void Close();
    bool HasDocument() const { return fDoc.IsOpen(); }
    // The open document (FWaveFile, FFileName, FBaseName, FFormat, FSectorBytes, ...) and its
    // tracks; while none is open, the document's fields hold the format a recording is made in.
    const TWaveDocument& Doc() const { return fDoc; }
    const TTrackList& Tracks() const { return fTracks; }
    // The document for the playback engine alone, which reads its file (the file's position
    // moves); nothing else in it changes.
    TWaveDocument& PlaybackDocument() { return fDoc; }
    // The format a recording is made in, kept as the document's format while none is open.
    void SetRecordingFormat(const WAVEFORMATEX& format);

    // The marker, clamped to the data (an open document without data allows 0 only).
    uint64_t MarkerFor(int64_t pos) const;
    void SetMarker(int64_t pos);
    uint64_t Marker() const { return FMarkerPos; }
    // Where the marker was before its last move (for a host that redraws only what changed).
    uint64_t PreviousMarker() const { return fPreviousMarker; }

    // Whether a split at the marker would be made or counted (not ignored).
    bool CanSplit() const;
    // Splits at the marker; sets the modified flag unless the split is ignored. A split by
    // hand: with FSnapSplits the marker first moves to the quietest sector near it.
    void Split();
    // Moves the marker to pos and splits there (never snapped: for splits a rule placed).
    void SplitAt(int64_t pos);
    // Moves the split at the start of row (1 or more) to pos rounded down to a sector, kept
    // at least a sector inside the two rows it divides; clears the row's Doubtful mark. False
    // when nothing moved.
    bool MoveSplit(size_t row, int64_t pos);
    // The split at the start of row was listened to: its Doubtful mark goes.
    void AcceptSplit(size_t row);
    // Marks the split at the start of row as one to listen to, as a track list's guide does.
    void SetDoubtful(size_t row, bool doubtful);
    // The row is absorbed by its neighbour; false when nothing changed.
    bool DeleteSplit(size_t row);
    // Throws EUserError, changing nothing, for a name TrackNameRefusal refuses.
    void Rename(size_t row, const std::string& name);
    void SetChecked(size_t row, bool checked);
    void CheckAll(bool checked);
    // One track over the whole document.
    void ResetTracks();
    void ClearTracks();
    // Asks "Are you sure..." first; false when there are no tracks or the answer is not Yes.
    bool ClearAllSplits();

    // Splits in every silence of the peak table (fixed levels lo..hi, at least minRun
    // sectors, the split relpos percent into it), starting from one track.
    void AutoSplit(int16_t lo, int16_t hi, int relpos, uint32_t minRun);
    // Splits in the gaps found relative to the recording's noise floor, starting from one
    // track; returns what was found, for the host to show.
    TRelativeSplitPlan AutoSplitRelative(const TRelativeSplitOptions& options);
    // The open document's tables as the gap analysis reads them.
    TSectorView DocumentSectors() const;
    // The document's samples, for the parts the auto-split reads again.
    TFileSectorAudio DocumentAudio() const;
    // One operation: from one track, splits where the track list's guide places its
    // boundaries, names the tracks after the list (a name TrackNameRefusal refuses keeps the
    // automatic one) and marks the tracks whose start is doubtful. The listed artists become
    // the tracks' own, and the list's positions number the album (ListedSide): side ("" for
    // the whole list) picks the lines of one side. Returns the placement; throws EUserError,
    // changing nothing, for a side the list does not hold.
    TGuidePlan ImportTrackList(const std::vector<TListedTrack>& listed, const TGuideOptions& options,
                               const std::string& side = "");

    // While recording, with no document open: the list shows the side's tracks so far, cut at
    // positions (bytes into the recording, sector multiples) and named after fileName, the last
    // one growing to recordedBytes. Nothing in them is an unsaved change; EndRecordingTracks
    // removes them when the recording stops.
    void ShowRecordingTracks(const std::string& fileName, const WAVEFORMATEX& format,
                             const std::vector<uint64_t>& positions, uint64_t recordedBytes);
    void EndRecordingTracks();
    // The splits of a recording just opened, made as the user's own (unsaved), the marker left
    // at the start.
    void PlaceSplits(const std::vector<uint64_t>& positions);

    // The album the tracks belong to: kept with the document (in both cue styles), read from
    // cue sheets and track lists, and written into the tracks' tags. Set as one undoable step;
    // texts are made one line (TagLine). Opening or closing a document clears it.
    const TAlbum& Album() const { return fAlbum; }
    void SetAlbum(const TAlbum& album);
    // A row's artist and cue sheet fields, as one undoable step.
    void SetTrackTags(size_t row, const TTrackTags& tags);
    // The cover the FLAC tracks embed: the album's, else cover.jpg, folder.jpg or front.png
    // beside the document (the first there); "" for none.
    std::string CoverPath() const;
    // The cover beside the document the export takes when none is chosen; "" for none.
    std::string CoverBeside() const;

    // Relabels the document's format to rate and channels for what is written; the samples
    // stay what they are.
    void ChangeFormat(uint32_t rate, uint16_t channels);

    // Undo and Redo take back and do again the last change to the tracks or the format, as
    // one step per command. Going back or forth to the step at which the document was last
    // saved or opened clears the modified flag; any other sets it. Nothing happens while a
    // command is under way.
    bool CanUndo() const { return fStepDepth == 0 && fHistory.CanUndo(); }
    bool CanRedo() const { return fStepDepth == 0 && fHistory.CanRedo(); }
    // "Split at 12:31.40" (the menu puts "Undo " before it); "" when there is nothing.
    const std::string& UndoCaption() const { return fHistory.UndoCaption(); }
    const std::string& RedoCaption() const { return fHistory.RedoCaption(); }
    void Undo();
    void Redo();

    // Our own cue sheet of the tracks, written to path; clears the modified flag.
    void SaveCueSheet(const std::string& path);
    // The checked tracks for CD writing at path: the CD-style cue sheet (which clears the
    // modified flag) or the cdrdao TOC file, each naming the WAV file as seen from path and
    // titling the disc after the document. With cdCopy (for a document not in CD format) the
    // whole document is first written at CD format as CdCopyPath beside the sheet, with the
    // export's progress (unless this session wrote it there already), and the sheet names it.
    void SaveCdCueSheet(const std::string& path, bool cdCopy = false);
    void SaveTocFile(const std::string& path, bool cdCopy = false);
    // Whether a sheet for CD writing needs the CD-format copy: the document is not in CD format.
    bool NeedsCdCopy() const;
    // Whether the checked tracks burn as one audio CD of FDiscMinutes, and why not. For a
    // document not in CD format: as burned from its CD-format copy when one written by this
    // session (or one beside the document) is there whole, or when assumingCdCopy; otherwise
    // the check also says that no copy exists.
    TBurnCheck BurnCheck(bool assumingCdCopy = false) const;
    // Reads the cue sheet at sheetPath (its bytes from source): a FILE line naming another
    // file asks whether to open that one; a relative name is taken from the sheet's folder.
    void LoadCueSheet(TByteSource& source, const std::string& sheetPath);
    void LoadCueSheet(const std::string& path);

    // What Export would write, and the bytes the Select Output dialog says it needs.
    std::vector<TTrackToWrite> TracksToWrite() const { return sw::TracksToWrite(fTracks); }
    uint64_t RequiredExportBytes() const;
    // Writes every checked track into outputFolder (ending in '/') with the host's progress,
    // the sound repaired as asked (the document is only read); clears the modified flag once
    // all are written.
    void Export(const std::string& outputFolder, TExportFormat format = TExportFormat::AsRecorded,
                const TRepairSettings& repair = {});
    uint64_t RequiredExportBytes(TExportFormat format) const;
    // Whether a FLAC export measures the tracks' loudness for their ReplayGain tags (on by default).
    void SetMeasureGain(bool measure) { fMeasureGain = measure; }
    bool MeasureGain() const { return fMeasureGain; }

    // The levels of every checked track, read from the document with the host's reading
    // progress (Abort stops it).
    std::vector<TTrackLevels> MeasureLevels();

    bool Modified() const { return FModified; }
    // Tells the host when the flag changes.
    void SetModified(bool modified);
    // The colour of track index (any integer, taken modulo 8).
    uint32_t TrackColor(int index) const;
    const std::array<uint32_t, 8>& TrackColors() const { return FTrackColors; }
    void SetTrackColors(const std::array<uint32_t, 8>& colors) { FTrackColors = colors; }
    // Whether closing with unsaved changes asks first.
    bool ConfirmChanges() const { return FConfirmChanges; }
    void SetConfirmChanges(bool confirm) { FConfirmChanges = confirm; }
    // The disc the burn check measures against (kDiscMinutes74 or kDiscMinutes80).
    int DiscMinutes() const { return FDiscMinutes; }
    void SetDiscMinutes(int minutes) { FDiscMinutes = minutes; }
    // Whether a split by hand moves to the quietest sector near the marker.
    bool SnapSplits() const { return FSnapSplits; }
    void SetSnapSplits(bool snap) { FSnapSplits = snap; }

private:
    class TUpdateBatch;
    class TCueHost;
    class TEditStep;
    class TRebuildStep;

    void SplitAtMarker();
    // Undo (back) or Redo of the step next to the current one.
    void TakeStep(bool back);
    // A split's time as the list shows times.
    std::string TimeAt(uint64_t pos) const;
    // The open step, if any, starts again from the list as it is (a document opened inside it).
    void ForgetHistory();

    // Asks the host whether to repair path when it is an unfinished recording.
    void OfferRepair(const std::string& path);
    // Names row with a name read from outside, made safe first; says what it replaced or left.
    void NameTrackFromOutside(size_t row, const std::string& name);
    // TTrackListObserver: every removed row is an unsaved change.
    void RowInserted(size_t index) override;
    void RowRemoved(size_t index) override;
    void RowChanged(size_t index, unsigned changes) override;
    void RowsOwed(size_t from) override;
    // A list view that reads rows on demand lets names owed by a split wait for its reads.
    bool WantsEveryRow() const override { return fListObserver && fListObserver->WantsEveryRow(); }

    TSessionHost& fHost;
    TWaveDocument fDoc;
    TTrackList fTracks;
    uint64_t FMarkerPos = 0;
    bool FModified = false;
    bool FConfirmChanges = false;
    std::array<uint32_t, 8> FTrackColors{};  // 0x00RRGGBB
    int FDiscMinutes = kDiscMinutes80;
    bool FSnapSplits = false;
    TTrackListObserver* fListObserver = nullptr;
    uint64_t fPreviousMarker = 0;
    bool fPeaksSkipped = false;  // the open document's data has not been read yet
    std::vector<uint64_t> fRecordingSplits;  // what the recording's rows are cut at
    std::unique_ptr<TOpenAhead> fOpenAhead;
    TUndoHistory fHistory;
    int fStepDepth = 0;  // commands under way; the outermost records fOpenStep
    TUndoStep fOpenStep;
    std::string fCdCopyPath;     // the CD-format copy this session last wrote of the document
    TAlbum fAlbum;
    bool fMeasureGain = true;
    // Inside an edit step: the album becomes album, recorded for undo.
    void ChangeAlbum(const TAlbum& album);
    TCdDisc CdDisc(const std::string& fileName, bool cdCopy) const;

    void WriteCdCopy(const std::string& path);
    bool HasCdCopy() const;
    TExportOptions ExportOptions(TExportFormat format) const;
    TExportOptions CdCopyOptions() const;
};

}  // namespace sw
