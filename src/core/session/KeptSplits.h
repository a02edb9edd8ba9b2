#pragma once
// Splits that a shutdown could not ask about: a signal or a logout closes the editor without a
// question, so unsaved splits are kept as a cue sheet in the user's state folder and offered
// back the next time the same recording is opened. Qt-free; window thread.
#include <cstdint>
#include <string>
#include <vector>

namespace sw {

class TEditorSession;
class TSessionHost;

// $XDG_STATE_HOME/splicewell/unsaved (XDG_STATE_HOME defaulting to ~/.local/state).
std::string KeptSplitsFolder();

// Where the kept splits of the recording at documentPath go: named after the file itself
// (device and inode), so a renamed or moved recording still finds them. Empty when the file
// cannot be looked at.
std::string KeptSplitsPathFor(const std::string& folder, const std::string& documentPath);

// With an open document and unsaved changes, writes its splits, names and album to the kept
// sheet (the recording named by its absolute path, the sheet 0600 in a folder made 0700) and
// returns its path; otherwise (or when writing fails) returns an empty string. Never
// throws: it runs on the way out.
std::string KeepUnsavedSplits(const TEditorSession& session, const std::string& folder);

// A recording the shutdown stopped is not opened: its splits (byte positions into its data,
// found while recording or made by hand) are kept the same way for its next opening. Returns
// the sheet's path, or an empty string when there are none or the file or sheet fails.
// Never throws.
std::string KeepRecordingSplits(const std::string& recordingPath, const std::vector<uint64_t>& positions,
                                const std::string& folder);

// When splits of the open document were kept, asks whether to load them; Yes loads them as
// unsaved changes. The kept sheet is removed once declined or once its splits are back (a load
// that fails keeps it, and throws), so it is offered once. True when splits were loaded.
bool OfferKeptSplits(TEditorSession& session, TSessionHost& host, const std::string& folder);

}  // namespace sw
