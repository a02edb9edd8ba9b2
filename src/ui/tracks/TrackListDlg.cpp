/*
 * Builds a dialog whose state hangs on one path: a change of the text box, whether typed, pasted
 * or set from a file, runs TextChanged, which parses the whole text into fParsed, shows the
 * outcome in the label and switches the OK button. ReadFile only fills the box and leaves the
 * parsing to that path, so fParsed follows the text on the screen. The adjustment window stays
 * outside it: Options() takes the spin box's value when asked.
 */
#include "tracks/TrackListDlg.h"

#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QStyle>
#include <QVBoxLayout>

#include "platform/AppServices.h"
#include "platform/HelpContexts.h"

namespace sw {
namespace {

// More than this many unreadable lines are summed up: the box must stay on the screen.
constexpr size_t kErrorsShown = 12;

// Minutes are not carried into hours: 2530 s gives 42:10 and 3725 s gives 62:05.
QString LengthText(uint64_t seconds) {
    return QString("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QChar('0'));
}

}  // namespace

TTrackListDlg::TTrackListDlg(QWidget* parent) : QDialog(parent) {
    setObjectName("TrackListDlg");
    setWindowTitle("Import track list");
    setProperty("helpContext", hcImportTrackList);
    auto* intro = new QLabel(
        "Paste the track list, one track a line with its length at the end (\"A1 Title 3:45\", "
        "\"1. Title (3:45)\", \"Title - 3:45\"):",
        this);
    intro->setWordWrap(true);
    teList = new QPlainTextEdit(this);
    teList->setObjectName("teList");
    teList->setLineWrapMode(QPlainTextEdit::NoWrap);
    teList->setMinimumSize(420, 220);
    btnReadFile = new QPushButton("&Read file...", this);
    btnReadFile->setObjectName("btnReadFile");
    seWindow = new QDoubleSpinBox(this);
    seWindow->setObjectName("seWindow");
    // The range goes in before the value: a QDoubleSpinBox clamps setValue to the range it has at
    // that moment, 0 to 99.99 by default.
    seWindow->setRange(kGuideMinWindowSeconds, kGuideMaxWindowSeconds);
    seWindow->setDecimals(1);
    seWindow->setSingleStep(1);
    seWindow->setValue(kGuideDefaultWindowSeconds);
    seWindow->setSuffix(" s");
    seWindow->setToolTip("How far a split may move from where the list's lengths put it to the best gap");
    lResult = new QLabel(this);
    lResult->setObjectName("lResult");
    lResult->setWordWrap(true);
    // The label shows file paths and messages about pasted lines, so it must not take a "<" in
    // them for markup, as the default automatic format may.
    lResult->setTextFormat(Qt::PlainText);
    lResult->setTextInteractionFlags(Qt::TextSelectableByMouse);
    btnOk = new QPushButton("OK", this);
    btnOk->setObjectName("btnOk");
    btnOk->setDefault(true);
    btnCancel = new QPushButton("Cancel", this);
    btnCancel->setObjectName("btnCancel");
    btnHelp = new QPushButton(style()->standardIcon(QStyle::SP_DialogHelpButton), "&Help", this);
    btnHelp->setObjectName("btnHelp");

    auto* window = new QFormLayout;
    window->addRow("Adjustment &window (±):", seWindow);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnReadFile);
    buttons->addStretch();
    for (QPushButton* b : {btnOk, btnCancel, btnHelp}) buttons->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addWidget(teList, 1);
    layout->addLayout(window);
    layout->addWidget(lResult);
    layout->addLayout(buttons);

    connect(teList, &QPlainTextEdit::textChanged, this, [this] { TextChanged(); });
    connect(btnReadFile, &QPushButton::clicked, this, [this] { BtnReadFileClick(); });
    connect(btnOk, &QPushButton::clicked, this, [this] { BtnOkClick(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnHelp, &QPushButton::clicked, this, [this] { ShowHelpContext(this, hcImportTrackList); });
    auto* helpKey = new QShortcut(QKeySequence::HelpContents, this);
    connect(helpKey, &QShortcut::activated, this, [this] { ShowHelpContext(this, hcImportTrackList); });
    // The empty box has sent no textChanged yet, so the first label text and the state of OK are
    // set by hand.
    TextChanged();
}

TGuideOptions TTrackListDlg::Options() const {
    TGuideOptions options;
    options.WindowSeconds = seWindow->value();
    return options;
}

// setPlainText emits textChanged at once, so fParsed and the label are up to date when this
// returns.
void TTrackListDlg::SetText(const QString& text) { teList->setPlainText(text); }

// On failure the box and fParsed keep the earlier list; only the label changes, until the next
// edit writes over it.
bool TTrackListDlg::ReadFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        lResult->setText("Cannot read " + path + ": " + file.errorString());
        return false;
    }
    const QByteArray bytes = file.readAll();
    // readAll gives whatever it got before an error, so a list cut short shows only in error().
    if (file.error() != QFileDevice::NoError) {
        lResult->setText("Cannot read " + path + ": " + file.errorString());
        return false;
    }
    SetText(QString::fromUtf8(bytes));
    return true;
}

void TTrackListDlg::TextChanged() {
    fParsed = ParseTrackList(teList->toPlainText().toStdString());
    QStringList lines;
    // With 15 unreadable lines the first 12 are listed and the line after them counts the other 3.
    for (size_t k = 0; k < fParsed.Errors.size() && k < kErrorsShown; ++k)
        lines << QString::fromStdString(TrackListErrorText(fParsed.Errors[k]));
    if (fParsed.Errors.size() > kErrorsShown)
        lines << QString("... and %1 more lines that cannot be read").arg(fParsed.Errors.size() - kErrorsShown);
    // The count and total length appear only for a list without errors, so a part of a list is
    // never summed up as the whole.
    if (fParsed.Errors.empty()) {
        const size_t n = fParsed.Tracks.size();
        lines << (n == 0 ? QString("No tracks yet.")
                         : QString("%1 %2, %3 in all.")
                               .arg(n)
                               .arg(n == 1 ? "track" : "tracks")
                               .arg(LengthText(ListedSeconds(fParsed.Tracks))));
    }
    lResult->setText(lines.join("\n"));
    btnOk->setEnabled(fParsed.Ok());
}

void TTrackListDlg::BtnReadFileClick() {
    QFileDialog dialog(this, "Read track list");
    dialog.setObjectName("ReadTrackListDialog");
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setNameFilter("Text (*.txt);;Any (*)");
    dialog.setFileMode(QFileDialog::ExistingFile);
    AddFileDialogHelp(&dialog, hcImportTrackList);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    // The result can be dropped: ReadFile has already put the reason for a failure in the label.
    ReadFile(dialog.selectedFiles().first());
}

void TTrackListDlg::BtnOkClick() {
    if (fParsed.Ok()) accept();
}

}  // namespace sw
