// Exports a document cut into equal checked tracks, as Save does, for export_bench.sh.
//
//   sw_export_bench FILE.wav OUTDIR TRACKS [WORKERS]
//
// Opens FILE as the editor does but skips the peak scan (export never reads the peaks), cuts
// it into TRACKS tracks at sector boundaries and writes them into OUTDIR on WORKERS threads
// (default, or 0: as many as Save uses). Status 1 with the
// message on stderr when anything fails.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "audio/WaveDocument.h"
#include "core/output/ExportTesting.h"
#include "core/output/QuietExportProgress.h"
#include "output/TrackWriter.h"

namespace {

class TNoPeaks : public sw::TOpenObserver {
public:
    void LoadingStarted(uint64_t) override {}
    void ReadPeaks(sw::TMmioFile&, uint32_t*, sw::TSampleKind, uint32_t, uint32_t) override {}
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: %s FILE.wav OUTDIR TRACKS [WORKERS]\n", argv[0]);
        return 2;
    }
    try {
        sw::TWaveDocument doc;
        TNoPeaks observer;
        sw::OpenWaveDocument(doc, argv[1], observer);
        const unsigned count = unsigned(std::strtoul(argv[3], nullptr, 10));
        sw::TTrackList tracks;
        tracks.Reset(doc.FBaseName, doc.FDataSize, 0);
        const std::array<uint32_t, 8> colors{};
        for (unsigned k = 1; k < count; ++k)
            tracks.Split(uint32_t(uint64_t(doc.FDataSize) * k / count), doc.FSectorBytes,
                         doc.FDataSize, doc.FBaseName, colors);
        if (tracks.Count() != count) {
            std::fprintf(stderr, "made %zu tracks, not %u\n", tracks.Count(), count);
            return 1;
        }
        swtest::TQuietExportProgress progress;
        const std::vector<sw::TTrackToWrite> items = sw::TracksToWrite(tracks);
        const unsigned asked = argc == 5 ? unsigned(std::strtoul(argv[4], nullptr, 10)) : 0;
        sw::WriteTracks(items, doc.FWaveFile, doc.FDataOffset, doc.FFormat, sw::OutputFolderOf(argv[2]),
                        progress, sw::TSourceReadErrors::Export, sw::TExportOptions{},
                        asked ? asked : sw::ExportWorkers(items));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
