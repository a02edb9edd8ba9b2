#pragma once
// splicewell-cli: commands over the editor's core. Exit statuses: 0 done, 1 the program's
// message on stderr (a refused file, an unwritable output, Ctrl+C), 2 wrong arguments (the
// usage on stderr), 3 (check) the disc will not burn, 130 a job stopped by SIGTERM or SIGHUP.
#include <csignal>
#include <ostream>
#include <stdexcept>
#include <string>

#include "platform/Errors.h"

namespace sw::cli {

constexpr const char* kProgram = "splicewell-cli";

// Wrong arguments: the problem, then the usage, on stderr; exit status 2.
class EUsage : public std::runtime_error {
public:
    explicit EUsage(const std::string& problem) : std::runtime_error(problem) {}
};

// A reading or export stopped by SIGTERM or SIGHUP (a logout, a closed terminal); what it
// wrote is finished as Abort finishes it.
class EStopSignal : public EUserError {
public:
    explicit EStopSignal(int signal)
        : EUserError(signal == SIGHUP ? "Stopped by SIGHUP" : "Stopped by SIGTERM") {}
};

constexpr int kExitOk = 0;
constexpr int kExitError = 1;
constexpr int kExitUsage = 2;
constexpr int kExitStopSignal = 130;
// splicewell-cli check: the checked tracks would not burn as one audio CD.
constexpr int kExitWillNotBurn = 3;

// An error that ends a command: its message alone on a line of err; returns the exit status
// (kExitStopSignal for a stop by signal, kExitError otherwise).
inline int ReportError(const EUserError& error, std::ostream& err) {
    err << error.what() << "\n";
    return dynamic_cast<const EStopSignal*>(&error) ? kExitStopSignal : kExitError;
}

int RunCli(int argc, char** argv);

}  // namespace sw::cli
