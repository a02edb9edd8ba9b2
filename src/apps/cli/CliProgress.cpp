/*
 * Shows a running job's percentage as a one-line bar on the terminal and lets shutdown signals
 * abort the job. Begin installs the signal watcher and draws the first bar, Step redraws it, and
 * End keeps the signal received, drops the watcher and wipes the line. Begin and the destructor
 * both end a job still running.
 */
#include "cli/CliProgress.h"

#include <cstdio>
#include <ostream>

#include <unistd.h>

namespace sw::cli {

namespace {

constexpr int kBarWidth = 30;  // characters between the brackets

}  // namespace

TCliProgress::TCliProgress(std::ostream& report) : fReport(report), fDraw(isatty(STDERR_FILENO) == 1) {}

void TCliProgress::Repaired(const std::string& name, uint32_t clicks) {
    // Below the bar, which End clears.
    if (fDrawn) {
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
        fDrawn = false;
        // No percentage equals -1, so the next Step draws the bar again even at an unchanged
        // percentage.
        fShownPercent = -1;
    }
    fReport << name << ": " << clicks << (clicks == 1 ? " click" : " clicks") << " repaired\n";
}

TCliProgress::~TCliProgress() {
    if (fRunning) End();
}

void TCliProgress::Begin(const std::string& description, uint32_t maximum) {
    if (fRunning) End();
    fRunning = true;
    fDescription = description;
    fMaximum = maximum;
    fShownPercent = -1;
    fStopSignal = 0;
    fSignals = std::make_unique<TShutdownSignals>(true);
    Draw(0);
}

void TCliProgress::Step(uint32_t position) { Draw(position); }

bool TCliProgress::Aborted() const { return fSignals && fSignals->Received() != 0; }

int TCliProgress::StopSignal() const {
    return fSignals ? fSignals->Received() : fStopSignal;
}

void TCliProgress::End() {
    if (!fRunning) return;
    fRunning = false;
    // Read before the reset destroys the watcher; afterwards StopSignal answers from this copy.
    fStopSignal = fSignals->Received();
    fSignals.reset();
    if (fDrawn) {
        std::fputs("\r\033[K", stderr);  // leave the line as it was for what follows
        std::fflush(stderr);
        fDrawn = false;
    }
}

// Redrawn only when the percentage changes: a large file has thousands of blocks.
void TCliProgress::Draw(uint32_t position) {
    if (!fDraw) return;
    // Widened to 64 bits, as position * 100 overflows 32 bits above 42949672.
    const int percent = fMaximum == 0 ? 100 : int(uint64_t(position) * 100 / fMaximum);
    if (percent == fShownPercent) return;
    fShownPercent = percent;
    char bar[kBarWidth + 1];
    const int full = percent * kBarWidth / 100;
    for (int i = 0; i < kBarWidth; ++i) bar[i] = i < full ? '#' : '-';
    bar[kBarWidth] = '\0';
    std::fprintf(stderr, "\r%s [%s] %3d%%", fDescription.c_str(), bar, percent);
    std::fflush(stderr);
    fDrawn = true;
}

}  // namespace sw::cli
