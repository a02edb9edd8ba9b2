// The main window's cue sheet commands: the two file dialogs, save and load.
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QPushButton>

#include "mainwindow/Main.h"
#include "platform/AppServices.h"
#include "platform/HelpContexts.h"

namespace sw {
namespace {

const QString kCueFilter = "Cue files (*.cue);;Text (*.txt);;Any (*)";

QFileDialog* CueDialog(QWidget* owner, const char* name, QFileDialog::AcceptMode mode,
                       THelpContext helpContext) {
    auto* dialog = new QFileDialog(owner);
    dialog->setObjectName(name);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setNameFilter(kCueFilter);
    dialog->setAcceptMode(mode);
    dialog->setFileMode(mode == QFileDialog::AcceptSave ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    AddFileDialogHelp(dialog, helpContext);
    return dialog;
}

}  // namespace

void TMainForm::CreateCueSheetDialogs() {
    SaveCueDialog = CueDialog(this, "SaveCueDialog", QFileDialog::AcceptSave, hcSaveCueSheet);
    SaveCueDialog->setDefaultSuffix("cue");
    OpenCueDialog = CueDialog(this, "OpenCueDialog", QFileDialog::AcceptOpen, hcLoadCueSheet);
    connect(Savecuesheet1, &QAction::triggered, this,
            [this] { RunReportingErrors(this, [this] { Savecuesheet1Click(); }); });
    connect(Loadcuesheet1, &QAction::triggered, this,
            [this] { RunReportingErrors(this, [this] { Loadcuesheet1Click(); }); });
}

void TMainForm::Savecuesheet1Click() {
    if (FState < asStopped || !Doc.IsOpen()) return;
    if (SaveCueDialog->exec() != QDialog::Accepted) return;
    const QStringList chosen = SaveCueDialog->selectedFiles();
    if (chosen.isEmpty()) return;
    fSession.SaveCueSheet(QFile::encodeName(chosen.first()).toStdString());
}

void TMainForm::Loadcuesheet1Click() {
    if (OpenCueDialog->exec() != QDialog::Accepted) return;
    const QStringList chosen = OpenCueDialog->selectedFiles();
    if (chosen.isEmpty()) return;
    fSession.LoadCueSheet(QFile::encodeName(chosen.first()).toStdString());
}

}  // namespace sw
