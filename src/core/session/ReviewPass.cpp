/*
 * Steps through split positions copied from the session at construction, fAt being the place in
 * the copy. The session's tracks can change meanwhile, so Accept, Move and Delete first look the
 * position up again through Row.
 */
#include "session/ReviewPass.h"

#include <algorithm>

#include "tracks/TimeText.h"

namespace sw {

TReviewPass::TReviewPass(TEditorSession& session, bool doubtfulOnly) : fSession(session) {
    const TTrackList& tracks = session.Tracks();
    std::vector<uint64_t> sure;
    for (size_t k = 1; k < tracks.Count(); ++k) {
        const TTrackData& data = tracks.Row(k).Data;
        (data.Doubtful ? fSplits : sure).push_back(data.Start);
    }
    // With no doubtful split the sure ones are taken even when doubtfulOnly is set.
    if (fSplits.empty() || !doubtfulOnly) fSplits.insert(fSplits.end(), sure.begin(), sure.end());
}

std::string TReviewPass::Readout() const {
    if (Done()) return {};
    return "Split " + std::to_string(Place()) + " of " + std::to_string(Count()) + " at " +
           FormatTime(SplitPos(), fSession.Doc().FFormat);
}

void TReviewPass::Stretch(int seconds, uint64_t& from, uint64_t& to) const {
    const WAVEFORMATEX& format = fSession.Doc().FFormat;
    const uint32_t align = std::max<uint32_t>(1, format.nBlockAlign);
    const int64_t reach = int64_t(seconds) * format.nAvgBytesPerSec / align * align;
    const int64_t split = SplitPos();
    // Signed arithmetic lets the start pass below 0 before it is clamped: a split at 100000 with a
    // reach of 176400 gives 0, where unsigned values would wrap.
    from = uint64_t(std::max<int64_t>(0, split - reach) / align * align);
    to = uint64_t(std::min<int64_t>(int64_t(fSession.Doc().FDataSize), split + reach) / align * align);
}

int TReviewPass::Row() const {
    if (Done()) return -1;
    const int row = fSession.Tracks().TrackIndexAt(SplitPos());
    return row > 0 && fSession.Tracks().Row(size_t(row)).Data.Start == SplitPos() ? row : -1;
}

void TReviewPass::Accept() {
    if (Done()) return;
    if (const int row = Row(); row > 0) fSession.AcceptSplit(size_t(row));
    ++fAt;
}

bool TReviewPass::Back() {
    if (fAt == 0) return false;
    --fAt;
    return true;
}

bool TReviewPass::Move(int64_t delta) {
    const int row = Row();
    if (row <= 0 || !fSession.MoveSplit(size_t(row), int64_t(SplitPos()) + delta)) return false;
    // Read back, since the session may stop the split at a neighbour; with a stale position Row
    // would no longer find it.
    fSplits[fAt] = fSession.Tracks().Row(size_t(row)).Data.Start;
    return true;
}

void TReviewPass::Delete() {
    if (Done()) return;
    if (const int row = Row(); row > 0) fSession.DeleteSplit(size_t(row));
    // The next split slides into fAt, so fAt stays as it is.
    fSplits.erase(fSplits.begin() + std::ptrdiff_t(fAt));
}

}  // namespace sw
