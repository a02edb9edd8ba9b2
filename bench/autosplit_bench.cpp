// Auto-split of a 100-minute document (44100 Hz, 16-bit stereo, 450,000 sectors) whose
// silences come in three lengths, so three minimum-silence settings give 99, 500 and 5,000
// splits. Two paths over the same sparse WAV file: the editor's (TMainForm::AutoSplit, list
// view included, offscreen), and the command line's (the editing session alone, with a host
// that shows nothing, as splicewell-cli split --auto runs it).
// Reports the median over the runs of each time and the per-split cost at 5,000 splits as a
// ratio to that at 500: the targets are under 0.2 s for 99 splits and a ratio of at most 2.
//
// usage: autosplit_bench [RUNS]   (default 7, at least 5)
#include <QApplication>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "mainwindow/Startup.h"
#include "session/EditorSession.h"
#include "CdWavHeader.h"
#include "Median.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kSectorBytes = 2352;
constexpr uint32_t kSectors = 450000;
constexpr uint32_t kDataBytes = kSectors * kSectorBytes;

// Loud single sectors between silences: 99 of 1200 sectors, 401 of 300, 4,500 of 45; the
// rest of the document after the last gap is loud.
constexpr uint32_t kLongGap = 1200, kMidGap = 300, kShortGap = 45;
struct TSetting {
    uint32_t minRun;
    size_t splits;
};
constexpr std::array<TSetting, 3> kSettings{{{1000, 99}, {250, 500}, {40, 5000}}};

// true for a loud sector.
std::vector<bool> Layout() {
    std::vector<bool> loud;
    loud.reserve(kSectors);
    int longGaps = 0, midGaps = 0;
    for (int g = 0; g < 5000; ++g) {
        loud.push_back(true);
        uint32_t gap = kShortGap;
        if (g % 50 == 25 && longGaps < 99) {
            gap = kLongGap;
            ++longGaps;
        } else if (g % 10 == 5 && midGaps < 401) {
            gap = kMidGap;
            ++midGaps;
        }
        loud.insert(loud.end(), gap, false);
    }
    loud.resize(kSectors, true);
    return loud;
}

// A WAV file whose silences are holes: each loud sector holds one loud sample frame.
bool WriteSparseWav(const std::string& path, const std::vector<bool>& loud) {
    const std::string h = CdWavHeader(kDataBytes);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    bool ok = ::write(fd, h.data(), h.size()) == ssize_t(h.size()) &&
              ::ftruncate(fd, off_t(h.size()) + off_t(kDataBytes)) == 0;
    const unsigned char frame[4] = {0x30, 0x75, 0xD0, 0x8A};  // +30000, -30000
    for (uint32_t s = 0; ok && s < kSectors; ++s)
        if (loud[s]) ok = ::pwrite(fd, frame, 4, off_t(h.size()) + off_t(s) * kSectorBytes) == 4;
    return ::close(fd) == 0 && ok;
}

// The command line's host: no questions, no progress shown, nothing to repaint.
class TQuietHost final : public sw::TSessionHost {
public:
    sw::TSessionAnswer Ask(const std::string&, unsigned, sw::TSessionAnswer) override { return sw::saNo; }
    void ShowStatus(const std::string&) override {}
    void Warn(const std::string&) override {}
    void RunReading(const std::function<void(sw::TProgress&)>& job) override { job(fProgress); }
    void RunExport(const std::function<void(sw::TExportProgress&)>& job) override { job(fProgress); }
    void Changed(sw::TSessionChange) override {}

private:
    struct TNoProgress final : sw::TExportProgress {
        void Begin(const std::string&, uint32_t) override {}
        void Step(uint32_t) override {}
        bool Aborted() const override { return false; }
        void End() override {}
        void Describe(const std::string&) override {}
    } fProgress;
};

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

void Report(const char* path, const std::array<std::vector<double>, 3>& times) {
    const double t99 = Median(times[0]), t500 = Median(times[1]), t5000 = Median(times[2]);
    std::printf("  %s\n", path);
    for (size_t k = 0; k < kSettings.size(); ++k)
        std::printf("    %4zu splits (median)          %9.2f ms  %7.2f us per split\n", kSettings[k].splits,
                    Median(times[k]) * 1e3, Median(times[k]) / double(kSettings[k].splits) * 1e6);
    std::printf("    99 splits                      %s (target < 200 ms)\n", t99 < 0.2 ? "ok" : "SLOW");
    std::printf("    per split 5000 / 500           %.2f (target <= 2)\n", (t5000 / 5000) / (t500 / 500));
}

}  // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    const int runs = std::max(5, argc > 1 ? std::atoi(argv[1]) : 7);
    QApplication app(argc, argv);

    const std::vector<bool> loud = Layout();

    const char* tmp = std::getenv("TMPDIR");
    std::string folder = std::string(tmp ? tmp : "/tmp") + "/autosplit_benchXXXXXX";
    if (!::mkdtemp(folder.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string wav = folder + "/hundred.wav";
    const std::string settings = folder + "/settings.reg";
    if (!WriteSparseWav(wav, loud)) {
        std::perror("writing the WAV file");
        return 1;
    }

    int status = 0;
    std::array<std::vector<double>, 3> editor, core;
    {
        auto forms = sw::CreateStartupForms(sw::TSettingsStore(settings));
        sw::TMainForm& form = *forms->MainForm;
        form.show();
        form.OpenWaveFile(QString::fromStdString(wav));
        QApplication::processEvents();
        for (int run = 0; run < runs; ++run) {
            for (size_t k = 0; k < kSettings.size(); ++k) {
                const auto start = Clock::now();
                form.TrackCommands().AutoSplit(-512, 512, 50, kSettings[k].minRun);
                QApplication::processEvents();  // the list's repaint
                editor[k].push_back(Seconds(Clock::now() - start));
                if (form.Session().Tracks().Count() != kSettings[k].splits + 1) {
                    std::fprintf(stderr, "editor: expected %zu rows, got %zu\n", kSettings[k].splits + 1,
                                 form.Session().Tracks().Count());
                    status = 1;
                }
            }
        }
        form.Session().SetModified(false);
    }

    {
        TQuietHost host;
        sw::TEditorSession session(host);
        session.Open(wav);
        for (int run = 0; run < runs; ++run) {
            for (size_t k = 0; k < kSettings.size(); ++k) {
                const auto start = Clock::now();
                session.AutoSplit(-512, 512, 50, kSettings[k].minRun);
                core[k].push_back(Seconds(Clock::now() - start));
                if (session.Tracks().Count() != kSettings[k].splits + 1) {
                    std::fprintf(stderr, "command line: expected %zu rows, got %zu\n", kSettings[k].splits + 1,
                                 session.Tracks().Count());
                    status = 1;
                }
            }
        }
    }

    std::remove(wav.c_str());
    std::remove(settings.c_str());
    ::rmdir(folder.c_str());

    std::printf("autosplit_bench: 100-minute document, 450,000 sectors, %d runs\n", runs);
    Report("editor (TMainForm::AutoSplit, list view, offscreen)", editor);
    Report("command line (the editing session, no host output)", core);
    return status;
}
