// The Save and Change Format commands of the main window.
#include <QFile>

#include "mainwindow/Main.h"
#include "output/AdjustFormatFrm.h"
#include "output/SelectDirFrm.h"

namespace sw {

void TMainForm::FileSave() {
    TSelectDirDlg* dialog = SelectDirDlg();
    if (!dialog) return;
    dialog->SetDocumentFormat(fSession.Doc().FFormat);
    dialog->SetRequiredFor([this](TExportFormat format) { return fSession.RequiredExportBytes(format); });
    if (dialog->exec() != QDialog::Accepted) return;

    BtnStopClick();
    fSession.Export(QFile::encodeName(dialog->GetOutputFolder()).toStdString(), dialog->ExportFormat());
}

void TMainForm::ChangeFormat1Click() {
    TAdjustFormatForm* form = FState == asStopped ? AdjustFormatForm() : nullptr;
    if (!form) return;
    form->SetFormat(fSession.Doc().FFormat);
    if (form->exec() != QDialog::Accepted) return;
    // Only the rate and the channels are relabelled: the samples stay what they are, also
    // where the resolution list has no entry for them (24 and 32 bits, float).
    WAVEFORMATEX format = fSession.Doc().FFormat;
    form->GetFormat(format);
    fSession.ChangeFormat(format.nSamplesPerSec, format.nChannels);
}

}  // namespace sw
