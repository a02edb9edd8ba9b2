#pragma once
// Hearing the repair before writing: the Play repaired command (a check in the Actions menu,
// F7) switches playback to the sound the export writes with its clicks repaired, at the
// strength chosen in Select Output, in the review pass too; a read-out in the status line
// says when the repaired sound is what plays, and while the command is on the zoomed view
// marks the stretches the repair replaces in what it shows, found on a worker thread
// (views/RepairMarks.h). Window thread only.
#include <QAction>
#include <cstdint>
#include <memory>

#include "platform/MessageQueue.h"
#include "views/ViewModel.h"

class QLabel;
class QStatusBar;

namespace sw {

class TEditorWindow;
class TPlaybackCommands;
class TRepairMarkFinder;

class TRepairPreviewCommands final : private TViewObserver {
public:
    TRepairPreviewCommands(TEditorWindow& window, TPlaybackCommands& playback);
    ~TRepairPreviewCommands() override;
    TRepairPreviewCommands(const TRepairPreviewCommands&) = delete;
    TRepairPreviewCommands& operator=(const TRepairPreviewCommands&) = delete;

    // PlayRepaired, made once; from then on the command follows the zoomed view.
    void CreateActions();
    // The read-out, a permanent part of line.
    void CreateIndicator(QStatusBar* line);

    bool On() const { return fOn; }
    // The command: on, or off again.
    void PlayRepairedClick();
    // The strength chosen in Select Output may have changed.
    void StrengthChanged();
    // The tracks changed (the export repairs each on its own); the document is about to go.
    void TracksChanged();
    void DocumentGoing();
    // Playback moved or changed state: the read-out follows.
    void ShowIndicator();
    // WM_REPAIRMARKS: the marks found so far, when they are still of the view as it is.
    void MarksFound(const TMessage& message);

    QAction* PlayRepaired = nullptr;
    QLabel* lRepairPreview = nullptr;

private:
    void ViewChanged(const TViewChange& change) override;
    // A new search for the marks of the stretch the zoomed view shows, or none (off).
    void SearchMarks();

    TEditorWindow& fWindow;
    TPlaybackCommands& fPlayback;
    TViewModel* fViews = nullptr;  // observed from CreateActions on
    bool fOn = false;
    std::unique_ptr<TRepairMarkFinder> fFinder;  // made on first use
    struct TSearched {
        uint64_t From = 0, To = 0, Generation = 0;
        int Strength = -1;
    } fSearched;  // what the marks shown (or being found) are of
    uint64_t fTracksGeneration = 0, fSearchedTracks = 0;
};

}  // namespace sw
