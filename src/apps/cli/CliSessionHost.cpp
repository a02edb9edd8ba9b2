/*
 * Gives each reading or export job its own progress bar, which lives just as long as the job,
 * answers every question with no, and writes warnings as lines on err.
 */
#include "cli/CliSessionHost.h"

#include <iostream>

#include "cli/CliProgress.h"

namespace sw::cli {

TCliSessionHost::TCliSessionHost() : fErr(std::cerr) {}

void TCliSessionHost::Warn(const std::string& message) { fErr << message << "\n"; }

TSessionAnswer TCliSessionHost::Ask(const std::string&, unsigned, TSessionAnswer) { return saNo; }

void TCliSessionHost::RunReading(const std::function<void(TProgress&)>& job) {
    TCliProgress progress;
    job(progress);
}

void TCliSessionHost::RunExport(const std::function<void(TExportProgress&)>& job) {
    TCliProgress progress;
    job(progress);
}

}  // namespace sw::cli
