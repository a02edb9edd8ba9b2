#include "cli/CliProgress.h"

#include <atomic>
#include <csignal>
#include <cstdio>

#include <unistd.h>

namespace sw::cli {

namespace {

std::atomic<bool> gInterrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

extern "C" void OnInterrupt(int) { gInterrupted.store(true); }

struct sigaction gPreviousAction;

// SA_RESETHAND: a second Ctrl+C, while the job finishes its block, ends the program at once.
void CatchInterrupt() {
    gInterrupted = false;
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    sigaction(SIGINT, &action, &gPreviousAction);
}

void ReleaseInterrupt() { sigaction(SIGINT, &gPreviousAction, nullptr); }

constexpr int kBarWidth = 30;  // characters between the brackets

}  // namespace

TCliProgress::TCliProgress() : fDraw(isatty(STDERR_FILENO) == 1) {}

TCliProgress::~TCliProgress() {
    if (fRunning) End();
}

void TCliProgress::Begin(const std::string& description, uint32_t maximum) {
    if (fRunning) End();
    fRunning = true;
    fDescription = description;
    fMaximum = maximum;
    fShownPercent = -1;
    CatchInterrupt();
    Draw(0);
}

void TCliProgress::Step(uint32_t position) { Draw(position); }

bool TCliProgress::Aborted() const { return gInterrupted.load(); }

void TCliProgress::End() {
    if (!fRunning) return;
    fRunning = false;
    ReleaseInterrupt();
    if (fDrawn) {
        std::fputs("\r\033[K", stderr);  // leave the line as it was for what follows
        std::fflush(stderr);
        fDrawn = false;
    }
}

// Redrawn only when the percentage changes: a large file has thousands of blocks.
void TCliProgress::Draw(uint32_t position) {
    if (!fDraw) return;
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
