#pragma once
// The track commands: the Split button's handler, the track list view kept as a mirror of the
// session's tracks with its pop-up menu, auto-split, clear all splits, the cue sheets, the
// track-list import, the review pass and the burn check, with their actions and dialogs.
// Window thread only.
#include <QAction>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "platform/MadeOnFirstUse.h"
#include "session/AppState.h"
#include "tracks/RelativeSplit.h"
#include "tracks/TrackData.h"
#include "tracks/TrackList.h"

class QBoxLayout;
class QFileDialog;
class QMenu;
class QTreeView;

namespace sw {

class TAlbumDlg;
class TAutoCutDlg;
class TLevelsDlg;
class TEditorSession;
class TEditorWindow;
class TPlaybackCommands;
class TRecordCommands;
class TReviewBar;
class TReviewPass;
class TTrackListDlg;
class TTrackListMirror;
class TTrackListRepaintLock;

class TTrackCommands {
public:
    TTrackCommands(TEditorWindow& window, TPlaybackCommands& playback, TRecordCommands& recording);
    ~TTrackCommands();
    TTrackCommands(const TTrackCommands&) = delete;
    TTrackCommands& operator=(const TTrackCommands&) = delete;

    // The actions and the pop-up menu, made once, before the window's menus.
    void CreateActions();
    // The list view's pop-up items and events, once the window has made the view.
    void CreateTrackListControls();
    // Split > Review splits in splitMenu, and the review bar at index of viewLayout.
    void CreateReviewControls(QMenu* splitMenu);
    void CreateReviewBar(QBoxLayout* viewLayout, int index);

    // The auto-split dialog, made on first use by the maker the start-up gives (one set here
    // takes the made one's place).
    void SetAutoCutDialog(TAutoCutDlg* dialog) { fAutoCutDlg.Set(dialog); }
    void SetAutoCutDialogMaker(std::function<TAutoCutDlg*()> make) { fAutoCutDlg.SetMaker(std::move(make)); }
    TAutoCutDlg* AutoCutDialog() const { return fAutoCutDlg.Get(); }

    // Track list.
    void BtnSplitClick();
    void ResetTracks();
    void ClearTracks();
    void SplitAt(uint64_t pos);
    int TrackIndexAt(uint64_t pos) const;
    const TTrackData* TrackAt(int row) const;
    uint32_t TrackColor(int index) const;
    uint64_t CheckedLength() const;
    void ShowCheckedLength();
    bool NotEditingTrackName() const;
    bool TrackNameEditorOpen() const;
    void CheckAllTracks(bool value);
    void Deletetracksplit1Click();
    void Renametrack1Click();
    // The selected track's own artist, typed in the Artist column (shown for it).
    void Trackartist1Click();
    void Clearallsplits1Click();
    void Checkall1Click();
    void Uncheckall1Click();
    void TrackPopupMenuPopup();
    void TrackListDblClick();
    // Suspends the list view's repaints while the session changes many rows; locks nest.
    std::unique_ptr<TTrackListRepaintLock> SuspendListRepaint();

    // Auto-split (tracks/AutoSplitCommand.cpp).
    void BtnAutoSplitClick();
    void AutoSplit(int16_t lo, int16_t hi, int relpos, uint32_t minRun);
    // Splits at the gaps found relative to the noise floor, and returns what was found.
    TRelativeSplitPlan AutoSplitRelative(const TRelativeSplitOptions& options);

    // Cue sheets (tracks/CueSheetCommands.cpp); the file dialogs are made on first use: each
    // costs the start several milliseconds.
    void Savecuesheet1Click();
    void Loadcuesheet1Click();
    QFileDialog* SaveCueDialog();
    QFileDialog* OpenCueDialog();
    // File > Import track list (tracks/TrackListImportCommand.cpp): splits and names the
    // tracks as a pasted track list guides, through the session.
    void Importtracklist1Click();
    TTrackListDlg* TrackListDialog();

    // The burn check (tracks/BurnCheckCommands.cpp): whether the checked tracks burn as one
    // audio CD of the session's disc, in the window's burn check read-out and as the warning
    // colour and tool tips of the rows it finds fault with. Track changes schedule it; it runs
    // once the events are done.
    void ScheduleBurnCheck();
    void ShowBurnCheck();

    // File > Album... and Tools > Levels... (tracks/AlbumCommands.cpp): the album's fields in
    // their dialog, through the session; each checked track's levels, read with the window's
    // reading progress.
    void Album1Click();
    void Levels1Click();
    TAlbumDlg* AlbumDialog();
    TLevelsDlg* LevelsDialog();

    // The review pass (tracks/ReviewCommands.cpp): TReviewBar's keys land here.
    void ReviewSplits1Click();
    bool Reviewing() const;
    void ReviewAccept();
    void ReviewBack();
    void ReviewMove(int64_t sectors);
    void ReviewDelete();
    void EndReview();
    void UpdateReviewCommand();

    QAction* AutoSplitAction = nullptr;
    QAction* Savecuesheet1 = nullptr;
    QAction* Loadcuesheet1 = nullptr;
    QAction* Importtracklist1 = nullptr;
    QAction* Album1 = nullptr;
    QAction* Levels1 = nullptr;
    QAction* Clearallsplits1 = nullptr;
    QAction* ClearAllsplits2 = nullptr;  // in TrackPopupMenu
    QMenu* TrackPopupMenu = nullptr;
    QAction* Deletetracksplit1 = nullptr;
    QAction* Renametrack1 = nullptr;
    QAction* Trackartist1 = nullptr;
    QAction* Checkall1 = nullptr;
    QAction* Uncheckall1 = nullptr;
    QAction* ReviewSplits1 = nullptr;
    TReviewBar* ReviewBar = nullptr;
    bool FBurnCheckPending = false;
    int FReviewSeconds = 3;            // the review pass plays this much each side of a split
    bool FReviewDoubtfulOnly = false;  // ... and only the doubtful ones when there are any

private:
    friend class TTrackListMirror;
    friend class TTrackListRepaintLock;

    TAppState State() const;
    QWidget* Window() const;
    QTreeView* TrackList() const;
    void ShowReviewSplit();
    void AfterReviewEdit();

    TEditorWindow& fWindow;
    TEditorSession& fSession;
    TPlaybackCommands& fPlaybackCommands;
    TRecordCommands& fRecordCommands;
    TMadeOnFirstUse<TAutoCutDlg> fAutoCutDlg;
    TTrackListDlg* fTrackListDlg = nullptr;  // a child of the window, made on first use
    TAlbumDlg* fAlbumDlg = nullptr;          // the same
    TLevelsDlg* fLevelsDlg = nullptr;        // the same
    QFileDialog* fSaveCueDialog = nullptr;
    QFileDialog* fOpenCueDialog = nullptr;
    std::unique_ptr<TReviewPass> fReview;  // while the review runs
    // Mirrors the session's tracks into the list view.
    std::unique_ptr<TTrackListMirror> fTrackListMirror;
};

}  // namespace sw
