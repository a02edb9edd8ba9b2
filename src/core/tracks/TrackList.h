#pragma once
// The division of the document into tracks, with the naming, colouring and splitting rules.
// Qt-free: the editor mirrors it into its list view through TTrackListObserver, the command
// line uses it as it is. Window thread (or the command line's only thread).
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/WinTypes.h"
#include "tracks/TrackData.h"
#include "tracks/TrackEdits.h"
#include "tracks/TrackRow.h"
#include "tracks/TrackRowStore.h"

namespace sw {

// What changed in a row, for the mirror.
enum TRowChange : unsigned {
    rcName = 1,
    rcStartText = 2,
    rcTimeText = 4,
    rcColor = 8,
    rcChecked = 16,
    // With rcName or rcColor: paid on a read, owed since the observer's RowsOwed.
    rcOwed = 32,
    rcTags = 64,
};

class TTrackListObserver {
public:
    virtual ~TTrackListObserver() = default;
    virtual void RowInserted(size_t index) = 0;
    // The row has left the list (its record is gone).
    virtual void RowRemoved(size_t index) = 0;
    virtual void RowChanged(size_t index, unsigned changes) = 0;
    // False while nobody shows the rows: the automatic names a split owes later rows are then
    // given only when a row is read.
    virtual bool WantsEveryRow() const { return true; }
    // Rows from `from` on may read with other names and colours than they showed (names owed
    // while WantsEveryRow is false): one notice for the whole range.
    virtual void RowsOwed(size_t from) { (void)from; }
};

class TTrackList {
public:
    explicit TTrackList(TTrackListObserver* observer = nullptr) : fObserver(observer) {}
    void SetObserver(TTrackListObserver* observer) {
        SettleAll();  // an observer is told of every change from here on
        fObserver = observer;
    }

    // Time texts use this format (the document's).
    void SetFormat(const WAVEFORMATEX& format) { fFormat = format; }

    size_t Count() const { return fRows.size(); }
    bool Empty() const { return fRows.empty(); }
    // Without an observer that wants every row, the automatic names and colours a split owes
    // later rows are given when a row is read, so a split before many rows costs no more than
    // one after them.
    const TTrackRow& Row(size_t index) const {
        if (index >= fOwedFrom) Settle(index + 1);
        return fRows[index];
    }

    // Removes every row, last first, each through RowRemoved.
    void Clear();
    // One checked row over the whole data: cuts baseName before its first "." (stored back)
    // and names the row after it.
    void Reset(std::string& baseName, uint64_t dataSize, uint32_t firstColor);

    enum class TSplitResult {
        Ignored,     // the rounded position is 0 or at or beyond the data's end: nothing changes
        OnBoundary,  // already a boundary (or no rows): rows unchanged, but the split counts
        Split,       // a new row was made
    };
    // markerPos rounded down to a sector (bytes), or 0 when Split would ignore it: rounded to 0,
    // at or beyond dataSize, or no sector size.
    static uint64_t SplitPosition(uint64_t markerPos, uint32_t sectorBytes, uint64_t dataSize);

    // Split at markerPos rounded down to a sector. Renames the rows not named by the user and
    // recolours all rows, touching only those whose name or colour actually changes.
    TSplitResult Split(uint64_t markerPos, uint32_t sectorBytes, uint64_t dataSize,
                       const std::string& baseName, const std::array<uint32_t, 8>& colors);

    // The last row ends at dataSize now (a recording that grows); nothing for an empty list or
    // a dataSize that would end it at or before its start.
    void Extend(uint64_t dataSize);

    // The selected row is absorbed by its neighbour (the second row for the first, else the
    // previous one). False when there are fewer than 2 rows or index is out of range.
    bool DeleteSplit(size_t index);

    // An accepted in-place edit: UserNamed := !name.empty(). False, changing nothing, for a
    // name TrackNameRefusal refuses or a row out of range.
    bool SetName(size_t index, const std::string& name);
    void SetChecked(size_t index, bool checked);
    // The row's artist and what a cue sheet gave it; nothing for a row out of range.
    void SetTags(size_t index, const TTrackTags& tags);
    void CheckAll(bool checked);
    // Moves the split at the start of row index (1 or more) to pos, a sector boundary
    // strictly inside the two rows it divides; clears the row's Doubtful mark. False,
    // changing nothing, for a position outside them or a row out of range.
    bool MoveSplit(size_t index, uint64_t pos);
    void SetDoubtful(size_t index, bool doubtful);

    // While edits is set, every change to the rows is written into it, with the naming before
    // and, once recording is set to nullptr again, after. The renumbering of rows that carried
    // their automatic names is left out (TTrackEdits::NamesDerived).
    void Record(TTrackEdits* edits);
    // Takes back (Undo) or does again (Redo) what edits holds; the list must be as it was
    // after (before) those edits. The observer hears of each row.
    void Undo(const TTrackEdits& edits);
    void Redo(const TTrackEdits& edits);

    // The row whose Start is the last one not above pos; -1 for an empty list.
    int TrackIndexAt(uint64_t pos) const;
    // Sum of the checked rows' lengths.
    uint64_t CheckedLength() const;

private:
    void Changed(size_t index, unsigned changes) {
        if (fObserver) fObserver->RowChanged(index, changes);
    }
    // The recorded forms of the row changes below; each is a no-op without a recording.
    void NoteBefore(size_t index) const;
    void NoteAfter(size_t index) const;
    void NoteInsert(size_t index) const;
    void NoteRemove(size_t index) const;
    TTrackNaming Naming() const { return {fStaleFrom, fNamedBase, fNamedColors, fFormat}; }
    void SetNaming(const TTrackNaming& naming);
    void PutRow(size_t index, const TTrackRow& row);
    void InsertRow(size_t index, const TTrackRow& row);
    void RemoveRow(size_t index);
    // Gives rows [from, to) their automatic names (unless user-named) and colours by
    // fNamedBase and fNamedColors.
    void Renumber(size_t from, size_t to) const;
    // Pays what splits owe the rows below `to`.
    void Settle(size_t to) const;
    void SettleAll() const { Settle(fRows.size()); }
    bool ShowsEveryRow() const { return fObserver && fObserver->WantsEveryRow(); }
    // Tells an observer that reads the rows on demand what they now owe.
    void TellOwed() const {
        if (fObserver && fOwedFrom < fRows.size()) fObserver->RowsOwed(fOwedFrom);
    }
    // After undo or redo of edits that left the renumbering out: the rows from the first one
    // the edits or their renumbering touched owe it again.
    void OweFromEdits(const TTrackEdits& edits);

    TTrackListObserver* fObserver;
    WAVEFORMATEX fFormat = DefaultWaveFormat();
    // A split moves the rows on its shorter side only, so a split near the front costs what
    // one near the end does.
    mutable TTrackRowStore fRows;
    // Rows from here on (below fStaleFrom) still owe the renumbering of an earlier split
    // (SIZE_MAX: none).
    mutable size_t fOwedFrom = SIZE_MAX;
    // Rows below fStaleFrom already carry the names and colours a full renumbering with
    // fNamedBase and fNamedColors would give them, so a split renumbers only from there on.
    size_t fStaleFrom = 0;
    std::string fNamedBase;
    std::array<uint32_t, 8> fNamedColors{};
    mutable TTrackEdits* fRecord = nullptr;
    // Kept in step with every change.
    uint64_t fCheckedLength = 0;
};

// Why name cannot name a track ("" when it can): a track's file is NAME.wav in the output
// folder, so a name must not lead out of it; and a name goes into tab-separated lists, cue
// sheets and CD-TEXT, so it holds no control characters and only UTF-8.
std::string TrackNameRefusal(std::string_view name);

// A name read from outside (a cue sheet, a track list, a file's name) made fit for a track:
// control characters become spaces, bytes that are not UTF-8 become '_'. *changed says whether
// anything was replaced.
std::string SafeTrackName(std::string_view name, bool* changed);

// The automatic name of the 1-based row n: baseName + TwoDigits(n).
std::string AutomaticTrackName(const std::string& baseName, size_t n);

}  // namespace sw
