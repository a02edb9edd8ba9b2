// The track list view over the session's tracks, and the list's commands and events going back
// to the session.
#include "tracks/TrackListCommands.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QBrush>
#include <QHeaderView>
#include <QStyle>
#include <QTimer>
#include <QTreeView>
#include <algorithm>

#include "session/EditorSession.h"
#include "session/ReviewPass.h"
#include "tracks/TrackCommands.h"
#include "views/OverviewStrip.h"
#include "window/EditorWindow.h"
#include "recording/RecordCommands.h"
#include "playback/PlaybackCommands.h"
#include "platform/AppServices.h"
#include "tracks/TimeText.h"

namespace sw {
namespace {

// Session strings are UTF-8. The size is passed along, so the text is not cut at a zero byte.
QString Text(const std::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

}  // namespace

// Only the caption and artist columns can be edited; an accepted edit goes to the session
// (TrackListEdited), which then stores the text through the mirror.
class TTrackNameDelegate : public QStyledItemDelegate {
public:
    TTrackNameDelegate(TEditorWindow& window, QObject* parent) : QStyledItemDelegate(parent), fWindow(window) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        // The model's flags call every cell editable, so this is where the Start and Time columns
        // are kept from opening an editor.
        if (index.column() != TTrackListMirror::tcName && index.column() != TTrackListMirror::tcArtist) return nullptr;
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        // Set before the window is told, so that a question about the open editor asked from
        // within UpdateUndoCommands already finds it.
        fEditor = editor;
        fWindow.UpdateUndoCommands();
        return editor;
    }

    void destroyEditor(QWidget* editor, const QModelIndex& index) const override {
        // The base class deletes the editor later, from the event loop, so the pointer is cleared
        // here and not left to the QPointer. The test keeps a newer editor from being forgotten
        // when an older one is destroyed.
        if (editor == fEditor) fEditor = nullptr;
        QStyledItemDelegate::destroyEditor(editor, index);
        fWindow.UpdateUndoCommands();
    }

    // The model argument goes unused: the text goes to the session, and the list changes when the
    // session reports the row back to the mirror.
    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override {
        const auto* line = qobject_cast<QLineEdit*>(editor);
        if (!line || (index.column() != TTrackListMirror::tcName && index.column() != TTrackListMirror::tcArtist) ||
            index.row() < 0)
            return;
        // An exception must not pass through Qt's event handling, from which this is called, so a
        // failure is caught here and shown in an error box.
        try {
            TEditorSession& session = fWindow.Session();
            const size_t row = size_t(index.row());
            if (index.column() == TTrackListMirror::tcArtist) {
                if (row >= session.Tracks().Count()) return;
                // The tags are copied and only the artist replaced, so the track's other tags go
                // back to the session as they were.
                TTrackTags tags = session.Tracks().Row(row).Tags();
                tags.Artist = line->text().toStdString();
                session.SetTrackTags(row, tags);
                return;
            }
            session.Rename(row, line->text().toStdString());
        } catch (const std::exception& error) {
            // After the editor has gone, so the box does not come up inside its commit.
            QWidget* window = fWindow.Widget();
            // The text is copied into the lambda because the exception is gone by the time the
            // timer fires. With the window as context, the call is dropped if the window is
            // destroyed first.
            QTimer::singleShot(0, window, [window, text = QString::fromStdString(error.what())] {
                ShowErrorBox(window, text);
            });
        }
    }

    // False while the editor exists but is hidden, which is where it differs from HasEditor.
    // NotEditingTrackName asks this one and TrackNameEditorOpen the other.
    bool Editing() const { return fEditor && !fEditor->isHidden(); }
    // From the editor's making to its end, shown or not yet.
    bool HasEditor() const { return bool(fEditor); }

private:
    TEditorWindow& fWindow;
    // Mutable because Qt's delegate functions that set it are const.
    mutable QPointer<QWidget> fEditor;
};

namespace {

const QColor kWarningColor(0xC0, 0x40, 0x00);

const std::string& ArtistOf(const TTrackRow& row) { return row.Tags().Artist; }

// Text gives a reference into the row, not a copy, so the result must be used while the row is
// still there.
struct TColumnInfo {
    const char* Caption;
    int Width;
    const std::string& (*Text)(const TTrackRow&);
};
// Indexed by the mirror's column numbers, so the order here must follow theirs. A column added
// there without an entry here would have a null Text, which data() calls. The lambdas spell out
// their return type because they would otherwise return a copy and not fit the pointer.
constexpr TColumnInfo kColumns[TTrackListMirror::tcCount] = {
    {"Track name", 256, [](const TTrackRow& row) -> const std::string& { return row.Name; }},
    {"Start", 64, [](const TTrackRow& row) -> const std::string& { return row.StartText; }},
    {"Time", 64, [](const TTrackRow& row) -> const std::string& { return row.TimeText; }},
    {"Artist", 160, ArtistOf},
};

}  // namespace

// fRows is the model's own row count. It starts from the session's and then changes only in
// RowInserted and RowRemoved, between Qt's begin and end calls, so the view does not see a new
// count before it is told of it.
TTrackListMirror::TTrackListMirror(TTrackCommands& commands)
    : fForm(commands), fRows(int(commands.fSession.Tracks().Count())) {}

// Valid only once CreateTrackListControls has stored the mirror; before that the pointer is null.
TTrackListMirror& TTrackListMirror::Of(TTrackCommands& commands) { return *commands.fTrackListMirror; }
const TTrackListMirror& TTrackListMirror::Of(const TTrackCommands& commands) { return *commands.fTrackListMirror; }

QString TTrackListMirror::ColumnCaption(int column) {
    return column >= 0 && column < tcCount ? QString(kColumns[column].Caption) : QString();
}

int TTrackListMirror::ColumnWidth(int column) { return column >= 0 && column < tcCount ? kColumns[column].Width : 0; }

// A valid parent is a cell of this flat table, and cells have no rows under them.
int TTrackListMirror::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : fRows; }

int TTrackListMirror::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : tcCount; }

// The mirror keeps no copy of the texts: each request reads the session's row, so a change in the
// session needs only an announcement for the view to show it.
QVariant TTrackListMirror::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= fRows || index.column() >= tcCount) return {};
    const size_t r = size_t(index.row());
    switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole: return Text(kColumns[index.column()].Text(fForm.fSession.Tracks().Row(r)));
        case Qt::CheckStateRole:
            // Only the name column gives a check state, so the other columns get no check box
            // although flags() calls them checkable.
            if (index.column() != tcName) return {};
            return fForm.fSession.Tracks().Row(r).Checked ? Qt::Checked : Qt::Unchecked;
        case Qt::ForegroundRole:
            // The column is not looked at, so a row at fault is coloured across its whole width.
            if (Fault(index.row()).isEmpty()) return {};
            return QBrush(kWarningColor);
        case Qt::ToolTipRole: {
            const QString fault = Fault(index.row());
            return fault.isEmpty() ? QVariant() : QVariant(fault);
        }
        default: return {};
    }
}

QVariant TTrackListMirror::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) return ColumnCaption(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags TTrackListMirror::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsEditable |
           Qt::ItemNeverHasChildren;
}

// Check boxes toggled by the user go to the session, which tells the model back. Names come
// through TTrackNameDelegate.
bool TTrackListMirror::setData(const QModelIndex& index, const QVariant& value, int role) {
    // False for an edited text as well: only check marks are written through the model.
    if (role != Qt::CheckStateRole || !index.isValid() || index.column() != tcName || index.row() >= fRows)
        return false;
    const bool checked = value.toInt() == Qt::Checked;
    // An unchanged mark is not sent, which spares the session a change that is none; the view
    // still gets true.
    if (checked != fForm.fSession.Tracks().Row(size_t(index.row())).Checked)
        fForm.fSession.SetChecked(size_t(index.row()), checked);
    return true;
}

// fFaults may be shorter than the list, since SetFaults drops the empty reasons at its end. A row
// beyond it has no fault, which an empty string stands for.
QString TTrackListMirror::Fault(int row) const {
    return row >= 0 && size_t(row) < fFaults.size() ? fFaults[size_t(row)] : QString();
}

// Without its empty tail a list has one form, so a check that finds no fault equals the empty list
// and announces nothing. Example: four reasons with only the second filled are cut to two. If the
// old list had four and there are three rows, shown is 4 and rows 0 to 2 are announced, which also
// clears the old colours.
void TTrackListMirror::SetFaults(std::vector<QString> reasons) {
    while (!reasons.empty() && reasons.back().isEmpty()) reasons.pop_back();
    if (reasons == fFaults) return;
    // The rows up to the last one at fault, before or now.
    const int shown = int(std::max(reasons.size(), fFaults.size()));
    fFaults = std::move(reasons);
    Announce(0, std::min(shown, fRows) - 1);
}

void TTrackListMirror::Announce(int first, int last) {
    // An empty range is normal: with no rows, last comes in as -1.
    if (first > last) return;
    emit dataChanged(index(first, 0), index(last, tcCount - 1));
}

// The session has already stored the new track when it calls this, as the read of its artist below
// needs.
void TTrackListMirror::RowInserted(size_t index) {
    const int row = int(index);
    beginInsertRows({}, row, row);
    ++fRows;
    // The row's faults, if any, move with it until the next check.
    if (index < fFaults.size()) fFaults.insert(fFaults.begin() + std::ptrdiff_t(index), QString());
    endInsertRows();
    FitTimeColumns();
    // A new row can make the artist column necessary but not needless, so a row without an artist
    // asks for no check. RowRemoved is the reverse: it checks only while the column is shown.
    if (!ArtistOf(fForm.fSession.Tracks().Row(index)).empty()) ScheduleArtistColumn();
    UpdateCommandEnabling();
    fForm.ScheduleBurnCheck();
}

// TrackListDeletion: the row's record is already gone, so it counts in nothing here.
void TTrackListMirror::RowRemoved(size_t index) {
    const int row = int(index);
    beginRemoveRows({}, row, row);
    --fRows;
    // Takes the row's entry out so that the reasons of later rows stay with their tracks until the
    // next check.
    if (index < fFaults.size()) fFaults.erase(fFaults.begin() + std::ptrdiff_t(index));
    endRemoveRows();
    if (!fForm.TrackList()->isColumnHidden(tcArtist)) ScheduleArtistColumn();
    fForm.fWindow.OverviewStrip().update();
    fForm.ShowCheckedLength();
    UpdateCommandEnabling();
    fForm.ScheduleBurnCheck();
}

void TTrackListMirror::RowChanged(size_t index, unsigned changes) {
    // A name paid on a read (maybe this model's own) was announced as owed; a colour is not
    // shown in the list.
    if (int(index) >= fRows || (changes & rcOwed)) return;
    // changes is a set of bits, and one call may carry several. Each step below looks at the bits
    // that concern it, while the burn check is scheduled for whatever got past the first test.
    if (changes & (rcName | rcStartText | rcTimeText | rcChecked | rcTags)) Announce(int(index), int(index));
    if (changes & (rcStartText | rcTimeText)) FitTimeColumns();
    if (changes & rcTags) ScheduleArtistColumn();
    if (changes & rcChecked) fForm.ShowCheckedLength();  // TrackListChange
    fForm.ScheduleBurnCheck();
}

// Announces the rows from the given one to the end without reading them here; their texts are
// fetched when the view asks for them. If from equals the row count, the range is empty.
void TTrackListMirror::RowsOwed(size_t from) {
    Announce(int(from), fRows - 1);
    fForm.ScheduleBurnCheck();
}

void TTrackListMirror::UpdateCommandEnabling() {
    const size_t count = fForm.fSession.Tracks().Count();
    fForm.Renametrack1->setEnabled(count >= 1);
    fForm.Trackartist1->setEnabled(count >= 1);
    // Deleting needs two tracks, the same limit as in Deletetracksplit1Click. The selection model
    // is tested because a view has none until it is given a model.
    fForm.Deletetracksplit1->setEnabled(count >= 2 && fForm.TrackList()->selectionModel() &&
                                        fForm.TrackList()->selectionModel()->hasSelection());
}

// Counts nested locks. The first one saves whether updates were on and the last one restores that,
// so an inner lock ending early does not start the repaints again.
void TTrackListMirror::SuspendRepaint() {
    if (fSuspended++ == 0) {
        fWasEnabled = fForm.TrackList()->updatesEnabled();
        fForm.TrackList()->setUpdatesEnabled(false);
    }
}

// Puts the check off to the event loop and books it once, so that a change of many rows costs one
// pass over the tracks and not one per row.
void TTrackListMirror::ScheduleArtistColumn() {
    if (fArtistColumnPending) return;
    fArtistColumnPending = true;
    QTimer::singleShot(0, fForm.TrackList(), [this] {
        // Cleared before the pass, so a change from here on books a new one.
        fArtistColumnPending = false;
        const TTrackList& tracks = fForm.fSession.Tracks();
        bool any = false;
        for (size_t k = 0; k < tracks.Count() && !any; ++k) any = !ArtistOf(tracks.Row(k)).empty();
        fForm.TrackList()->setColumnHidden(tcArtist, !any);
    });
}

// Takes the length of the whole document as the longest time a row can show. While that text stays
// the same there is nothing to measure, which keeps the call cheap for each changed row.
void TTrackListMirror::FitTimeColumns() {
    const TWaveDocument& doc = fForm.fSession.Doc();
    const QString longest = QString::fromStdString(FormatTime(doc.FDataSize, doc.FFormat));
    if (longest == fLongestTime) return;
    fLongestTime = longest;
    QTreeView* view = fForm.TrackList();
    // The item delegate's text margins, and a pixel for rounding.
    const int margin = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1) + 1;
    // With a style margin of 2 the allowance is 2 * (2 + 1) + 1 = 7 pixels, so a text 60 wide
    // needs 67 and a column of 64 is widened. A wider column is left alone, whether it was fitted
    // before or set by the user.
    const int needed = view->fontMetrics().horizontalAdvance(longest) + margin;
    for (const int column : {tcStart, tcTime})
        if (view->columnWidth(column) < needed) view->setColumnWidth(column, needed);
}

void TTrackListMirror::ResumeRepaint() {
    if (--fSuspended == 0) fForm.TrackList()->setUpdatesEnabled(fWasEnabled);
}

// Here, where the mirror is a whole type.
TTrackCommands::TTrackCommands(TEditorWindow& window, TPlaybackCommands& playback, TRecordCommands& recording)
    : fWindow(window), fSession(window.Session()), fPlaybackCommands(playback), fRecordCommands(recording) {}

// The session holds a plain pointer to the mirror, so it is taken back before the mirror is
// destroyed with the members. The session must therefore still exist at this point.
TTrackCommands::~TTrackCommands() {
    if (fTrackListMirror) fSession.SetTrackListObserver(nullptr);
}

// Suspends for as long as the lock lives. The mirror must exist by then and must outlive the lock,
// whose destructor goes through it again.
TTrackListRepaintLock::TTrackListRepaintLock(TTrackCommands& commands) : fCommands(commands) {
    TTrackListMirror::Of(fCommands).SuspendRepaint();
}

TTrackListRepaintLock::~TTrackListRepaintLock() { TTrackListMirror::Of(fCommands).ResumeRepaint(); }

// The order matters here: CreateActions has run, the model is set before the column widths and the
// selection signals are, and the session gets its observer last, when the mirror is in place.
void TTrackCommands::CreateTrackListControls() {
    TrackList()->addAction(Deletetracksplit1);
    QWidget* window = Window();
    QObject::connect(TrackList(), &QWidget::customContextMenuRequested, window,
                     [this](const QPoint& at) { TrackPopupMenu->popup(TrackList()->viewport()->mapToGlobal(at)); });
    auto mirror = std::make_unique<TTrackListMirror>(*this);
    // Stays valid after the move below, which passes on the ownership and leaves the object where
    // it is.
    TTrackListMirror* m = mirror.get();
    TrackList()->setModel(m);
    for (int column = 0; column < TTrackListMirror::tcCount; ++column)
        TrackList()->setColumnWidth(column, TTrackListMirror::ColumnWidth(column));
    TrackList()->setColumnHidden(TTrackListMirror::tcArtist, true);  // shown while a track has an artist of its own
    // A view does not own its delegate, so the view is made its parent and deletes it.
    m->NameDelegate = new TTrackNameDelegate(fWindow, TrackList());
    TrackList()->setItemDelegate(m->NameDelegate);
    // Setting a model gives the view a new selection model, so a connection made before setModel
    // would not hear these changes.
    QObject::connect(TrackList()->selectionModel(), &QItemSelectionModel::selectionChanged, window, [this, m] {
        m->UpdateCommandEnabling();
        ShowCheckedLength();
    });
    QObject::connect(TrackList()->selectionModel(), &QItemSelectionModel::currentChanged, window,
                     [this] { ShowCheckedLength(); });
    QObject::connect(TrackList(), &QAbstractItemView::doubleClicked, window,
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

void TTrackCommands::SplitAt(uint64_t pos) { fSession.SplitAt(int64_t(pos)); }

int TTrackCommands::TrackIndexAt(uint64_t pos) const { return fSession.Tracks().TrackIndexAt(pos); }

// The pointer leads into the session's own row, so it should not be kept across a change of the
// tracks. A row of -1, as an invalid index gives, yields null.
const TTrackData* TTrackCommands::TrackAt(int row) const {
    return row >= 0 && size_t(row) < fSession.Tracks().Count() ? &fSession.Tracks().Row(size_t(row)).Data : nullptr;
}

uint32_t TTrackCommands::TrackColor(int index) const { return fSession.TrackColor(index); }

uint64_t TTrackCommands::CheckedLength() const { return fSession.Tracks().CheckedLength(); }

void TTrackCommands::ShowCheckedLength() {
    fWindow.ExtraReadout()->setText(QString::fromStdString(FormatTime(CheckedLength(), fSession.Doc().FFormat)));
}

// The mirror is null until CreateTrackListControls has run; the answer is then that no editor is
// open.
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
    // Acts on the first selected row, which need not be the current one that renaming uses.
    fSession.DeleteSplit(size_t(selected.first().row()));
    fWindow.OverviewStrip().update();
}

void TTrackCommands::Renametrack1Click() {
    const QModelIndex current = TrackList()->currentIndex();
    // Whichever column is current, the editor opens in the name column, the delegate having none
    // for the times.
    if (current.isValid()) TrackList()->edit(current.siblingAtColumn(TTrackListMirror::tcName));
}

void TTrackCommands::Trackartist1Click() {
    const QModelIndex current = TrackList()->currentIndex();
    if (!current.isValid()) return;
    // The column is hidden while no track has an artist, so it must be shown before its cell can
    // be edited. If the artists all stay empty, the next check booked by ScheduleArtistColumn
    // hides it again.
    TrackList()->setColumnHidden(TTrackListMirror::tcArtist, false);
    TrackList()->edit(current.siblingAtColumn(TTrackListMirror::tcArtist));
}

void TTrackCommands::Clearallsplits1Click() {
    // A false result leaves the overview as it is; its cache is rebuilt only after the splits were
    // cleared.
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
    // Copied first, as track points into the session's row and the calls below go back to the
    // session and the window.
    const uint64_t start = track->Start;
    fSession.SetMarker(int64_t(start));
    fWindow.ShowPlayPos(start);
    // When stopped, a double click only moves the marker and the shown position; it does not start
    // playing.
    if (State() == asPlaying || State() == asPaused) fPlaybackCommands.PlayFrom(start);
}

}  // namespace sw
