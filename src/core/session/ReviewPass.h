#pragma once
// The review pass: every split of the document in turn, to listen to the seconds around it,
// accept it, move it or delete it. Splits marked doubtful come first, or alone. The moves and
// deletes go through the session, one undo step each. Qt-free; window thread.
#include <cstdint>
#include <string>
#include <vector>

#include "session/EditorSession.h"

namespace sw {

class TReviewPass {
public:
    // The splits as the session holds them now. doubtfulOnly: when any split is doubtful,
    // only those; otherwise the doubtful ones first, each group in time order.
    TReviewPass(TEditorSession& session, bool doubtfulOnly);

    // Every split has been accepted or deleted (or there were none).
    bool Done() const { return fAt >= fSplits.size(); }
    // 1-based place of the split under review, and how many the pass holds.
    size_t Place() const { return fAt + 1; }
    size_t Count() const { return fSplits.size(); }
    // The split under review (a byte position in the data).
    uint64_t SplitPos() const { return fSplits[fAt]; }
    // "Split 4 of 11 at 12:31.40".
    std::string Readout() const;
    // The stretch to play: seconds before the split to seconds after it, inside the data and
    // on whole sample frames.
    void Stretch(int seconds, uint64_t& from, uint64_t& to) const;

    // Accepts the split (its doubtful mark goes) and goes on to the next.
    void Accept();
    // Back to the one before; false at the first.
    bool Back();
    // Moves the split by delta bytes (a whole number of sectors), kept inside its neighbours;
    // false when it could not move.
    bool Move(int64_t delta);
    // Deletes the split (the track after it joins the one before) and goes on to the next.
    void Delete();

private:
    // The row whose start is the split under review, or -1 when it is gone (an undo).
    int Row() const;

    TEditorSession& fSession;
    std::vector<uint64_t> fSplits;
    size_t fAt = 0;
};

}  // namespace sw
