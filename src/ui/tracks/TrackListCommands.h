#pragma once
// The track list view over the session's tracks: an item model that reads every cell from the
// session when the view asks for it. Window thread only.
#include <QAbstractTableModel>
#include <QString>
#include <vector>

#include "tracks/TrackList.h"

namespace sw {

class TTrackCommands;
class TTrackNameDelegate;

// The view's model over the session's track list. A split before many rows renames all of
// them: the view hears it as one range and reads the names it shows, so a split costs alike
// wherever it falls. Check boxes and names set through the view go to the session.
class TTrackListMirror final : public QAbstractTableModel, public TTrackListObserver {
public:
    // The columns, in order; a new one is a row of kColumns in TrackListCommands.cpp.
    enum TColumn { tcName, tcStart, tcTime, tcArtist, tcCount };

    explicit TTrackListMirror(TTrackCommands& commands);

    static TTrackListMirror& Of(TTrackCommands& commands);
    static const TTrackListMirror& Of(const TTrackCommands& commands);

    // The column captions and widths given to the view.
    static QString ColumnCaption(int column);
    static int ColumnWidth(int column);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    // TTrackListObserver.
    void RowInserted(size_t index) override;
    void RowRemoved(size_t index) override;
    void RowChanged(size_t index, unsigned changes) override;
    void RowsOwed(size_t from) override;
    bool WantsEveryRow() const override { return false; }

    // The burn check's reasons per row ("" for a row at no fault): the rows with reasons show
    // in the warning colour, with them as the tool tip.
    void SetFaults(std::vector<QString> reasons);
    QString Fault(int row) const;

    // Same rule as TrackPopupMenuPopup, kept current so that the Ctrl+Del shortcut follows
    // the list between openings of the menu.
    void UpdateCommandEnabling();

    void SuspendRepaint();
    void ResumeRepaint();

    // The Artist column shows while a track has an artist of its own: looked at once the
    // events are done, so a run of changes costs one pass over the rows.
    void ScheduleArtistColumn();

    // Widens the Start and Time columns to hold the document's longest time ("124:23.36"
    // past 100 minutes), never narrower than their own width.
    void FitTimeColumns();

    TTrackNameDelegate* NameDelegate = nullptr;

private:
    // Every cell of rows [first, last].
    void Announce(int first, int last);

    TTrackCommands& fForm;
    // The rows the view knows of; the session's list is ahead of it between a change and
    // its notice.
    int fRows = 0;
    std::vector<QString> fFaults;
    int fSuspended = 0;
    bool fWasEnabled = true;
    bool fArtistColumnPending = false;
    QString fLongestTime;  // what FitTimeColumns last made room for
};

// Suspends repainting of the track list view for its life. Locks nest: the view repaints
// once, when the outermost one goes (a cue sheet load around many splits, for instance).
class TTrackListRepaintLock {
public:
    explicit TTrackListRepaintLock(TTrackCommands& commands);
    ~TTrackListRepaintLock();
    TTrackListRepaintLock(const TTrackListRepaintLock&) = delete;
    TTrackListRepaintLock& operator=(const TTrackListRepaintLock&) = delete;

private:
    TTrackCommands& fCommands;
};

}  // namespace sw
