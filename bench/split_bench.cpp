// 5,000 splits in ascending order through TMainForm::SplitAt on a 100-minute document
// (44100 Hz, 16-bit stereo), list view included, on the offscreen platform.
// Reports the median over the runs of the total time and of the per-split cost around 500
// rows (splits 450-550) and around 5,000 rows (splits 4950-5000), and their ratio: the
// target is a ratio of at most 2. Then the same splits in descending and in shuffled order:
// the median total of each beside the ascending one. Last the process's peak resident set:
// with ORDER only that order runs, so that peaks of the orders can be set side by side.
//
// usage: split_bench [RUNS [ORDER]]   (RUNS default 7, at least 5; ORDER ascending, descending
//                                      or shuffled, default all three)
#include <QAbstractItemModel>
#include <QApplication>
#include <QTreeView>
#include <algorithm>
#include <chrono>
#include <random>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "mainwindow/Startup.h"
#include "CdWavHeader.h"
#include "Median.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kSectorBytes = kCdSectorBytes;
constexpr uint32_t kDataBytes = kHundredMinutesBytes;
constexpr int kSplits = 5000;
constexpr uint32_t kStepSectors = 89;  // 5,000 steps stay inside 100 minutes

// The header of a WAV file whose data chunk is a hole: reading it costs next to nothing.
bool WriteSparseWav(const std::string& path) {
    const std::string h = CdWavHeader(kDataBytes);
    std::ofstream(path, std::ios::binary).write(h.data(), std::streamsize(h.size()));
    return ::truncate(path.c_str(), off_t(h.size()) + off_t(kDataBytes)) == 0;
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The list view shows as many rows as the session holds, the last one named as the session
// names it.
bool ViewMatches(sw::TMainForm& form) {
    const QAbstractItemModel* model = form.TrackList->model();
    const size_t rows = form.Session().Tracks().Count();
    if (size_t(model->rowCount()) != rows || rows == 0) return false;
    const QString last = model->index(int(rows) - 1, 0).data().toString();
    return last.toStdString() == form.Session().Tracks().Row(rows - 1).Name;
}

long PeakKiB() {
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

double MeanOf(const std::vector<double>& v, int from, int to) {
    double sum = 0;
    for (int i = from; i <= to; ++i) sum += v[size_t(i)];
    return sum / (to - from + 1);
}

}  // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    const int runs = std::max(5, argc > 1 ? std::atoi(argv[1]) : 7);
    const char* only = argc > 2 ? argv[2] : nullptr;
    if (only && std::strcmp(only, "ascending") && std::strcmp(only, "descending") && std::strcmp(only, "shuffled")) {
        std::fprintf(stderr, "split_bench: ORDER is ascending, descending or shuffled, not %s\n", only);
        return 2;
    }
    const auto wanted = [only](const char* order) { return !only || std::strcmp(only, order) == 0; };
    QApplication app(argc, argv);

    const char* tmp = std::getenv("TMPDIR");
    std::string folder = std::string(tmp ? tmp : "/tmp") + "/split_benchXXXXXX";
    if (!::mkdtemp(folder.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string wav = folder + "/hundred.wav";
    const std::string settings = folder + "/settings.reg";
    if (!WriteSparseWav(wav)) {
        std::perror("truncate");
        return 1;
    }

    std::vector<double> totals, near500, near5000;
    std::vector<std::pair<const char*, double>> otherOrders;  // order, median total (s)
    {
        auto forms = sw::CreateStartupForms(sw::TSettingsStore(settings));
        sw::TMainForm& form = *forms->MainForm;
        form.show();
        form.OpenWaveFile(QString::fromStdString(wav));
        QApplication::processEvents();

        std::vector<double> each(kSplits + 1);
        for (int run = 0; run < runs && wanted("ascending"); ++run) {
            form.TrackCommands().ResetTracks();
            QApplication::processEvents();
            const auto start = Clock::now();
            for (int i = 1; i <= kSplits; ++i) {
                const auto before = Clock::now();
                form.TrackCommands().SplitAt(uint64_t(i) * kStepSectors * kSectorBytes);
                each[size_t(i)] = Seconds(Clock::now() - before);
            }
            QApplication::processEvents();  // the list's one repaint
            totals.push_back(Seconds(Clock::now() - start));
            if (form.Session().Tracks().Count() != size_t(kSplits) + 1 || !ViewMatches(form)) {
                std::fprintf(stderr, "expected %d rows in the list and its view, got %zu\n", kSplits + 1,
                             form.Session().Tracks().Count());
                return 1;
            }
            // Split i leaves i + 1 rows.
            near500.push_back(MeanOf(each, 450, 550));
            near5000.push_back(MeanOf(each, 4950, 5000));
        }
        // The other orders: a split before many rows renames every row after it, which the
        // list view shows.
        for (const char* order : {"descending", "shuffled"}) {
            if (!wanted(order)) continue;
            std::vector<int> steps(kSplits);
            for (int i = 0; i < kSplits; ++i) steps[size_t(i)] = i + 1;
            if (order[0] == 'd') std::reverse(steps.begin(), steps.end());
            else std::shuffle(steps.begin(), steps.end(), std::mt19937(7));
            std::vector<double> orderTotals;
            for (int run = 0; run < runs; ++run) {
                form.TrackCommands().ResetTracks();
                QApplication::processEvents();
                const auto start = Clock::now();
                for (int i : steps) form.TrackCommands().SplitAt(uint64_t(i) * kStepSectors * kSectorBytes);
                QApplication::processEvents();
                orderTotals.push_back(Seconds(Clock::now() - start));
                if (form.Session().Tracks().Count() != size_t(kSplits) + 1 || !ViewMatches(form)) {
                    std::fprintf(stderr, "%s: the list and its view differ\n", order);
                    return 1;
                }
            }
            otherOrders.emplace_back(order, Median(orderTotals));
        }
        form.Session().SetModified(false);
    }
    std::remove(wav.c_str());
    std::remove(settings.c_str());
    ::rmdir(folder.c_str());

    if (!totals.empty()) {
        const double a = Median(near500), b = Median(near5000);
        std::printf("split_bench: %d splits ascending, 100-minute document, %d runs\n", kSplits, runs);
        std::printf("  total (median)                 %.1f ms\n", Median(totals) * 1e3);
        std::printf("  per split near 500 rows        %.2f us\n", a * 1e6);
        std::printf("  per split near 5000 rows       %.2f us\n", b * 1e6);
        std::printf("  ratio 5000 / 500               %.2f (target <= 2)\n", b / a);
    } else {
        std::printf("split_bench: %d splits %s, 100-minute document, %d runs\n", kSplits, only, runs);
    }
    for (const auto& [order, total] : otherOrders) {
        if (totals.empty())
            std::printf("  total %-10s (median)       %.1f ms\n", order, total * 1e3);
        else
            std::printf("  total %-10s (median)       %.1f ms  (x%.2f of ascending)\n", order, total * 1e3,
                        total / Median(totals));
    }
    std::printf("  peak resident                  %.1f MB\n", double(PeakKiB()) / 1024);
    return 0;
}
