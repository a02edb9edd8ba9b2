// The main window's auto-split commands.
#include <algorithm>

#include "mainwindow/Main.h"
#include "tracks/AutoCut.h"
#include "tracks/AutoCutDlg.h"
#include "tracks/TrackListCommands.h"

namespace sw {

void TMainForm::BtnAutoSplitClick() {
    if (fAutoCutDlg) fAutoCutDlg->exec();
}

void TMainForm::AutoSplit(int16_t lo, int16_t hi, int relpos, uint32_t minRun) {
    // The list repaints once, after the last split.
    TTrackListRepaintLock suspended(*this);
    ResetTracks();
    const uint32_t count = std::min(Doc.FSectorCount, Doc.FPeaks.size());
    ScanSilences(Doc.FPeaks.data(), count, Doc.FSectorBytes, TSilenceBounds{lo, hi}, relpos, minRun,
                 [this](uint32_t pos) { SplitAt(pos); });
    pbTimeRange->update();
}

TRelativeSplitPlan TMainForm::AutoSplitRelative(const TRelativeSplitOptions& options) {
    TTrackListRepaintLock suspended(*this);
    ResetTracks();
    const uint32_t count = std::min(Doc.FSectorCount, Doc.FPeaks.size());
    TRelativeSplitPlan plan = SplitRelativeToNoise(Doc.FPeaks.data(), count, Doc.FSectorBytes, options,
                                                   [this](uint32_t pos) { SplitAt(pos); });
    pbTimeRange->update();
    return plan;
}

}  // namespace sw
