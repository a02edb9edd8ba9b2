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
    if (fAdjustFormatForm->exec() != QDialog::Accepted) return;
    // Only the rate and the channels are relabelled: the samples stay what they are, also
    // where the resolution list has no entry for them (24 and 32 bits, float).
    WAVEFORMATEX f = Doc.FFormat;
    fAdjustFormatForm->GetFormat(f);
    f.wFormatTag = Doc.FFormat.wFormatTag;
    f.wBitsPerSample = Doc.FFormat.wBitsPerSample;
    f.nBlockAlign = uint16_t(f.nChannels * (f.wBitsPerSample / 8));
    f.nAvgBytesPerSec = f.nSamplesPerSec * f.nBlockAlign;
    Doc.FFormat = f;
}

}  // namespace sw
