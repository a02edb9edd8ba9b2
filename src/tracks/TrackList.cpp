/*
 * Keeps the track rows in order of their start and tells an observer, if one is set, after each
 * removal or insertion.
 */
#include "tracks/TrackList.h"

#include "tracks/TimeText.h"

namespace sw {

std::string AutomaticTrackName(const std::string& baseName, size_t n) {
    return baseName + TwoDigits(int(n));
}

void TTrackList::Clear() {
    // Goes from the end, so the size after pop_back is the index the removed row had.
    while (!fRows.empty()) {
        fRows.pop_back();
        if (fObserver) fObserver->RowRemoved(fRows.size());
    }
}

void TTrackList::Reset(std::string& baseName, uint32_t dataSize, uint32_t firstColor) {
    Clear();
    // Cuts the caller's own string at its first dot: "a.b.wav" becomes "a".
    if (const size_t dot = baseName.find('.'); dot != std::string::npos) baseName.resize(dot);
    TTrackRow row;
    row.Data = TTrackData{0, dataSize, firstColor, false};
    row.Name = baseName;
    row.StartText = "00:00.00";
    row.TimeText = FormatTime(dataSize, fFormat);
    fRows.push_back(row);
    if (fObserver) fObserver->RowInserted(0);
}

int TTrackList::TrackIndexAt(uint32_t pos) const {
    // Counts the rows that start at or before pos: with starts 0 and 500, pos 500 gives 2 - 1 = 1.
    // An empty list gives -1.
    size_t i = 0;
    while (i < fRows.size() && pos >= fRows[i].Data.Start) ++i;
    return int(i) - 1;
}

uint32_t TTrackList::CheckedLength() const {
    uint32_t total = 0;
    for (const TTrackRow& r : fRows)
        if (r.Checked) total += r.Data.Length;
    return total;
}

}  // namespace sw
