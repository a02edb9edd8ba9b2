// Qt's own start-up floor, the reference for the editor's time to painted: a bare
// QApplication with an empty main window of the editor's size, shown, ending after its first
// paint with the seconds since the process started ("painted: 0.123"), measured the same way
// the editor measures itself.
#include <QApplication>
#include <QMainWindow>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <time.h>
#include <unistd.h>

namespace {

double SecondsSinceProcessStart() {
    std::ifstream stat("/proc/self/stat");
    std::string line;
    if (!std::getline(stat, line)) return -1;
    const size_t close = line.rfind(')');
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

class TPainted : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), Qt::black);
        if (fDone) return;
        fDone = true;
        QTimer::singleShot(0, [] {
            std::printf("painted: %.3f\n", SecondsSinceProcessStart());
            std::fflush(stdout);
            std::_Exit(0);
        });
    }

private:
    bool fDone = false;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.resize(545, 544);
    window.setCentralWidget(new TPainted);
    window.show();
    return app.exec();
}
