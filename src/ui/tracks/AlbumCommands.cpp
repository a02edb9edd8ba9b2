// File > Album... and Tools > Levels...: their dialogs over the session.
#include "session/EditorSession.h"
#include "tracks/AlbumDlg.h"
#include "tracks/LevelsDlg.h"
#include "tracks/TrackCommands.h"
#include "window/EditorWindow.h"

namespace sw {

// Made at the first call with the window as its parent, then reused; it still holds the last
// showing's entries, so Album1Click refills it each time.
TAlbumDlg* TTrackCommands::AlbumDialog() {
    if (!fAlbumDlg) fAlbumDlg = new TAlbumDlg(Window());
    return fAlbumDlg;
}

TLevelsDlg* TTrackCommands::LevelsDialog() {
    if (!fLevelsDlg) fLevelsDlg = new TLevelsDlg(Window());
    return fLevelsDlg;
}

void TTrackCommands::Album1Click() {
    if (State() < asStopped || State() == asRecording || !fSession.Doc().IsOpen()) return;
    TAlbumDlg* dialog = AlbumDialog();
    dialog->SetAlbum(fSession.Album(), fSession.CoverBeside());
    // Cancel leaves the session's album as it was; the edits stay only in the dialog until the
    // next SetAlbum overwrites them.
    if (dialog->exec() != QDialog::Accepted) return;
    fSession.SetAlbum(dialog->Album());
}

void TTrackCommands::Levels1Click() {
    if (State() < asStopped || State() == asRecording || !fSession.Doc().IsOpen()) return;
    // Measured once before the modal showing.
    const std::vector<TTrackLevels> levels = fSession.MeasureLevels();
    LevelsDialog()->ShowLevels(levels);
    LevelsDialog()->exec();
}

}  // namespace sw
