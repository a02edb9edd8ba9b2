/*
 * Shows the progress of a job that runs on the window thread itself. The job calls Begin, then
 * Step as it advances, and End; Step lets pending events through, so a click on Abort can set
 * FAbort, which the job has to poll through Aborted. RunReading hands the job this dialog
 * directly, while RunExport puts an adapter between that scales large counts and collects repair
 * results. Begin disables the owner window and End restores it, so the two must come in pairs.
 */
#include "LoadingDlg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QWindow>

#include "platform/ScreenCursor.h"

namespace sw {

TLoadingDlg::TLoadingDlg(QWidget* owner)
    // No Qt parent: disabling the owner would disable its child windows too, Abort included.
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      GroupBox1(new QGroupBox("Progress", this)),
      Gauge(new QProgressBar(GroupBox1)),
      lDescription(new QLabel(this)),
      BitBtn1(new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), "Abort", this)),
      fOwner(owner) {
    setObjectName("LoadingDlg");
    setWindowTitle("Splicewell - Working...");
    setModal(false);
    setFixedSize(313, 122);
    GroupBox1->setGeometry(8, 8, 297, 41);
    Gauge->setGeometry(8, 15, 281, 20);
    Gauge->setTextVisible(false);
    lDescription->setGeometry(8, 56, 297, 16);
    BitBtn1->setGeometry(112, 88, 75, 25);
    setCursor(Qt::WaitCursor);
    BitBtn1->setCursor(Qt::BusyCursor);
    connect(BitBtn1, &QPushButton::clicked, this, &TLoadingDlg::BitBtn1Click);
}

void TLoadingDlg::BitBtn1Click() { FAbort = true; }

namespace {

// The gauge counts in int: totals beyond its range are shown halved.
class TExportGauge : public TExportProgress {
public:
    explicit TExportGauge(TLoadingDlg& dialog) : fDialog(dialog) {}
    void Begin(const std::string& description, uint32_t maximum) override {
        // A maximum of 3000000000 is shown as 1500000000, and Step shifts positions by the same
        // amount, so the proportion holds. One shift is enough: 4294967295 halves to 2147483647,
        // the largest int.
        fShift = maximum > uint32_t(INT32_MAX) ? 1 : 0;
        fDialog.Begin(description, maximum >> fShift);
    }
    void Step(uint32_t position) override { fDialog.Step(position >> fShift); }
    bool Aborted() const override { return fDialog.Aborted(); }
    void End() override { fDialog.End(); }
    void Describe(const std::string& text) override {
        fDialog.lDescription->setText(QString::fromStdString(text));
    }
    void Repaired(const std::string& name, uint32_t clicks) override { fDialog.FRepairs.push_back({name, clicks}); }

private:
    TLoadingDlg& fDialog;
    int fShift = 0;
};

}  // namespace

void TLoadingDlg::RunReading(const std::function<void(TProgress&)>& job) {
    TScreenCursor hourglass(Qt::WaitCursor);
    job(*this);
}

void TLoadingDlg::RunExport(const std::function<void(TExportProgress&)>& job) {
    TScreenCursor hourglass(Qt::WaitCursor);
    TExportGauge gauge(*this);
    FRepairs.clear();
    job(gauge);
}

void TLoadingDlg::Begin(const std::string& description, uint32_t maximum) {
    FAbort = false;
    Gauge->setRange(0, int(std::min<uint32_t>(maximum, INT32_MAX)));
    Gauge->setValue(0);
    lDescription->setText(QString::fromStdString(description));
    if (const QScreen* screen = QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    show();
    // windowHandle() is there only once show() has created the native window, so the tie to the
    // owner follows it.
    if (fOwner && fOwner->windowHandle() && windowHandle())
        windowHandle()->setTransientParent(fOwner->windowHandle());
    if (fOwner) {
        // Saved so that End gives back the state found here, an owner that was already disabled
        // included.
        fOwnerWasEnabled = fOwner->isEnabled();
        fOwner->setEnabled(false);
    }
}

void TLoadingDlg::Step(uint32_t position) {
    Gauge->setValue(int(std::min<uint32_t>(position, INT32_MAX)));
    // Without this the window thread would neither repaint the gauge nor deliver the Abort click
    // while the job runs.
    QApplication::processEvents();
}

void TLoadingDlg::End() {
    if (fOwner) fOwner->setEnabled(fOwnerWasEnabled);
    hide();
}

// No close box: the job ends by itself or by Abort.
void TLoadingDlg::closeEvent(QCloseEvent* event) { event->ignore(); }

void TLoadingDlg::keyPressEvent(QKeyEvent* event) {
    // QDialog would take Escape as reject and hide the dialog with the job still running.
    if (event->key() == Qt::Key_Escape)
        BitBtn1Click();
    else
        QDialog::keyPressEvent(event);
}

}  // namespace sw
