// Undo and redo through the editing session alone, as the command line holds it: N splits in
// ascending order on a 100-minute document (44100 Hz, 16-bit stereo, its data a hole read by
// nobody), then N undos, then N redos, for N = 500 and N = 5,000. Reports the median time per
// step of each phase over the runs and the ratio of the 5,000 figure to the 500 one: a step
// that stores only what changed keeps each ratio near 1 (linear cost in all).
//
// usage: undo_bench [RUNS]   (default 7, at least 5)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "session/EditorSession.h"
#include "CdWavHeader.h"
#include "Median.h"

namespace {

using Clock = std::chrono::steady_clock;

class TQuietHost final : public sw::TSessionHost {
public:
    sw::TSessionAnswer Ask(const std::string&, unsigned, sw::TSessionAnswer) override { return sw::saYes; }
    void ShowStatus(const std::string&) override {}
    void Warn(const std::string&) override {}
    void RunReading(const std::function<void(sw::TProgress&)>&) override {}
    void RunExport(const std::function<void(sw::TExportProgress&)>&) override {}
    void Changed(sw::TSessionChange) override {}
};

struct TPhases {
    double split, undo, redo;  // seconds per step
};

void Fail(const char* what, size_t rows) {
    std::fprintf(stderr, "undo_bench: %s (%zu rows)\n", what, rows);
    std::exit(1);
}

TPhases Run(const std::string& wav, int n) {
    TQuietHost host;
    sw::TEditorSession session(host);
    session.Open(wav, sw::TOpenPeaks::Skip);
    const uint32_t step = kHundredMinutesBytes / kCdSectorBytes / uint32_t(n + 1) * kCdSectorBytes;
    const auto t0 = Clock::now();
    for (int i = 1; i <= n; ++i) session.SplitAt(int64_t(i) * step);
    const auto t1 = Clock::now();
    if (session.Tracks().Count() != size_t(n) + 1) Fail("splits missing", session.Tracks().Count());
    for (int i = 0; i < n; ++i) session.Undo();
    const auto t2 = Clock::now();
    if (session.Tracks().Count() != 1 || session.Modified()) Fail("undo did not go back", session.Tracks().Count());
    for (int i = 0; i < n; ++i) session.Redo();
    const auto t3 = Clock::now();
    if (session.Tracks().Count() != size_t(n) + 1) Fail("redo did not come back", session.Tracks().Count());
    const auto per = [n](Clock::duration d) { return std::chrono::duration<double>(d).count() / n; };
    return {per(t1 - t0), per(t2 - t1), per(t3 - t2)};
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = std::max(5, argc > 1 ? std::atoi(argv[1]) : 7);
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = std::string(tmp ? tmp : "/tmp") + "/undo_benchXXXXXX";
    if (!::mkdtemp(folder.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string wav = folder + "/hundred.wav";
    const std::string h = CdWavHeader(kHundredMinutesBytes);
    std::ofstream(wav, std::ios::binary).write(h.data(), std::streamsize(h.size()));
    if (::truncate(wav.c_str(), off_t(h.size()) + off_t(kHundredMinutesBytes)) != 0) {
        std::perror("truncate");
        return 1;
    }

    std::printf("undo_bench: splits, undos, redos through the session, %d runs; median per step\n", runs);
    std::printf("  rows      split       undo        redo\n");
    TPhases medians[2]{};
    const int sizes[2] = {500, 5000};
    for (int k = 0; k < 2; ++k) {
        std::vector<double> split, undo, redo;
        for (int run = 0; run < runs; ++run) {
            const TPhases p = Run(wav, sizes[k]);
            split.push_back(p.split);
            undo.push_back(p.undo);
            redo.push_back(p.redo);
        }
        medians[k] = {Median(split), Median(undo), Median(redo)};
        std::printf("  %5d   %7.2f us  %7.2f us  %7.2f us\n", sizes[k], medians[k].split * 1e6,
                    medians[k].undo * 1e6, medians[k].redo * 1e6);
    }
    std::printf("  ratio 5000/500: split %.2f, undo %.2f, redo %.2f (linear cost: near 1)\n",
                medians[1].split / medians[0].split, medians[1].undo / medians[0].undo,
                medians[1].redo / medians[0].redo);
    std::remove(wav.c_str());
    ::rmdir(folder.c_str());
    return 0;
}
