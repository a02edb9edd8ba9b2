// The Save and Change Format commands of the main window.
#include <QFile>

#include "mainwindow/Main.h"
#include "output/AdjustFormatFrm.h"
#include "output/SelectDirFrm.h"

namespace sw {

void TMainForm::FileSave() {
    if (!fSelectDirDlg) return;
    fSelectDirDlg->SetDocumentFormat(Doc.FFormat);
    fSelectDirDlg->SetRequiredFor([this](TExportFormat format) { return fSession.RequiredExportBytes(format); });
    if (fSelectDirDlg->exec() != QDialog::Accepted) return;

    BtnStopClick();
    fSession.Export(QFile::encodeName(fSelectDirDlg->GetOutputFolder()).toStdString(), fSelectDirDlg->ExportFormat());
}

void TMainForm::ChangeFormat1Click() {
    if (FState != asStopped || !fAdjustFormatForm) return;
    fAdjustFormatForm->SetFormat(Doc.FFormat);
    if (fAdjustFormatForm->exec() == QDialog::Accepted) fAdjustFormatForm->GetFormat(Doc.FFormat);
}

}  // namespace sw
