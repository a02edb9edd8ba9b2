// The main window's side of the track list: the list view mirrors Tracks, and the list's
// commands and events go back to Tracks.
#include "tracks/TrackListCommands.h"

#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTreeWidget>

#include "mainwindow/Main.h"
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
    TTrackNameDelegate(TMainForm& form, QObject* parent) : QStyledItemDelegate(parent), fForm(form) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        if (index.column() != 0) return nullptr;
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        fEditor = editor;
        fForm.UpdateUndoCommands();
        return editor;
    }

    void destroyEditor(QWidget* editor, const QModelIndex& index) const override {
        if (editor == fEditor) fEditor = nullptr;
        QStyledItemDelegate::destroyEditor(editor, index);
        fForm.UpdateUndoCommands();
    }

    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override {
        const auto* line = qobject_cast<QLineEdit*>(editor);
        if (!line || index.column() != 0 || index.row() < 0) return;
        try {
            fForm.Session().Rename(size_t(index.row()), line->text().toStdString());
        } catch (const std::exception& error) {
            // After the editor has gone, so the box does not come up inside its commit.
            QTimer::singleShot(0, &fForm, [form = &fForm, text = QString::fromStdString(error.what())] {
                ShowErrorBox(form, text);
            });
        }
    }

    bool Editing() const { return fEditor && !fEditor->isHidden(); }
    // From the editor's making to its end, shown or not yet.
    bool HasEditor() const { return bool(fEditor); }

private:
    TMainForm& fForm;
    mutable QPointer<QWidget> fEditor;
};

}  // namespace

// Keeps TrackList row for row equal to Tracks and carries the user's check toggles back.
class TTrackListMirror final : public TTrackListObserver {
public:
    explicit TTrackListMirror(TMainForm& form) : fForm(form) {}

    static TTrackListMirror& Of(TMainForm& form) {
        return static_cast<TTrackListMirror&>(*form.fTrackListMirror);
    }
    static const TTrackListMirror& Of(const TMainForm& form) {
        return static_cast<const TTrackListMirror&>(*form.fTrackListMirror);
    }

    void RowInserted(size_t index) override {
        const TTrackRow& row = fForm.Session().Tracks().Row(index);
        auto* item = new QTreeWidgetItem;
        item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsUserCheckable |
                       Qt::ItemIsEditable | Qt::ItemNeverHasChildren);
        item->setText(0, Text(row.Name));
        item->setText(1, Text(row.StartText));
        item->setText(2, Text(row.TimeText));
        item->setCheckState(0, row.Checked ? Qt::Checked : Qt::Unchecked);
        TFlagScope applying(fApplying);
        fForm.TrackList->insertTopLevelItem(int(index), item);
        UpdateCommandEnabling();
        fForm.ScheduleBurnCheck();
    }

    // TrackListDeletion: the row's record is already gone, so it counts in nothing here.
    void RowRemoved(size_t index) override {
        {
            TFlagScope applying(fApplying);
            delete fForm.TrackList->takeTopLevelItem(int(index));
        }
        fForm.pbTimeRange->update();
        fForm.ShowCheckedLength();
        UpdateCommandEnabling();
        fForm.ScheduleBurnCheck();
    }

    void RowChanged(size_t index, unsigned changes) override {
        QTreeWidgetItem* item = fForm.TrackList->topLevelItem(int(index));
        if (!item) return;
        const TTrackRow& row = fForm.Session().Tracks().Row(index);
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
            const QTreeWidgetItem* item = fForm.TrackList->topLevelItem(r);
            if (!item || size_t(r) >= fForm.Session().Tracks().Count()) continue;
            const bool checked = item->checkState(0) == Qt::Checked;
            if (checked != fForm.Session().Tracks().Row(size_t(r)).Checked) fForm.Session().SetChecked(size_t(r), checked);
        }
    }

    // Same rule as TrackPopupMenuPopup, kept current so that the Ctrl+Del shortcut follows
    // the list between openings of the menu.
    void UpdateCommandEnabling() {
        const size_t count = fForm.Session().Tracks().Count();
        fForm.Renametrack1->setEnabled(count >= 1);
        fForm.Deletetracksplit1->setEnabled(count >= 2 && fForm.TrackList->selectionModel() &&
                                            fForm.TrackList->selectionModel()->hasSelection());
    }

    void SuspendRepaint() {
        if (fSuspended++ == 0) {
            fWasEnabled = fForm.TrackList->updatesEnabled();
            fForm.TrackList->setUpdatesEnabled(false);
        }
    }
    void ResumeRepaint() {
        if (--fSuspended == 0) fForm.TrackList->setUpdatesEnabled(fWasEnabled);
    }

    TTrackNameDelegate* NameDelegate = nullptr;

private:
    TMainForm& fForm;
    // Set while the mirror changes the list, so that the list's own signals about those
    // changes are not taken for the user's.
    bool fApplying = false;
    int fSuspended = 0;
    bool fWasEnabled = true;
};

TTrackListRepaintLock::TTrackListRepaintLock(TMainForm& form) : fForm(form) {
    TTrackListMirror::Of(fForm).SuspendRepaint();
}

TTrackListRepaintLock::~TTrackListRepaintLock() { TTrackListMirror::Of(fForm).ResumeRepaint(); }

void TMainForm::CreateTrackListControls() {
    auto item = [this](const char* name, const QString& caption) {
        auto* action = new QAction(caption, this);
        action->setObjectName(name);
        return action;
    };
    Deletetracksplit1 = item("Deletetracksplit1", "&Delete track split");
    Deletetracksplit1->setShortcut(QKeySequence("Ctrl+Del"));
    Deletetracksplit1->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    TrackList->addAction(Deletetracksplit1);
    Renametrack1 = item("Renametrack1", "&Rename track");
    Checkall1 = item("Checkall1", "&Check all");
    Uncheckall1 = item("Uncheckall1", "&Uncheck all");
    TrackPopupMenu->insertActions(ClearAllsplits2, {Deletetracksplit1, Renametrack1});
    TrackPopupMenu->addSeparator()->setObjectName("N6");
    TrackPopupMenu->addActions({Checkall1, Uncheckall1});

    const auto run = [this](QAction* action, void (TMainForm::*handler)()) {
        connect(action, &QAction::triggered, this,
                [this, handler] { RunReportingErrors(this, [this, handler] { (this->*handler)(); }); });
    };
    run(Deletetracksplit1, &TMainForm::Deletetracksplit1Click);
    run(Renametrack1, &TMainForm::Renametrack1Click);
    run(ClearAllsplits2, &TMainForm::Clearallsplits1Click);
    run(Clearallsplits1, &TMainForm::Clearallsplits1Click);
    run(Checkall1, &TMainForm::Checkall1Click);
    run(Uncheckall1, &TMainForm::Uncheckall1Click);
    connect(TrackPopupMenu, &QMenu::aboutToShow, this, [this] { TrackPopupMenuPopup(); });

    auto mirror = std::make_unique<TTrackListMirror>(*this);
    TTrackListMirror* m = mirror.get();
    m->NameDelegate = new TTrackNameDelegate(*this, TrackList);
    TrackList->setItemDelegate(m->NameDelegate);
    connect(TrackList->model(), &QAbstractItemModel::dataChanged, this,
            [m](const QModelIndex& first, const QModelIndex& last, const QList<int>& roles) {
                m->ListDataChanged(first, last, roles);
            });
    connect(TrackList, &QTreeWidget::itemSelectionChanged, this, [this, m] {
        m->UpdateCommandEnabling();
        ShowCheckedLength();
    });
    connect(TrackList, &QTreeWidget::currentItemChanged, this, [this] { ShowCheckedLength(); });
    connect(TrackList, &QTreeWidget::itemDoubleClicked, this,
            [this] { RunReportingErrors(this, [this] { TrackListDblClick(); }); });
    fTrackListMirror = std::move(mirror);
    fSession.SetTrackListObserver(fTrackListMirror.get());
    m->UpdateCommandEnabling();
}

void TMainForm::ClearTracks() { fSession.ClearTracks(); }

void TMainForm::ResetTracks() { fSession.ResetTracks(); }

void TMainForm::BtnSplitClick() {
    if (FState == asRecording) {
        Recorder.SplitHere();  // S while recording: a split at what is being recorded now
        return;
    }
    fSession.Split();
}

void TMainForm::SplitAt(uint32_t pos) { fSession.SplitAt(pos); }

int TMainForm::TrackIndexAt(uint32_t pos) const { return fSession.Tracks().TrackIndexAt(pos); }

const TTrackData* TMainForm::TrackAt(int row) const {
    return row >= 0 && size_t(row) < fSession.Tracks().Count() ? &fSession.Tracks().Row(size_t(row)).Data : nullptr;
}

uint32_t TMainForm::TrackColor(int index) const { return fSession.TrackColor(index); }

uint32_t TMainForm::CheckedLength() const { return fSession.Tracks().CheckedLength(); }

void TMainForm::ShowCheckedLength() {
    lExtra->setText(QString::fromStdString(FormatTime(CheckedLength(), fSession.Doc().FFormat)));
}

bool TMainForm::TrackNameEditorOpen() const {
    const TTrackNameDelegate* names = TTrackListMirror::Of(*this).NameDelegate;
    return names && names->HasEditor();
}

bool TMainForm::NotEditingTrackName() const {
    const TTrackNameDelegate* names = TTrackListMirror::Of(*this).NameDelegate;
    return !(names && names->Editing());
}

void TMainForm::CheckAllTracks(bool value) { fSession.CheckAll(value); }

void TMainForm::Deletetracksplit1Click() {
    if (fSession.Tracks().Count() < 2) return;
    const QModelIndexList selected = TrackList->selectionModel()->selectedRows();
    if (selected.isEmpty()) return;
    fSession.DeleteSplit(size_t(selected.first().row()));
    pbTimeRange->update();
}

void TMainForm::Renametrack1Click() {
    if (QTreeWidgetItem* item = TrackList->currentItem()) TrackList->editItem(item, 0);
}

void TMainForm::Clearallsplits1Click() {
    if (!fSession.ClearAllSplits()) return;
    BuildOverviewCache();
    pbTimeRange->update();
}

void TMainForm::Checkall1Click() { CheckAllTracks(true); }

void TMainForm::Uncheckall1Click() { CheckAllTracks(false); }

void TMainForm::TrackPopupMenuPopup() { TTrackListMirror::Of(*this).UpdateCommandEnabling(); }

void TMainForm::TrackListDblClick() {
    const TTrackData* track = TrackAt(TrackList->currentIndex().row());
    if (!track) return;
    const uint32_t start = track->Start;
    SetMarker(start);
    ShowPlayPos(start);
    if (FState == asPlaying || FState == asPaused) PlayFrom(start);
}

}  // namespace sw
