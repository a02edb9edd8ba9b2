#pragma once
// splicewell-cli: commands over the editor's core. Exit statuses: 0 done, 1 the program's
// message on stderr (a refused file, an unwritable output, Ctrl+C), 2 wrong arguments (the
// usage on stderr).
namespace sw::cli {

constexpr int kExitOk = 0;
constexpr int kExitError = 1;
constexpr int kExitUsage = 2;

int RunCli(int argc, char** argv);

}  // namespace sw::cli
