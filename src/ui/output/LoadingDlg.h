#pragma once
// The progress dialog of the long jobs on the window thread (reading peaks, writing tracks):
// modeless, the owner window disabled while the job runs, Abort tested once per block.
#include <QDialog>
#include <functional>
#include <vector>

#include "audio/WaveDocument.h"
#include "output/TrackWriter.h"

class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;

namespace sw {

class TLoadingDlg : public QDialog, public TProgress {
    Q_OBJECT
public:
    explicit TLoadingDlg(QWidget* owner);

    void BitBtn1Click();
    // Run a long job with this dialog as its progress and the hourglass as the screen cursor:
    // the peak reading of an open, and the export's copy loop (the gauge counts bytes, the
    // label names the track being written).
    void RunReading(const std::function<void(TProgress&)>& job);
    void RunExport(const std::function<void(TExportProgress&)>& job);

    // TProgress: the job's side.
    void Begin(const std::string& description, uint32_t maximum) override;
    void Step(uint32_t position) override;
    bool Aborted() const override { return FAbort; }
    void End() override;

    QGroupBox* GroupBox1;
    QProgressBar* Gauge;
    QLabel* lDescription;
    QPushButton* BitBtn1;
    bool FAbort = false;
    // The clicks repaired in each track of the last export, in list order.
    std::vector<TTrackRepairs> FRepairs;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* fOwner;
    bool fOwnerWasEnabled = true;
};

}  // namespace sw
