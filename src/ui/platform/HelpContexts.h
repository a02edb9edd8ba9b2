#pragma once
// Every help context the program opens, in one table: commands and dialogs name these, and
// the help file has an anchor "context-N" for each, whose section starts with the title here.
#include <array>

namespace sw {

enum THelpContext : int {
    hcContents = 0,
    hcOpenFile = 102,
    hcSaveCueSheet = 111,
    hcLoadCueSheet = 112,
    hcImportTrackList = 113,
    hcRecording = 1001,
    hcAutoSplit = 2001,
    hcAutoSplitLevel = 2011,
    hcAutoSplitTime = 2012,
    hcAutoSplitPosition = 2013,
    hcSettings = 3001,
};

struct THelpTopic {
    THelpContext Context;
    const char* Title;  // what the help file's section at the context's anchor begins with
};

inline constexpr std::array kHelpTopics{
    THelpTopic{hcContents, "Splicewell Editor"},
    THelpTopic{hcOpenFile, "Opening a file"},
    THelpTopic{hcSaveCueSheet, "Saving a cue sheet"},
    THelpTopic{hcLoadCueSheet, "Loading a cue sheet"},
    THelpTopic{hcImportTrackList, "Importing a track list"},
    THelpTopic{hcRecording, "Recording Properties"},
    THelpTopic{hcAutoSplit, "Auto Split"},
    THelpTopic{hcAutoSplitLevel, "Level"},
    THelpTopic{hcAutoSplitTime, "Time"},
    THelpTopic{hcAutoSplitPosition, "Position"},
    THelpTopic{hcSettings, "Preferences"},
};

}  // namespace sw
