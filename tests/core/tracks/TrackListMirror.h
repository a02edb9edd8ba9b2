#pragma once
// A track list observer for tests.
#include <vector>

#include "tracks/TrackList.h"

namespace swtest {

using namespace sw;

// Keeps a copy of the rows from the notifications alone, so a missed or wrong notification
// shows up as a difference from the list itself.
class TMirror : public TTrackListObserver {
public:
    explicit TMirror(const TTrackList& list) : fList(list) {}
    void RowInserted(size_t index) override {
        ++Inserted;
        Rows.insert(Rows.begin() + std::ptrdiff_t(index), fList.Row(index));
    }
    void RowRemoved(size_t index) override {
        ++Removed;
        Rows.erase(Rows.begin() + std::ptrdiff_t(index));
    }
    void RowChanged(size_t index, unsigned changes) override {
        ++Changed;
        const TTrackRow& from = fList.Row(index);
        TTrackRow& to = Rows[index];
        if (changes & rcName) to.Name = from.Name;
        if (changes & rcStartText) to.StartText = from.StartText;
        if (changes & rcTimeText) to.TimeText = from.TimeText;
        if (changes & rcColor) to.Data.Color = from.Data.Color;
        if (changes & rcChecked) to.Checked = from.Checked;
        // Start, Length and UserNamed are not shown; the mirror reads them as they are.
        to.Data.Start = from.Data.Start;
        to.Data.Length = from.Data.Length;
        to.Data.UserNamed = from.Data.UserNamed;
    }
    void ResetCounts() { Inserted = Removed = Changed = 0; }

    std::vector<TTrackRow> Rows;
    int Inserted = 0, Removed = 0, Changed = 0;

private:
    const TTrackList& fList;
};

}  // namespace swtest
