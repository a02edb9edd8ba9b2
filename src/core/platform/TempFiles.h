#pragma once
// The hidden names a file is written under before it is renamed into place, and the removal of
// those a killed process left. A name holds the writer's process id and a random part: another
// user cannot plant links at the names we will use, and a later run can tell which writers have
// died.
#include <cstddef>
#include <string>

namespace sw {

// ".NAME.PID-RANDOM.tmp" beside finalPath, or ".sw-PID-RANDOM.tmp" in its folder when that
// would be longer than the folder's file system allows a name to be, so a final name that fits
// never fails for its temporary one.
std::string TempPathBeside(const std::string& finalPath);

// The longest file name (bytes) the file system of folder takes; 255 when it cannot say.
size_t LongestFileName(const std::string& folder);

// Why the file at path cannot be made: its name is longer than its folder's file system allows
// (the length given); "" when it fits.
std::string FileNameTooLong(const std::string& path);

// Removes from folder the temporaries that processes of this user left and that no longer run
// (the process id in the name, checked); regular files only, never through a link. The count
// removed.
int RemoveDeadTemporaries(const std::string& folder);

// Whether name (no folder) is one of our temporaries; its writer's process id in *pid.
bool IsTemporaryName(const std::string& name, long* pid);

}  // namespace sw
