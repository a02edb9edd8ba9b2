// The editor as its program entry makes it, recording through the simulated device, for a
// test that signals it from outside. Arguments: the audio to feed, the file to record into,
// the settings file, the buffers to capture. Prints "recording" on stdout once they are in,
// then runs the event loop; exits 0 when the loop ended with the window closed and the
// recording stopped, without running any destructor that might finish the file instead.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <chrono>
#include <cstdio>
#include <unistd.h>

#include "device/WaveDeviceSim.h"
#include "mainwindow/ShutdownWatch.h"
#include "mainwindow/Startup.h"
#include "recording/RecordFrm.h"
#include "support/ModalAnswer.h"

using namespace sw;

namespace {

bool WaitFor(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 5) return 2;
    const QString recordFile = argv[2];
    std::unique_ptr<TStartupForms> forms = CreateStartupForms(TSettingsStore(argv[3]));
    TMainForm* form = forms->MainForm.get();
    auto* watch = new TShutdownWatch(*form);
    form->show();
    auto* sim = dynamic_cast<TSimWaveSystem*>(&form->WaveSystem());
    if (!watch->WatchesSignals() || !sim || !sim->SetInputFile(argv[1])) _exit(10);
    swtest::AnswerNextModal([&](QWidget* modal) {
        if (auto* d = qobject_cast<TDlgRecord*>(modal)) {
            d->rbToFile->setChecked(true);
            d->eFilename->setText(recordFile);
            d->BtnStart->click();
        }
    });
    try {
        form->RecordCommands().StartRecording();
    } catch (const std::exception&) {
        _exit(11);
    }
    if (form->FState != asRecording) _exit(12);
    for (int i = 0; i < std::atoi(argv[4]); ++i) {
        const int32_t before = form->RecordCommands().Recorder.SweepPos();
        sim->Advance(WaveBufferBytes);
        if (!WaitFor([&] { return form->RecordCommands().Recorder.SweepPos() != before; })) _exit(13);
    }
    std::puts("recording");
    std::fflush(stdout);
    QApplication::exec();
    _exit(form->isVisible() ? 14 : form->FState == asRecording ? 15 : 0);
}
