#pragma once
// The main window's track list view (TMainForm::TrackList), kept as a mirror of
// TMainForm::Tracks. Window thread only.

namespace sw {

class TMainForm;

// Suspends repainting of the track list view for its life. Locks nest: the view repaints
// once, when the outermost one goes (a cue sheet load around many splits, for instance).
class TTrackListRepaintLock {
public:
    explicit TTrackListRepaintLock(TMainForm& form);
    ~TTrackListRepaintLock();
    TTrackListRepaintLock(const TTrackListRepaintLock&) = delete;
    TTrackListRepaintLock& operator=(const TTrackListRepaintLock&) = delete;

private:
    TMainForm& fForm;
};

}  // namespace sw
