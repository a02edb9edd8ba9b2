/*
 * Runs the record and devices commands. Arguments are parsed into a job, the device and format are
 * checked, and a loop then pumps the recorder's messages while it watches for signals and remote
 * stop requests. When the recorder has finished, the file is opened again in an editing session to
 * read its size and, if asked, to write a cue sheet. The facts go to out, and the exit status
 * tells a clean stop from a failed write or a terminating signal. Errors leave as exceptions,
 * which RunReporting turns into messages and statuses.
 */
#include "cli/RecordCommand.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>
#include <ostream>

#include "audio/PcmFormat.h"
#include "audio/WaveBufferPool.h"
#include "audio/WaveDocument.h"
#include "cli/CliRecorderHost.h"
#include "cli/CliSessionHost.h"
#include "cli/CommandArguments.h"
#include "platform/RemoteStop.h"
#include "platform/ShutdownSignals.h"
#include "recording/DeviceNames.h"
#include "recording/Recorder.h"
#include "session/EditorSession.h"
#include "tracks/TimeText.h"

namespace sw::cli {

// The defaults and ranges quoted here repeat those in TRecordJob and ParseRecordArguments; change
// them together.
const char* const kRecordUsage =
    "  record FILE [--device NAME] [--rate N] [--channels N] [--bits N] [--seconds N]\n"
    "              [--voice-start LEVEL] [--pre-roll S] [--stop-silence S]\n"
    "              [--end-of-side S] [--cue-out CUE] [--force]\n"
    "                   record from the input device NAME (as devices lists it, or its id;\n"
    "                   default the system's) into the WAV file FILE at N Hz (default\n"
    "                   44100), N channels (1 or 2, default 2) and N bits (8, 16 or 24,\n"
    "                   default 16) until Ctrl+C, `splicewell-cli stop` or a stop criterion,\n"
    "                   then print the file's name, size and time (past 4 GiB the file is\n"
    "                   RF64). An existing FILE is replaced only with --force. A level bar\n"
    "                   shows on stderr when it is a terminal.\n"
    "    --seconds N    stop after N seconds (1..43200)\n"
    "    --voice-start LEVEL\n"
    "                   start when a buffer goes beyond LEVEL (1..32767, 16-bit scale), the\n"
    "                   silence level of --stop-silence and --end-of-side too (default 512)\n"
    "    --pre-roll S   with --voice-start, keep the S seconds before it (0..10, default 1)\n"
    "    --stop-silence S\n"
    "                   stop after S seconds of silence (1..300)\n"
    "    --end-of-side S\n"
    "                   stop when, after music, groove noise or silence lasts longer than S\n"
    "                   seconds (1..300), and cut the file to 2 s after the run-out began\n"
    "    --cue-out CUE  at the end, write the recording's tracks as the cue sheet CUE, split at\n"
    "                   the gaps found while recording (as split --auto-relative)\n";

const char* const kDevicesUsage =
    "  devices          list the input devices, one line each, tab-separated: the id\n"
    "                   (-1 the system's default), the name, and the formats it takes\n"
    "                   as RATE/CHANNELS/BITS\n";

namespace {

// Follows the command's name on the "Usage:" line. A new option belongs here, in kRecordUsage and
// in ParseRecordArguments.
constexpr const char* kRecordSynopsis =
    "FILE [--device NAME] [--rate N] [--channels N] [--bits N] [--seconds N] [--voice-start LEVEL] "
    "[--pre-roll S] [--stop-silence S] [--end-of-side S] [--cue-out CUE] [--force]";

// The longest wait for a message in one pass of the recording loop. Signals and remote stops are
// looked at only between waits, so it also bounds how late they are noticed while the queue is
// quiet.
constexpr int kPumpMs = 20;

// The arguments of record with their defaults. Zero can stand for "not given" in the limits and
// the voice level because the parser accepts no value below 1 for them.
struct TRecordJob {
    std::string File;
    std::string Device;  // empty: the system's default
    uint32_t Rate = 44100;
    uint16_t Channels = 2;
    uint16_t Bits = 16;
    uint32_t Seconds = 0;  // 0: no limit
    int VoiceLevel = 0;    // 0: no voice-activated start
    uint32_t PreRollMs = 1000;
    // Tells a pre-roll that was typed from the default of 1000 ms, which is wrong to complain
    // about when there is no --voice-start.
    bool PreRollGiven = false;
    uint32_t StopSilence = 0;  // seconds, 0: none
    uint32_t EndOfSide = 0;    // seconds, 0: none
    std::string CueOut;
    bool Force = false;
};

TRecordJob ParseRecordArguments(const std::vector<std::string>& args) {
    TRecordJob job;
    job.File = FileAndOptions(args, [&](const std::string& arg, size_t& next) {
        // Takes the next argument and moves next past it, so FileAndOptions does not see the value
        // as an option or as FILE. An option given twice keeps its last value.
        auto value = [&](const std::string& option) -> const std::string& { return OptionValue(args, next, option); };
        if (arg == "--device") {
            job.Device = value(arg);
            if (job.Device.empty()) throw EUsage("--device needs a name");
        } else if (arg == "--rate") {
            job.Rate = uint32_t(NumberIn(arg, value(arg), 1000, 200000));
        } else if (arg == "--channels") {
            job.Channels = uint16_t(NumberIn(arg, value(arg), 1, 2));
        } else if (arg == "--bits") {
            const std::string& bits = value(arg);
            // Compared as text because the valid sizes are no range; "016" is refused too, and
            // stoi below cannot fail.
            if (bits != "8" && bits != "16" && bits != "24")
                throw EUsage("--bits needs 8, 16 or 24, not '" + bits + "'");
            job.Bits = uint16_t(std::stoi(bits));
        } else if (arg == "--seconds") {
            job.Seconds = uint32_t(NumberIn(arg, value(arg), 1, 43200));
        } else if (arg == "--voice-start") {
            job.VoiceLevel = NumberIn(arg, value(arg), 1, 32767);
        } else if (arg == "--pre-roll") {
            // Seconds to whole milliseconds, rounded to the nearest: 2.0007 becomes 2000.7, then
            // 2001.2 with the half added, and is cut to 2001.
            job.PreRollMs = uint32_t(DecimalIn(arg, value(arg), 0, 10) * 1000 + 0.5);
            job.PreRollGiven = true;
        } else if (arg == "--stop-silence") {
            job.StopSilence = uint32_t(NumberIn(arg, value(arg), 1, 300));
        } else if (arg == "--end-of-side") {
            job.EndOfSide = uint32_t(NumberIn(arg, value(arg), 1, 300));
        } else if (arg == "--cue-out") {
            job.CueOut = value(arg);
            if (job.CueOut.empty()) throw EUsage("--cue-out needs a file name");
        } else if (arg == "--force") {
            job.Force = true;
        } else {
            // Makes FileAndOptions report an unknown option.
            return false;
        }
        return true;
    });
    // FileAndOptions refuses a FILE that is absent, but an empty string given as an argument gets
    // through it.
    if (job.File.empty()) throw EUsage("missing FILE");
    // Checked after the whole line is read, since --pre-roll may come before --voice-start.
    if (job.PreRollGiven && job.VoiceLevel == 0) throw EUsage("--pre-roll needs --voice-start");
    return job;
}

// Compares byte by byte. The casts matter because tolower is undefined for negative values, which
// a plain char can hold for bytes above 127.
bool SameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The device of a name as the dialog's list shows it (case aside), or of an id devices
// prints.
int32_t FindInputDevice(TWaveSystem& system, const std::string& name) {
    if (name.empty()) return -1;
    const auto count = int32_t(system.InNumDevs());
    // Names are tried before ids, so a device whose name is "1" wins over the id 1. Of devices
    // with the same name the lowest id is taken.
    for (int32_t id = -1; id < count; ++id)
        if (SameName(InputDeviceName(system, id), name)) return id;
    // With two devices the ids -1, 0 and 1 are accepted and 2 is refused.
    if (const std::optional<int32_t> id = IntegerFromText(name); id && *id >= -1 && *id < count) return *id;
    throw EUserError("There is no input device \"" + name + "\" (splicewell-cli devices lists them)");
}

// Picks the wave system a command works on: the environment's if it has one, which stays the
// caller's, or else a new one that lives as long as this object.
class TSystemOf {
public:
    explicit TSystemOf(const TRecordEnvironment& environment) : fSystem(environment.System) {
        if (!fSystem) {
            fOwn = CreateWaveSystem();
            fSystem = fOwn.get();
        }
    }
    TWaveSystem& operator*() const { return *fSystem; }

private:
    std::unique_ptr<TWaveSystem> fOwn;
    TWaveSystem* fSystem;
};

// Asks without waiting, so the recording loop is never held up here. A negative descriptor or a
// failed poll counts as nothing to read.
bool Readable(int fd) {
    if (fd < 0) return false;
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
}

TRecSettings SettingsOf(const TRecordJob& job, int32_t device, const WAVEFORMATEX& format) {
    TRecSettings s;
    s.DeviceID = device;
    // Without --voice-start the level stays at the default of TRecSettings, which the silence
    // criteria then use.
    if (job.VoiceLevel > 0) s.SilenceLevel = int16_t(job.VoiceLevel);
    s.StartOnVoice = job.VoiceLevel > 0;
    s.PreRollMs = job.PreRollMs;
    // Durations become byte counts through this rate. It is 64 bits wide because the products
    // outgrow 32: 43200 s at 176400 bytes a second (44100 Hz, stereo, 16 bit) is 7620480000 bytes.
    const uint64_t rate = format.nAvgBytesPerSec;
    s.StopOnTime = job.Seconds > 0;
    if (s.StopOnTime) s.StopAfterBytes = job.Seconds * rate;
    s.StopOnSilence = job.StopSilence > 0;
    s.SilenceStopBytes = s.StopOnSilence ? job.StopSilence * rate : s.StopAfterBytes;
    s.StopOnEndOfSide = job.EndOfSide > 0;
    if (s.StopOnEndOfSide) s.EndOfSideSeconds = job.EndOfSide;
    return s;
}

int Record(const TRecordJob& job, std::ostream& out, std::ostream& err, const TRecordEnvironment& environment) {
    // Refused before a device is looked up or opened, so an existing file is left untouched.
    if (!job.Force && RecordingFileExists(job.File))
        throw EUserError("\"" + job.File + "\" exists; --force replaces it");
    TSystemOf system(environment);
    const int32_t device = FindInputDevice(*system, job.Device);
    const WAVEFORMATEX format = PcmFormat(job.Rate, job.Channels, job.Bits);
    // A nonzero result is the reason for the refusal. Asking first gives an error that names the
    // device and the format.
    if (const MMRESULT refused = TWaveIn::QueryFormat(*system, WaveDeviceId(device), format)) {
        std::string name = InputDeviceName(*system, device);
        // Keeps the placeholder for an unknown name out of the message, which needs a subject.
        if (name == kUnknownDeviceText) name = "The input device";
        throw EUserError(name + " does not record " + std::to_string(job.Rate) +
                         " Hz, " + std::to_string(job.Channels) + " channels, " + std::to_string(job.Bits) +
                         " bit: " + WaveInErrorText(refused));
    }

    // The signals first: a Ctrl+C from the start on finishes the file; a second one ends the
    // program at once.
    TShutdownSignals signals(true);
    std::unique_ptr<TRemoteStopListener> remoteStop;
    try {
        remoteStop = std::make_unique<TRemoteStopListener>();
    } catch (const EUserError& e) {
        err << e.what() << "\n";  // recording goes on; only `splicewell-cli stop` cannot end it
    }
    // The recorder is declared last of these three and so destroyed first, while the host and the
    // buffers it works with still exist.
    TWaveBufferPool buffers;
    TCliRecorderHost host(err, isatty(STDERR_FILENO) == 1, format);
    TRecorder recorder(host);
    // Needed before Start: Pump takes messages off the queue even without a recorder, and they
    // would be lost.
    host.Recorder = &recorder;
    // The sheet's tracks are the gaps found as the side plays: the auto-split relative to the
    // noise floor, with the defaults of split --auto-relative.
    if (!job.CueOut.empty()) {
        TLiveSplitRule rule;
        rule.Mode = TLiveSplitMode::Relative;
        recorder.SetLiveSplit(rule);
    }
    recorder.Start(*system, buffers, job.File, format, SettingsOf(job, device, format), kRecModeDirectThread);
    int signal = 0;
    // Stop does not leave the loop by itself. Pumping goes on until Recording turns false, so
    // messages that arrive after the request are still handled.
    while (recorder.Recording()) {
        if (environment.Idle) environment.Idle(host.Reports);
        host.Pump(kPumpMs);
        // The messages just handled may have ended the recording. Leaving here keeps a later
        // signal from being taken as the cause and Stop from being called on a finished recorder.
        if (!recorder.Recording()) break;
        if (Readable(signals.Fd())) signal = signals.Received();
        // remoteStop is null when the listener could not be set up; a request is taken only when
        // its descriptor has something to read.
        const bool stopAsked = remoteStop && Readable(remoteStop->Fd()) && remoteStop->TakeRequest();
        if (signal != 0 || stopAsked) recorder.Stop();
    }
    // With errors and no file left by the recorder there is nothing to open or describe, so the
    // last error ends the command. If a file was left, its facts are still printed below.
    if (!host.Errors.empty() && host.Recorded.empty()) throw EUserError(host.Errors.back());

    TCliSessionHost sessionHost(err);
    TEditorSession session(sessionHost);
    // A recording too long to open is kept whole as RF64: its facts come from
    // its header, and no sheet can be made of it.
    WAVEFORMATEX recorded = format;
    uint64_t dataSize = 0;
    std::string refusal;
    try {
        session.Open(job.File, TOpenPeaks::Skip);
        dataSize = session.Doc().FDataSize;
    } catch (const ETooLongToOpen& e) {
        refusal = e.what();
        recorded = e.Format;
        dataSize = e.DataSize;
    }
    if (!job.CueOut.empty() && refusal.empty()) {
        // The splits must be in the session before saving, as the sheet is written from the
        // session's tracks.
        session.PlaceSplits(recorder.Splits());
        session.SaveCueSheet(job.CueOut);
    }
    // The order decides when several causes hold. Write errors come first because a failed write
    // also sets StopCriterionMet, and the end of side precedes the general criterion. A Ctrl+C
    // arriving after a criterion was met is reported as "stop criterion". With no other cause
    // left, only a remote request can have stopped it.
    const char* stoppedBy = recorder.WriteError() == ENOSPC ? "disk full"
                            : recorder.WriteError() != 0 ? "write error"
                            : recorder.SideEnded()       ? "end of side"
                            : host.StopCriterionMet    ? "stop criterion"
                            : signal == SIGINT         ? "Ctrl+C"
                            : signal != 0              ? "signal"
                                                       : "stop request";
    out << "file: " << job.File << "\n"
        << "data_size: " << dataSize << "\n"
        << "total_time: " << FormatTime(dataSize, recorded) << "\n"
        << "stopped_by: " << stoppedBy << "\n";
    // The recording itself succeeded, so being too long to open is only a notice, unless a cue
    // sheet was asked for and could not be made.
    if (!refusal.empty()) {
        err << refusal << "\n";
        if (!job.CueOut.empty()) {
            err << "No cue sheet was written.\n";
            return kExitError;
        }
    }
    // A write that failed keeps what came before it, and says so.
    if (!host.Errors.empty()) return kExitError;
    // Ctrl+C is the ordinary way to end a recording and falls through to 0; only the signals of an
    // ending session get their own status. A failed write, tested above, outranks both.
    if (signal == SIGTERM || signal == SIGHUP) return kExitStopSignal;
    return kExitOk;
}

// The formats of the dialog's rates, both channel counts and both sample sizes that the
// device says it takes.
std::string FormatsOf(TWaveSystem& system, int32_t device) {
    // Builds entries such as "44100/2/16", separated by single spaces, by querying the device for
    // each combination. A device that accepts none gives an empty string, and its line then ends
    // after the tab.
    std::string formats;
    for (uint32_t rate : kRecordingRates)
        for (uint16_t channels : {1, 2})
            for (uint16_t bits : {8, 16})
                if (TWaveIn::QueryFormat(system, WaveDeviceId(device), PcmFormat(rate, channels, bits)) ==
                    MMSYSERR_NOERROR) {
                    if (!formats.empty()) formats += ' ';
                    formats += std::to_string(rate) + "/" + std::to_string(channels) + "/" + std::to_string(bits);
                }
    return formats;
}

}  // namespace

int RunRecordCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                     const TRecordEnvironment& environment) {
    // Parsing happens inside the body so that its EUsage and THelp are caught by RunReporting.
    return RunReporting("record", kRecordSynopsis, kRecordUsage, out, err,
                        [&] { return Record(ParseRecordArguments(args), out, err, environment); });
}

int RunDevicesCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                      const TRecordEnvironment& environment) {
    return RunReporting("devices", "", kDevicesUsage, out, err, [&] {
        // The command takes no arguments, so the first one found ends it, either with the help or
        // as an error.
        for (const std::string& arg : args) {
            if (arg == "--help" || arg == "-h") throw THelp();
            throw EUsage(arg[0] == '-' ? "unknown option '" + arg + "'" : "unexpected argument '" + arg + "'");
        }
        TSystemOf system(environment);
        const auto count = int32_t((*system).InNumDevs());
        // Starts at -1 so the system's default has a line even when no devices are counted. These
        // are the same ids FindInputDevice accepts.
        for (int32_t id = -1; id < count; ++id)
            out << id << '\t' << InputDeviceName(*system, id) << '\t' << FormatsOf(*system, id) << '\n';
        return kExitOk;
    });
}

}  // namespace sw::cli
