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

#include "platform/SystemQueries.h"

namespace {

class TPainted : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), Qt::black);
        if (fDone) return;
        fDone = true;
        QTimer::singleShot(0, [] {
            std::printf("painted: %.3f\n", sw::SecondsSinceProcessStart());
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
