/*
 * Calls a function once both wave views have received a paint event while a document is open. An
 * event filter on the two views sets one flag for each, and when both are set the call is queued
 * on the event loop. The watcher belongs to the main window and is destroyed with it.
 */
#include "PaintedExit.h"

#include <QEvent>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "Main.h"
#include "views/OverviewStrip.h"
#include "views/ZoomedView.h"
#include "platform/SystemQueries.h"

namespace sw {

TPaintedExit* TPaintedExit::InstallIfWanted(TMainForm& main) {
    const char* wanted = std::getenv("SPLICEWELL_EXIT_AFTER_PAINT");
    if (!wanted || std::strcmp(wanted, "1") != 0) return nullptr;
    return Install(main, [] {
        std::printf("painted: %.3f\n", SecondsSinceProcessStart());
        // _Exit does not flush stdio buffers, so without this the line could be lost.
        std::fflush(stdout);
        // Only a measurement ends here: nothing is left to save, so no teardown is timed.
        std::_Exit(0);
    });
}

TPaintedExit* TPaintedExit::Install(TMainForm& main, std::function<void()> painted) {
    return new TPaintedExit(main, std::move(painted));
}

TPaintedExit::TPaintedExit(TMainForm& main, std::function<void()> painted)
    : QObject(&main), fMain(main), fPainted(std::move(painted)) {
    main.pbTimeRange->installEventFilter(this);
    main.pbWave->installEventFilter(this);
}

bool TPaintedExit::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Paint && fMain.Session().Doc().IsOpen() && !fExiting) {
        if (watched == fMain.pbTimeRange) fOverviewPainted = true;
        if (watched == fMain.pbWave) fZoomPainted = true;
        if (fOverviewPainted && fZoomPainted) {
            fExiting = true;
            // After this paint and the flush of the window it belongs to.
            QTimer::singleShot(0, this, [this] { fPainted(); });
        }
    }
    // The filter sees the event before the view does; false lets the view go on to paint.
    return false;
}

}  // namespace sw
