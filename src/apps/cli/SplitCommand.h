#pragma once
// splicewell-cli split and check: the editor's splitting and burn check without a window. The command line's only
// thread.
#include <iosfwd>
#include <string>
#include <vector>

namespace sw::cli {

// args: what follows "split" on the command line. Prints the track list to out; errors go
// to err (the message alone, status 1; wrong arguments: the problem and the usage, status 2).
int RunSplitCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// splicewell-cli check: the split actions, then the burn check printed to out, one line per
// problem (or the disc's use when there is none); status 0 when the disc will burn,
// kExitWillNotBurn when it will not; errors as split gives them.
int RunCheckCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
// args: what follows "levels": the levels of each checked track after the split actions.
int RunLevelsCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// The split and check commands' paragraphs of the usage text.
extern const char* const kSplitUsage;
extern const char* const kCheckUsage;
extern const char* const kLevelsUsage;

}  // namespace sw::cli
