// The track list view mirrors the session's tracks, and the list's commands and events go back
// to the session.
#include "tracks/TrackListCommands.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTreeWidget>

#include "session/EditorSession.h"
#include "session/ReviewPass.h"
#include "tracks/TrackCommands.h"
#include "views/OverviewStrip.h"
#include "window/EditorWindow.h"
#include "recording/RecordCommands.h"
#include "playback/PlaybackCommands.h"
#include "platform/AppServices.h"
#include "platform/FlagScope.h"
#include "tracks/TimeText.h"

namespace sw {
namespace {

QString Text(const std::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// Only the caption column can be edited; an accepted edit goes to Tracks (TrackListEdited),
// which then stores the caption through the mirror.
class TTrackNameDelegate : public QStyledItemDelegate {
public:
    TTrackNameDelegate(TEditorWindow& window, QObject* parent) : QStyledItemDelegate(parent), fWindow(window) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        if (index.column() != 0) return nullptr;
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        fEditor = editor;
        fWindow.UpdateUndoCommands();
        return editor;
    }

    void destroyEditor(QWidget* editor, const QModelIndex& index) const override {
        if (editor == fEditor) fEditor = nullptr;
        QStyledItemDelegate::destroyEditor(editor, index);
        fWindow.UpdateUndoCommands();
    }

    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override {
        const auto* line = qobject_cast<QLineEdit*>(editor);
        if (!line || index.column() != 0 || index.row() < 0) return;
        try {
            fWindow.Session().Rename(size_t(index.row()), line->text().toStdString());
        } catch (const std::exception& error) {
            // After the editor has gone, so the box does not come up inside its commit.
            QWidget* window = fWindow.Widget();
            QTimer::singleShot(0, window, [window, text = QString::fromStdString(error.what())] {
                ShowErrorBox(window, text);
            });
        }
    }

    bool Editing() const { return fEditor && !fEditor->isHidden(); }
    // From the editor's making to its end, shown or not yet.
    bool HasEditor() const { return bool(fEditor); }

private:
    TEditorWindow& fWindow;
    mutable QPointer<QWidget> fEditor;
};

}  // namespace

// Keeps TrackList row for row equal to Tracks and carries the user's check toggles back.
class TTrackListMirror final : public TTrackListObserver {
public:
    explicit TTrackListMirror(TTrackCommands& commands) : fForm(commands) {}

    static TTrackListMirror& Of(TTrackCommands& commands) { return *commands.fTrackListMirror; }
    static const TTrackListMirror& Of(const TTrackCommands& commands) { return *commands.fTrackListMirror; }

    void RowInserted(size_t index) override {
        const TTrackRow& row = fForm.fSession.Tracks().Row(index);
        auto* item = new QTreeWidgetItem;
        item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsUserCheckable |
                       Qt::ItemIsEditable | Qt::ItemNeverHasChildren);
        item->setText(0, Text(row.Name));
        item->setText(1, Text(row.StartText));
        item->setText(2, Text(row.TimeText));
        item->setCheckState(0, row.Checked ? Qt::Checked : Qt::Unchecked);
        TFlagScope applying(fApplying);
        fForm.TrackList()->insertTopLevelItem(int(index), item);
        UpdateCommandEnabling();
        fForm.ScheduleBurnCheck();
    }

    // TrackListDeletion: the row's record is already gone, so it counts in nothing here.
    void RowRemoved(size_t index) override {
        {
            TFlagScope applying(fApplying);
            delete fForm.TrackList()->takeTopLevelItem(int(index));
        }
        fForm.fWindow.OverviewStrip().update();
        fForm.ShowCheckedLength();
        UpdateCommandEnabling();
        fForm.ScheduleBurnCheck();
    }

    void RowChanged(size_t index, unsigned changes) override {
        QTreeWidgetItem* item = fForm.TrackList()->topLevelItem(int(index));
        if (!item) return;
        const TTrackRow& row = fForm.fSession.Tracks().Row(index);
        {
            TFlagScope applying(fApplying);
            if (changes & rcName) item->setText(0, Text(row.Name));
            if (changes & rcStartText) item->setText(1, Text(row.StartText));
            if (changes & rcTimeText) item->setText(2, Text(row.TimeText));
            if (changes & rcChecked) item->setCheckState(0, row.Checked ? Qt::Checked : Qt::Unchecked);
        }
        if (changes & rcChecked) fForm.ShowCheckedLength();  // TrackListChange
        fForm.ScheduleBurnCheck();
    }

    // The list's model reports a change; check boxes toggled by the user go to Tracks.
    void ListDataChanged(const QModelIndex& first, const QModelIndex& last, const QList<int>& roles) {
        if (fApplying || (!roles.isEmpty() && !roles.contains(Qt::CheckStateRole))) return;
        for (int r = first.row(); r <= last.row() && r >= 0; ++r) {
            const QTreeWidgetItem* item = fForm.TrackList()->topLevelItem(r);
            if (!item || size_t(r) >= fForm.fSession.Tracks().Count()) continue;
            const bool checked = item->checkState(0) == Qt::Checked;
            if (checked != fForm.fSession.Tracks().Row(size_t(r)).Checked) fForm.fSession.SetChecked(size_t(r), checked);
        }
    }

    // Same rule as TrackPopupMenuPopup, kept current so that the Ctrl+Del shortcut follows
    // the list between openings of the menu.
    void UpdateCommandEnabling() {
        const size_t count = fForm.fSession.Tracks().Count();
        fForm.Renametrack1->setEnabled(count >= 1);
        fForm.Deletetracksplit1->setEnabled(count >= 2 && fForm.TrackList()->selectionModel() &&
                                            fForm.TrackList()->selectionModel()->hasSelection());
    }

    void SuspendRepaint() {
        if (fSuspended++ == 0) {
            fWasEnabled = fForm.TrackList()->updatesEnabled();
            fForm.TrackList()->setUpdatesEnabled(false);
        }
    }
    void ResumeRepaint() {
        if (--fSuspended == 0) fForm.TrackList()->setUpdatesEnabled(fWasEnabled);
    }

    TTrackNameDelegate* NameDelegate = nullptr;

private:
    TTrackCommands& fForm;
    // Set while the mirror changes the list, so that the list's own signals about those
    // changes are not taken for the user's.
    bool fApplying = false;
    int fSuspended = 0;
    bool fWasEnabled = true;
};

// Here, where the mirror is a whole type.
TTrackCommands::TTrackCommands(TEditorWindow& window, TPlaybackCommands& playback, TRecordCommands& recording)
    : fWindow(window), fSession(window.Session()), fPlaybackCommands(playback), fRecordCommands(recording) {}

TTrackCommands::~TTrackCommands() {
    if (fTrackListMirror) fSession.SetTrackListObserver(nullptr);
}

TTrackListRepaintLock::TTrackListRepaintLock(TTrackCommands& commands) : fCommands(commands) {
    TTrackListMirror::Of(fCommands).SuspendRepaint();
}

TTrackListRepaintLock::~TTrackListRepaintLock() { TTrackListMirror::Of(fCommands).ResumeRepaint(); }

void TTrackCommands::CreateTrackListControls() {
    TrackList()->addAction(Deletetracksplit1);
    QWidget* window = Window();
    QObject::connect(TrackList(), &QWidget::customContextMenuRequested, window,
                     [this](const QPoint& at) { TrackPopupMenu->popup(TrackList()->viewport()->mapToGlobal(at)); });
    auto mirror = std::make_unique<TTrackListMirror>(*this);
    TTrackListMirror* m = mirror.get();
    m->NameDelegate = new TTrackNameDelegate(fWindow, TrackList());
    TrackList()->setItemDelegate(m->NameDelegate);
    QObject::connect(TrackList()->model(), &QAbstractItemModel::dataChanged, window,
                     [m](const QModelIndex& first, const QModelIndex& last, const QList<int>& roles) {
                         m->ListDataChanged(first, last, roles);
                     });
    QObject::connect(TrackList(), &QTreeWidget::itemSelectionChanged, window, [this, m] {
        m->UpdateCommandEnabling();
        ShowCheckedLength();
    });
    QObject::connect(TrackList(), &QTreeWidget::currentItemChanged, window, [this] { ShowCheckedLength(); });
    QObject::connect(TrackList(), &QTreeWidget::itemDoubleClicked, window,
                     [this] { RunReportingErrors(Window(), [this] { TrackListDblClick(); }); });
    fTrackListMirror = std::move(mirror);
    fSession.SetTrackListObserver(fTrackListMirror.get());
    m->UpdateCommandEnabling();
}

std::unique_ptr<TTrackListRepaintLock> TTrackCommands::SuspendListRepaint() {
    return std::make_unique<TTrackListRepaintLock>(*this);
}

void TTrackCommands::ClearTracks() { fSession.ClearTracks(); }

void TTrackCommands::ResetTracks() { fSession.ResetTracks(); }

void TTrackCommands::BtnSplitClick() {
    if (State() == asRecording) {
        fRecordCommands.Recorder.SplitHere();  // S while recording: a split at what is being recorded now
        return;
    }
    fSession.Split();
}

void TTrackCommands::SplitAt(uint32_t pos) { fSession.SplitAt(pos); }

int TTrackCommands::TrackIndexAt(uint32_t pos) const { return fSession.Tracks().TrackIndexAt(pos); }

const TTrackData* TTrackCommands::TrackAt(int row) const {
    return row >= 0 && size_t(row) < fSession.Tracks().Count() ? &fSession.Tracks().Row(size_t(row)).Data : nullptr;
}

uint32_t TTrackCommands::TrackColor(int index) const { return fSession.TrackColor(index); }

uint32_t TTrackCommands::CheckedLength() const { return fSession.Tracks().CheckedLength(); }

void TTrackCommands::ShowCheckedLength() {
    fWindow.ExtraReadout()->setText(QString::fromStdString(FormatTime(CheckedLength(), fSession.Doc().FFormat)));
}

bool TTrackCommands::TrackNameEditorOpen() const {
    const TTrackNameDelegate* names = fTrackListMirror ? fTrackListMirror->NameDelegate : nullptr;
    return names && names->HasEditor();
}

bool TTrackCommands::NotEditingTrackName() const {
    const TTrackNameDelegate* names = fTrackListMirror ? fTrackListMirror->NameDelegate : nullptr;
    return !(names && names->Editing());
}

void TTrackCommands::CheckAllTracks(bool value) { fSession.CheckAll(value); }

void TTrackCommands::Deletetracksplit1Click() {
    if (fSession.Tracks().Count() < 2) return;
    const QModelIndexList selected = TrackList()->selectionModel()->selectedRows();
    if (selected.isEmpty()) return;
    fSession.DeleteSplit(size_t(selected.first().row()));
    fWindow.OverviewStrip().update();
}

void TTrackCommands::Renametrack1Click() {
    if (QTreeWidgetItem* item = TrackList()->currentItem()) TrackList()->editItem(item, 0);
}

void TTrackCommands::Clearallsplits1Click() {
    if (!fSession.ClearAllSplits()) return;
    fWindow.BuildOverviewCache();
    fWindow.OverviewStrip().update();
}

void TTrackCommands::Checkall1Click() { CheckAllTracks(true); }

void TTrackCommands::Uncheckall1Click() { CheckAllTracks(false); }

void TTrackCommands::TrackPopupMenuPopup() { TTrackListMirror::Of(*this).UpdateCommandEnabling(); }

void TTrackCommands::TrackListDblClick() {
    const TTrackData* track = TrackAt(TrackList()->currentIndex().row());
    if (!track) return;
    const uint32_t start = track->Start;
    fSession.SetMarker(start);
    fWindow.ShowPlayPos(start);
    if (State() == asPlaying || State() == asPaused) fPlaybackCommands.PlayFrom(start);
}

}  // namespace sw
