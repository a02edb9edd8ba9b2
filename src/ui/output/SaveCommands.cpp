// The Save and Change Format commands of the main window.
#include <QFile>

#include "mainwindow/Main.h"
#include "output/AdjustFormatFrm.h"
#include "output/SelectDirFrm.h"
#include "output/TrackWriter.h"
#include "output/LoadingDlg.h"

namespace sw {

void TMainForm::FileSave() {
    if (!fSelectDirDlg) return;
    const std::vector<TTrackToWrite> items = TracksToWrite(Tracks);
    fSelectDirDlg->SetRequired(int32_t(RequiredExportBytes(items)));
    fSelectDirDlg->SetFormat(Doc.FFormat);
    if (fSelectDirDlg->exec() != QDialog::Accepted) return;

    BtnStopClick();
    {
        TLoadingDlg dialog(this);
        dialog.WriteTracks(items, Doc.FWaveFile, Doc.FDataOffset, Doc.FFormat,
                           QFile::encodeName(fSelectDirDlg->GetOutputFolder()).toStdString());
    }
    // Reached only when every checked track was written.
    FModified = false;
}

void TMainForm::ChangeFormat1Click() {
    if (FState != asStopped || !fAdjustFormatForm) return;
    fAdjustFormatForm->SetFormat(Doc.FFormat);
    if (fAdjustFormatForm->exec() == QDialog::Accepted) fAdjustFormatForm->GetFormat(Doc.FFormat);
}

}  // namespace sw
