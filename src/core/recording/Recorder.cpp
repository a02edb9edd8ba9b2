#include "recording/Recorder.h"

#include <algorithm>

#include "audio/WaveUtil.h"
#include "platform/Errors.h"
#include "platform/FileIdentity.h"
#include "platform/Priority.h"

namespace sw {

std::string ReplaceRecordingQuestion(const std::string& name) {
    return "Replace the existing recording " + name + "?";
}

std::string RecordingIsTheDocumentText(const std::string& name) {
    return "Cannot record into " + name + ": it is the open document. Choose another file.";
}

TRecorder::~TRecorder() { StopQuietly(); }

bool TRecorder::CheckTarget(const std::string& fileName, const TRecSettings& settings,
                            const std::string& openDocument) {
    if (!settings.ToFile || fileName.empty()) return true;
    if (!openDocument.empty() && SameFile(fileName, openDocument))
        throw EUserError(RecordingIsTheDocumentText(fileName));
    return !RecordingFileExists(fileName) || fHost.ConfirmReplace(fileName);
}

void TRecorder::Start(TWaveSystem& system, TWaveBufferPool& buffers, const std::string& fileName,
                      const WAVEFORMATEX& format, const TRecSettings& settings, int mode) {
    if (FRecThread) return;
    FRecSettings = settings;
    FRecFileName = fileName;
    fMode = mode;
    fFoundSplits.clear();
    fHandSplits.clear();
    fSplitsVersion = 0;
    fSectorBytes = SectorBytesOf(format);
    fColumnBytes.clear();
    FRecThread = std::make_unique<TWaveRecordThd>(fHost.RecorderMessages(), fileName, format, settings, fLiveSplit);
    FRecThread->SetDevice(&FWaveIn);
    TWaveCallback callback;
    switch (mode) {
        case kRecModeWindow: callback = TWaveCallback::Window(fHost.RecorderMessages()); break;
        case kRecModeIndirectThread:
            callback = TWaveCallback::Function(&WaveInCallback, FRecThread->ThreadID());
            break;
        case kRecModeDirectThread: callback = TWaveCallback::Thread(FRecThread->Queue()); break;
        default:
            FRecThread.reset();
            throw EUserError("Internal error: Unknown CALLBACK mode");
    }
    const MMRESULT opened = FWaveIn.Open(system, uint32_t(settings.DeviceID), format, callback);
    if (opened != MMSYSERR_NOERROR) {
        // The thread finishes the file it made, which holds no audio.
        FRecThread.reset();
        throw TWaveInException(opened);
    }
    fBuffers = &buffers;
    for (int i = 0; i < TWaveBufferPool::size(); ++i) {
        WAVEHDR* header = buffers[i];
        header->dwBufferLength = WaveBufferBytes;
        header->dwFlags = 0;
        header->dwLoops = 0;
        FWaveIn.PrepareHeader(header);
        if (FWaveIn.AddBuffer(header) != MMSYSERR_NOERROR) fHost.ShowError(kAddBuffersFailedText);
    }
    SetLights(TRecLights{});
    fSideEnded = false;
    fWriteError = 0;
    FRecSkipped = 0;
    FSweepPos = 0;
    fRecording = true;
    fHost.RecordingStarted();
    FWaveIn.Start();
    if (FRecPriority > 0) SetProcessPriority(FRecPriority);
}

bool TRecorder::EndCapture(bool report) {
    fRecording = false;
    if (FRecPriority > 0) SetProcessPriority(0);
    FRecThread->BeginStopping();
    FWaveIn.Reset();
    // The buffers the reset returned are on their way through the host's queue in the
    // "Window" mode: hand them on now, while there is a thread to write them.
    if (report && fMode == kRecModeWindow) fHost.DrainRecorderMessages();
    for (int i = 0; i < TWaveBufferPool::size(); ++i) FWaveIn.UnprepareHeader((*fBuffers)[i]);
    const bool closed = FWaveIn.Close() == MMSYSERR_NOERROR;
    // Also after the device's close notice: a device that never sends one cannot leave us
    // waiting, and a stop queued behind the close is never read.
    const bool posted = FRecThread->PostStop();
    if (report && !closed) fHost.ShowError(kCloseInputFailedText);
    if (report && !posted) fHost.ShowError(kZombieThreadText);
    FRecThread->WaitFor();
    // The finder's last pass over the whole recording is in now.
    TakeFoundSplits();
    const bool writeFailed = FRecThread->WriteFailed();
    fWriteError = FRecThread->WriteError();
    fSideEnded = FRecThread->SideEnded();
    // A device that would not close is let go now that no thread reads its buffers.
    if (!closed) FWaveIn = TWaveIn();
    FRecThread.reset();
    fBuffers = nullptr;
    return writeFailed;
}

void TRecorder::Stop() {
    if (!FRecThread) return;
    const std::vector<uint64_t> shown = fFoundSplits;
    const bool writeFailed = EndCapture(true);
    if (fFoundSplits != shown) SplitsChanged();  // the last pass over the whole recording
    fHost.RecordingStopped();
    if (writeFailed) fHost.ShowError(kRecordingWriteFailedText);
    if (FRecSettings.ToFile && !FRecFileName.empty()) fHost.OpenRecording(FRecFileName);
    if (fSideEnded) fHost.SideEnded(kSideEndedText);
}

void TRecorder::StopQuietly() {
    if (FRecThread) EndCapture(false);
}

bool TRecorder::HandleMessage(const TMessage& message) {
    switch (message.Msg) {
        case MM_WIM_OPEN:
        case MM_WIM_CLOSE:
        case MM_WIM_DATA: ForwardDeviceMessage(message); return true;
        case WM_RECLEVEL: RecLevel(message.WParam, message.LParam); return true;
        case WM_RECSTARTED: RecStarted(message.LParam); return true;
        default: return false;
    }
}

void TRecorder::ForwardDeviceMessage(const TMessage& message) {
    if (FRecThread) FRecThread->Queue().PostMessage(message.Msg, message.WParam, message.LParam);
}

void TRecorder::RecLevel(uintptr_t wParam, uintptr_t lParam) {
    if (!fRecording) return;  // a late report of a recording being stopped
    const int16_t min = PeakMin(uint32_t(lParam));
    const int16_t max = PeakMax(uint32_t(lParam));
    fHost.ShowLevel(max);
    TRecLights lights = fLights;
    if (min == -32768 || max == 32767) lights.Clip = true;
    lights.Warn = min < -FRecSettings.LoudLevel || max > FRecSettings.LoudLevel;
    lights.Signal = (wParam & kRecFlagSignal) != 0;
    SetLights(lights);
    const uint64_t recorded = (wParam & kRecFlagWritten) ? GetRecordPosition() - FRecSkipped : 0;
    if (const TSweepArea area = fHost.SweepArea(); area.Width > 0) {
        const int32_t previous = FSweepPos;
        if (++FSweepPos >= area.Width) FSweepPos = 0;
        const int32_t half = area.Height / 2;
        const TViewColumn line{half + int32_t(min) * half / 32768, half + ((int32_t(max) * half) >> 15)};
        if (fColumnBytes.size() != size_t(area.Width)) fColumnBytes.assign(size_t(area.Width), kNoColumnBytes);
        fColumnBytes[size_t(FSweepPos)] = (wParam & kRecFlagWritten) ? recorded : kNoColumnBytes;
        fHost.ShowSweep(previous, FSweepPos, line);
    }
    if (wParam & kRecFlagWritten) fHost.ShowRecordedBytes(recorded);
    TakeFoundSplits();
    if (!fColumnBytes.empty()) {
        std::vector<int32_t> marks;
        for (uint64_t pos : Splits())
            if (const int32_t column = SweepColumnOf(pos); column >= 0) marks.push_back(column);
        fHost.ShowSweepMarks(marks);
    }
    if (wParam & kRecFlagStop) fHost.StopRequested();
}

void TRecorder::TakeFoundSplits() {
    if (!FRecThread || FRecThread->FoundSplitsVersion() == fSplitsVersion) return;
    fSplitsVersion = FRecThread->FoundSplits(fFoundSplits);
    if (fRecording) SplitsChanged();
}

void TRecorder::SplitsChanged() { fHost.ShowRecordedSplits(Splits()); }

void TRecorder::SplitHere() {
    if (!fRecording || fSectorBytes == 0) return;
    const uint64_t pos = (GetRecordPosition() - FRecSkipped) / fSectorBytes * fSectorBytes;
    const auto at = std::lower_bound(fHandSplits.begin(), fHandSplits.end(), pos);
    if (at != fHandSplits.end() && *at == pos) return;
    fHandSplits.insert(at, pos);
    SplitsChanged();
}

std::vector<uint64_t> TRecorder::Splits() const {
    std::vector<uint64_t> all = fFoundSplits;
    all.insert(all.end(), fHandSplits.begin(), fHandSplits.end());
    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end()), all.end());
    // A silence from the very start gives a split there, which cuts nothing.
    if (!all.empty() && all.front() == 0) all.erase(all.begin());
    return all;
}

int32_t TRecorder::SweepColumnOf(uint64_t pos) const {
    // A column shows the bytes after the report of the column before it up to its own: the
    // first column, going round from the newest, whose report is at or past pos.
    const auto width = int32_t(fColumnBytes.size());
    int32_t found = -1;
    for (int32_t back = 0; back < width; ++back) {
        const int32_t column = ((FSweepPos - back) % width + width) % width;
        const uint64_t bytes = fColumnBytes[size_t(column)];
        if (bytes == kNoColumnBytes || bytes < pos) break;
        found = column;
    }
    // The oldest column's own start is gone with the one the trace wrote over.
    const int32_t oldest = (FSweepPos + 1) % std::max(width, 1);
    return found == oldest && width > 1 && fColumnBytes[size_t(oldest)] != kNoColumnBytes ? -1 : found;
}

uint64_t TRecorder::GetRecordPosition() {
    if (!fRecording) return 0;
    uint64_t bytes = 0;
    return FWaveIn.GetPosition(bytes) == MMSYSERR_NOERROR ? bytes : 0;
}

void TRecorder::SetClipLed(bool value) {
    TRecLights lights = fLights;
    lights.Clip = value;
    SetLights(lights);
}

void TRecorder::SetLights(const TRecLights& lights) {
    if (lights == fLights) return;
    fLights = lights;
    fHost.ShowLights(fLights);
}

}  // namespace sw
