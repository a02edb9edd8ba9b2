#pragma once
// splicewell-cli split: the editor's splitting without a window. The command line's only
// thread.
#include <iosfwd>
#include <string>
#include <vector>

namespace sw::cli {

// args: what follows "split" on the command line. Prints the track list to out; errors go
// to err (the message alone, status 1; wrong arguments: the problem and the usage, status 2).
int RunSplitCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// The split command's paragraph of the usage text.
extern const char* const kSplitUsage;

}  // namespace sw::cli
