#pragma once
// The editing session's host on the command line: no questions (a cue sheet naming another
// file loads into the file given), progress as the terminal bar, warnings on err (stderr
// unless told), nothing to repaint.
#include <iosfwd>

#include "session/SessionHost.h"

namespace sw::cli {

class TCliSessionHost final : public TSessionHost {
public:
    TCliSessionHost();
    explicit TCliSessionHost(std::ostream& err) : fErr(err) {}
    TSessionAnswer Ask(const std::string& question, unsigned answers, TSessionAnswer byDefault) override;
    void ShowStatus(const std::string&) override {}
    void ShowNotice(const std::string& text) override { fErr << text << "\n"; }
    void Warn(const std::string& message) override;
    void RunReading(const std::function<void(TProgress&)>& job) override;
    void RunExport(const std::function<void(TExportProgress&)>& job) override;
    void Changed(TSessionChange) override {}

private:
    std::ostream& fErr;
};

}  // namespace sw::cli
