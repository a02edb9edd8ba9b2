#pragma once
#include <cstdint>
#include <string>

#include "output/TrackWriter.h"

namespace swtest {

// An export's progress that shows nothing and never aborts.
class TQuietExportProgress : public sw::TExportProgress {
public:
    void Begin(const std::string&, uint32_t) override {}
    void Step(uint32_t) override {}
    bool Aborted() const override { return false; }
    void End() override {}
    void Describe(const std::string&) override {}
};

}  // namespace swtest
