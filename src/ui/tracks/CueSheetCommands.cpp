// The main window's cue sheet commands: the two file dialogs, save and load.
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QPushButton>

#include "mainwindow/Main.h"
#include "platform/AppServices.h"

namespace sw {
namespace {

const QString kCueFilter = "Cue files (*.cue);;Text (*.txt);;Any (*)";

QFileDialog* CueDialog(QWidget* owner, const char* name, QFileDialog::AcceptMode mode, int helpContext) {
    auto* dialog = new QFileDialog(owner);
    dialog->setObjectName(name);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setNameFilter(kCueFilter);
    dialog->setAcceptMode(mode);
    dialog->setFileMode(mode == QFileDialog::AcceptSave ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog->setProperty("helpContext", helpContext);
    if (auto* box = dialog->findChild<QDialogButtonBox*>()) {
        QPushButton* help = box->addButton(QDialogButtonBox::Help);
        QObject::connect(help, &QPushButton::clicked, dialog,
                         [dialog, helpContext] { ShowHelpContext(dialog, helpContext); });
    }
    return dialog;
}

}  // namespace

void TMainForm::CreateCueSheetDialogs() {
    SaveCueDialog = CueDialog(this, "SaveCueDialog", QFileDialog::AcceptSave, 111);
    SaveCueDialog->setDefaultSuffix("cue");
    OpenCueDialog = CueDialog(this, "OpenCueDialog", QFileDialog::AcceptOpen, 112);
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
