// The cue sheet commands: the two file dialogs, save and load.
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

#include "tracks/TrackCommands.h"
#include "session/EditorSession.h"
#include "window/EditorWindow.h"
#include "tracks/CdSheets.h"
#include "platform/AppServices.h"
#include "platform/HelpContexts.h"
#include "tracks/BurnCheck.h"

namespace sw {
namespace {

// These filter strings also serve as keys: the chosen type is found by comparing the whole string.
// Two types share *.cue, so the file's suffix could not tell the plain sheet from the one for CD
// writing.
const QString kCueFilter = "Cue files (*.cue);;Text (*.txt);;Any (*)";
// The save dialog's file types: the first is our own sheet, the default.
const QString kCdCueType = "Cue files for CD writing (*.cue)";
const QString kTocType = "TOC files for cdrdao (*.toc)";
// Put together from the two constants above, so the text in the dialog matches the later
// comparisons exactly. It must stay below them, as constants in one file are initialised in order.
const QString kSaveCueFilter = "Cue files (*.cue);;" + kCdCueType + ";;" + kTocType + ";;Text (*.txt);;Any (*)";

QFileDialog* CueDialog(QWidget* owner, const char* name, QFileDialog::AcceptMode mode,
                       THelpContext helpContext) {
    auto* dialog = new QFileDialog(owner);
    dialog->setObjectName(name);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setNameFilter(mode == QFileDialog::AcceptSave ? kSaveCueFilter : kCueFilter);
    dialog->setAcceptMode(mode);
    // Saving may name a file that does not exist yet, while loading accepts only one that does.
    dialog->setFileMode(mode == QFileDialog::AcceptSave ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    AddFileDialogHelp(dialog, helpContext);
    return dialog;
}

}  // namespace

// Made on first use and then kept, with the window as owner, so the chosen type and its default
// suffix carry over to the next save.
QFileDialog* TTrackCommands::SaveCueDialog() {
    if (fSaveCueDialog) return fSaveCueDialog;
    fSaveCueDialog = CueDialog(Window(), "SaveCueDialog", QFileDialog::AcceptSave, hcSaveCueSheet);
    fSaveCueDialog->setDefaultSuffix("cue");
    QFileDialog* dialog = fSaveCueDialog;
    QObject::connect(dialog, &QFileDialog::filterSelected, Window(), [dialog](const QString& filter) {
        const QString suffix = filter == kTocType ? "toc" : "cue";
        dialog->setDefaultSuffix(suffix);
        // The name proposed, or typed, follows the type chosen.
        const QStringList names = dialog->selectedFiles();
        if (names.isEmpty()) return;
        const QFileInfo name(names.first());
        // Only a cue or toc suffix is exchanged; a name such as "side.txt" stays as typed.
        // completeBaseName drops just the last suffix, so "side.a.cue" becomes "side.a.toc".
        if (!name.fileName().isEmpty() && (name.suffix() == "cue" || name.suffix() == "toc"))
            dialog->selectFile(name.completeBaseName() + "." + suffix);
    });
    return fSaveCueDialog;
}

QFileDialog* TTrackCommands::OpenCueDialog() {
    if (!fOpenCueDialog) fOpenCueDialog = CueDialog(Window(), "OpenCueDialog", QFileDialog::AcceptOpen, hcLoadCueSheet);
    return fOpenCueDialog;
}

// Asks for everything before it writes: the file and type, then the CD copy if one is needed, then
// whether to go on despite burn problems. Cancel or No on the way leaves without a file written.
void TTrackCommands::Savecuesheet1Click() {
    if (State() < asStopped || !fSession.Doc().IsOpen()) return;
    // Beside the document, named after it.
    const QFileInfo document(QFile::decodeName(fSession.Doc().FFileName.c_str()));
    SaveCueDialog()->setDirectory(document.absolutePath());
    // The default suffix follows the type last chosen, so with the TOC type still selected "Side
    // A.wav" is proposed as "Side A.toc".
    SaveCueDialog()->selectFile(document.completeBaseName() + "." + SaveCueDialog()->defaultSuffix());
    if (SaveCueDialog()->exec() != QDialog::Accepted) return;
    const QStringList chosen = SaveCueDialog()->selectedFiles();
    if (chosen.isEmpty()) return;
    const std::string path = QFile::encodeName(chosen.first()).toStdString();
    const QString type = SaveCueDialog()->selectedNameFilter();
    // The types not meant for burning, text and any file included, are written as the plain sheet
    // with no question about a copy and no burn check.
    if (type != kCdCueType && type != kTocType) {
        fSession.SaveCueSheet(path);
        return;
    }
    // Burners take only CD-format WAV files: offer the copy the sheet can name instead.
    bool cdCopy = false;
    if (fSession.NeedsCdCopy()) {
        const QString copy = QFile::decodeName(CdCopyPath(fSession.Doc().FBaseName, path).c_str());
        const QMessageBox::StandardButton answer = ShowMessageBox(
            Window(), QMessageBox::Question, "Confirm",
            "The document is not in CD format (44100 Hz, 16-bit, stereo), which burners need.\n\n"
            "Write a CD-format copy of the whole document as \"" + copy + "\" and name it in the sheet?",
            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
        // Three answers, three ways on: Cancel gives up the save, No goes on without a copy, and
        // Yes sets cdCopy for the check and the writing below.
        if (answer == QMessageBox::Cancel) return;
        cdCopy = answer == QMessageBox::Yes;
    }
    // The answer about the copy goes into the check, so the problems listed fit the sheet about to
    // be written and not just the document as it stands.
    const TBurnCheck check = fSession.BurnCheck(cdCopy);
    if (!check.Burns()) {
        QString problems;
        for (const TBurnProblem& problem : check.Problems) problems += "\n" + QString::fromUtf8(problem.Text);
        // No is the default button, so pressing Enter does not write a sheet that will not burn.
        if (ShowMessageBox(Window(), QMessageBox::Warning, "Confirm",
                           "The disc will not burn as it is:\n" + problems + "\n\nWrite it anyway?",
                           QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
            return;
    }
    if (type == kTocType)
        fSession.SaveTocFile(path, cdCopy);
    else
        fSession.SaveCdCueSheet(path, cdCopy);
    // The status line's check was made before the copy existed. Scheduling defers the new one
    // until control is back in the event loop.
    if (cdCopy) ScheduleBurnCheck();  // the copy is there now
}

// Works without an open document too, unlike saving.
void TTrackCommands::Loadcuesheet1Click() {
    // Where the document is, else where the last one was.
    const QString folder = fSession.Doc().IsOpen()
                               ? QFileInfo(QFile::decodeName(fSession.Doc().FFileName.c_str())).absolutePath()
                               : fWindow.LastDocumentFolder();
    // With no folder known the dialog stays where it was, as it is kept between uses.
    if (!folder.isEmpty()) OpenCueDialog()->setDirectory(folder);
    if (OpenCueDialog()->exec() != QDialog::Accepted) return;
    const QStringList chosen = OpenCueDialog()->selectedFiles();
    if (chosen.isEmpty()) return;
    fSession.LoadCueSheet(QFile::encodeName(chosen.first()).toStdString());
    // Comes after the load, so the zoom view follows the marker as the session left it.
    fWindow.ShowMarkerInZoom();
}

}  // namespace sw
