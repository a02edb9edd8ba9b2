#pragma once
// Progress of the command line's long jobs: a bar on stderr when stderr is a terminal, and
// Ctrl+C (SIGINT), SIGTERM and SIGHUP as the Abort button while a job runs. The command
// line's only thread.
#include <iosfwd>
#include <memory>
#include <string>

#include "output/TrackWriter.h"
#include "platform/ShutdownSignals.h"

namespace sw::cli {

class TCliProgress : public TExportProgress {
public:
    // Draws only when stderr is a terminal; the export's reports go to report.
    explicit TCliProgress(std::ostream& report);
    ~TCliProgress() override;
    TCliProgress(const TCliProgress&) = delete;
    TCliProgress& operator=(const TCliProgress&) = delete;

    void Begin(const std::string& description, uint32_t maximum) override;
    void Step(uint32_t position) override;
    bool Aborted() const override;
    void End() override;
    // The bar names the job only, not the track.
    void Describe(const std::string&) override {}
    // "NAME: N clicks repaired", a line for each track.
    void Repaired(const std::string& name, uint32_t clicks) override;
    // The signal that aborted the last job, or 0.
    int StopSignal() const;

private:
    void Draw(uint32_t position);

    std::ostream& fReport;
    bool fDraw;
    bool fRunning = false;
    bool fDrawn = false;
    std::string fDescription;
    uint32_t fMaximum = 0;
    int fShownPercent = -1;
    // While a job runs; a second signal of a kind ends the program at once.
    std::unique_ptr<TShutdownSignals> fSignals;
    int fStopSignal = 0;
};

}  // namespace sw::cli
