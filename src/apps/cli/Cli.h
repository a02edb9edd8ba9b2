#pragma once
// splicewell-cli: commands over the editor's core. Exit statuses: 0 done, 1 the program's
// message on stderr (a refused file, an unwritable output, Ctrl+C), 2 wrong arguments (the
// usage on stderr), 3 (check) the disc will not burn.
#include <stdexcept>
#include <string>

namespace sw::cli {

constexpr const char* kProgram = "splicewell-cli";

// Wrong arguments: the problem, then the usage, on stderr; exit status 2.
class EUsage : public std::runtime_error {
public:
    explicit EUsage(const std::string& problem) : std::runtime_error(problem) {}
};

constexpr int kExitOk = 0;
constexpr int kExitError = 1;
constexpr int kExitUsage = 2;
// splicewell-cli check: the checked tracks would not burn as one audio CD.
constexpr int kExitWillNotBurn = 3;

int RunCli(int argc, char** argv);

}  // namespace sw::cli
