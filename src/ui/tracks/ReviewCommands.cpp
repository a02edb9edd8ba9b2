// The review pass (Split > Review splits, R): each split in turn centred
// in the zoomed view and played from a few seconds before to a few after it, with the keys of
// TReviewBar to accept, go back, move and delete.
#include <QBoxLayout>
#include <QMenu>
#include <QTreeView>
#include <QStatusBar>

#include "tracks/TrackCommands.h"
#include "session/EditorSession.h"
#include "window/EditorWindow.h"
#include "playback/PlaybackCommands.h"
#include "views/ZoomedView.h"
#include "platform/AppServices.h"
#include "platform/RunReportingErrors.h"
#include "session/ReviewPass.h"
#include "tracks/ReviewBar.h"

namespace sw {

void TTrackCommands::CreateReviewControls(QMenu* splitMenu) {
    ReviewSplits1 = new QAction("&Review splits", Window());
    ReviewSplits1->setObjectName("ReviewSplits1");
    ReviewSplits1->setShortcut(QKeySequence("R"));
    // The bar's RunKey does not take R, so the shortcut still fires while the bar has the focus.
    ReviewSplits1->setShortcutContext(Qt::WindowShortcut);
    SetHint(ReviewSplits1, "Listen to every split in turn");
    Window()->addAction(ReviewSplits1);
    QObject::connect(ReviewSplits1, &QAction::triggered, Window(),
            [this] { RunReportingErrors(Window(), [this] { ReviewSplits1Click(); }); });
    splitMenu->addAction(ReviewSplits1);
    UpdateReviewCommand();
}

void TTrackCommands::CreateReviewBar(QBoxLayout* viewLayout, int index) {
    ReviewBar = new TReviewBar(*this, viewLayout->parentWidget());
    viewLayout->insertWidget(index, ReviewBar);
}

// Relies on the order of TAppState: the states from asStopped to asPaused are the ones in which a
// review may start. ReviewSplits1Click tests the same range again.
void TTrackCommands::UpdateReviewCommand() {
    if (ReviewSplits1) ReviewSplits1->setEnabled(State() >= asStopped && State() <= asPaused);
}

bool TTrackCommands::Reviewing() const { return bool(fReview); }

void TTrackCommands::ReviewSplits1Click() {
    if (State() < asStopped || State() > asPaused || !ReviewBar) return;
    if (!fReview) {
        // Built in a local and moved to fReview only when it has a split to show, so an empty pass
        // does not make Reviewing() true.
        auto pass = std::make_unique<TReviewPass>(fSession, FReviewDoubtfulOnly);
        if (pass->Done()) {
            fWindow.ShowHint("There are no splits to review");
            return;
        }
        fReview = std::move(pass);
        ReviewBar->show();
        ShowReviewSplit();
    }
    // Also reached when a review is already running: the command then just gives the keyboard back
    // to the bar and leaves the pass where it was.
    ReviewBar->setFocus(Qt::ShortcutFocusReason);
}

// Every step of the review ends here, and so does the review: once the pass is done, after the
// last accept or delete for instance, this closes it instead of showing a split.
void TTrackCommands::ShowReviewSplit() {
    if (!fReview) return;
    if (fReview->Done()) {
        EndReview();
        return;
    }
    const uint64_t pos = fReview->SplitPos();
    ReviewBar->SetReadout(QString::fromStdString(fReview->Readout()));
    fSession.SetMarker(int64_t(pos));
    fWindow.ZoomedView().SetReviewedSplit(int64_t(pos));
    if (fSession.Doc().FSectorBytes != 0) {
        const int32_t sectors = int32_t(fSession.Doc().FDataSize / fSession.Doc().FSectorBytes);
        const int32_t columns = fWindow.ZoomedView().width();
        // The sum takes one column as one sector. With 800 columns, a split at sector 1000 gives a
        // start of 600; in 1200 sectors that is cut to 400, so the view ends with the data. With
        // fewer sectors than columns the limit is negative and the outer max gives 0.
        const int32_t centred = int32_t(pos / fSession.Doc().FSectorBytes) - columns / 2;
        fWindow.SetZoomStart(std::max(0, std::min(centred, sectors - columns)));
    }
    uint64_t from = 0, to = 0;
    fReview->Stretch(FReviewSeconds, from, to);
    if (State() >= asStopped && State() <= asPaused) fPlaybackCommands.Playback().PlayStretch(from, to, fWindow.DeviceID());
}

void TTrackCommands::AfterReviewEdit() {
    ShowCheckedLength();
    fWindow.BuildOverviewCache();
    fWindow.RepaintViews();
}

void TTrackCommands::ReviewAccept() {
    if (!fReview) return;
    fReview->Accept();
    ShowReviewSplit();
}

void TTrackCommands::ReviewBack() {
    if (fReview && fReview->Back()) ShowReviewSplit();
}

void TTrackCommands::ReviewMove(int64_t sectors) {
    // Sectors become bytes here, the unit of the pass's positions. When Move returns false nothing
    // is redrawn or played again.
    if (!fReview || !fReview->Move(sectors * int64_t(fSession.Doc().FSectorBytes))) return;
    AfterReviewEdit();
    ShowReviewSplit();
}

void TTrackCommands::ReviewDelete() {
    if (!fReview) return;
    fReview->Delete();
    AfterReviewEdit();
    ShowReviewSplit();
}

// Does nothing without a review, so it may be called twice. The pass goes first, which makes the
// other review handlers do nothing from then on.
void TTrackCommands::EndReview() {
    if (!fReview) return;
    fReview.reset();
    fWindow.ZoomedView().SetReviewedSplit(-1);
    if (State() == asPlaying || State() == asPaused) fPlaybackCommands.Playback().Stop();
    ReviewBar->hide();
    // The hidden bar can no longer hold the keyboard, so the track list gets it.
    TrackList()->setFocus(Qt::OtherFocusReason);
}

}  // namespace sw
