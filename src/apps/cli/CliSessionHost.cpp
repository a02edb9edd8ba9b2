#include "cli/CliSessionHost.h"

#include <csignal>
#include <iostream>

#include "cli/Cli.h"
#include "cli/CliProgress.h"

namespace sw::cli {

namespace {

// Ctrl+C keeps the job's own "cancelled" error; the signals of an ending session stop the
// program even when the job got to its end.
template <typename Progress>
void RunJob(const std::function<void(Progress&)>& job, std::ostream& err) {
    TCliProgress progress(err);
    auto stopIfSignalled = [&progress] {
        progress.End();
        if (const int signal = progress.StopSignal(); signal == SIGTERM || signal == SIGHUP)
            throw EStopSignal(signal);
    };
    try {
        job(progress);
    } catch (const EUserError&) {
        stopIfSignalled();
        throw;
    }
    stopIfSignalled();
}

}  // namespace

TCliSessionHost::TCliSessionHost() : fErr(std::cerr) {}

void TCliSessionHost::Warn(const std::string& message) { fErr << message << "\n"; }

TSessionAnswer TCliSessionHost::Ask(const std::string&, unsigned, TSessionAnswer) { return saNo; }

void TCliSessionHost::RunReading(const std::function<void(TProgress&)>& job) { RunJob(job, fErr); }

void TCliSessionHost::RunExport(const std::function<void(TExportProgress&)>& job) { RunJob(job, fErr); }

}  // namespace sw::cli
