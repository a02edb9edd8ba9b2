/*
 * Holds the view's mode, zoom, play position and marker, and tells the observers of each change.
 * The setters store a value and notify; ZoomBy and ShowMarkerInZoom work out a new zoom start and
 * go through SetZoom. PlaceMarker and PlacePlayPos change nothing here but pass the wish on to
 * fRequests. MarkerKeyTarget stands apart from the model and turns a key into a target position.
 */
#include "views/ViewModel.h"

#include <algorithm>

#include "tracks/TrackList.h"
#include "views/ZoomScale.h"

namespace sw {

namespace {

bool IsColumnOf(int64_t column, uint32_t width) { return column >= 0 && column < int64_t(width); }

}  // namespace

std::optional<int64_t> MarkerKeyTarget(TMarkerKey key, bool ctrl, bool shift, uint64_t marker,
                                       const TWaveDocument& doc, const TTrackList& tracks) {
    // One sector, or one second with Shift: sectors of 2352 bytes give 2352 or 176400. The target
    // is not limited to the data here, so Left near the start can give a negative one.
    const int64_t step = int64_t(doc.FSectorBytes) * (shift ? kSectorsPerSecond : 1);
    switch (key) {
        case TMarkerKey::Left:
            if (ctrl) {
                // The start of the track under the marker, or of the one before when the marker is on it.
                const int row = tracks.TrackIndexAt(marker);
                if (row < 0) return int64_t(marker);
                const uint64_t start = tracks.Row(size_t(row)).Data.Start;
                // With tracks starting at 0, 1000 and 2000, a marker at 1500 goes to 1000 and one
                // at 1000 goes to 0. The first track has none before it, so its own start is the
                // target.
                return start < marker || row == 0 ? start : tracks.Row(size_t(row - 1)).Data.Start;
            }
            return int64_t(marker) - step;
        case TMarkerKey::Right:
            if (ctrl) {
                const int row = tracks.TrackIndexAt(marker);
                // In the last track, or outside every track, the marker's own position is returned
                // and it stays where it is.
                if (row >= 0 && size_t(row) + 1 < tracks.Count()) return tracks.Row(size_t(row) + 1).Data.Start;
                return int64_t(marker);
            }
            return int64_t(marker) + step;
        case TMarkerKey::Home:
            if (ctrl || shift) return std::nullopt;
            return 0;
        case TMarkerKey::End:
            if (ctrl || shift) return std::nullopt;
            return doc.FDataSize;
    }
    return std::nullopt;
}

void TViewModel::AddObserver(TViewObserver* observer) { fObservers.push_back(observer); }

void TViewModel::RemoveObserver(TViewObserver* observer) {
    fObservers.erase(std::remove(fObservers.begin(), fObservers.end(), observer), fObservers.end());
}

void TViewModel::Notify(const TViewChange& change) {
    // Walks the list itself, so an observer must not add or remove observers from within
    // ViewChanged.
    for (TViewObserver* observer : fObservers) observer->ViewChanged(change);
}

void TViewModel::SetMode(TViewMode mode) {
    if (mode == fMode) return;
    fMode = mode;
    Notify({TViewChange::Mode, FZoomStart, FZoomLevel, FPlayPos, FMarkerPos});
}

void TViewModel::SetZoomStart(int32_t sector) { SetZoom(FZoomLevel, sector); }

void TViewModel::SetZoom(int level, int32_t zoomStart) {
    if (level == FZoomLevel && zoomStart == FZoomStart) return;
    // Taken before the members are written: the change carries the old values, while the model
    // already holds the new ones when observers are called.
    const TViewChange change{TViewChange::Zoom, FZoomStart, FZoomLevel, FPlayPos, FMarkerPos};
    FZoomLevel = level;
    FZoomStart = zoomStart;
    Notify(change);
}

void TViewModel::SetZoomWidth(uint32_t width) {
    if (width == fZoomWidth) return;
    fZoomWidth = width;
    Notify({TViewChange::ZoomWidth, FZoomStart, FZoomLevel, FPlayPos, FMarkerPos});
}

void TViewModel::ZoomBy(int step, int64_t anchorColumn, uint32_t viewWidth, const TWaveDocument& doc) {
    if (!ShowsDocument() || doc.FSectorBytes == 0) return;
    // Frames in one sector, such as 2352 / 4 = 588, from which ZoomMinLevel sets the lower limit;
    // a format without a block size counts as 0 instead of dividing by zero.
    const uint32_t frames = doc.FFormat.nBlockAlign == 0 ? 0 : doc.FSectorBytes / doc.FFormat.nBlockAlign;
    const int level = StepZoomLevel(FZoomLevel, step, ZoomMinLevel(frames));
    if (level == FZoomLevel) return;
    int64_t anchorPos = 0;
    // A negative column means that the caller names no anchor. The marker serves if it is in view,
    // with its exact position, else the middle column.
    if (anchorColumn < 0) {
        const int64_t markerColumn = ZoomColumnAt(FMarkerPos, doc.FSectorBytes, FZoomStart, FZoomLevel);
        const bool markerShows = IsColumnOf(markerColumn, viewWidth);
        anchorColumn = markerShows ? markerColumn : viewWidth / 2;
        anchorPos = markerShows ? FMarkerPos
                                : ZoomPositionAt(anchorColumn, doc.FSectorBytes, doc.FFormat.nBlockAlign, FZoomStart,
                                                 FZoomLevel);
    } else {
        anchorPos = ZoomPositionAt(anchorColumn, doc.FSectorBytes, doc.FFormat.nBlockAlign, FZoomStart, FZoomLevel);
    }
    // The start is chosen for the new level so that anchorPos stays at anchorColumn. Level and
    // start go in together, so observers get one change and no state in between.
    SetZoom(level, ZoomStartKeeping(anchorPos, doc.FSectorBytes, anchorColumn, level, doc.FSectorCount));
}

void TViewModel::ShowMarkerInZoom(uint32_t viewWidth, const TWaveDocument& doc) {
    const int64_t column = ZoomColumnAt(FMarkerPos, doc.FSectorBytes, FZoomStart, FZoomLevel);
    // A marker already in view leaves the zoom alone; otherwise the view moves to put it in the
    // middle column.
    if (IsColumnOf(column, viewWidth) || doc.FSectorCount == 0) return;
    SetZoomStart(ZoomStartKeeping(FMarkerPos, doc.FSectorBytes, viewWidth / 2, FZoomLevel, doc.FSectorCount));
}

void TViewModel::SetPlayPos(uint64_t pos) {
    // Unlike SetZoom, this notifies even when the position is the same as before.
    const TViewChange change{TViewChange::PlayPos, FZoomStart, FZoomLevel, FPlayPos, FMarkerPos};
    FPlayPos = pos;
    Notify(change);
}

void TViewModel::SetMarker(uint64_t pos) {
    const TViewChange change{TViewChange::Marker, FZoomStart, FZoomLevel, FPlayPos, FMarkerPos};
    FMarkerPos = pos;
    Notify(change);
}

void TViewModel::PlaceMarker(int64_t pos) {
    // Without a receiver the request is dropped, and FMarkerPos stays as it is until SetMarker is
    // called.
    if (fRequests) fRequests->PlaceMarker(pos);
}

void TViewModel::PlacePlayPos(uint64_t pos) {
    if (fRequests) fRequests->PlacePlayPos(pos);
}

}  // namespace sw
