#pragma once
// The recorder's host on the command line: its own message queue, pumped by the record
// command's loop; a level bar on stderr when stderr is a terminal; errors and the end of side
// on err. The command line's only thread (the recording thread posts to the queue).
#include <iosfwd>
#include <string>
#include <vector>

#include "platform/MessageQueue.h"
#include "recording/Recorder.h"

namespace sw::cli {

class TCliRecorderHost final : public TRecorderHost {
public:
    // draw: show the level bar (stderr is a terminal).
    TCliRecorderHost(std::ostream& err, bool draw, const WAVEFORMATEX& format);
    ~TCliRecorderHost() override;
    TCliRecorderHost(const TCliRecorderHost&) = delete;
    TCliRecorderHost& operator=(const TCliRecorderHost&) = delete;

    // Set before the recording starts: stop requests stop it.
    TRecorder* Recorder = nullptr;
    // Handles what waits in the queue, waiting up to waitMs for the first message.
    void Pump(int waitMs);

    TMessageTarget& RecorderMessages() override { return fQueue; }
    void DrainRecorderMessages() override { Pump(0); }
    void RecordingStarted() override {}
    void ShowLevel(int16_t peak) override;
    void ShowLights(const TRecLights&) override {}
    TSweepArea SweepArea() override { return {}; }
    void ShowSweep(int32_t, int32_t, const TViewColumn&) override {}
    void ShowRecordedBytes(uint64_t bytes) override;
    void StopRequested() override;
    void RecordingStopped() override;
    void OpenRecording(const std::string& path) override { Recorded = path; }
    void SideEnded(const std::string& text) override;
    void ShowError(const std::string& text) override;

    uint32_t Reports = 0;               // level reports handled
    bool StopCriterionMet = false;      // a stop criterion or a failed write stopped it
    std::string Recorded;               // the file the recording left
    std::vector<std::string> Errors;    // as shown on err

private:
    void Draw();
    void ClearBar();

    std::ostream& fErr;
    bool fDraw;
    WAVEFORMATEX fFormat;
    TMessageQueue fQueue;
    int16_t fPeak = 0;
    uint64_t fBytes = 0;
    bool fDrawn = false;
};

}  // namespace sw::cli
