/*
 * Carries the recorder's messages from the queue to the recorder and shows its reports on the
 * terminal. Pump passes messages on to HandleMessage; the Show methods store the latest level or
 * byte count and redraw one shared line. Text for err clears that line first.
 */
#include "cli/CliRecorderHost.h"

#include <cmath>
#include <cstdio>
#include <ostream>

#include "tracks/TimeText.h"

namespace sw::cli {

namespace {

constexpr int kBarWidth = 30;
constexpr double kBarFloorDb = -60;  // the bar's left end

}  // namespace

TCliRecorderHost::TCliRecorderHost(std::ostream& err, bool draw, const WAVEFORMATEX& format)
    : fErr(err), fDraw(draw), fFormat(format) {}

TCliRecorderHost::~TCliRecorderHost() { ClearBar(); }

void TCliRecorderHost::Pump(int waitMs) {
    TMessage m;
    if (!fQueue.Get(m, waitMs)) return;
    do {
        if (Recorder) Recorder->HandleMessage(m);
    } while (fQueue.TryGet(m));
}

void TCliRecorderHost::ShowLevel(int16_t peak) {
    ++Reports;
    fPeak = peak;
    Draw();
}

void TCliRecorderHost::ShowRecordedBytes(uint64_t bytes) {
    fBytes = bytes;
    Draw();
}

void TCliRecorderHost::StopRequested() {
    // Tells a stop the recorder asked for from one the record command makes by calling Stop
    // itself.
    StopCriterionMet = true;
    if (Recorder) Recorder->Stop();
}

void TCliRecorderHost::RecordingStopped() { ClearBar(); }

void TCliRecorderHost::SideEnded(const std::string& text) {
    ClearBar();
    fErr << text << "\n";
}

void TCliRecorderHost::ShowError(const std::string& text) {
    ClearBar();
    Errors.push_back(text);
    fErr << text << "\n";
}

// The time recorded and the last buffer's largest sample, in dBFS, as a bar.
void TCliRecorderHost::Draw() {
    if (!fDraw) return;
    // Zero has no logarithm, so it takes the floor. A peak of 16384 gives about -6.0 dB, 54 of the
    // 60 dB above the floor, and fills 27 of 30 characters.
    const double db = fPeak <= 0 ? kBarFloorDb : std::max(kBarFloorDb, 20 * std::log10(fPeak / 32767.0));
    const int full = int((db - kBarFloorDb) / -kBarFloorDb * kBarWidth + 0.5);
    char bar[kBarWidth + 1];
    for (int i = 0; i < kBarWidth; ++i) bar[i] = i < full ? '#' : '-';
    bar[kBarWidth] = '\0';
    std::fprintf(stderr, "\rRecording %s [%s] %5.1f dB", FormatTime(fBytes, fFormat).c_str(), bar, db);
    std::fflush(stderr);
    fDrawn = true;
}

void TCliRecorderHost::ClearBar() {
    if (!fDrawn) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    fDrawn = false;
}

}  // namespace sw::cli
