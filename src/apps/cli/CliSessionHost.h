#pragma once
// The editing session's host on the command line: no questions (a cue sheet naming another
// file loads into the file given), progress as the terminal bar, nothing to repaint.
#include "session/SessionHost.h"

namespace sw::cli {

class TCliSessionHost final : public TSessionHost {
public:
    TSessionAnswer Ask(const std::string& question, unsigned answers, TSessionAnswer byDefault) override;
    void ShowStatus(const std::string&) override {}
    void RunReading(const std::function<void(TProgress&)>& job) override;
    void RunExport(const std::function<void(TExportProgress&)>& job) override;
    void Changed(TSessionChange) override {}
};

}  // namespace sw::cli
