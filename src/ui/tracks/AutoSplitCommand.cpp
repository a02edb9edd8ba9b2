// The auto-split commands.
#include "tracks/TrackCommands.h"
#include "session/EditorSession.h"
#include "window/EditorWindow.h"
#include "views/OverviewStrip.h"
#include "tracks/AutoCutDlg.h"

namespace sw {

// The document is set before exec, which blocks until the dialog closes, so an old result is
// cleared before it can be seen.
void TTrackCommands::BtnAutoSplitClick() {
    if (TAutoCutDlg* dialog = AutoCutDialog()) {
        dialog->ForDocument(fWindow.DocumentsOpened());
        dialog->exec();
    }
}

// The views are refreshed after the session has made the split, so they show the new tracks.
void TTrackCommands::AutoSplit(int16_t lo, int16_t hi, int relpos, uint32_t minRun) {
    fSession.AutoSplit(lo, hi, relpos, minRun);
    fWindow.OverviewStrip().update();
    fWindow.ShowMarkerInZoom();  // the marker rests on the last split made
}

// Returns the plan so the dialog can show its floor and explanation.
TRelativeSplitPlan TTrackCommands::AutoSplitRelative(const TRelativeSplitOptions& options) {
    TRelativeSplitPlan plan = fSession.AutoSplitRelative(options);
    fWindow.OverviewStrip().update();
    fWindow.ShowMarkerInZoom();
    return plan;
}

}  // namespace sw
