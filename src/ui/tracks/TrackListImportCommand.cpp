// The main window's File > Import track list: the dialog, then the session's import.
#include "mainwindow/Main.h"
#include "tracks/TrackListDlg.h"
#include "tracks/TimeText.h"

namespace sw {

TTrackListDlg* TMainForm::TrackListDialog() {
    // Made once: the list pasted last and the window stay for the next import.
    if (!fTrackListDlg) fTrackListDlg = new TTrackListDlg(this);
    return fTrackListDlg;
}

void TMainForm::Importtracklist1Click() {
    if (FState < asStopped || FState == asRecording || !fSession.Doc().IsOpen()) return;
    TTrackListDlg* dialog = TrackListDialog();
    if (dialog->exec() != QDialog::Accepted) return;
    const TGuidePlan plan = fSession.ImportTrackList(dialog->Parsed().Tracks, dialog->Options());
    pbTimeRange->update();
    std::string text;
    for (const std::string& line : plan.Explanation) text += (text.empty() ? "" : " ") + line;
    std::string doubtful;
    for (const TGuideBoundary& b : plan.Boundaries)
        if (b.Doubtful()) doubtful += (doubtful.empty() ? "" : ", ") + SectorTimeText(b.Sector);
    if (!doubtful.empty()) text += " Doubtful: " + doubtful + ".";
    ShowStatus(text);
}

}  // namespace sw
