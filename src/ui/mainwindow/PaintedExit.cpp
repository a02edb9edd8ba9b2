#include "PaintedExit.h"

#include <QEvent>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>

#include <time.h>
#include <unistd.h>

#include "Main.h"
#include "OverviewStrip.h"
#include "ZoomedView.h"

namespace sw {

namespace {

// Seconds since this process started: its start in clock ticks after boot (/proc/self/stat,
// field 22) against the boot-time clock; -1 when unknown.
double SecondsSinceProcessStart() {
    std::ifstream stat("/proc/self/stat");
    std::string line;
    if (!std::getline(stat, line)) return -1;
    const size_t close = line.rfind(')');  // the command name may hold spaces
    if (close == std::string::npos) return -1;
    std::istringstream fields(line.substr(close + 2));
    std::string field;
    for (int i = 3; i < 22 && fields >> field; ++i) {
    }
    unsigned long long startTicks = 0;
    if (!(fields >> startTicks)) return -1;
    timespec now {};
    if (::clock_gettime(CLOCK_BOOTTIME, &now) != 0) return -1;
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9 -
           double(startTicks) / double(::sysconf(_SC_CLK_TCK));
}

}  // namespace

TPaintedExit* TPaintedExit::InstallIfWanted(TMainForm& main) {
    const char* wanted = std::getenv("SPLICEWELL_EXIT_AFTER_PAINT");
    if (!wanted || std::strcmp(wanted, "1") != 0) return nullptr;
    return Install(main, [] {
        std::printf("painted: %.3f\n", SecondsSinceProcessStart());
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
    if (event->type() == QEvent::Paint && fMain.Doc.IsOpen() && !fExiting) {
        if (watched == fMain.pbTimeRange) fOverviewPainted = true;
        if (watched == fMain.pbWave) fZoomPainted = true;
        if (fOverviewPainted && fZoomPainted) {
            fExiting = true;
            // After this paint and the flush of the window it belongs to.
            QTimer::singleShot(0, this, [this] { fPainted(); });
        }
    }
    return false;
}

}  // namespace sw
