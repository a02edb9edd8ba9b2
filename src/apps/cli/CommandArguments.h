#pragma once
// What the commands with options share: reading numbers from arguments, and the reporting of
// --help, wrong arguments and errors. The command line's only thread.
#include <charconv>
#include <cstdio>
#include <new>
#include <ostream>
#include <string>
#include <vector>

#include "cli/Cli.h"

namespace sw::cli {

// --help or -h among a command's options.
struct THelp {};

// The next argument, the value of option.
inline const std::string& OptionValue(const std::vector<std::string>& args, size_t& next, const std::string& option) {
    if (next >= args.size()) throw EUsage("missing argument for " + option);
    return args[next++];
}

// The arguments of a command that takes one FILE among its options, front to back: handle(arg,
// next) takes an option's values from args[next] on (OptionValue does) and returns false for
// one it does not know. "--" ends the options; "-" alone is a FILE; --help or -h throws THelp.
template <typename Handle>
std::string FileAndOptions(const std::vector<std::string>& args, Handle handle) {
    std::string file;
    bool haveFile = false;
    bool optionsEnded = false;
    size_t next = 0;
    while (next < args.size()) {
        const std::string& arg = args[next++];
        if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
            if (arg == "--") {
                optionsEnded = true;
            } else if (arg == "--help" || arg == "-h") {
                throw THelp();
            } else if (!handle(arg, next)) {
                throw EUsage("unknown option '" + arg + "'");
            }
            continue;
        }
        if (haveFile) throw EUsage("unexpected argument '" + arg + "'");
        file = arg;
        haveFile = true;
    }
    if (!haveFile) throw EUsage("missing FILE");
    return file;
}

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
