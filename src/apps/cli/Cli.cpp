#include "cli/Cli.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <iostream>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "audio/WavRepair.h"
#include "audio/WaveDocument.h"
#include "cli/CliSessionHost.h"
#include "cli/RecordCommand.h"
#include "cli/SplitCommand.h"
#include "platform/RemoteStop.h"
#include "platform/Errors.h"
#include "platform/Mmio.h"
#include "session/EditorSession.h"
#include "tracks/TimeText.h"

namespace sw::cli {

namespace {

// --help among a command's arguments.
struct EHelpRequested {};

// The arguments after the command name, read front to back. Each command takes what it
// needs: plain operands, or (for a command with actions) option by option in order.
class TArguments {
public:
    TArguments(int argc, char** argv, int first) : fArgs(argv + first, argv + argc) {}
    bool AtEnd() const { return fNext >= fArgs.size(); }
    const std::string& Peek() const { return fArgs[fNext]; }
    // Neither Take nor Peek checks the range, so AtEnd must be false before a call. Take returns a
    // copy and moves on by one word; nothing moves back.
    std::string Take() { return fArgs[fNext++]; }

private:
    std::vector<std::string> fArgs;
    size_t fNext = 0;
};

bool IsHelpOption(const std::string& arg) { return arg == "--help" || arg == "-h"; }

// Exactly the named operands. "--" ends the options; "-" alone is an operand (standard
// output or input).
std::vector<std::string> TakeOperands(TArguments& args, std::initializer_list<const char*> names) {
    std::vector<std::string> operands;
    bool optionsEnded = false;
    while (!args.AtEnd()) {
        std::string arg = args.Take();
        // Only the first "--" is dropped. After it every word is an operand, so "peaks -- -a.wav
        // --" gives the operands "-a.wav" and "--".
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (!optionsEnded && IsHelpOption(arg)) throw EHelpRequested();
        if (!optionsEnded && arg.size() > 1 && arg[0] == '-')
            throw EUsage("unknown option '" + arg + "'");
        // Checked before the push, so operands never outgrows names. With an empty names list the
        // first operand is already refused.
        if (operands.size() == names.size()) throw EUsage("unexpected argument '" + arg + "'");
        operands.push_back(std::move(arg));
    }
    // The count of operands found is also the index of the first missing name: "peaks a.wav"
    // leaves one operand, and names[1] gives "missing OUT".
    if (operands.size() < names.size())
        throw EUsage(std::string("missing ") + names.begin()[operands.size()]);
    return operands;
}

void WriteStdout(const std::string& text) {
    // stdio may hold the text in its buffer, so a full disk or closed pipe can show up only at the
    // flush. Both results are needed to know that the text went out.
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0)
        throw EUserError("Cannot write to standard output");
}

// For --help and --version, which end the program at once.
int PrintAndExit(const std::string& text) {
    // Caught here because RunCli also calls this from its EHelpRequested handler, and an exception
    // thrown inside a handler is not caught by the other handlers of the same try.
    try {
        WriteStdout(text);
        return kExitOk;
    } catch (const EUserError& e) {
        return ReportError(e, std::cerr);
    }
}

// The output of a command: standard output for "-", a device or pipe as it stands, or a
// regular file created through the file layer, whose share check refuses the open
// document itself before anything is truncated. A link at the name is never followed: in a
// shared folder another user may have planted it, pointing at a device or a file of ours.
class TOutput {
public:
    explicit TOutput(const std::string& name) : fName(name) {
        if (name == "-") {
            fFd = STDOUT_FILENO;
            return;
        }
        int error = 0;
        struct stat st {};
        if (::lstat(name.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode) &&
            !S_ISLNK(st.st_mode)) {
            do {
                fFd = ::open(name.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
            } while (fFd < 0 && errno == EINTR);
            error = errno;
            fOwnFd = fFd >= 0;
            // The name may have been swapped for a file since the check: a file is only ever
            // written through the file layer's creation.
            if (fOwnFd && (::fstat(fFd, &st) != 0 || S_ISREG(st.st_mode))) {
                ::close(fFd);
                fFd = -1;
                fOwnFd = false;
                error = EEXIST;
            }
        } else if (fFile.Open(name, MMIO_CREATE | MMIO_WRITE)) {
            return;
        } else {
            error = fFile.LastError();
        }
        if (fFd < 0) throw EUserError(FileErrorMessage("Unable to create file", name, error));
    }
    ~TOutput() {
        if (fOwnFd) ::close(fFd);
    }
    TOutput(const TOutput&) = delete;
    TOutput& operator=(const TOutput&) = delete;

    // Writes all count bytes or throws. A short write to fFile is a failure at once, while a
    // descriptor may take fewer bytes than asked, as pipes do, and the loop carries on with the
    // remainder.
    void Write(const void* bytes, size_t count) {
        if (fFile.IsOpen()) {
            if (fFile.Write(bytes, int32_t(count)) != int32_t(count)) Fail();
            return;
        }
        const auto* p = static_cast<const uint8_t*>(bytes);
        while (count > 0) {
            const ssize_t n = ::write(fFd, p, count);
            if (n < 0 && errno == EINTR) continue;
            // Zero counts as failure too: it makes no progress, and the loop would otherwise
            // repeat forever.
            if (n <= 0) Fail();
            p += n;
            count -= size_t(n);
        }
    }

private:
    [[noreturn]] void Fail() const {
        if (fName == "-") throw EUserError("Cannot write to standard output");
        throw EUserError("Cannot write to file \"" + fName + "\".");
    }

    std::string fName;
    // After construction either fFile is open or fFd is a valid descriptor, not both; Write
    // chooses by fFile.IsOpen().
    TMmioFile fFile;
    int fFd = -1;
    bool fOwnFd = false;
};

// ---- commands --------------------------------------------------------------------------

// A file too long to open is described from its header; the refusal goes to stderr.
int InfoCommand(TArguments& args) {
    const std::vector<std::string> operands = TakeOperands(args, {"FILE"});
    TCliSessionHost host;
    TEditorSession session(host);
    WAVEFORMATEX f;
    uint32_t dataOffset;
    uint64_t dataSize;
    try {
        session.Open(operands[0]);
        const TWaveDocument& doc = session.Doc();
        f = doc.FFormat;
        dataOffset = doc.FDataOffset;
        dataSize = doc.FDataSize;
    } catch (const ETooLongToOpen& e) {
        std::cerr << e.what() << "\n";
        f = e.Format;
        dataOffset = e.DataOffset;
        dataSize = e.DataSize;
    }
    const uint32_t sectorBytes = SectorBytesOf(f);
    std::string text;
    auto line = [&text](const char* key, const std::string& value) {
        text += key;
        text += ": ";
        text += value;
        text += '\n';
    };
    line("channels", std::to_string(f.nChannels));
    line("rate", std::to_string(f.nSamplesPerSec));
    line("bits", std::to_string(f.wBitsPerSample));
    line("block_align", std::to_string(f.nBlockAlign));
    line("bytes_per_sec", std::to_string(f.nAvgBytesPerSec));
    line("data_offset", std::to_string(dataOffset));
    line("data_size", std::to_string(dataSize));
    line("sector_bytes", std::to_string(sectorBytes));
    line("sectors", std::to_string(sectorBytes ? dataSize / sectorBytes : 0));
    line("total_time", FormatTime(dataSize, f));
    // Last, so scripts reading the lines above by position are not disturbed.
    line("format", f.wFormatTag == WAVE_FORMAT_IEEE_FLOAT ? "float" : "pcm");
    WriteStdout(text);
    return kExitOk;
}

int PeaksCommand(TArguments& args) {
    const std::vector<std::string> operands = TakeOperands(args, {"FILE", "OUT"});
    TCliSessionHost host;
    TEditorSession session(host);
    session.Open(operands[0]);
    const TWaveDocument& doc = session.Doc();
    // Created once the document is open, so an OUT naming the document is refused.
    TOutput out(operands[1]);
    constexpr uint32_t kEntriesPerWrite = 1 << 16;
    std::vector<uint8_t> bytes;
    for (uint32_t first = 0; first < doc.FSectorCount; first += kEntriesPerWrite) {
        const uint32_t n = std::min(kEntriesPerWrite, doc.FSectorCount - first);
        bytes.resize(size_t(n) * 4);
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t entry = doc.FPeaks.data()[first + i];
            for (size_t b = 0; b < 4; ++b) bytes[size_t(i) * 4 + b] = uint8_t(entry >> (8 * b));
        }
        out.Write(bytes.data(), bytes.size());
    }
    return kExitOk;
}

// Rewrites the sizes of a recording that was never finished, without asking, and says what
// it changed; a file that needs none is said so with status 0, as it is no error.
int RepairCommand(TArguments& args) {
    const std::vector<std::string> operands = TakeOperands(args, {"FILE"});
    const std::string& path = operands[0];
    std::optional<TWavRepair> repair;
    if (FindWavRepair(path)) repair = RepairWav(path);
    // What the editor would refuse gives its message, before or after the repair; a file
    // too long to open only says so.
    TCliSessionHost host;
    TEditorSession session(host);
    WAVEFORMATEX format;
    try {
        session.Open(path, TOpenPeaks::Skip);
        format = session.Doc().FFormat;
    } catch (const ETooLongToOpen& e) {
        std::cerr << e.what() << "\n";
        format = e.Format;
    }
    if (!repair) {
        WriteStdout(path + ": nothing to repair: the header's sizes match the data the file holds\n");
        return kExitOk;
    }
    WriteStdout(path + ": repaired\n" + "riff_size: " + std::to_string(repair->OldRiffSize) + " -> " +
                std::to_string(repair->NewRiffSize) + "\n" + "data_size: " +
                std::to_string(repair->OldDataSize) + " -> " + std::to_string(repair->NewDataSize) +
                "\n" + "total_time: " + FormatTime(repair->NewDataSize, format) + "\n");
    return kExitOk;
}

// Asks the running editors of this user to stop playing or recording.
int StopCommand(TArguments& args) {
    TakeOperands(args, {});
    std::vector<std::string> unanswered;
    const int stopped = SendRemoteStop(RemoteStopDir(), &unanswered);
    for (const std::string& path : unanswered)
        std::cerr << "No answer within " << kRemoteStopTimeoutMs / 1000 << " s from the editor listening at "
                  << path << "\n";
    if (stopped == 0) throw EUserError("No running Splicewell Editor to stop");
    return kExitOk;
}

// The rest of the arguments, in order: the commands with options read them themselves.
std::vector<std::string> Rest(TArguments& args) {
    // No word is interpreted here, so "--help" and "--" reach the Run function like any other
    // argument.
    std::vector<std::string> rest;
    while (!args.AtEnd()) rest.push_back(args.Take());
    return rest;
}

int SplitCommand(TArguments& args) { return RunSplitCommand(Rest(args), std::cout, std::cerr); }
int CheckCommand(TArguments& args) { return RunCheckCommand(Rest(args), std::cout, std::cerr); }
int LevelsCommand(TArguments& args) { return RunLevelsCommand(Rest(args), std::cout, std::cerr); }
int RecordCommand(TArguments& args) { return RunRecordCommand(Rest(args), std::cout, std::cerr); }
int DevicesCommand(TArguments& args) { return RunDevicesCommand(Rest(args), std::cout, std::cerr); }

struct TCommand {
    const char* name;
    // The returned status becomes the program's result unchanged, which lets check report a status
    // of its own without throwing.
    int (*run)(TArguments& args);
};

// A new command is one row here and one paragraph in the usage.
constexpr TCommand kCommands[] = {
    {"check", CheckCommand},
    {"devices", DevicesCommand},
    {"info", InfoCommand},
    {"levels", LevelsCommand},
    {"peaks", PeaksCommand},
    {"record", RecordCommand},
    {"repair", RepairCommand},
    {"split", SplitCommand},
    {"stop", StopCommand},
};

constexpr const char* kUsageHead =
    "Usage: splicewell-cli COMMAND ARGUMENTS...\n"
    "       splicewell-cli --help | --version\n"
    "\n"
    "Commands:\n"
    "  info FILE        print the format, sizes and total time of the WAV file FILE,\n"
    "                   one \"key: value\" line each\n"
    "  peaks FILE OUT   write the peak table of FILE to OUT (\"-\" for standard output):\n"
    "                   one little-endian 32-bit entry per sector (1/75 s), the minimum\n"
    "                   sample in the high 16 bits, the maximum in the low 16 bits\n"
    "  repair FILE      rewrite the sizes in the header of a recording that was never\n"
    "                   finished to the whole sectors it holds, and print the old and\n"
    "                   new sizes; a file that needs no repair is left as it is\n"
    "  stop             ask the editors this user runs to stop playing or recording\n";

constexpr const char* kUsageTail =
    "\n"
    "Options:\n"
    "  -h, --help       show this help and exit\n"
    "      --version    show the version and exit\n"
    "\n"
    "A progress bar is shown on stderr while a file is read, when stderr is a terminal;\n"
    "Ctrl+C stops the reading, and ends a recording with its file finished.\n"
    "\n"
    "Exit status: 0 done, 1 an error (its message on stderr), 2 wrong arguments,\n"
    "3 (check) the disc will not burn, 130 stopped by SIGTERM or SIGHUP.\n";

const std::string kUsage =
    std::string(kUsageHead) + kSplitUsage + kCheckUsage + kLevelsUsage + kRecordUsage + kDevicesUsage + kUsageTail;

}  // namespace

int RunCli(int argc, char** argv) {
    try {
        if (argc < 2) throw EUsage("no command given");
        const std::string first = argv[1];
        if (IsHelpOption(first)) return PrintAndExit(kUsage.c_str());
        if (first == "--version")
            return PrintAndExit(std::string(kProgram) + " " + SPLICEWELL_VERSION + "\n");
        // Must follow the help and version tests, which also begin with a dash. A lone "-" passes
        // and ends as an unknown command.
        if (first.size() > 1 && first[0] == '-') throw EUsage("unknown option '" + first + "'");
        for (const TCommand& command : kCommands) {
            if (first == command.name) {
                // Index 2 skips the program and command names. argc is at least 2 here, so the
                // range is valid, though it may be empty.
                TArguments args(argc, argv, 2);
                return command.run(args);
            }
        }
        throw EUsage("unknown command '" + first + "'");
    } catch (const EHelpRequested&) {
        return PrintAndExit(kUsage.c_str());
    } catch (const EUsage& e) {
        std::fprintf(stderr, "%s: %s\n%s", kProgram, e.what(), kUsage.c_str());
        return kExitUsage;
    } catch (const EUserError& e) {
        return ReportError(e, std::cerr);
    } catch (const std::bad_alloc&) {
        // A fixed text, so reporting the shortage builds no string.
        std::fprintf(stderr, "Not enough memory\n");
        return kExitError;
    }
}

}  // namespace sw::cli
