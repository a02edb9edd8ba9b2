/*
 * Parses the arguments of the split, check and levels commands into a TSplitJob, then plays the
 * job on an editor session. ParseArguments checks whatever can be judged without the recording;
 * Run checks the rest, such as positions and track numbers, against the open document. The actions
 * share the session's state, so each one works on the tracks and album the previous ones left.
 * Outputs come after the last action, wherever their options stood on the command line. Problems
 * travel as exceptions (EUsage for wrong arguments, EUserError for the rest) out of the lambdas
 * given to RunReporting.
 */
#include "cli/SplitCommand.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <new>
#include <optional>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <variant>

#include <sys/stat.h>

#include "cli/Cli.h"
#include "cli/CliSessionHost.h"
#include "cli/CommandArguments.h"
#include "output/CoverArt.h"
#include "platform/Errors.h"
#include "prefs/Preferences.h"
#include "session/EditorSession.h"
#include "tracks/AutoCut.h"
#include "tracks/BurnCheck.h"
#include "tracks/CdSheets.h"
#include "tracks/CueSheet.h"
#include "tracks/RelativeSplit.h"
#include "tracks/TimeText.h"
#include "tracks/TrackListGuide.h"
#include "tracks/TrackListText.h"

namespace sw::cli {

// The ranges and defaults in this text are typed by hand; the ones that apply are in
// ParseArguments and in the defaults of the action structs. Changing one there means changing it
// here too, for example 1..1500 for --time.
const char* const kSplitUsage =
    "  split FILE [ACTION...] [--cue-out CUE [--cue-style editor|cd]] [--toc-out TOC]\n"
    "             [--export DIR [--export-format wav|cd|flac|flac-cd]\n"
    "              [--declick [gentle|normal|strong]] [--rumble]]\n"
    "                   split the WAV file FILE into tracks, starting from one track, and\n"
    "                   print the tracks, one line each, tab-separated: number, name,\n"
    "                   start byte, length in bytes, start time, length time\n"
    "                   (mm:ss.ff, ff in sectors of 1/75 s). Actions, in the order given:\n"
    "    --auto [--level N] [--time N] [--position N]\n"
    "                   split at silences: peaks below N (1..32767, default 512) for more\n"
    "                   than N sectors (1..1500, default 150), the split N percent into\n"
    "                   the silence (0..100, default 50)\n"
    "    --auto-relative [--margin DB] [--min-gap S] [--clicks MS] [--min-track S]\n"
    "                    [--tracks N] [--position N]\n"
    "                   split at the gaps of a noisy record or tape side: runs within DB\n"
    "                   of its noise floor (1..40, default 7) for at least S seconds\n"
    "                   (0.1..20, default 0.8), clicks up to MS ms inside them ignored\n"
    "                   (0..500, default 40), no track shorter than S seconds (0..600,\n"
    "                   default 4); with --tracks exactly N tracks (2..99) from the best\n"
    "                   gaps; the split N percent into the gap (0..100, default 50).\n"
    "                   What was found is explained on stderr\n"
    "    --tracklist LIST [--window S] [--side X]\n"
    "                   split as the track list in the text file LIST says (one track a\n"
    "                   line: title and length m:ss or h:mm:ss, a position like A1 or 1.\n"
    "                   before it optional) and name the tracks after it: each boundary\n"
    "                   on the best gap within S seconds (1..120, default 10) of where the\n"
    "                   list's lengths, fitted to the music's length, put it. The doubtful\n"
    "                   boundaries are listed on stderr, one a line. Lines \"Artist - Title\"\n"
    "                   give each track its artist; positions A1..B6 or 1-12 number the\n"
    "                   tracks as one album, and --side X takes side X's lines alone\n"
    "    --at TIME      split at TIME, a cue sheet time: m:s:f, m:s or sectors\n"
    "    --cue-in CUE   split where the cue sheet CUE says\n"
    "    --uncheck N    uncheck track N (from 1)\n"
    "    --album TEXT, --artist TEXT, --date TEXT, --genre TEXT, --comment TEXT\n"
    "                   the album's title, artist, date, genre and comment\n"
    "    --disc N[/M]   the disc's number and the number of discs (1..999)\n"
    "    --first-track N\n"
    "                   the first track's number on the album (1..999): a side that\n"
    "                   follows another of six starts at 7\n"
    "    --cover FILE   the front cover (JPEG or PNG) the FLAC tracks embed; without it\n"
    "                   cover.jpg, folder.jpg or front.png beside FILE, if there is one\n"
    "    --cue-out CUE  at the end, write the tracks as the cue sheet CUE\n"
    "    --cue-style editor|cd\n"
    "                   the cue sheet's style: editor (the default) lists every track with\n"
    "                   its name after \";\"; cd is what CD burners and cue tools read: the\n"
    "                   checked tracks with TITLE lines, unchecked ones as pregaps. For a\n"
    "                   FILE not in CD format (44100 Hz, 16-bit, stereo), cd first writes\n"
    "                   a CD-format copy NAME.cd.wav beside CUE and names it in the sheet\n"
    "    --toc-out TOC  at the end, write the checked tracks as the cdrdao TOC file TOC,\n"
    "                   with the names as CD-TEXT (naming the CD-format copy as cd does)\n"
    "    --export DIR   at the end, write every checked track into the folder DIR as\n"
    "                   NAME.wav, as the editor's Save does\n"
    "    --export-format wav|cd|flac|flac-cd\n"
    "                   what --export writes: wav (the default) the tracks as recorded;\n"
    "                   cd WAV files at 44100 Hz, 16-bit, stereo (resampled, dithered);\n"
    "                   flac NAME.flac at FILE's format, flac-cd at CD format, tagged with\n"
    "                   the album's and the track's fields, the cover and the ReplayGain\n"
    "                   track and album gains, measured as the tracks are written\n"
    "    --no-gain      FLAC without the ReplayGain measurement\n"
    "    --declick [gentle|normal|strong]\n"
    "                   repair the clicks and crackle of the tracks --export writes, as\n"
    "                   strongly as said (default normal); FILE itself is never written.\n"
    "                   The clicks repaired in each track are listed on stderr\n"
    "    --rumble       take the DC offset and the rumble below 15 Hz out of the tracks\n"
    "                   --export writes\n";

// Here --disc is the disc's size in minutes, while for split and levels it is the disc's number in
// the album; ParseArguments tells them apart by the command kind.
const char* const kCheckUsage =
    "  check FILE [ACTION...] [--disc 74|80]\n"
    "                   run the split actions as split does, then say whether the checked\n"
    "                   tracks burn as one audio CD of 74 or 80 (the default) minutes: one\n"
    "                   line per problem, or how much of the disc they use; exit status 0\n"
    "                   when the disc will burn, 3 when it will not; then each checked\n"
    "                   track's levels, as levels prints them\n";

const char* const kLevelsUsage =
    "  levels FILE [ACTION...]\n"
    "                   run the split actions as split does, then print one line per\n"
    "                   checked track: its number and name, integrated loudness (LUFS),\n"
    "                   true peak (dBTP), clipped runs (3 or more full-scale samples in a\n"
    "                   row) and each channel's DC offset\n";

namespace {

// ParseArguments keeps Level within 1..32767, and Run relies on that when it narrows the value to
// 16 bits.
struct TAutoAction {
    int Level = kAutoSplitDefaultLevel;
    int MinRun = kAutoSplitDefaultMinRun;
    int RelPos = kAutoSplitDefaultRelPos;
};
struct TAutoRelativeAction {
    TRelativeSplitOptions Options;
};
// Only the path is kept at parsing. The list is read when the action's turn comes, so a bad list
// shows up after the recording was opened and the earlier actions ran.
struct TTrackListAction {
    std::string Path;
    TGuideOptions Options;
    std::string Side;  // "": every line
};
// The time stays text because its byte position depends on the recording's byte rate and sector
// size, known only after opening.
struct TAtAction {
    std::string Time;
};
struct TCueInAction {
    std::string Path;
};
// Counts in the list as it stands when the action runs, so splits placed earlier on the command
// line shift the numbers.
struct TUncheckAction {
    size_t Track;  // from 1
};
// One of the album's fields, set in its place among the actions (a later sheet may set it too).
struct TAlbumAction {
    // The option as typed, dashes included; Run picks the album field by comparing this text.
    std::string Option;
    std::string Value;
    int Number = 0, Total = 0;  // --disc and --first-track
};
using TAction = std::variant<TAutoAction, TAutoRelativeAction, TTrackListAction, TAtAction, TCueInAction,
                             TUncheckAction, TAlbumAction>;

// Editor writes the sheet through SaveCueSheet; Cd goes through SaveCdCueSheet, which may also
// need a CD-format copy of the recording.
enum class TCueStyle { Editor, Cd };

// Everything one command line asks for. Only Actions keeps the order given; the outputs have one
// slot each and run in the fixed order cue sheet, TOC file, export.
struct TSplitJob {
    std::string File;
    std::vector<TAction> Actions;
    std::string CueOut;     // empty: none
    TCueStyle CueStyle = TCueStyle::Editor;
    // Tells an explicit "--cue-style editor" from the default of the same value, so that a second
    // --cue-style or one without --cue-out can be refused.
    bool CueStyleGiven = false;
    std::string TocOut;     // empty: none
    std::string ExportDir;  // empty: none
    TExportFormat ExportFormat = TExportFormat::AsRecorded;
    // As CueStyleGiven: "--export-format wav" equals the default, and only this flag shows it was
    // given.
    bool ExportFormatGiven = false;
    bool Gain = true;
    TRepairSettings Repair;
    int DiscMinutes = kDiscMinutes80;
};

// What follows the command name: split takes outputs, check the disc size, levels neither.
enum class TCommandKind { Split, Check, Levels };

// An action's settings follow it, in any order: each setting's value goes to its setter, and
// the first argument that is none of them ends them.
using TSettingSetter = std::function<void(const std::string& option, const std::string& text)>;
// On entry next is the index just after the action; on return it is the first argument not
// consumed. With "--auto --level 300 --at 2:00" it enters at 1, hands "300" to the --level setter,
// moves to 3 and stops there, as --at has no setter. A setting given twice keeps the later value.
void TakeSettings(const std::vector<std::string>& args, size_t& next,
                  std::initializer_list<std::pair<const char*, TSettingSetter>> setters) {
    // Running out of arguments ends the settings normally; only a setting name without a value
    // after it is an error.
    while (next < args.size()) {
        const std::string& setting = args[next];
        const auto* s = std::find_if(setters.begin(), setters.end(), [&](const auto& p) { return setting == p.first; });
        if (s == setters.end()) return;
        if (++next >= args.size()) throw EUsage("missing argument for " + setting);
        // The value is passed on whatever it looks like, so "--level --time" fails in the setter's
        // number check and is not read as two settings.
        s->second(setting, args[next++]);
    }
}

// The callback returns true for an argument it has consumed, along with its values, and false to
// hand it back to FileAndOptions. The branches are tried from the top, and their order matters
// where the command kind changes an option's meaning. Options that depend on each other are
// compared only after the whole line is read.
TSplitJob ParseArguments(const std::vector<std::string>& args, TCommandKind kind) {
    TSplitJob job;
    job.File = FileAndOptions(args, [&](const std::string& arg, size_t& next) {
        // Takes the argument after the option as its value and moves next past it, so each branch
        // must call it just once per value.
        auto value = [&](const std::string& option) -> const std::string& { return OptionValue(args, next, option); };
        if (arg == "--auto") {
            TAutoAction a;
            TakeSettings(args, next,
                         {{"--level", [&](auto& o, auto& t) { a.Level = NumberIn(o, t, 1, 32767); }},
                          {"--time", [&](auto& o, auto& t) { a.MinRun = NumberIn(o, t, 1, 1500); }},
                          {"--position", [&](auto& o, auto& t) { a.RelPos = NumberIn(o, t, 0, 100); }}});
            // The setters write into the local a, so it is copied into the list only after
            // TakeSettings has filled it.
            job.Actions.emplace_back(a);
        } else if (arg == "--auto-relative") {
            TAutoRelativeAction a;
            // Refers into a, so the copy put into Actions below has to be made after the settings
            // are taken.
            TRelativeSplitOptions& r = a.Options;
            // --position is a setting of --auto as well; as settings are consumed right behind
            // their action, each one reaches its own.
            TakeSettings(
                args, next,
                {{"--margin", [&](auto& o, auto& t) { r.MarginDb = DecimalIn(o, t, 1, 40); }},
                 {"--min-gap", [&](auto& o, auto& t) { r.MinGapSeconds = DecimalIn(o, t, 0.1, 20); }},
                 {"--clicks", [&](auto& o, auto& t) { r.ClickMs = NumberIn(o, t, 0, 500); }},
                 {"--min-track", [&](auto& o, auto& t) { r.MinTrackSeconds = DecimalIn(o, t, 0, 600); }},
                 {"--tracks", [&](auto& o, auto& t) { r.TrackCount = NumberIn(o, t, 2, kRelativeMaxTrackCount); }},
                 {"--position", [&](auto& o, auto& t) { r.RelPos = NumberIn(o, t, 0, 100); }}});
            job.Actions.emplace_back(a);
        } else if (arg == "--tracklist") {
            TTrackListAction a{value(arg), {}, {}};
            // The path is the action's own value and comes first; --window and --side may only
            // follow it.
            if (a.Path.empty()) throw EUsage("--tracklist needs a file name");
            TakeSettings(args, next,
                         {{"--window", [&](auto& o, auto& t) {
                               a.Options.WindowSeconds = DecimalIn(o, t, kGuideMinWindowSeconds, kGuideMaxWindowSeconds);
                           }},
                          {"--side", [&](auto& o, auto& t) {
                               // The empty text needs its own test, because all_of is true for an
                               // empty range. The cast keeps isalpha defined for bytes above 127,
                               // which are negative where char is signed. "A" passes, "1" does
                               // not.
                               if (t.empty() || !std::all_of(t.begin(), t.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)); }))
                                   throw EUsage(o + " needs a side's letter, not '" + t + "'");
                               a.Side = t;
                           }}});
            job.Actions.emplace_back(a);
        } else if (arg == "--at") {
            const std::string& time = value(arg);
            // Only the form is judged here. Whether the time lies within the recording is decided
            // in Run.
            if (!IsStrictCueTime(time))
                throw EUsage("--at needs a time m:s:f, m:s or sectors (digits and colons), not '" +
                             time + "'");
            job.Actions.emplace_back(TAtAction{time});
        } else if (arg == "--cue-in") {
            job.Actions.emplace_back(TCueInAction{value(arg)});
        } else if (arg == "--uncheck") {
            // The number of tracks is not known yet, so the upper limit is merely what an int
            // holds; Run compares the number with the real list. The lower limit of 1 lets Run
            // subtract 1 without wrapping.
            job.Actions.emplace_back(
                TUncheckAction{size_t(NumberIn(arg, value(arg), 1, std::numeric_limits<int>::max()))});
        } else if (arg == "--album" || arg == "--artist" || arg == "--date" || arg == "--genre" ||
                   arg == "--comment" || arg == "--cover") {
            job.Actions.emplace_back(TAlbumAction{arg, value(arg)});
        } else if (arg == "--first-track") {
            // The number travels in Number and Value stays empty, since Run reads only Number for
            // this option.
            job.Actions.emplace_back(TAlbumAction{arg, {}, NumberIn(arg, value(arg), 1, kMaxTrackNumber)});
        } else if (kind == TCommandKind::Check && arg == "--disc") {
            // Must come before the other --disc branch: there "74" would pass as disc number 74 of
            // the album, being within 1..999.
            const std::string& minutes = value(arg);
            if (minutes != "74" && minutes != "80") throw EUsage("--disc needs 74 or 80, not '" + minutes + "'");
            job.DiscMinutes = minutes == "74" ? kDiscMinutes74 : kDiscMinutes80;
        } else if (arg == "--disc") {
            // Number and Total are filled by ParseDiscText, so the action is stored only after it
            // succeeded. Levels also takes this branch, as only check gives --disc another
            // meaning.
            TAlbumAction a{arg, value(arg)};
            if (!ParseDiscText(a.Value, a.Number, a.Total))
                throw EUsage("--disc needs N or N/M (1..999, M not below N), not '" + a.Value + "'");
            job.Actions.emplace_back(a);
        } else if (kind != TCommandKind::Split &&
                   (arg == "--cue-out" || arg == "--cue-style" || arg == "--toc-out" || arg == "--export" ||
                    arg == "--export-format" || arg == "--no-gain" || arg == "--declick" || arg == "--rumble")) {
            // check and levels write nothing.
            throw EUsage("unknown option '" + arg + "'");
        } else if (arg == "--no-gain") {
            // Unlike --declick and --rumble, this may be repeated and is accepted without
            // --export.
            job.Gain = false;
        } else if (arg == "--cue-style") {
            // Refused even when both styles agree, since the flag and not the value is compared.
            if (job.CueStyleGiven) throw EUsage("--cue-style given twice");
            const std::string& style = value(arg);
            if (style != "editor" && style != "cd") throw EUsage("--cue-style needs editor or cd, not '" + style + "'");
            job.CueStyle = style == "cd" ? TCueStyle::Cd : TCueStyle::Editor;
            job.CueStyleGiven = true;
        } else if (arg == "--toc-out") {
            if (!job.TocOut.empty()) throw EUsage("--toc-out given twice");
            job.TocOut = value(arg);
            // An empty TocOut means "no TOC file", so an empty name has to be refused; accepted,
            // it would silently drop the output and also escape the test for a second --toc-out.
            if (job.TocOut.empty()) throw EUsage("--toc-out needs a file name");
        } else if (arg == "--cue-out") {
            if (!job.CueOut.empty()) throw EUsage("--cue-out given twice");
            job.CueOut = value(arg);
            // Empty stands for "none" here too, and the --cue-style check after the loop relies on
            // it.
            if (job.CueOut.empty()) throw EUsage("--cue-out needs a file name");
        } else if (arg == "--export") {
            if (!job.ExportDir.empty()) throw EUsage("--export given twice");
            job.ExportDir = value(arg);
            // An empty folder name would read as "no export" in every later test of ExportDir.
            if (job.ExportDir.empty()) throw EUsage("--export needs a folder");
        } else if (arg == "--export-format") {
            if (job.ExportFormatGiven) throw EUsage("--export-format given twice");
            const std::string& format = value(arg);
            if (format == "wav") job.ExportFormat = TExportFormat::AsRecorded;
            else if (format == "cd") job.ExportFormat = TExportFormat::Cd;
            else if (format == "flac") job.ExportFormat = TExportFormat::Flac;
            else if (format == "flac-cd") job.ExportFormat = TExportFormat::FlacCd;
            else throw EUsage("--export-format needs wav, cd, flac or flac-cd, not '" + format + "'");
            // Set only once the name was recognised; the check after the loop uses it to demand
            // --export.
            job.ExportFormatGiven = true;
        } else if (arg == "--declick") {
            if (job.Repair.Declick) throw EUsage("--declick given twice");
            // In "--declick --rumble" the next word names no strength, so next stays put and
            // --rumble is handled as an option of its own.
            job.Repair.Declick = true;
            // The strength is optional: a word that names none is the next argument.
            if (next < args.size() && ClickStrengthFromName(args[next], job.Repair.Strength)) ++next;
        } else if (arg == "--rumble") {
            if (job.Repair.Rumble) throw EUsage("--rumble given twice");
            job.Repair.Rumble = true;
        } else if (arg == "--level" || arg == "--time" || arg == "--position") {
            // TakeSettings consumes settings that directly follow their action, so only strays get
            // here. In "--auto --at 1:00 --level 300" the settings end at --at, and --level is
            // refused.
            throw EUsage(arg + " belongs right after --auto");
        } else if (arg == "--margin" || arg == "--min-gap" || arg == "--clicks" || arg == "--min-track" ||
                   arg == "--tracks") {
            throw EUsage(arg + " belongs right after --auto-relative");
        } else if (arg == "--window" || arg == "--side") {
            throw EUsage(arg + " belongs right after --tracklist LIST");
        } else {
            // Neither an action nor an option known here: FileAndOptions decides what becomes of
            // it.
            return false;
        }
        return true;
    });
    // These tests wait for the end of the line because options may come in any order: "--cue-style
    // cd --cue-out a.cue" is as good as the reverse.
    if (job.CueStyleGiven && job.CueOut.empty()) throw EUsage("--cue-style needs --cue-out");
    if (job.ExportFormatGiven && job.ExportDir.empty()) throw EUsage("--export-format needs --export");
    if (job.Repair.Declick && job.ExportDir.empty()) throw EUsage("--declick needs --export");
    if (job.Repair.Rumble && job.ExportDir.empty()) throw EUsage("--rumble needs --export");
    return job;
}

// Packs each default colour as 0xRRGGBB: red 255, green 128, blue 0 become 0xFF8000.
std::array<uint32_t, 8> TrackColors() {
    std::array<uint32_t, 8> colors{};
    const TTrackColors defaults = DefaultTrackColors();
    for (size_t k = 0; k < colors.size(); ++k)
        colors[k] = uint32_t(defaults[k].Red) << 16 | uint32_t(defaults[k].Green) << 8 | defaults[k].Blue;
    return colors;
}

// The track list at path, read whole; a line it cannot read is an error with its number.
TParsedTrackList ReadTrackList(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw EUserError("Cannot read the track list " + path + ": " + std::strerror(errno));
    std::ostringstream text;
    // An empty file leaves the text empty and sets the fail bit on text, not on in, so it ends at
    // the "holds no tracks" message further down.
    text << in.rdbuf();
    if (in.bad()) throw EUserError("Cannot read the track list " + path + ": " + std::strerror(errno));
    TParsedTrackList list = ParseTrackList(text.str());
    // All unreadable lines are reported in one message, one per line with the path in front, so
    // that a list can be corrected in one go. No track of a faulty list is used.
    if (!list.Errors.empty()) {
        std::string message;
        for (const TTrackListError& error : list.Errors)
            message += (message.empty() ? "" : "\n") + path + ": " + TrackListErrorText(error);
        throw EUserError(message);
    }
    if (list.Tracks.empty()) throw EUserError("The track list " + path + " holds no tracks");
    return list;
}

// Explanations go to err.
void Run(TEditorSession& session, const TAction& action, std::ostream& err) {
    // One branch per alternative of TAction; a new alternative without a branch here would be
    // accepted and do nothing.
    if (const auto* guide = std::get_if<TTrackListAction>(&action)) {
        const TGuidePlan plan = session.ImportTrackList(ReadTrackList(guide->Path).Tracks, guide->Options, guide->Side);
        for (const std::string& line : plan.Explanation) err << line << "\n";
        // The doubtful boundaries follow the whole explanation and carry a fixed prefix, which
        // keeps them easy to pick out of stderr.
        for (size_t k = 0; k < plan.Boundaries.size(); ++k)
            if (plan.Boundaries[k].Doubtful()) err << "doubtful: " << GuideDoubtText(plan, k) << "\n";
    } else if (const auto* relative = std::get_if<TAutoRelativeAction>(&action)) {
        for (const std::string& line : session.AutoSplitRelative(relative->Options).Explanation) err << line << "\n";
    } else if (const auto* a = std::get_if<TAutoAction>(&action)) {
        // The parser's limit of 32767 makes both this value and its negative fit 16 bits. Level
        // 512 gives the band from -512 to 512.
        const auto level = int16_t(a->Level);
        session.AutoSplit(int16_t(-level), level, a->RelPos, uint32_t(a->MinRun));
    } else if (const auto* at = std::get_if<TAtAction>(&action)) {
        const TWaveDocument& doc = session.Doc();
        // Checked against this document's format: no time may wrap around to another.
        const std::optional<uint64_t> pos =
            StrictCueTimeBytes(at->Time, doc.FFormat.nAvgBytesPerSec, doc.FSectorBytes);
        // An empty result counts as a wrong argument even though the recording is already open by
        // now.
        if (!pos) throw EUsage("--at time '" + at->Time + "' lies beyond 64-bit positions");
        // As a cue sheet's start there: no track of this recording.
        if (*pos >= doc.FDataSize) {
            // Only a warning: this action is dropped and the following ones still run. A position
            // equal to the data size is already outside, as the last byte is at FDataSize - 1.
            err << BeyondEndWarning(1) << "\n";
            return;
        }
        session.SplitAt(int64_t(*pos));
    } else if (const auto* cue = std::get_if<TCueInAction>(&action)) {
        session.LoadCueSheet(cue->Path);
    } else if (const auto* uncheck = std::get_if<TUncheckAction>(&action)) {
        // Counted now, not at parsing. On a fresh one-track list "--uncheck 2 --at 1:00" fails,
        // whereas "--at 1:00 --uncheck 2" finds the second track if the split fell inside the
        // recording.
        const size_t count = session.Tracks().Count();
        if (uncheck->Track > count)
            throw EUserError("There is no track " + std::to_string(uncheck->Track) + "; the list has " +
                             std::to_string(count) + ".");
        // From the user's count from 1 to the session's index from 0.
        session.SetChecked(uncheck->Track - 1, false);
    } else if (const auto* field = std::get_if<TAlbumAction>(&action)) {
        // Changes one field of a copy and sets the whole album again, so the fields set by earlier
        // actions or sheets are kept.
        TAlbum album = session.Album();
        const std::string& o = field->Option;
        if (o == "--album") album.Title = field->Value;
        else if (o == "--artist") album.Artist = field->Value;
        else if (o == "--date") album.Date = field->Value;
        else if (o == "--genre") album.Genre = field->Value;
        else if (o == "--comment") album.Comment = field->Value;
        else if (o == "--first-track") album.FirstTrack = field->Number;
        else if (o == "--disc") {
            // Both are set together, so a later --disc replaces the number and the total of an
            // earlier one.
            album.DiscNumber = field->Number;
            album.DiscTotal = field->Total;
        } else if (o == "--cover") {
            ReadCoverImage(field->Value);  // a cover that will not go in is said now, not at the export
            album.CoverPath = field->Value;
        }
        session.SetAlbum(album);
    }
}

// Start and length appear twice, in bytes and as time. At 44100 Hz, 16-bit, stereo a length of
// 176400 bytes is one second. Scripts may depend on the column order, which the usage text
// promises.
std::string TrackListText(const TTrackList& tracks, const WAVEFORMATEX& format) {
    std::string text;
    for (size_t k = 0; k < tracks.Count(); ++k) {
        const TTrackRow& row = tracks.Row(k);
        text += TwoDigits(int(k + 1));
        text += '\t';
        text += row.Name;
        text += '\t';
        text += std::to_string(row.Data.Start);
        text += '\t';
        text += std::to_string(row.Data.Length);
        text += '\t';
        text += FormatTime(row.Data.Start, format);
        text += '\t';
        text += FormatTime(row.Data.Length, format);
        text += '\n';
    }
    return text;
}

// An export into a folder that is not there fails before any sheet, copy or track is written.
void RefuseMissingFolder(const std::string& dir) {
    // The keyword struct is needed because the function stat has the same name. stat follows
    // symbolic links, so a link to a folder is accepted.
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0)
        throw EUserError("The export folder \"" + dir + "\" cannot be used: " + std::strerror(errno));
    if (!S_ISDIR(st.st_mode)) throw EUserError("The export folder \"" + dir + "\" is not a folder.");
}

// Whether an action of job needs the peak table.
bool NeedsPeaks(const TSplitJob& job) {
    // An action type that comes to use the peaks must be added here, or split and levels will open
    // the recording without them. A job without actions needs none.
    return std::any_of(job.Actions.begin(), job.Actions.end(), [](const TAction& a) {
        return std::holds_alternative<TAutoAction>(a) || std::holds_alternative<TAutoRelativeAction>(a) ||
               std::holds_alternative<TTrackListAction>(a);
    });
}

// The document of job.File with the job's actions run on it, as the editor would leave it.
void RunActions(TEditorSession& session, const TSplitJob& job, std::ostream& err,
                TOpenPeaks peaks = TOpenPeaks::Read) {
    // An exception from the opening or an action ends the loop; the callers produce their outputs
    // after this returns, so a failed action leaves none of them behind.
    session.SetTrackColors(TrackColors());
    session.Open(job.File, peaks);
    for (const TAction& action : job.Actions) Run(session, action, err);
}

void PrintLevels(const std::vector<TTrackLevels>& levels, std::ostream& out) {
    for (size_t k = 0; k < levels.size(); ++k) out << TrackLevelsText(levels[k], k) << "\n";
}

}  // namespace

// The steps depend on their order: arguments are judged before anything is opened, all actions run
// before the first output, and the folder is tested before the first file is written. The lambda's
// result is the command's exit status.
int RunSplitCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    return RunReporting(
        "split",
        "FILE [ACTION...] [--cue-out CUE [--cue-style editor|cd]] [--toc-out TOC] [--export DIR "
        "[--export-format wav|cd|flac|flac-cd] [--declick [gentle|normal|strong]] [--rumble]]",
        kSplitUsage, out, err, [&] {
            const TSplitJob job = ParseArguments(args, TCommandKind::Split);
            // Declared before the session that refers to it, so it is destroyed after it.
            TCliSessionHost host(err);
            TEditorSession session(host);
            // The data is read once: by the opening where an action needs the peak table,
            // else by the export alone.
            RunActions(session, job, err, NeedsPeaks(job) ? TOpenPeaks::Read : TOpenPeaks::Skip);
            if (!job.ExportDir.empty()) RefuseMissingFolder(job.ExportDir);
            // A sheet for CD writing of a document not in CD format names its CD-format copy,
            // written first (once, where the cue sheet and the TOC file share a folder).
            const bool cdCopy = session.NeedsCdCopy();
            std::string copied;
            // Reports a copy once its sheet has been saved. copied holds the last path, so a cue
            // sheet and a TOC file that share a copy give one line, and sheets with different
            // copies give two. Without a copy nothing is printed.
            auto noteCopy = [&](const std::string& sheet) {
                const std::string copy = CdCopyPath(session.Doc().FBaseName, sheet);
                if (cdCopy && copy != copied) err << "Wrote the CD-format copy " << copy << "\n";
                copied = copy;
            };
            if (!job.CueOut.empty()) {
                if (job.CueStyle == TCueStyle::Cd) {
                    session.SaveCdCueSheet(job.CueOut, cdCopy);
                    noteCopy(job.CueOut);
                } else {
                    // The editor's style gets no copy, hence no note.
                    session.SaveCueSheet(job.CueOut);
                }
            }
            if (!job.TocOut.empty()) {
                session.SaveTocFile(job.TocOut, cdCopy);
                noteCopy(job.TocOut);
            }
            // Has to precede Export, which measures the gains while it writes the tracks.
            session.SetMeasureGain(job.Gain);
            if (!job.ExportDir.empty()) session.Export(OutputFolderOf(job.ExportDir), job.ExportFormat, job.Repair);
            // Printed last, so a sheet or export that throws leaves no track list on stdout to be
            // taken for success.
            out << TrackListText(session.Tracks(), session.Doc().FFormat);
            return kExitOk;
        });
}

// Unlike the other two commands, this opens the recording with the default peak setting whatever
// the actions are. A disc that will not burn is a result and not an error: everything is still
// printed, and only the status differs.
int RunCheckCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    return RunReporting("check", "FILE [ACTION...] [--disc 74|80]", kCheckUsage, out, err, [&] {
        const TSplitJob job = ParseArguments(args, TCommandKind::Check);
        TCliSessionHost host(err);
        TEditorSession session(host);
        RunActions(session, job, err);
        // Set before BurnCheck so that the tracks are judged against the size asked for, 80
        // minutes unless --disc says 74.
        session.SetDiscMinutes(job.DiscMinutes);
        const TBurnCheck check = session.BurnCheck();
        if (check.Burns()) out << BurnReadout(check) << "\n";
        // Not tied to Burns(): whatever problems the check lists are printed, after the readout if
        // there is one.
        for (const TBurnProblem& problem : check.Problems) out << problem.Text << "\n";
        PrintLevels(session.MeasureLevels(), out);
        return check.Burns() ? kExitOk : kExitWillNotBurn;
    });
}

// Shares split's parsing and actions, but the parser refuses the output options, so the job's
// output fields keep their defaults and are not looked at here.
int RunLevelsCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    return RunReporting("levels", "FILE [ACTION...]", kLevelsUsage, out, err, [&] {
        const TSplitJob job = ParseArguments(args, TCommandKind::Levels);
        TCliSessionHost host(err);
        TEditorSession session(host);
        RunActions(session, job, err, NeedsPeaks(job) ? TOpenPeaks::Read : TOpenPeaks::Skip);
        PrintLevels(session.MeasureLevels(), out);
        return kExitOk;
    });
}

}  // namespace sw::cli
