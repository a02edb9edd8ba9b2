#pragma once
// The playback commands (Play, Stop, Fast forward, Pause, Back, Skip): their actions, and the
// handlers that forward to the playback engine, made on first use; what the engine reports
// lands on the window's controls. Window thread only: the output device's notifications
// arrive through the window's message queue.
#include <QAction>
#include <cstdint>
#include <memory>

#include "playback/PlaybackEngine.h"
#include "playback/RepairPreviewCommands.h"

namespace sw {

class TEditorWindow;

class TPlaybackCommands {
    TEditorWindow& fWindow;  // first: the members below use it

public:
    explicit TPlaybackCommands(TEditorWindow& window);
    ~TPlaybackCommands();
    TPlaybackCommands(const TPlaybackCommands&) = delete;
    TPlaybackCommands& operator=(const TPlaybackCommands&) = delete;

    // The six actions, made once (the window puts them in its menus and tool bar).
    void CreateActions();

    // The engine, made on first use.
    TPlaybackEngine& Playback();
    void BtnPlayClick();
    void BtnStopClick();
    void BtnFastClick();
    void BtnPauseClick();
    void BtnBackClick();
    void BtnSkipClick();
    void PlayFrom(uint64_t position);
    uint64_t GetPlayPosition();

    QAction* Play = nullptr;
    QAction* Stop = nullptr;
    QAction* FastForward = nullptr;
    QAction* Pause = nullptr;
    QAction* Back = nullptr;
    QAction* Skip = nullptr;
    // Play repaired, its read-out and the zoomed view's marks.
    TRepairPreviewCommands Repair{fWindow, *this};

private:
    std::unique_ptr<TPlaybackHost> fPlaybackHost;
    std::unique_ptr<TPlaybackEngine> fPlayback;
};

}  // namespace sw
