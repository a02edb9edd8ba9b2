// The review pass of the main window (Split > Review splits, R): each split in turn centred
// in the zoomed view and played from a few seconds before to a few after it, with the keys of
// TReviewBar to accept, go back, move and delete.
#include <QBoxLayout>
#include <QMenu>
#include <QTreeWidget>
#include <QStatusBar>

#include "mainwindow/Main.h"
#include "platform/AppServices.h"
#include "platform/RunReportingErrors.h"
#include "session/ReviewPass.h"
#include "tracks/ReviewBar.h"

namespace sw {

void TMainForm::CreateReviewControls(QMenu* splitMenu) {
    ReviewSplits1 = new QAction("&Review splits", this);
    ReviewSplits1->setObjectName("ReviewSplits1");
    ReviewSplits1->setShortcut(QKeySequence("R"));
    ReviewSplits1->setShortcutContext(Qt::WindowShortcut);
    SetHint(ReviewSplits1, "Listen to every split in turn");
    addAction(ReviewSplits1);
    connect(ReviewSplits1, &QAction::triggered, this,
            [this] { RunReportingErrors(this, [this] { ReviewSplits1Click(); }); });
    splitMenu->addAction(ReviewSplits1);
    UpdateReviewCommand();
}

void TMainForm::CreateReviewBar(QBoxLayout* viewLayout, int index) {
    ReviewBar = new TReviewBar(*this, viewLayout->parentWidget());
    viewLayout->insertWidget(index, ReviewBar);
}

void TMainForm::UpdateReviewCommand() {
    if (ReviewSplits1) ReviewSplits1->setEnabled(FState >= asStopped && FState <= asPaused);
}

bool TMainForm::Reviewing() const { return bool(fReview); }

void TMainForm::ReviewSplits1Click() {
    if (FState < asStopped || FState > asPaused || !ReviewBar) return;
    if (!fReview) {
        auto pass = std::make_unique<TReviewPass>(fSession, FReviewDoubtfulOnly);
        if (pass->Done()) {
            StatusLine->showMessage("There are no splits to review");
            return;
        }
        fReview = std::move(pass);
        ReviewBar->show();
        ShowReviewSplit();
    }
    ReviewBar->setFocus(Qt::ShortcutFocusReason);
}

void TMainForm::ShowReviewSplit() {
    if (!fReview) return;
    if (fReview->Done()) {
        EndReview();
        return;
    }
    const uint32_t pos = fReview->SplitPos();
    ReviewBar->SetReadout(QString::fromStdString(fReview->Readout()));
    SetMarker(pos);
    if (fSession.Doc().FSectorBytes != 0) {
        const int32_t sectors = int32_t(fSession.Doc().FDataSize / fSession.Doc().FSectorBytes);
        const int32_t columns = pbWave->width();
        const int32_t centred = int32_t(pos / fSession.Doc().FSectorBytes) - columns / 2;
        SetZoomStart(std::max(0, std::min(centred, sectors - columns)));
    }
    uint32_t from = 0, to = 0;
    fReview->Stretch(FReviewSeconds, from, to);
    if (FState >= asStopped && FState <= asPaused) Playback().PlayStretch(from, to, FDeviceID);
}

void TMainForm::AfterReviewEdit() {
    ShowCheckedLength();
    BuildOverviewCache();
    RepaintViews();
}

void TMainForm::ReviewAccept() {
    if (!fReview) return;
    fReview->Accept();
    ShowReviewSplit();
}

void TMainForm::ReviewBack() {
    if (fReview && fReview->Back()) ShowReviewSplit();
}

void TMainForm::ReviewMove(int64_t sectors) {
    if (!fReview || !fReview->Move(sectors * int64_t(fSession.Doc().FSectorBytes))) return;
    AfterReviewEdit();
    ShowReviewSplit();
}

void TMainForm::ReviewDelete() {
    if (!fReview) return;
    fReview->Delete();
    AfterReviewEdit();
    ShowReviewSplit();
}

void TMainForm::EndReview() {
    if (!fReview) return;
    fReview.reset();
    if (FState == asPlaying || FState == asPaused) Playback().Stop();
    ReviewBar->hide();
    TrackList->setFocus(Qt::OtherFocusReason);
}

}  // namespace sw
