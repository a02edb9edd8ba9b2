// File > Import track list: the dialog, then the session's import.
#include "tracks/TrackCommands.h"
#include "session/EditorSession.h"
#include "window/EditorWindow.h"
#include "views/OverviewStrip.h"
#include "tracks/TrackListDlg.h"
#include "tracks/TimeText.h"

namespace sw {

TTrackListDlg* TTrackCommands::TrackListDialog() {
    // Made once: the list pasted last and the window stay for the next import.
    if (!fTrackListDlg) fTrackListDlg = new TTrackListDlg(Window());
    return fTrackListDlg;
}

void TTrackCommands::Importtracklist1Click() {
    if (State() < asStopped || State() == asRecording || !fSession.Doc().IsOpen()) return;
    TTrackListDlg* dialog = TrackListDialog();
    if (dialog->exec() != QDialog::Accepted) return;
    const TGuidePlan plan = fSession.ImportTrackList(dialog->Parsed().Tracks, dialog->Options());
    fWindow.OverviewStrip().update();
    fWindow.ShowMarkerInZoom();
    std::string text;
    for (const std::string& line : plan.Explanation) text += (text.empty() ? "" : " ") + line;
    std::string doubtful;
    for (const TGuideBoundary& b : plan.Boundaries)
        if (b.Doubtful()) doubtful += (doubtful.empty() ? "" : ", ") + SectorTimeText(b.Sector);
    if (!doubtful.empty()) text += " Doubtful: " + doubtful + ".";
    fWindow.ShowStatus(text);
}

}  // namespace sw
