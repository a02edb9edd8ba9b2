/*
 * Shows measured levels in a read-only table, one row per track, and closes on its single button.
 * The constructor sets up the six columns once, and ShowLevels fills them from the list it is
 * given, so it can be called again with new measurements. Nothing is measured or kept here apart
 * from the cell texts.
 */
#include "tracks/LevelsDlg.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>

namespace sw {
namespace {

// Leaving out the editable flag makes the cell read-only. The table takes ownership of the item in
// setItem.
QTableWidgetItem* Cell(const QString& text, bool number = true) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    if (number) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

}  // namespace

TLevelsDlg::TLevelsDlg(QWidget* parent) : QDialog(parent) {
    setObjectName("LevelsDlg");
    setWindowTitle("Levels");
    // Made without a parent: adding it to the dialog's layout gives it one, and with that an
    // owner.
    tvLevels = new QTableWidget(0, 6);
    tvLevels->setObjectName("tvLevels");
    tvLevels->setHorizontalHeaderLabels({"Track", "Loudness", "True peak", "Clipped runs", "DC left", "DC right"});
    tvLevels->verticalHeader()->hide();
    tvLevels->setSelectionBehavior(QAbstractItemView::SelectRows);
    tvLevels->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    tvLevels->setToolTip("Loudness: EBU R128 integrated. Clipped runs: 3 or more full-scale samples in a row");
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tvLevels);
    layout->addWidget(buttons);
    // The Close button has the reject role, so its click arrives as rejected.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    resize(680, 360);
}

// Replaces the former contents: setRowCount drops surplus rows, and setItem deletes the item it
// replaces.
void TLevelsDlg::ShowLevels(const std::vector<TTrackLevels>& levels) {
    tvLevels->setRowCount(int(levels.size()));
    for (size_t k = 0; k < levels.size(); ++k) {
        const TTrackLevels& l = levels[k];
        const int row = int(k);
        // Numbers count from 1 and are padded to two digits, so the first row starts with "01".
        tvLevels->setItem(row, 0, Cell(QString("%1 %2").arg(k + 1, 2, 10, QChar('0')).arg(QString::fromUtf8(l.Name)), false));
        tvLevels->setItem(row, 1, Cell(l.Loudness ? QString("%1 LUFS").arg(*l.Loudness, 0, 'f', 1) : QString("silent")));
        // The peak is a linear factor, 1.0 being 0 dBTP: 0.5 shows as "-6.0 dBTP". Zero has no
        // finite logarithm and gets its own text.
        tvLevels->setItem(row, 2, Cell(l.TruePeak > 0 ? QString("%1 dBTP").arg(20 * std::log10(l.TruePeak), 0, 'f', 1)
                                                      : QString("-inf dBTP")));
        QTableWidgetItem* clips = Cell(QString::number(l.ClippedRuns));
        if (l.ClippedRuns > 0) clips->setForeground(QColor(0xC0, 0, 0));
        tvLevels->setItem(row, 3, clips);
        // Both columns are filled in any case; with a single channel the right one shows "-".
        for (size_t c = 0; c < 2; ++c)
            tvLevels->setItem(row, 4 + int(c), Cell(c < l.DcOffset.size() ? QString("%1%").arg(DcPercent(l.DcOffset[c]), 0, 'f', 2)
                                                                          : QString("-")));
    }
    tvLevels->resizeColumnsToContents();
    tvLevels->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
}

}  // namespace sw
