/*
 * Keeps a document's division into tracks as rows laid end to end, and splits, joins, moves,
 * renames and checks them. Splits leave later rows owing automatic names and colours: fOwedFrom
 * marks where the debt begins and fStaleFrom where names stop following from the places. The debt
 * is paid when a row is read, or at once for an observer that shows every row. While a recording
 * is set, the Note calls store rows before and after a change; Undo and Redo replay them, restore
 * the naming, then set the debt again. The name checks below keep control characters and malformed
 * UTF-8 out of names given to SetName.
 */
#include "tracks/TrackList.h"

#include <algorithm>

#include "tracks/TimeText.h"

namespace sw {

std::string AutomaticTrackName(const std::string& baseName, size_t n) {
    return baseName + TwoDigits(int(n));
}

void TTrackList::Clear() {
    // The debt is dropped first, so an observer that reads a remaining row during the removals
    // sets off no renumbering.
    fOwedFrom = SIZE_MAX;
    while (!fRows.empty()) {
        if (fRows.back().Checked) fCheckedLength -= fRows.back().Data.Length;
        // The row is copied into the recording before it is popped; after the pop, Count() equals
        // the removed index.
        NoteRemove(fRows.size() - 1);
        fRows.pop_back();
        if (fObserver) fObserver->RowRemoved(fRows.size());
    }
    fStaleFrom = 0;
    fCheckedLength = 0;
}

void TTrackList::Reset(std::string& baseName, uint64_t dataSize, uint32_t firstColor) {
    Clear();
    // Cuts at the first dot, not the last: "disc.1.wav" becomes "disc". The caller's string is
    // changed too.
    if (const size_t dot = baseName.find('.'); dot != std::string::npos) baseName.resize(dot);
    TTrackRow row;
    row.Data = TTrackData{0, dataSize, firstColor, false, false};
    row.Name = baseName;
    row.StartText = FormatTime(0, fFormat);
    row.TimeText = FormatTime(dataSize, fFormat);
    fRows.push_back(std::move(row));
    // The single row carries the bare base name, not an automatic one.
    fStaleFrom = 0;
    fCheckedLength = dataSize;
    NoteInsert(0);
    if (fObserver) fObserver->RowInserted(0);
}

// Integer division does the rounding: with 2352 bytes a sector, marker 5000 gives 2 * 2352 = 4704.
// A return of 0 can stand for "no split" because the first row already starts there.
uint64_t TTrackList::SplitPosition(uint64_t markerPos, uint32_t sectorBytes, uint64_t dataSize) {
    if (sectorBytes == 0) return 0;
    const uint64_t pos = markerPos / sectorBytes * sectorBytes;
    return pos >= dataSize ? 0 : pos;
}

TTrackList::TSplitResult TTrackList::Split(uint64_t markerPos, uint32_t sectorBytes,
                                           uint64_t dataSize, const std::string& baseName,
                                           const std::array<uint32_t, 8>& colors) {
    const uint64_t pos = SplitPosition(markerPos, sectorBytes, dataSize);
    if (pos == 0) return TSplitResult::Ignored;

    // Rows are ordered and end to end, so the last row starting at or before pos is the one
    // the walk from the first row would stop in.
    const size_t after = fRows.CountStartingAtOrBefore(pos);
    if (after == 0) return TSplitResult::OnBoundary;
    const size_t k = after - 1;
    const uint64_t start = fRows[k].Data.Start;
    const uint64_t end = start + fRows[k].Data.Length;
    // Rows may end before dataSize, so a position past the last row's end lands here too.
    if (pos == start || pos >= end) return TSplitResult::OnBoundary;

    // With a new base or palette even rows before the cut are out of date, so the stale mark goes
    // back to 0 and the debt below then starts at row 0.
    const bool namingChanged = baseName != fNamedBase || colors != fNamedColors;
    if (namingChanged) {
        // What the old naming owes is paid over by the new one, which renames every row.
        fNamedBase = baseName;
        fNamedColors = colors;
        fStaleFrom = 0;
    }

    // The cut row is recorded, shortened and reported while the indexes are still the old ones;
    // the insert comes after, so replaying the entries in order meets the same indexes.
    NoteBefore(k);
    TTrackRow& cut = fRows[k];
    cut.Data.Length = pos - start;
    cut.TimeText = FormatTime(cut.Data.Length, fFormat);
    if (cut.Checked) fCheckedLength -= end - pos;
    NoteAfter(k);
    Changed(k, rcTimeText);

    TTrackRow added;
    // The new row sits at index k + 1, and names count from 1: cutting row 0 gives colors[1] and
    // the name ending in "02". Both are already right, so the renumbering passes over it.
    added.Data = TTrackData{pos, end - pos, colors[(k + 1) % 8], false, false};
    added.Name = AutomaticTrackName(baseName, k + 2);
    added.Checked = true;
    added.StartText = FormatTime(pos, fFormat);
    added.TimeText = FormatTime(end - pos, fFormat);
    fRows.insert(k + 1, std::move(added));
    // With a checked row cut this cancels the subtraction above; with an unchecked one the total
    // grows, as the new row is always checked.
    fCheckedLength += end - pos;
    NoteInsert(k + 1);
    if (fObserver) fObserver->RowInserted(k + 1);

    // The lowest of the older debt, the first stale row and the new row. Three rows with nothing
    // stale or owed, cut in row 0, give min(SIZE_MAX, 3, 1) = 1. Moving fStaleFrom to the end then
    // lets Settle reach every row.
    fOwedFrom = std::min({fOwedFrom, fStaleFrom, k + 1});
    fStaleFrom = fRows.size();
    // The window shows every name, so it is told of each change now.
    if (ShowsEveryRow()) SettleAll();
    else TellOwed();
    return TSplitResult::Split;
}

// Pays only as far as asked: with a debt from row 2, reading row 5 calls Settle(6), which renames
// rows 2 to 5 and leaves the debt at 6. It is const, working on mutable fields, because a plain
// read through Row triggers it.
void TTrackList::Settle(size_t to) const {
    if (fOwedFrom >= to) return;
    to = std::min(to, fRows.size());
    // Rows from fStaleFrom on keep their names until the next split.
    Renumber(fOwedFrom, std::min(to, fStaleFrom));
    fOwedFrom = to >= fRows.size() ? SIZE_MAX : to;
}

// Rows the user named keep their name but are still recoloured. Rows already right are skipped
// without a record or a notice, so running it twice over a range does no harm.
void TTrackList::Renumber(size_t from, size_t to) const {
    for (size_t i = from; i < to; ++i) {
        TTrackRow& row = fRows[i];
        unsigned changes = 0;
        std::string name;
        if (!row.Data.UserNamed) {
            name = AutomaticTrackName(fNamedBase, i + 1);
            if (name != row.Name) changes |= rcName;
        }
        if (row.Data.Color != fNamedColors[i % 8]) changes |= rcColor;
        if (!changes) continue;
        // When names follow from the places, the recording keeps only the first renamed index and
        // whether rows had been edited by then; otherwise the old name and colour have to be
        // stored row by row.
        const bool derived = fRecord && fRecord->NamesDerived;
        if (derived) {
            fRecord->RenamedFrom = std::min(fRecord->RenamedFrom, i);
            if (!fRecord->Rows.empty()) fRecord->RenamedMidway = true;
        } else {
            NoteBefore(i);
        }
        if (changes & rcName) row.Name = std::move(name);
        row.Data.Color = fNamedColors[i % 8];
        if (!derived) NoteAfter(i);
        // The row is complete before the observer hears of it, so reading it back from the
        // callback finds nothing left to rename there.
        if (fObserver) fObserver->RowChanged(i, ShowsEveryRow() ? changes : changes | rcOwed);
    }
}

void TTrackList::Extend(uint64_t dataSize) {
    if (fRows.empty()) return;
    const size_t last = fRows.size() - 1;
    TTrackRow& row = fRows[last];
    // The first test keeps the subtraction from wrapping below zero.
    if (dataSize <= row.Data.Start || dataSize - row.Data.Start == row.Data.Length) return;
    const uint64_t length = dataSize - row.Data.Start;
    // For a shorter length the difference wraps, and the unsigned addition wraps back to the right
    // total.
    if (row.Checked) fCheckedLength += length - row.Data.Length;
    row.Data.Length = length;
    row.TimeText = FormatTime(length, fFormat);
    Changed(last, rcTimeText);
}

// Names are settled first, because lowering fStaleFrom would make Settle skip rows that still owe
// one, and the places are about to shift. Deleting the last row leaves the mark at the count, so
// no row becomes stale.
bool TTrackList::DeleteSplit(size_t index) {
    if (fRows.size() < 2 || index >= fRows.size()) return false;
    SettleAll();
    const size_t absorbing = index == 0 ? 1 : index - 1;
    NoteBefore(absorbing);
    TTrackRow& into = fRows[absorbing];
    const TTrackRow& gone = fRows[index];
    // The second row takes over the first one's place at the start of the data; in the other case
    // the absorbing row keeps its start and only grows.
    if (index == 0) into.Data.Start = 0;
    into.Data.Length += gone.Data.Length;
    // The absorbed bytes follow the absorbing row's check mark: both checked leaves the total
    // alone, only the absorbing one checked adds them, only the deleted one checked takes them
    // away.
    if (into.Checked) fCheckedLength += gone.Data.Length;
    if (gone.Checked) fCheckedLength -= gone.Data.Length;
    into.StartText = FormatTime(into.Data.Start, fFormat);
    into.TimeText = FormatTime(into.Data.Length, fFormat);
    NoteAfter(absorbing);
    Changed(absorbing, rcStartText | rcTimeText);

    // The absorbing row was recorded under its index from before the removal, so this entry has to
    // follow it.
    NoteRemove(index);
    fRows.erase(index);
    // Names and colours stay as they are until the next split: every row from here on now
    // sits one place earlier than its name and colour say.
    fStaleFrom = std::min(fStaleFrom, index);
    if (fObserver) fObserver->RowRemoved(index);
    return true;
}

namespace {

// Covers ASCII only; bytes from 0x80 up are left to the UTF-8 test.
bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

// Bytes of the well-formed UTF-8 sequence at text[at] (no overlong forms, no surrogates, nothing
// past U+10FFFF); 0 when there is none.
size_t Utf8SequenceAt(std::string_view text, size_t at) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) return 1;
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    // 0xC0 and 0xC1 are left out because they could only begin overlong forms of ASCII.
    if (lead >= 0xC2 && lead <= 0xDF) length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // 0xE0 with a second byte below 0xA0 would be overlong; 0xED with one above 0x9F would be
        // a surrogate.
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        // 0xF0 below 0x90 would be overlong; 0xF4 above 0x8F would pass U+10FFFF.
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // The length test stands first, so a sequence cut off by the end of the text is refused before
    // its missing bytes are read.
    if (at + length > text.size() || byte(at + 1) < low || byte(at + 1) > high) return 0;
    for (size_t i = 2; i < length; ++i)
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
    return length;
}

}  // namespace

// An empty name is accepted, which is how SetName clears one. NUL has to be looked for here, since
// SafeTrackName lets it through without setting its flag.
std::string TrackNameRefusal(std::string_view name) {
    if (name.find('/') != std::string_view::npos || name.find('\0') != std::string_view::npos || name == "." ||
        name == "..")
        return "A track name cannot contain \"/\" or a NUL character, nor be \".\" or \"..\"";
    bool unsafe = false;
    SafeTrackName(name, &unsafe);
    if (unsafe)
        return "A track name cannot contain control characters (a tab, a line break) or bytes that are not UTF-8";
    return {};
}

// A malformed byte is replaced singly and reading resumes at the next: a tab gives one space, and
// a three-byte character missing its last byte gives "__". A "/" passes unchanged, so
// TrackNameRefusal may still refuse the result.
std::string SafeTrackName(std::string_view name, bool* changed) {
    std::string safe;
    safe.reserve(name.size());
    *changed = false;
    for (size_t at = 0; at < name.size();) {
        const unsigned char c = static_cast<unsigned char>(name[at]);
        // NUL stays: it is refused with '/', and never made into another name.
        if (c != 0 && IsControl(c)) {
            safe += ' ';
            *changed = true;
            ++at;
            continue;
        }
        const size_t length = Utf8SequenceAt(name, at);
        if (length == 0) {
            safe += '_';
            *changed = true;
            ++at;
            continue;
        }
        safe.append(name.substr(at, length));
        at += length;
    }
    return safe;
}

bool TTrackList::SetName(size_t index, const std::string& name) {
    if (index >= fRows.size() || !TrackNameRefusal(name).empty()) return false;
    // Pays the debt before fStaleFrom may drop to this row, since Settle would skip the rows from
    // there on; the recorded old name is then also the one that belongs to the row.
    SettleAll();
    TTrackRow& row = fRows[index];
    // An emptied name is no automatic name: the next split gives it one again.
    if (name.empty()) fStaleFrom = std::min(fStaleFrom, index);
    // Entering the automatic name unchanged still passes this test, because UserNamed turns true:
    // the name then survives later splits. Only the flag changes, so the change is recorded but
    // the observer is not told.
    if (row.Name == name && row.Data.UserNamed == !name.empty()) return true;
    NoteBefore(index);
    row.Data.UserNamed = !name.empty();
    const bool renamed = row.Name != name;
    row.Name = name;
    NoteAfter(index);
    if (renamed) Changed(index, rcName);
    return true;
}

void TTrackList::SetChecked(size_t index, bool checked) {
    if (index >= fRows.size()) return;
    TTrackRow& row = fRows[index];
    if (row.Checked == checked) return;
    NoteBefore(index);
    row.Checked = checked;
    NoteAfter(index);
    if (checked)
        fCheckedLength += row.Data.Length;
    else
        fCheckedLength -= row.Data.Length;
    Changed(index, rcChecked);
}

void TTrackList::CheckAll(bool checked) {
    // Going through SetChecked records and reports just the rows whose mark differs.
    for (size_t i = 0; i < fRows.size(); ++i) SetChecked(i, checked);
}

bool TTrackList::MoveSplit(size_t index, uint64_t pos) {
    if (index == 0 || index >= fRows.size()) return false;
    const TTrackRow& before = fRows[index - 1];
    const TTrackRow& row = fRows[index];
    const uint64_t start = row.Data.Start;
    // Both rows keep at least one byte. For rows at 0 to 100 and 100 to 250, positions 1 to 249
    // pass, and 130 gives lengths 130 and 120.
    if (pos <= before.Data.Start || pos >= start + row.Data.Length) return false;
    // Putting the split where it already is counts as accepting it: only the mark is cleared.
    if (pos == start) {
        SetDoubtful(index, false);
        return true;
    }
    SettleAll();
    const uint64_t end = start + row.Data.Length;
    NoteBefore(index - 1);
    TTrackRow& grown = fRows[index - 1];
    grown.Data.Length = pos - grown.Data.Start;
    grown.TimeText = FormatTime(grown.Data.Length, fFormat);
    if (grown.Checked) fCheckedLength += pos - start;  // negative when it shrinks: wraps back
    NoteAfter(index - 1);
    Changed(index - 1, rcTimeText);

    NoteBefore(index);
    TTrackRow& moved = fRows[index];
    moved.Data.Start = pos;
    moved.Data.Length = end - pos;
    moved.Data.Doubtful = false;
    moved.StartText = FormatTime(pos, fFormat);
    moved.TimeText = FormatTime(moved.Data.Length, fFormat);
    // The opposite of the step for the row before, so with both rows checked the total stays the
    // same.
    if (moved.Checked) fCheckedLength -= pos - start;
    NoteAfter(index);
    Changed(index, rcStartText | rcTimeText);
    return true;
}

void TTrackList::SetTags(size_t index, const TTrackTags& tags) {
    if (index >= fRows.size() || fRows[index].Tags() == tags) return;
    NoteBefore(index);
    // A new object replaces the old one rather than altering it, so row copies held by a recording
    // keep their earlier tags. Empty tags are stored as null.
    fRows[index].SharedTags = tags.Empty() ? nullptr : std::make_shared<const TTrackTags>(tags);
    NoteAfter(index);
    Changed(index, rcTags);
}

void TTrackList::SetDoubtful(size_t index, bool doubtful) {
    if (index >= fRows.size() || fRows[index].Data.Doubtful == doubtful) return;
    NoteBefore(index);
    fRows[index].Data.Doubtful = doubtful;
    NoteAfter(index);
    // No TRowChange bit stands for this mark, so the observer gets a notice with none set.
    Changed(index, 0);
}

// Opens a Change entry that NoteAfter must complete before any other entry is added, as NoteAfter
// fills in the last one.
void TTrackList::NoteBefore(size_t index) const {
    if (fRecord) fRecord->Rows.push_back({TRowEdit::TKind::Change, index, fRows[index], {}});
}

void TTrackList::NoteAfter(size_t index) const {
    if (fRecord) fRecord->Rows.back().After = fRows[index];
}

// Called once the row is in the list, while NoteRemove is called before the row leaves it, because
// both copy it from fRows.
void TTrackList::NoteInsert(size_t index) const {
    if (fRecord) fRecord->Rows.push_back({TRowEdit::TKind::Insert, index, {}, fRows[index]});
}

void TTrackList::NoteRemove(size_t index) const {
    if (fRecord) fRecord->Rows.push_back({TRowEdit::TKind::Remove, index, fRows[index], {}});
}

// Closes the running recording, if there is one, then opens the next, if edits is given.
void TTrackList::Record(TTrackEdits* edits) {
    if (fRecord) {
        // This recording must hold the renumbering itself, so what is still owed is paid while it
        // is being written.
        if (!fRecord->NamesDerived) SettleAll();
        fRecord->StaleAfter = fStaleFrom < fRows.size();
        // Names a renumbering gave during the command and a later change froze (a deleted
        // split) no longer follow from the places: they are kept as they are.
        if (fRecord->NamesDerived && fRecord->RenamedMidway && fRecord->StaleAfter)
            for (size_t i = fStaleFrom; i < fRows.size(); ++i) {
                // Before and After come out equal: Redo ends by putting the frozen names back, and
                // Undo meets these entries first and changes nothing by them.
                NoteBefore(i);
                NoteAfter(i);
            }
        fRecord->NamingAfter = Naming();
        fRecord->OwedAfter = fOwedFrom;
    }
    // Recording is off while the list settles for the next one, so older debts are not written as
    // part of the new command.
    fRecord = nullptr;
    if (!edits) return;
    *edits = TTrackEdits{};
    edits->NamesDerived = fStaleFrom >= fRows.size();
    if (!edits->NamesDerived) SettleAll();
    edits->NamingBefore = Naming();
    // Set equal at the start, so Empty() holds until a row is noted or the closing naming differs.
    edits->NamingAfter = edits->NamingBefore;
    edits->OwedBefore = fOwedFrom;
    fRecord = edits;
}

void TTrackList::OweFromEdits(const TTrackEdits& edits) {
    if (!edits.NamesDerived) {
        // Such edits carried every name and colour themselves, so nothing is left to work out.
        fOwedFrom = SIZE_MAX;
        return;
    }
    // A row's place moves only by an insert or a removal before it, so the lowest index the
    // edits name bounds every row whose place, and with it its name, changed.
    size_t from = std::min({fOwedFrom, edits.OwedBefore, edits.OwedAfter, edits.RenamedFrom});
    for (const TRowEdit& e : edits.Rows) from = std::min(from, e.Index);
    fOwedFrom = from < fRows.size() ? from : SIZE_MAX;
    // Settle stops at fStaleFrom, so SetNaming must have restored the mark and the base before
    // this runs.
    if (ShowsEveryRow()) SettleAll();
    else TellOwed();
}

void TTrackList::PutRow(size_t index, const TTrackRow& row) {
    TTrackRow& old = fRows[index];
    unsigned changes = 0;
    if (old.Name != row.Name) changes |= rcName;
    if (old.StartText != row.StartText) changes |= rcStartText;
    if (old.TimeText != row.TimeText) changes |= rcTimeText;
    if (old.Data.Color != row.Data.Color) changes |= rcColor;
    if (old.Checked != row.Checked) changes |= rcChecked;
    // Check mark and length may both differ, so the old share is taken out and the new one put in
    // separately.
    if (old.Checked) fCheckedLength -= old.Data.Length;
    if (row.Checked) fCheckedLength += row.Data.Length;
    old = row;
    Changed(index, changes);
}

void TTrackList::InsertRow(size_t index, const TTrackRow& row) {
    if (row.Checked) fCheckedLength += row.Data.Length;
    fRows.insert(index, row);
    if (fObserver) fObserver->RowInserted(index);
}

void TTrackList::RemoveRow(size_t index) {
    // Taken off while the row can still be read.
    if (fRows[index].Checked) fCheckedLength -= fRows[index].Data.Length;
    fRows.erase(index);
    if (fObserver) fObserver->RowRemoved(index);
}

void TTrackList::Undo(const TTrackEdits& edits) {
    // OweFromEdits drops any debt for edits of this kind, so it is paid first, under the naming
    // still in force.
    if (!edits.NamesDerived) SettleAll();
    // Backwards, because each index is valid only in the list as it stood at that step. Deleting
    // row 0 recorded Change 1, then Remove 0; Undo inserts at 0 first, and row 1 is again the one
    // that was changed.
    for (auto e = edits.Rows.rbegin(); e != edits.Rows.rend(); ++e) {
        switch (e->Kind) {
            case TRowEdit::TKind::Insert: RemoveRow(e->Index); break;
            case TRowEdit::TKind::Remove: InsertRow(e->Index, e->Before); break;
            case TRowEdit::TKind::Change: PutRow(e->Index, e->Before); break;
        }
    }
    SetNaming(edits.NamingBefore);
    OweFromEdits(edits);
}

// Only sets the fields; callers follow with OweFromEdits to bring the rows in line.
void TTrackList::SetNaming(const TTrackNaming& naming) {
    fStaleFrom = naming.StaleFrom;
    fNamedBase = naming.Base;
    fNamedColors = naming.Colors;
    fFormat = naming.Format;
}

void TTrackList::Redo(const TTrackEdits& edits) {
    // The command's own first renumbering, before it changed a row, is given again here.
    if (!edits.NamesDerived || edits.StaleAfter) SettleAll();
    for (const TRowEdit& e : edits.Rows) {
        switch (e.Kind) {
            case TRowEdit::TKind::Insert: InsertRow(e.Index, e.After); break;
            case TRowEdit::TKind::Remove: RemoveRow(e.Index); break;
            case TRowEdit::TKind::Change: PutRow(e.Index, e.After); break;
        }
    }
    SetNaming(edits.NamingAfter);
    OweFromEdits(edits);
}

// With starts 0, 100 and 250, position 100 counts two rows and gives index 1. A position past the
// end of the data gives the last row.
int TTrackList::TrackIndexAt(uint64_t pos) const { return int(fRows.CountStartingAtOrBefore(pos)) - 1; }

uint64_t TTrackList::CheckedLength() const { return fCheckedLength; }

}  // namespace sw
