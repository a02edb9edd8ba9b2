#pragma once
// What the recorder reports to the program around it (the main window, a test, a benchmark)
// and the one queue it asks of it. Qt-free.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/MessageQueue.h"
#include "views/ViewColumn.h"

namespace sw {

// The three lamps beside the meter.
struct TRecLights {
    bool Clip = false;    // latched: a sample at full scale since the lamp was last cleared
    bool Warn = false;    // the last buffer went beyond the loud level
    bool Signal = false;  // the last buffer went beyond the silence level
    bool operator==(const TRecLights&) const = default;
};

// The view the recorded trace sweeps across; Width 0 when there is none.
struct TSweepArea {
    int32_t Width = 0;
    int32_t Height = 0;
};

class TRecorderHost {
public:
    virtual ~TRecorderHost() = default;

    // Where the device of the "Window" mode and the recording thread post; the host hands
    // each message to TRecorder::HandleMessage (or the handler it names) on its own thread.
    virtual TMessageTarget& RecorderMessages() = 0;
    // Handles every message waiting in that queue now; may nest inside a handler.
    virtual void DrainRecorderMessages() = 0;

    // The device is open with its buffers and about to start: show the recording state.
    virtual void RecordingStarted() = 0;
    virtual void ShowLevel(int16_t peak) = 0;
    // Only when one of them changed.
    virtual void ShowLights(const TRecLights& lights) = 0;
    virtual TSweepArea SweepArea() = 0;
    // The trace moved from column previous to column; value is the new column's line.
    virtual void ShowSweep(int32_t previous, int32_t column, const TViewColumn& value) = 0;
    // Bytes recorded since the voice started.
    virtual void ShowRecordedBytes(uint64_t bytes) = 0;
    // The splits of the recording so far changed (TRecorder::Splits: byte positions,
    // ascending), found or made by hand.
    virtual void ShowRecordedSplits(const std::vector<uint64_t>& /*positions*/) {}
    // The sweep columns that show those splits now, after every report of a level.
    virtual void ShowSweepMarks(const std::vector<int32_t>& /*columns*/) {}
    // A stop criterion was met or the file could not be written: run Stop as the user's
    // Stop command does (it ends with TRecorder::Stop).
    virtual void StopRequested() = 0;
    // The device and the thread are gone; what follows are errors and the file to open.
    virtual void RecordingStopped() = 0;
    virtual void OpenRecording(const std::string& path) = 0;
    // The end of side stopped the recording (after RecordingStopped and OpenRecording): tell
    // the user text (kSideEndedText).
    virtual void SideEnded(const std::string& text) = 0;
    // A message for the user; the recording goes on (or has ended) regardless.
    virtual void ShowError(const std::string& text) = 0;
    // A recording is about to replace the existing file name (as the user typed or chose it):
    // true to go on. The editor asks ReplaceRecordingQuestion(name) with No the default; a
    // host without a user to ask keeps the file unless told otherwise (an option to replace).
    virtual bool ConfirmReplace(const std::string& name) {
        (void)name;
        return false;
    }
};

}  // namespace sw
