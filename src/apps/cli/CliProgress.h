#pragma once
// Progress of the command line's long jobs: a bar on stderr when stderr is a terminal, and
// Ctrl+C (SIGINT) as the Abort button while a job runs. The command line's only thread.
#include <string>

#include "output/TrackWriter.h"

namespace sw::cli {

class TCliProgress : public TExportProgress {
public:
    TCliProgress();  // draws only when stderr is a terminal
    ~TCliProgress() override;
    TCliProgress(const TCliProgress&) = delete;
    TCliProgress& operator=(const TCliProgress&) = delete;

    void Begin(const std::string& description, uint32_t maximum) override;
    void Step(uint32_t position) override;
    bool Aborted() const override;
    void End() override;
    // The bar names the job only, not the track.
    void Describe(const std::string&) override {}

private:
    void Draw(uint32_t position);

    bool fDraw;
    bool fRunning = false;
    bool fDrawn = false;
    std::string fDescription;
    uint32_t fMaximum = 0;
    int fShownPercent = -1;
};

}  // namespace sw::cli
