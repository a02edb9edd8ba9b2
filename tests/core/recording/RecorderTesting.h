#pragma once
// A host for the recorder without a window: its message queue is pumped by the test, and
// every report is logged in the order it came.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recording/Recorder.h"

namespace swtest {

class TLoggingRecorderHost : public sw::TRecorderHost {
public:
    struct TSweep {
        int32_t Previous, Column;
        sw::TViewColumn Value;
    };

    // Set before the recorder is used; Stop requests run Recorder->Stop() as the window's
    // Stop command does, unless StopOnRequest is false.
    sw::TRecorder* Recorder = nullptr;
    bool StopOnRequest = true;
    sw::TSweepArea Area{200, 101};

    // "started", "stop requested", "stopped", "error", "open", "side ended"
    std::vector<std::string> Events;
    std::vector<int16_t> Levels;
    std::vector<sw::TRecLights> Lights;
    std::vector<TSweep> Sweeps;
    std::vector<uint64_t> RecordedBytes;
    std::vector<std::string> Errors;
    std::vector<std::string> Opened;
    std::vector<std::string> Notes;  // what SideEnded was told
    std::vector<sw::TMessage> LevelMessages;  // the raw WM_RECLEVEL reports
    std::vector<std::vector<uint64_t>> SplitReports;  // each ShowRecordedSplits
    std::vector<int32_t> Marks;                       // the last ShowSweepMarks

    // Forgets the log and whatever still waits in the queue.
    void ClearLog() {
        Events.clear();
        Levels.clear();
        Lights.clear();
        Sweeps.clear();
        RecordedBytes.clear();
        Errors.clear();
        Opened.clear();
        Notes.clear();
        LevelMessages.clear();
        SplitReports.clear();
        Marks.clear();
        sw::TMessage m;
        while (Queue.TryGet(m)) {
        }
    }

    sw::TMessageTarget& RecorderMessages() override { return Queue; }
    void DrainRecorderMessages() override {
        sw::TMessage m;
        while (Queue.TryGet(m)) Handle(m);
    }
    void RecordingStarted() override { Events.push_back("started"); }
    void ShowLevel(int16_t peak) override { Levels.push_back(peak); }
    void ShowLights(const sw::TRecLights& lights) override { Lights.push_back(lights); }
    sw::TSweepArea SweepArea() override { return Area; }
    void ShowSweep(int32_t previous, int32_t column, const sw::TViewColumn& value) override {
        Sweeps.push_back({previous, column, value});
    }
    void ShowRecordedBytes(uint64_t bytes) override { RecordedBytes.push_back(bytes); }
    void ShowRecordedSplits(const std::vector<uint64_t>& positions) override { SplitReports.push_back(positions); }
    void ShowSweepMarks(const std::vector<int32_t>& columns) override { Marks = columns; }
    void StopRequested() override {
        Events.push_back("stop requested");
        if (StopOnRequest) Recorder->Stop();
    }
    void RecordingStopped() override { Events.push_back("stopped"); }
    void OpenRecording(const std::string& path) override {
        Events.push_back("open");
        Opened.push_back(path);
    }
    void SideEnded(const std::string& text) override {
        Events.push_back("side ended");
        Notes.push_back(text);
    }
    void ShowError(const std::string& text) override {
        Events.push_back("error");
        Errors.push_back(text);
    }
    bool ConfirmReplace(const std::string& name) override {
        Events.push_back("replace?");
        ReplaceAsked.push_back(name);
        return ReplaceAnswer;
    }

    bool ReplaceAnswer = false;
    std::vector<std::string> ReplaceAsked;

    // Handles queued messages until done() holds; false when none came for waitMs.
    template <typename Done>
    bool PumpUntil(Done done, int waitMs = 5000) {
        sw::TMessage m;
        while (!done()) {
            if (!Queue.Get(m, waitMs)) return false;
            Handle(m);
        }
        return true;
    }

    sw::TMessageQueue Queue;

private:
    void Handle(const sw::TMessage& m) {
        if (m.Msg == sw::WM_RECLEVEL) LevelMessages.push_back(m);
        Recorder->HandleMessage(m);
    }
};

}  // namespace swtest
