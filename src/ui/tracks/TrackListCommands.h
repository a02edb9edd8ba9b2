#pragma once
// The track list view, kept as a mirror of the session's tracks. Window thread only.

namespace sw {

class TTrackCommands;

// Suspends repainting of the track list view for its life. Locks nest: the view repaints
// once, when the outermost one goes (a cue sheet load around many splits, for instance).
class TTrackListRepaintLock {
public:
    explicit TTrackListRepaintLock(TTrackCommands& commands);
    ~TTrackListRepaintLock();
    TTrackListRepaintLock(const TTrackListRepaintLock&) = delete;
    TTrackListRepaintLock& operator=(const TTrackListRepaintLock&) = delete;

private:
    TTrackCommands& fCommands;
};

}  // namespace sw
