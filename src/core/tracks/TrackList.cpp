#include "tracks/TrackList.h"

#include <algorithm>

#include "tracks/TimeText.h"

namespace sw {

namespace {

// The row whose Start is the last one not above pos, as an iterator past it.
template <typename Rows>
auto RowAfter(Rows& rows, uint32_t pos) {
    return std::upper_bound(rows.begin(), rows.end(), pos,
                            [](uint32_t p, const auto& r) { return p < r.Data.Start; });
}

}  // namespace

std::string AutomaticTrackName(const std::string& baseName, size_t n) {
    return baseName + TwoDigits(int(n));
}

void TTrackList::Clear() {
    fOwedFrom = SIZE_MAX;
    while (!fRows.empty()) {
        if (fRows.back().Checked) fCheckedLength -= fRows.back().Data.Length;
        fRows.pop_back();
        if (fObserver) fObserver->RowRemoved(fRows.size());
    }
    fStaleFrom = 0;
    fCheckedLength = 0;
}

void TTrackList::Reset(std::string& baseName, uint32_t dataSize, uint32_t firstColor) {
    Clear();
    if (const size_t dot = baseName.find('.'); dot != std::string::npos) baseName.resize(dot);
    TTrackRow row;
    row.Data = TTrackData{0, dataSize, firstColor, false};
    row.Name = baseName;
    row.StartText = FormatTime(0, fFormat);
    row.TimeText = FormatTime(dataSize, fFormat);
    fRows.push_back(std::move(row));
    // The single row carries the bare base name, not an automatic one.
    fStaleFrom = 0;
    fCheckedLength = dataSize;
    if (fObserver) fObserver->RowInserted(0);
}

uint32_t TTrackList::SplitPosition(uint32_t markerPos, uint32_t sectorBytes, uint32_t dataSize) {
    if (sectorBytes == 0) return 0;
    const uint32_t pos = markerPos / sectorBytes * sectorBytes;
    return pos >= dataSize ? 0 : pos;
}

TTrackList::TSplitResult TTrackList::Split(uint32_t markerPos, uint32_t sectorBytes,
                                           uint32_t dataSize, const std::string& baseName,
                                           const std::array<uint32_t, 8>& colors) {
    const uint32_t pos = SplitPosition(markerPos, sectorBytes, dataSize);
    if (pos == 0) return TSplitResult::Ignored;

    // Rows are ordered and end to end, so the last row starting at or before pos is the one
    // the walk from the first row would stop in.
    const auto after = RowAfter(fRows, pos);
    if (after == fRows.begin()) return TSplitResult::OnBoundary;
    const size_t k = size_t(after - fRows.begin()) - 1;
    const uint32_t start = fRows[k].Data.Start;
    const uint32_t end = start + fRows[k].Data.Length;
    if (pos == start || pos >= end) return TSplitResult::OnBoundary;

    const bool namingChanged = baseName != fNamedBase || colors != fNamedColors;
    if (namingChanged) {
        // What the old naming owes is paid over by the new one, which renames every row.
        fNamedBase = baseName;
        fNamedColors = colors;
        fStaleFrom = 0;
    }

    TTrackRow& cut = fRows[k];
    cut.Data.Length = pos - start;
    cut.TimeText = FormatTime(cut.Data.Length, fFormat);
    if (cut.Checked) fCheckedLength -= end - pos;
    Changed(k, rcTimeText);

    TTrackRow added;
    added.Data = TTrackData{pos, end - pos, colors[(k + 1) % 8], false};
    added.Name = AutomaticTrackName(baseName, k + 2);
    added.Checked = true;
    added.StartText = FormatTime(pos, fFormat);
    added.TimeText = FormatTime(end - pos, fFormat);
    fRows.insert(fRows.begin() + std::ptrdiff_t(k + 1), std::move(added));
    fCheckedLength += end - pos;
    if (fObserver) fObserver->RowInserted(k + 1);

    fOwedFrom = std::min({fOwedFrom, fStaleFrom, k + 1});
    fStaleFrom = fRows.size();
    // The window shows every name, so it is told of each change now.
    if (fObserver) SettleAll();
    return TSplitResult::Split;
}

void TTrackList::Settle(size_t to) const {
    if (fOwedFrom >= to) return;
    to = std::min(to, fRows.size());
    Renumber(fOwedFrom, to);
    fOwedFrom = to >= fRows.size() ? SIZE_MAX : to;
}

void TTrackList::Renumber(size_t from, size_t to) const {
    for (size_t i = from; i < to; ++i) {
        TTrackRow& row = fRows[i];
        unsigned changes = 0;
        if (!row.Data.UserNamed) {
            std::string name = AutomaticTrackName(fNamedBase, i + 1);
            if (name != row.Name) {
                row.Name = std::move(name);
                changes |= rcName;
            }
        }
        if (row.Data.Color != fNamedColors[i % 8]) {
            row.Data.Color = fNamedColors[i % 8];
            changes |= rcColor;
        }
        if (changes && fObserver) fObserver->RowChanged(i, changes);
    }
}

void TTrackList::Extend(uint32_t dataSize) {
    if (fRows.empty()) return;
    const size_t last = fRows.size() - 1;
    TTrackRow& row = fRows[last];
    if (dataSize <= row.Data.Start || dataSize - row.Data.Start == row.Data.Length) return;
    const uint32_t length = dataSize - row.Data.Start;
    if (row.Checked) fCheckedLength += length - row.Data.Length;
    row.Data.Length = length;
    row.TimeText = FormatTime(length, fFormat);
    Changed(last, rcTimeText);
}

bool TTrackList::DeleteSplit(size_t index) {
    if (fRows.size() < 2 || index >= fRows.size()) return false;
    SettleAll();
    const size_t absorbing = index == 0 ? 1 : index - 1;
    TTrackRow& into = fRows[absorbing];
    const TTrackRow& gone = fRows[index];
    if (index == 0) into.Data.Start = 0;
    into.Data.Length += gone.Data.Length;
    if (into.Checked) fCheckedLength += gone.Data.Length;
    if (gone.Checked) fCheckedLength -= gone.Data.Length;
    into.StartText = FormatTime(into.Data.Start, fFormat);
    into.TimeText = FormatTime(into.Data.Length, fFormat);
    Changed(absorbing, rcStartText | rcTimeText);

    fRows.erase(fRows.begin() + std::ptrdiff_t(index));
    // Names and colours stay as they are until the next split: every row from here on now
    // sits one place earlier than its name and colour say.
    fStaleFrom = std::min(fStaleFrom, index);
    if (fObserver) fObserver->RowRemoved(index);
    return true;
}

std::string TrackNameRefusal(std::string_view name) {
    if (name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos &&
        name != "." && name != "..")
        return {};
    return "A track name cannot contain \"/\" or a NUL character, nor be \".\" or \"..\"";
}

bool TTrackList::SetName(size_t index, const std::string& name) {
    if (index >= fRows.size() || !TrackNameRefusal(name).empty()) return false;
    SettleAll();
    TTrackRow& row = fRows[index];
    row.Data.UserNamed = !name.empty();
    // An emptied name is no automatic name: the next split gives it one again.
    if (!row.Data.UserNamed) fStaleFrom = std::min(fStaleFrom, index);
    if (row.Name == name) return true;
    row.Name = name;
    Changed(index, rcName);
    return true;
}

void TTrackList::SetChecked(size_t index, bool checked) {
    if (index >= fRows.size()) return;
    TTrackRow& row = fRows[index];
    if (row.Checked == checked) return;
    row.Checked = checked;
    if (checked)
        fCheckedLength += row.Data.Length;
    else
        fCheckedLength -= row.Data.Length;
    Changed(index, rcChecked);
}

void TTrackList::CheckAll(bool checked) {
    for (size_t i = 0; i < fRows.size(); ++i) SetChecked(i, checked);
}

int TTrackList::TrackIndexAt(uint32_t pos) const { return int(RowAfter(fRows, pos) - fRows.begin()) - 1; }

uint32_t TTrackList::CheckedLength() const { return fCheckedLength; }

}  // namespace sw
