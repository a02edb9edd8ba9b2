#pragma once
// A recorder host for programs without a window (a benchmark, a recorder a test kills): it
// hands the recorder its messages from its own queue, counts the buffers reported, stops at
// a stop request as the window's Stop does, and prints errors on stderr.
#include <cstdio>
#include <string>

#include "recording/Recorder.h"

namespace swtest {

class TCountingRecorderHost final : public sw::TRecorderHost {
public:
    sw::TRecorder* Recorder = nullptr;
    long Reports = 0;
    sw::TMessageQueue Queue;

    sw::TMessageTarget& RecorderMessages() override { return Queue; }
    void DrainRecorderMessages() override {
        sw::TMessage m;
        while (Queue.TryGet(m)) Recorder->HandleMessage(m);
    }
    void RecordingStarted() override {}
    void ShowLevel(int16_t) override { ++Reports; }
    void ShowLights(const sw::TRecLights&) override {}
    sw::TSweepArea SweepArea() override { return {1200, 400}; }
    void ShowSweep(int32_t, int32_t, const sw::TViewColumn&) override {}
    void ShowRecordedBytes(uint64_t) override {}
    void StopRequested() override { Recorder->Stop(); }
    void RecordingStopped() override {}
    void OpenRecording(const std::string&) override {}
    void SideEnded(const std::string&) override {}
    void ShowError(const std::string& text) override { std::fprintf(stderr, "error: %s\n", text.c_str()); }
};

}  // namespace swtest
