// The main window's cue sheet commands: the two file dialogs, save and load.
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>

#include "mainwindow/Main.h"
#include "platform/AppServices.h"
#include "tracks/BurnCheck.h"
#include "tracks/CdSheets.h"
#include "tracks/CueSheet.h"
#include "tracks/TrackListCommands.h"

namespace sw {
namespace {

const QString kCueFilter = "Cue files (*.cue);;Text (*.txt);;Any (*)";
// The save dialog's file types: the first is our own sheet, the default.
const QString kCdCueType = "Cue files for CD writing (*.cue)";
const QString kTocType = "TOC files for cdrdao (*.toc)";
const QString kSaveCueFilter = "Cue files (*.cue);;" + kCdCueType + ";;" + kTocType + ";;Text (*.txt);;Any (*)";

QFileDialog* CueDialog(QWidget* owner, const char* name, QFileDialog::AcceptMode mode, int helpContext) {
    auto* dialog = new QFileDialog(owner);
    dialog->setObjectName(name);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setNameFilter(mode == QFileDialog::AcceptSave ? kSaveCueFilter : kCueFilter);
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

// Loading as the editor does it: the question in a message box, Yes stops and opens.
class TEditorCueHost : public TCueLoadHost {
public:
    explicit TEditorCueHost(TMainForm& form) : fForm(form) {}
    bool DocumentOpen() const override {
        return fForm.FState >= asStopped && fForm.FState <= asPaused && fForm.Doc.IsOpen();
    }
    std::string DocumentFileName() const override { return fForm.Doc.FFileName; }
    WAVEFORMATEX DocumentFormat() const override { return fForm.Doc.FFormat; }
    uint32_t DocumentSectorBytes() const override { return fForm.Doc.FSectorBytes; }
    uint32_t DocumentDataSize() const override { return fForm.Doc.FDataSize; }
    TCueAnswer AskOpenAssociated(const std::string& name) override {
        const auto answer = QMessageBox::question(
            &fForm, "Confirm", QString::fromUtf8(OpenAssociatedQuestion(name)),
            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
        if (answer == QMessageBox::Yes) return TCueAnswer::Yes;
        if (answer == QMessageBox::No) return TCueAnswer::No;
        return TCueAnswer::Cancel;
    }
    void OpenAssociated(const std::string& name) override {
        fForm.BtnStopClick();
        fForm.OpenWaveFile(QFile::decodeName(QByteArray::fromStdString(name)));
    }
    void ResetTracks() override { fForm.ResetTracks(); }
    void SplitAt(uint32_t pos) override { fForm.SplitAt(pos); }
    void NameTrackAt(uint32_t pos, const std::string& name) override {
        const int row = fForm.Tracks.TrackIndexAt(pos);
        if (row >= 0) fForm.Tracks.SetName(size_t(row), name);
    }
    bool TracksEmpty() const override { return fForm.Tracks.Empty(); }
    void Warn(const std::string& message) override {
        QMessageBox::warning(&fForm, ApplicationTitle(), QString::fromUtf8(message));
    }

private:
    TMainForm& fForm;
};

}  // namespace

void TMainForm::CreateCueSheetDialogs() {
    SaveCueDialog = CueDialog(this, "SaveCueDialog", QFileDialog::AcceptSave, 111);
    SaveCueDialog->setDefaultSuffix("cue");
    connect(SaveCueDialog, &QFileDialog::filterSelected, this,
            [this](const QString& filter) { SaveCueDialog->setDefaultSuffix(filter == kTocType ? "toc" : "cue"); });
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
    const std::string path = QFile::encodeName(chosen.first()).toStdString();
    const QString type = SaveCueDialog->selectedNameFilter();
    if (type != kCdCueType && type != kTocType) {
        WriteCueSheetFile(path, CueSheetText(Doc.FFileName, Tracks));
        FModified = false;
        return;
    }
    const TBurnCheck check = CheckBurn(Doc.FFormat, Tracks, Doc.FBaseName, FDiscMinutes);
    if (!check.Burns()) {
        QString problems;
        for (const TBurnProblem& problem : check.Problems) problems += "\n" + QString::fromUtf8(problem.Text);
        if (QMessageBox::warning(this, "Confirm", "The disc will not burn as it is:\n" + problems + "\n\nWrite it anyway?",
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
            return;
    }
    const TCdDisc disc{CdFileName(Doc.FFileName, path), Doc.FBaseName, ""};
    if (type == kTocType) {
        WriteCueSheetFile(path, TocFileText(disc, Tracks, Doc.FFormat));
        return;
    }
    WriteCueSheetFile(path, CdCueSheetText(disc, Tracks, Doc.FFormat));
    FModified = false;
}

void TMainForm::Loadcuesheet1Click() {
    if (OpenCueDialog->exec() != QDialog::Accepted) return;
    const QStringList chosen = OpenCueDialog->selectedFiles();
    if (chosen.isEmpty()) return;
    const std::string path = QFile::encodeName(chosen.first()).toStdString();
    TFileSource source(path);
    TEditorCueHost host(*this);
    TTrackListRepaintLock suspended(*this);
    LoadCueSheet(source, host, path);
}

}  // namespace sw
