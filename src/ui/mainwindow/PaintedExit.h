#pragma once
// For measuring start-up: with SPLICEWELL_EXIT_AFTER_PAINT=1 in the environment the program
// ends as soon as both wave views have been painted with an open document, printing on
// stdout the seconds from the process's start ("painted: 0.123"). Without it nothing changes.
#include <QObject>
#include <functional>

namespace sw {

class TMainForm;

class TPaintedExit : public QObject {
public:
    // A child of main that watches its two wave views; nullptr when the variable is not set.
    static TPaintedExit* InstallIfWanted(TMainForm& main);
    // The same watch with painted called (once, from the event loop) in place of the ending.
    static TPaintedExit* Install(TMainForm& main, std::function<void()> painted);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TPaintedExit(TMainForm& main, std::function<void()> painted);

    TMainForm& fMain;
    std::function<void()> fPainted;
    bool fOverviewPainted = false;
    bool fZoomPainted = false;
    bool fExiting = false;
};

}  // namespace sw
