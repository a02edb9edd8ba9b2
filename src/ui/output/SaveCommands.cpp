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
    WAVEFORMATEX format = Doc.FFormat;
    fAdjustFormatForm->GetFormat(format);
    format.wFormatTag = Doc.FFormat.wFormatTag;
    format.wBitsPerSample = Doc.FFormat.wBitsPerSample;
    format.nBlockAlign = uint16_t(format.nChannels * (format.wBitsPerSample / 8));
    format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
    fSession.ChangeFormat(format);
}

}  // namespace sw
