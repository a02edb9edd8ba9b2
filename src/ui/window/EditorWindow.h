#pragma once
// What the main window gives the command objects of the ui folders (playback, output ...): the
// session, the program's state and the services they share. A command object knows this
// interface, never TMainForm, so no folder below the main window includes it. Window thread
// only.
#include <cstdint>

#include "session/AppState.h"

class QWidget;

namespace sw {

class TEditorSession;
class TWaveBufferPool;
class TWaveSystem;
class TWindowMessages;

class TEditorWindow {
public:
    // The window itself: the parent of the commands' actions, dialogs and error boxes.
    virtual QWidget* Widget() = 0;
    virtual TEditorSession& Session() = 0;
    virtual TAppState State() const = 0;
    virtual void SetState(TAppState state) = 0;
    // The play line and the Position read-out at byte position pos.
    virtual void ShowPlayPos(uint32_t pos) = 0;
    // Shared by playback and recording: the audio backend, the window's device message queue
    // (its messages go back to the command objects through the window), the wave buffers and
    // the output device.
    virtual TWaveSystem& WaveSystem() = 0;
    virtual TWindowMessages& WindowMessages() = 0;
    virtual TWaveBufferPool& Buffers() = 0;
    virtual uint32_t DeviceID() const = 0;
    // The Stop command, and its recording side.
    virtual void BtnStopClick() = 0;
    virtual void StopRecording() = 0;

protected:
    ~TEditorWindow() = default;
};

}  // namespace sw
