// The main window's auto-split commands.
#include "mainwindow/Main.h"
#include "tracks/AutoCutDlg.h"

namespace sw {

void TMainForm::BtnAutoSplitClick() {
    if (TAutoCutDlg* dialog = AutoCutDialog()) {
        dialog->ForDocument(fDocumentsOpened);
        dialog->exec();
    }
}

void TMainForm::AutoSplit(int16_t lo, int16_t hi, int relpos, uint32_t minRun) {
    fSession.AutoSplit(lo, hi, relpos, minRun);
    pbTimeRange->update();
    ShowMarkerInZoom();  // the marker rests on the last split made
}

TRelativeSplitPlan TMainForm::AutoSplitRelative(const TRelativeSplitOptions& options) {
    TRelativeSplitPlan plan = fSession.AutoSplitRelative(options);
    pbTimeRange->update();
    ShowMarkerInZoom();
    return plan;
}

}  // namespace sw
