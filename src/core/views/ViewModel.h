#pragma once
// What the three waveform views share, held once for all of them: the zoomed view's start and
// level, the play position, the marker as the views show it and what they show (nothing, the
// document or a recording's trace). A change tells every observer what it was before; a view's
// gesture (a click, a drag, the wheel) goes to the owner of the marker and the playback through
// TViewRequests. Qt-free; window thread only.
#include <cstdint>
#include <optional>
#include <vector>

#include "audio/WaveDocument.h"

namespace sw {

class TTrackList;

enum class TViewMode { Empty, Document, Recording };

// One change of the view model, with the values before it.
struct TViewChange {
    enum : unsigned { Zoom = 1, ZoomWidth = 2, PlayPos = 4, Marker = 8, Mode = 16 };
    unsigned What = 0;
    int32_t PreviousZoomStart = 0;
    int PreviousZoomLevel = 0;
    uint64_t PreviousPlayPos = 0;
    uint64_t PreviousMarker = 0;
    bool Has(unsigned what) const { return (What & what) != 0; }
};

class TViewObserver {
public:
    virtual ~TViewObserver() = default;
    virtual void ViewChanged(const TViewChange& change) = 0;
};

// What a view asks of the one who owns the marker and the playback (the main window).
class TViewRequests {
public:
    virtual ~TViewRequests() = default;
    // The marker to byte position pos (its owner clamps it to the data).
    virtual void PlaceMarker(int64_t pos) = 0;
    // The play position to pos; a playback under way goes on from there.
    virtual void PlacePlayPos(uint64_t pos) = 0;
};

// The keys that move the marker (Left/Right a sector, with shift a second, with ctrl to the
// previous or next split; Home, End).
enum class TMarkerKey { Left, Right, Home, End };

// Where key moves the marker from marker in doc, split by tracks; none for a key that does
// not move it (Home or End with ctrl or shift, Ctrl+Left without a track under the marker).
std::optional<int64_t> MarkerKeyTarget(TMarkerKey key, bool ctrl, bool shift, uint64_t marker,
                                       const TWaveDocument& doc, const TTrackList& tracks);

class TViewModel {
public:
    TViewModel() = default;
    TViewModel(const TViewModel&) = delete;
    TViewModel& operator=(const TViewModel&) = delete;

    // Observers are told in the order they were added; each must be removed before it goes.
    void AddObserver(TViewObserver* observer);
    void RemoveObserver(TViewObserver* observer);
    // Where the views' gestures go; none: a gesture changes nothing.
    void SetRequests(TViewRequests* requests) { fRequests = requests; }

    TViewMode Mode() const { return fMode; }
    void SetMode(TViewMode mode);
    // Whether the views show the document (not nothing, not a recording's trace).
    bool ShowsDocument() const { return fMode == TViewMode::Document; }

    // The sector in the zoomed view's column 0, and its scale (views/ZoomScale.h), 0 by
    // default and for every new document.
    int32_t ZoomStart() const { return FZoomStart; }
    int ZoomLevel() const { return FZoomLevel; }
    void SetZoomStart(int32_t sector);
    void SetZoom(int level, int32_t zoomStart);
    // The columns the zoomed view's cache was last made for (the zoom bar's block is as wide).
    uint32_t ZoomWidth() const { return fZoomWidth; }
    void SetZoomWidth(uint32_t width);

    // Steps the level finer (-1) or coarser (+1) in a zoomed view viewWidth columns wide,
    // keeping what lies under view column anchorColumn where it is (-1: the marker's column
    // when it shows, else the middle). Only while the document shows.
    void ZoomBy(int step, int64_t anchorColumn, uint32_t viewWidth, const TWaveDocument& doc);
    // Moves the zoom start so the marker shows, centred, when it lies outside a zoomed view
    // viewWidth columns wide.
    void ShowMarkerInZoom(uint32_t viewWidth, const TWaveDocument& doc);

    // Told also when it stays where it was: a view shows its play line again.
    uint64_t PlayPos() const { return FPlayPos; }
    void SetPlayPos(uint64_t pos);
    // The marker as the views show it: its owner sets it after each move.
    uint64_t Marker() const { return FMarkerPos; }
    void SetMarker(uint64_t pos);

    // A view's gestures, passed on to the requests.
    void PlaceMarker(int64_t pos);
    void PlacePlayPos(uint64_t pos);

private:
    void Notify(const TViewChange& change);

    std::vector<TViewObserver*> fObservers;
    TViewRequests* fRequests = nullptr;
    TViewMode fMode = TViewMode::Empty;
    int32_t FZoomStart = 0;
    int FZoomLevel = 0;
    uint32_t fZoomWidth = 0;
    uint64_t FPlayPos = 0;
    uint64_t FMarkerPos = 0;
};

}  // namespace sw
