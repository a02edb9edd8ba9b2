#pragma once
// What the editing session needs from the one who shows it: the editor's window, the command
// line, or a test. The session reaches its user only through this.
#include <cstdint>
#include <functional>
#include <string>

#include "audio/WaveDocument.h"
#include "output/TrackWriter.h"

namespace sw {

// Answers to a question, as bits so a question can offer several.
enum TSessionAnswer : unsigned {
    saNone = 0,  // as a default: the one who asks picks
    saOk = 1,
    saCancel = 2,
    saYes = 4,
    saNo = 8,
};

// What the session tells its host after (or, for the first two, around) a change.
enum class TSessionChange {
    UpdatesSuspended,  // many rows are about to change: repaint once, at UpdatesResumed
    UpdatesResumed,
    StopPlayback,      // the document is about to go: nothing may play from it any more
    Closed,            // no document; tracks cleared, marker at 0
    Opened,            // a new document, before its track is made (FBaseName is the file name)
    Loaded,            // the new document's one track is made
    TracksReset,       // the list is one track over the whole document again
    Split,             // a split was tried at the marker (made or not); sent also on failure
    Marker,            // the marker moved
    Modified,          // the unsaved-changes flag was set or cleared
    History,           // what Undo and Redo would do changed (after each step, undo and redo)
};

class TSessionHost {
public:
    virtual ~TSessionHost() = default;
    // A question titled "Confirm" offering `answers`; returns the one given.
    virtual TSessionAnswer Ask(const std::string& question, unsigned answers,
                               TSessionAnswer byDefault) = 0;
    // A line of status text ("Loading 1234kb").
    virtual void ShowStatus(const std::string& text) = 0;
    // What the session changed on its own in what it was given (a name made safe): the status
    // line unless the host has a better place (the command line's stderr).
    virtual void ShowNotice(const std::string& text) { ShowStatus(text); }
    // Something the user should know about a command that went through (a cue sheet whose
    // starts lie past the end).
    virtual void Warn(const std::string& message) = 0;
    // Runs job with a progress the user sees and can abort: the peak reading of an open, and
    // the export of the checked tracks. What job throws passes on.
    virtual void RunReading(const std::function<void(TProgress&)>& job) = 0;
    virtual void RunExport(const std::function<void(TExportProgress&)>& job) = 0;
    virtual void Changed(TSessionChange change) = 0;
};

}  // namespace sw
