/*
 * Opens and reads one document on a worker thread, from construction until Take or the destructor
 * joins it. Run hands OpenWaveDocument an observer that is also the progress of its own reads, so
 * fStop reaches them through Aborted. The result waits in fDoc, with fOpened telling whether it
 * may be taken.
 */
#include "session/OpenAhead.h"

#include <system_error>
#include <utility>

namespace sw {

TOpenAhead::TOpenAhead(std::string path) : fPath(std::move(path)) {
    try {
        fThread = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
        // No thread: the session opens the file itself.
    }
}

TOpenAhead::~TOpenAhead() {
    fStop = true;
    if (fThread.joinable()) fThread.join();
}

void TOpenAhead::Run() {
    struct TQuiet final : TOpenObserver, TProgress {
        const std::atomic<bool>& stop;
        explicit TQuiet(const std::atomic<bool>& s) : stop(s) {}
        void LoadingStarted(uint64_t) override {}
        void ReadPeaks(TMmioFile& file, uint32_t* table, TSampleKind kind, uint32_t sectorBytes,
                       uint32_t count) override {
            sw::ReadPeaks(file, table, kind, sectorBytes, count, *this);
        }
        bool ReadSectors(TMmioFile& file, const TSectorTables& tables, TSampleKind kind, uint32_t sectorBytes,
                         uint32_t count) override {
            sw::ReadSectors(file, tables, kind, sectorBytes, count, *this);
            return tables.Levels != nullptr;
        }
        void Begin(const std::string&, uint32_t) override {}
        void Step(uint32_t) override {}
        bool Aborted() const override { return stop.load(); }
        void End() override {}
    } quiet(fStop);
    try {
        OpenWaveDocument(fDoc, fPath, quiet);
        // Reached only when the opening did not throw, so after a failure Take refuses whatever
        // fDoc holds.
        fOpened = true;
    } catch (...) {
        // Reported, if it still fails, by the session's own opening.
    }
}

bool TOpenAhead::Take(const std::string& path, TWaveDocument& doc) {
    if (fThread.joinable()) fThread.join();
    // The join above is what lets fOpened and fDoc be read without a lock. Paths are compared as
    // text, so another spelling of the same file gives false.
    if (!fOpened || path != fPath) return false;
    fOpened = false;
    doc = std::move(fDoc);
    return true;
}

}  // namespace sw
