// The Save and Change Format commands of the main window.
#include <QFile>

#include "mainwindow/Main.h"
#include "output/AdjustFormatFrm.h"
#include "output/SelectDirFrm.h"

namespace sw {

void TMainForm::FileSave() {
    if (!fSelectDirDlg) return;
    fSelectDirDlg->SetRequired(int64_t(fSession.RequiredExportBytes()));
    fSelectDirDlg->SetFormat(Doc.FFormat);
    if (fSelectDirDlg->exec() != QDialog::Accepted) return;

    BtnStopClick();
    fSession.Export(QFile::encodeName(fSelectDirDlg->GetOutputFolder()).toStdString());
}

void TMainForm::ChangeFormat1Click() {
    if (FState != asStopped || !fAdjustFormatForm) return;
    fAdjustFormatForm->SetFormat(Doc.FFormat);
    if (fAdjustFormatForm->exec() != QDialog::Accepted) return;
    WAVEFORMATEX format = Doc.FFormat;
    fAdjustFormatForm->GetFormat(format);
    fSession.ChangeFormat(format);
}

}  // namespace sw
