// One recording through the editor's window as its program entry makes it, from a real audio
// server: a private PulseAudio server (scripts/audio-server.sh) gets a null sink at the highest
// rate Recording Properties lists, 76440 Hz stereo 16-bit, whose monitor is the input; pacat
// plays a generated record side (the tests' generator) into the sink at real time while the
// window records it, sweeping and metering as it does for a user, with the splits found while
// recording on: the Auto Split defaults at the fixed level, or relative to the noise floor
// with MODE "relative" (the mode that finds this side's gaps). Optionally every REPAINT_MS the zoomed view, the
// overview, the meter and the track list are repainted on top. Prints one line: the audio
// recorded, the bytes of the side missing from the file and the bytes in it that were never
// played (both must be 0), the recording thread's and the main thread's CPU seconds per
// minute of audio, the whole process's, the live splits found and the load average.
// Run it under a display (bench/record_window_bench.sh runs it under xvfb-run).
//   record_window_bench [SIDE_SECONDS=75] [REPAINT_MS=0] [MODE=fixed]
#include <QAbstractItemView>
#include <QApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "mainwindow/Startup.h"
#include "recording/RecThd.h"
#include "recording/RecordFrm.h"
#include "recording/VolumeMeter.h"
#include "support/AudioServer.h"
#include "support/ModalAnswer.h"
#include "support/RecordSide.h"
#include "ThreadCpu.h"

using namespace sw;

namespace {

constexpr uint32_t kRate = 76440;  // the top of Recording Properties' frequency list
constexpr uint32_t kFrameBytes = 4;
constexpr const char* kSink = "splicewell_top_rate";

double ProcessCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Where the n bytes at needle first occur in hay within [from, to), on a frame boundary;
// npos when nowhere.
size_t Find(const std::vector<uint8_t>& hay, size_t from, size_t to, const uint8_t* needle, size_t n) {
    to = std::min(to, hay.size() >= n ? hay.size() - n + 1 : 0);
    for (size_t i = from; i < to; i += kFrameBytes)
        if (std::memcmp(hay.data() + i, needle, n) == 0) return i;
    return std::string::npos;
}

struct TComparison {
    bool Found = false;
    uint64_t Missing = 0;  // bytes of the side not in the recording
    uint64_t Foreign = 0;  // bytes inside the side's span of the recording that were not played
};

// Walks the recording against the side frame by frame; where they part, the recording
// either skipped some of the side (a lost buffer: found again further on in the side) or
// holds bytes never played.
TComparison Compare(const std::vector<uint8_t>& played, const std::vector<uint8_t>& got) {
    constexpr size_t kProbe = 64;
    TComparison c;
    size_t k = 0;  // the first stretch of the side that silence cannot be mistaken for
    while (k + kProbe <= played.size() &&
           std::all_of(played.begin() + long(k), played.begin() + long(k + kProbe), [](uint8_t b) { return b == 0; }))
        k += kFrameBytes;
    const size_t at = Find(got, 0, got.size(), played.data() + k, kProbe);
    if (at == std::string::npos || at < k) return c;
    c.Found = true;
    size_t g = at - k, p = 0;
    while (p < played.size()) {
        if (g + kFrameBytes > got.size()) {
            c.Missing += played.size() - p;
            break;
        }
        if (std::memcmp(got.data() + g, played.data() + p, kFrameBytes) == 0) {
            g += kFrameBytes;
            p += kFrameBytes;
            continue;
        }
        const size_t n = std::min(kProbe, got.size() - g);
        const size_t again = Find(played, p, p + size_t(kRate) * kFrameBytes * 10, got.data() + g, n);
        if (again != std::string::npos) {
            c.Missing += again - p;
            p = again;
        } else {
            c.Foreign += kFrameBytes;
            g += kFrameBytes;
        }
    }
    return c;
}

std::string LoadAverage() {
    std::string line;
    std::getline(std::ifstream("/proc/loadavg"), line);
    return line.substr(0, line.find(' ', line.find(' ', line.find(' ') + 1) + 1));
}

// pacat playing a raw file into the sink, as a child of this process.
pid_t Play(const std::string& raw) {
    const pid_t pid = fork();
    if (pid == 0) {
        const std::string rate = "--rate=" + std::to_string(kRate);
        execlp("pacat", "pacat", "-p", "-d", kSink, "--format=s16le", rate.c_str(), "--channels=2",
               "--latency-msec=250", "--raw", raw.c_str(), nullptr);
        _exit(127);
    }
    return pid;
}

}  // namespace

int main(int argc, char** argv) {
    const double sideSeconds = argc > 1 ? std::atof(argv[1]) : 75;
    const int repaintMs = argc > 2 ? std::atoi(argv[2]) : 0;
    const bool relative = argc > 3 && std::strcmp(argv[3], "relative") == 0;
    if (!swtest::Installed("pulseaudio") || !swtest::Installed("pacat") || !swtest::Installed("pactl")) {
        std::fprintf(stderr, "pulseaudio, pacat or pactl is not installed\n");
        return 2;
    }
    // A server of the benchmark's own: the tests of other builds may start and stop theirs.
    char serverDir[] = "/tmp/sw-record-window-XXXXXX";
    if (!getenv("SPLICEWELL_AUDIO_DIR")) {
        if (!mkdtemp(serverDir)) return 2;
        setenv("SPLICEWELL_AUDIO_DIR", serverDir, 1);
    }
    swtest::TAudioServer server;
    if (!server.Running) {
        std::fprintf(stderr, "the audio server did not start\n");
        return 2;
    }
    const std::string module = swtest::Output(
        "pactl load-module module-null-sink sink_name=" + std::string(kSink) +
        " format=s16le rate=" + std::to_string(kRate) + " channels=2 norewinds=1");
    setenv("PULSE_SOURCE", (std::string(kSink) + ".monitor").c_str(), 1);

    // A side of four songs filling about sideSeconds.
    swtest::TSideRecipe recipe;
    recipe.Seed = 15;
    recipe.Rate = kRate;
    recipe.Channels = 2;
    recipe.Bits = 16;
    recipe.MinSongs = recipe.MaxSongs = 4;
    // The run-in, gaps and run-out come on top of the songs: their length found from a plan.
    recipe.MinSongSeconds = recipe.MaxSongSeconds = 5;
    const double rest = double(swtest::MakeRecordSide(recipe).Frames) / kRate - 4 * 5;
    recipe.MinSongSeconds = recipe.MaxSongSeconds = std::max(5.0, (sideSeconds - rest) / 4);
    std::vector<uint8_t> played;
    swtest::RenderRecordSide(swtest::MakeRecordSide(recipe),
                             [&](const uint8_t* b, uint32_t n) { played.insert(played.end(), b, b + n); });
    char work[] = "/tmp/sw-record-window-run-XXXXXX";
    if (!mkdtemp(work)) return 2;
    const std::string raw = std::string(work) + "/side.raw";
    const std::string recorded = std::string(work) + "/recorded.wav";
    std::ofstream(raw, std::ios::binary).write(reinterpret_cast<const char*>(played.data()), long(played.size()));

    QApplication app(argc, argv);
    std::unique_ptr<TStartupForms> forms = CreateStartupForms(TSettingsStore(std::string(work) + "/settings.ini"));
    TMainForm* form = forms->MainForm.get();
    form->resize(1600, 900);
    form->show();
    TAutoCutDlg* autoCut = form->TrackCommands().AutoCutDialog();  // made on first use, as the menu makes it
    (relative ? autoCut->rbRelative : autoCut->rbFixed)->setChecked(true);
    bool formatSet = false;
    swtest::AnswerNextModal([&](QWidget* modal) {
        if (auto* d = qobject_cast<TDlgRecord*>(modal)) {
            d->rbToFile->setChecked(true);
            d->eFilename->setText(QString::fromStdString(recorded));
            d->cbFrequency->setEditText(QString::number(kRate));
            d->cbChannels->setCurrentIndex(1);
            d->cbResolution->setCurrentIndex(1);
            formatSet = d->BtnStart->isEnabled();
            d->BtnStart->click();
        }
    });
    form->RecordCommands().StartRecording();
    if (form->FState != asRecording || !formatSet || form->Session().Doc().FFormat.nSamplesPerSec != kRate ||
        form->Session().Doc().FFormat.nChannels != 2 || form->Session().Doc().FFormat.wBitsPerSample != 16) {
        std::fprintf(stderr, "the recording did not start at %u Hz stereo 16-bit\n", kRate);
        return 3;
    }
    const std::string mainTask = "/proc/self/task/" + std::to_string(getpid());
    const std::string recTask = swbench::ThreadFolder(kRecThreadName);

    QTimer repaint;
    if (repaintMs > 0) {
        QObject::connect(&repaint, &QTimer::timeout, [&] {
            form->pbWave->repaint();
            form->pbTimeRange->repaint();
            if (form->RecordCommands().VolumeMeter1) form->RecordCommands().VolumeMeter1->repaint();
            if (auto* list = form->findChild<QAbstractItemView*>()) list->viewport()->repaint();
        });
        repaint.start(repaintMs);
    }

    // Half a second of the monitor's silence first, as a user starts the record after Record.
    QEventLoop loop;
    QTimer::singleShot(500, &loop, &QEventLoop::quit);
    loop.exec();
    const double mainStart = swbench::ThreadCpuSeconds(mainTask);
    const double processStart = ProcessCpuSeconds();
    const pid_t player = Play(raw);
    int status = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (waitpid(player, &status, WNOHANG) == player) loop.quit();
    });
    poll.start(50);
    loop.exec();
    poll.stop();
    QTimer::singleShot(700, &loop, &QEventLoop::quit);  // the end of the side through the device
    loop.exec();
    const double recCpu = swbench::ThreadCpuSeconds(recTask);
    const double mainCpu = swbench::ThreadCpuSeconds(mainTask) - mainStart;
    const double processCpu = ProcessCpuSeconds() - processStart;
    const std::string load = LoadAverage();
    const uint32_t position = form->RecordCommands().GetRecordPosition();
    const size_t liveSplits = form->RecordCommands().Recorder.Splits().size();
    form->RecordCommands().StopRecording();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (form->FState == asRecording && std::chrono::steady_clock::now() < end)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    repaint.stop();

    const std::vector<uint8_t> file = ReadFile(recorded);
    const std::vector<uint8_t> got(file.size() > 44 ? file.begin() + 44 : file.end(), file.end());
    const TComparison c = Compare(played, got);
    const double minutes = double(position) / (kRate * kFrameBytes) / 60;
    const double playedMinutes = double(played.size()) / (kRate * kFrameBytes) / 60;
    std::printf("audio %.2f min  played %.2f min  missing %llu  foreign %llu  rec-thread %.4f s/min  "
                "main %.3f s/min  process %.3f s/min  live-splits %zu (%s)  repaint-ms %d  load %s\n",
                minutes, playedMinutes, (unsigned long long)c.Missing, (unsigned long long)c.Foreign,
                recCpu / minutes, mainCpu / playedMinutes, processCpu / playedMinutes, liveSplits,
                relative ? "relative" : "fixed", repaintMs,
                load.c_str());
    const bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && c.Found && c.Missing == 0 && c.Foreign == 0;
    if (!c.Found) std::fprintf(stderr, "the played side is not in the recording\n");
    forms.reset();
    std::remove(raw.c_str());
    std::remove(recorded.c_str());
    std::remove((std::string(work) + "/settings.ini").c_str());
    rmdir(work);
    if (!module.empty()) swtest::Output("pactl unload-module " + module);
    if (serverDir[std::strlen(serverDir) - 1] != 'X') swtest::Output(std::string("rm -rf ") + serverDir);
    return ok ? 0 : 1;
}
