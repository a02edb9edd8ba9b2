#pragma once
// For measuring start-up: with SPLICEWELL_EXIT_AFTER_PAINT=1 in the environment the program
// ends as soon as both wave views have been painted with an open document, printing on
// stdout the seconds from the process's start ("painted: 0.123"). Without it nothing changes.
#include <QObject>

namespace sw {

class TMainForm;

class TPaintedExit : public QObject {
public:
    // A child of main that watches its two wave views; nullptr when the variable is not set.
    static TPaintedExit* InstallIfWanted(TMainForm& main);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit TPaintedExit(TMainForm& main);
    void Exit();

    TMainForm& fMain;
    bool fOverviewPainted = false;
    bool fZoomPainted = false;
    bool fExiting = false;
};

}  // namespace sw
