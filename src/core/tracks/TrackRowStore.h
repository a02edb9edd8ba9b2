#pragma once
// The rows of a track list, each held by pointer: a split inside a long list moves pointers on
// the shorter side, not whole rows with their texts, so splits in any order cost about alike.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <utility>

#include "tracks/TrackRow.h"

namespace sw {

class TTrackRowStore {
public:
    size_t size() const { return fRows.size(); }
    bool empty() const { return fRows.empty(); }
    TTrackRow& operator[](size_t index) { return *fRows[index]; }
    const TTrackRow& operator[](size_t index) const { return *fRows[index]; }
    TTrackRow& back() { return *fRows.back(); }

    void insert(size_t index, TTrackRow row) {
        fRows.insert(fRows.begin() + std::ptrdiff_t(index), std::make_unique<TTrackRow>(std::move(row)));
    }
    void push_back(TTrackRow row) { fRows.push_back(std::make_unique<TTrackRow>(std::move(row))); }
    void erase(size_t index) { fRows.erase(fRows.begin() + std::ptrdiff_t(index)); }
    void pop_back() { fRows.pop_back(); }

    // The index of the last row whose Start is not above pos, plus one (0: none).
    size_t CountStartingAtOrBefore(uint64_t pos) const {
        size_t low = 0, high = fRows.size();
        while (low < high) {
            const size_t mid = low + (high - low) / 2;
            if (fRows[mid]->Data.Start <= pos) low = mid + 1;
            else high = mid;
        }
        return low;
    }

private:
    std::deque<std::unique_ptr<TTrackRow>> fRows;
};

}  // namespace sw
