#pragma once
// What the commands with options share: reading numbers from arguments, and the reporting of
// --help, wrong arguments and errors. The command line's only thread.
#include <charconv>
#include <cstdio>
#include <new>
#include <ostream>
#include <string>

#include "cli/Cli.h"

namespace sw::cli {

// --help or -h among a command's options.
struct THelp {};

inline int NumberIn(const std::string& option, const std::string& text, int minimum, int maximum) {
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [next, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || next != end || value < minimum || value > maximum)
        throw EUsage(option + " needs a whole number from " + std::to_string(minimum) + " to " +
                     std::to_string(maximum) + ", not '" + text + "'");
    return value;
}

inline double DecimalIn(const std::string& option, const std::string& text, double minimum, double maximum) {
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [next, error] = std::from_chars(text.data(), end, value, std::chars_format::fixed);
    if (error != std::errc() || next != end || !(value >= minimum && value <= maximum)) {
        char range[64];
        std::snprintf(range, sizeof range, "%g to %g", minimum, maximum);
        throw EUsage(option + " needs a number from " + range + ", not '" + text + "'");
    }
    return value;
}

// Runs a command's body, which prints to out and returns the exit status, and reports as
// every command does: --help to out, wrong arguments with the usage, errors alone, on err.
template <typename Body>
int RunReporting(const char* name, const char* synopsis, const char* usage, std::ostream& out, std::ostream& err,
                 Body body) {
    try {
        const int status = body();
        out.flush();
        if (!out) throw EUserError("Cannot write to standard output");
        return status;
    } catch (const THelp&) {
        out << "Usage: " << kProgram << " " << name << " " << synopsis << "\n\n" << usage;
        out.flush();
        return out ? kExitOk : kExitError;
    } catch (const EUsage& e) {
        err << kProgram << " " << name << ": " << e.what() << "\n"
            << "Usage: " << kProgram << " " << name << " " << synopsis << "\n\n" << usage;
        return kExitUsage;
    } catch (const EUserError& e) {
        return ReportError(e, err);
    } catch (const std::bad_alloc&) {
        err << "Not enough memory\n";
        return kExitError;
    }
}

}  // namespace sw::cli
