#pragma once
// Tools > Levels: each checked track's integrated loudness, true peak, clipped runs and DC
// offset, as the levels report gives them. Window thread only.
#include <QDialog>
#include <vector>

#include "output/TrackLevels.h"

class QTableWidget;

namespace sw {

class TLevelsDlg : public QDialog {
    Q_OBJECT
public:
    explicit TLevelsDlg(QWidget* parent);
    void ShowLevels(const std::vector<TTrackLevels>& levels);

    QTableWidget* tvLevels;
};

}  // namespace sw
