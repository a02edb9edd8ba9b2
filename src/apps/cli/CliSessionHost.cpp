#include "cli/CliSessionHost.h"

#include "cli/CliProgress.h"

namespace sw::cli {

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
