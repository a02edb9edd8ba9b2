// The Save and Change Format commands.
#include "output/OutputCommands.h"

#include <QFile>

#include "output/AdjustFormatFrm.h"
#include "output/SelectDirFrm.h"
#include "platform/AppServices.h"
#include "platform/CommandAction.h"
#include "session/EditorSession.h"
#include "window/EditorWindow.h"

namespace sw {

void TOutputCommands::CreateActions() {
    QWidget* window = fWindow.Widget();
    FileSaveAction = MakeCommandAction(
        window, {"FileSaveAction", "File", "&Save...", "Save|Save split tracks into file", QKeySequence("Ctrl+S"), 2, false},
        [this] { FileSave(); });
    ChangeFormat1 = new QAction("Ch&ange Format", window);
    ChangeFormat1->setObjectName("ChangeFormat1");
    SetHint(ChangeFormat1, QString());
    // The lambda keeps this, so this object must live as long as the action can fire; the window
    // as context ends the connection when it is destroyed.
    QObject::connect(ChangeFormat1, &QAction::triggered, window,
                     [this, window] { RunReportingErrors(window, [this] { ChangeFormat1Click(); }); });
}

void TOutputCommands::FileSave() {
    TSelectDirDlg* dialog = SelectDirDlg();
    if (!dialog) return;
    TEditorSession& session = fWindow.Session();
    // The format goes in before the size callback: it may move the proposed export format, and
    // SetRequiredFor then computes the required space for that choice.
    dialog->SetDocumentFormat(session.Doc().FFormat);
    // The dialog keeps this callback after the command returns, so the session it refers to must
    // outlive the dialog's use of it.
    dialog->SetRequiredFor([&session](TExportFormat format) { return session.RequiredExportBytes(format); });
    if (dialog->exec() != QDialog::Accepted) return;
    fWindow.RepairStrengthChanged();

    fWindow.BtnStopClick();
    session.Export(QFile::encodeName(dialog->GetOutputFolder()).toStdString(), dialog->ExportFormat(),
                   dialog->Repair());
}

TClickStrength TOutputCommands::RepairStrength() {
    const TSelectDirDlg* dialog = SelectDirDlg();
    return dialog ? dialog->Repair().Strength : TClickStrength::Normal;
}

void TOutputCommands::ChangeFormat1Click() {
    // In any state but asStopped the form stays null and the command ends without a message.
    TAdjustFormatForm* form = fWindow.State() == asStopped ? AdjustFormatForm() : nullptr;
    if (!form) return;
    TEditorSession& session = fWindow.Session();
    form->SetFormat(session.Doc().FFormat);
    if (form->exec() != QDialog::Accepted) return;
    // Only the rate and the channels are relabelled: the samples stay what they are, also
    // where the resolution list has no entry for them (24 and 32 bits, float).
    WAVEFORMATEX format = session.Doc().FFormat;
    // A frequency that is no number throws here, ahead of ChangeFormat, so the document keeps its
    // format.
    form->GetFormat(format);
    session.ChangeFormat(format.nSamplesPerSec, format.nChannels);
}

}  // namespace sw
