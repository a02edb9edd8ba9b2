// The main window's side of the track list: the list view mirrors Tracks.
#include <QTreeWidget>

#include "mainwindow/Main.h"
#include "tracks/TimeText.h"

namespace sw {

void TMainForm::CreateTrackListControls() {}

void TMainForm::ClearTracks() {
    // Must look before the clear below: dropping existing rows counts as a change, clearing an
    // empty list does not.
    if (TrackList->topLevelItemCount() > 0) FModified = true;
    TrackList->clear();
    Tracks.Clear();
}

void TMainForm::ResetTracks() {
    ClearTracks();
    // The format goes in before Reset, which uses it to write the row's time text.
    Tracks.SetFormat(Doc.FFormat);
    // Reset shortens Doc.FBaseName itself at the first dot, as it takes the string by reference.
    Tracks.Reset(Doc.FBaseName, Doc.FDataSize, FTrackColors[0]);
    const TTrackRow& r = Tracks.Row(0);
    auto* row = new QTreeWidgetItem({QString::fromUtf8(r.Name), QString::fromStdString(r.StartText),
                                     QString::fromStdString(r.TimeText)});
    row->setFlags(row->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsEditable);
    row->setCheckState(0, Qt::Checked);
    TrackList->addTopLevelItem(row);
    lExtra->setText(QString::fromStdString(FormatTime(CheckedLength(), Doc.FFormat)));
}

void TMainForm::BtnSplitClick() {}

int TMainForm::TrackIndexAt(uint32_t pos) const { return Tracks.TrackIndexAt(pos); }

const TTrackData* TMainForm::TrackAt(int row) const {
    // The sign is tested first, since -1 as size_t would be huge. The pointer leads into the row
    // kept by Tracks, so use it before the rows change.
    return row >= 0 && size_t(row) < Tracks.Count() ? &Tracks.Row(size_t(row)).Data : nullptr;
}

uint32_t TMainForm::CheckedLength() const { return Tracks.CheckedLength(); }

}  // namespace sw
