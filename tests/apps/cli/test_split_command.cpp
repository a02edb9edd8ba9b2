// splicewell-cli split: actions in order, the track list it prints, the cue sheets it reads
// and writes, and its errors and usage.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/SplitCommand.h"
#include "support/ClickedMusic.h"
#include "support/ReadFailures.h"
#include "support/RecordSide.h"
#include "support/WavBytes.h"
#include "core/tracks/ForeignCueSheets.h"
#include "tracks/CueSheet.h"
#include "tracks/TimeText.h"

using namespace sw;
using namespace swtest;

namespace {

// Runs the split, check and levels commands in-process, feeding them argument vectors and
// comparing exit status, stdout and stderr with expected text. Recordings are generated as bytes,
// mostly runs of loud and silent sectors, so expected track starts follow by arithmetic from the
// run lengths. Small helpers build the expected listing or parse the printed one, and the fixtures
// own the scratch recordings and folders. Statuses carry meaning throughout: 0 for success, 1 for
// a runtime error, 2 for wrong arguments, and 3 from the check when the tracks would not burn as
// they stand. A sector here is 588 stereo 16-bit frames, 588 * 4 = 2352 bytes, and 75 of them make
// a second at 44100 Hz.
constexpr uint32_t kSector = 2352;

// 44100 Hz 16-bit stereo made of runs of loud and silent (zero) sectors.
struct Run {
    // Loud means a constant amplitude of 12000, far above the default auto-split level of 512;
    // otherwise the samples are exactly zero.
    bool loud;
    uint32_t sectors;
};

// Builds the data chunk run by run and wraps it in a header. extraBytes appends zero bytes after
// the last run; a count that is no multiple of 2352 leaves a partial sector at the end, which the
// partial-sector test needs.
Bytes RunsWav(std::initializer_list<Run> runs, uint32_t extraBytes = 0) {
    Bytes data;
    for (const Run& r : runs) {
        // Counts 16-bit samples, not frames: one sector is 2352 / 2 = 1176 of them. As the samples
        // are interleaved, even ones fall on the left channel and odd ones on the right, so a loud
        // run holds -12000 on the left and 12000 on the right.
        for (uint32_t i = 0; i < r.sectors * kSector / 2; ++i) {
            const int16_t v = r.loud ? int16_t(i % 2 ? 12000 : -12000) : 0;
            Put16(data, uint16_t(v));
        }
    }
    data.resize(data.size() + extraBytes, 0);
    return Wav(2, 44100, 16, data);
}

// What one command run leaves behind. The two streams are kept apart because the tests demand that
// the listing goes to stdout and that warnings and errors go to stderr.
struct Result {
    int status;
    std::string out;
    std::string err;
};

// Calls the command's entry point directly with string streams, so no process is started and the
// arguments need no shell quoting. The arguments begin after the subcommand's name, with the file
// or an option.
Result Split(std::vector<std::string> args) {
    std::ostringstream out, err;
    const int status = cli::RunSplitCommand(args, out, err);
    return {status, out.str(), err.str()};
}

// Same as Split, for the check command, which shares options such as --at and --uncheck but gives
// --disc another meaning.
Result Check(std::vector<std::string> args) {
    std::ostringstream out, err;
    const int status = cli::RunCheckCommand(args, out, err);
    return {status, out.str(), err.str()};
}

// The name and start byte of each printed track.
std::vector<std::pair<std::string, uint32_t>> NamesAndStarts(const std::string& listing) {
    // Lines without exactly six tab-separated fields are skipped rather than reported, so callers
    // compare the result's size or contents to notice a damaged listing. The start is the third
    // field, in bytes.
    std::vector<std::pair<std::string, uint32_t>> tracks;
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        std::istringstream columns(line);
        for (std::string f; std::getline(columns, f, '\t');) fields.push_back(f);
        // A start that is not a number makes stoul throw, which fails the test instead of passing
        // as zero.
        if (fields.size() == 6) tracks.emplace_back(fields[1], uint32_t(std::stoul(fields[2])));
    }
    return tracks;
}

// The printed line of a track.
std::string Line(int number, const std::string& name, uint32_t start, uint32_t length) {
    // Both times are worked out from byte counts under the default wave format, so this suits
    // recordings in that same format. The fields are number, name, start byte, length in bytes,
    // start time and length time.
    const WAVEFORMATEX f = DefaultWaveFormat();
    return TwoDigits(number) + "\t" + name + "\t" + std::to_string(start) + "\t" + std::to_string(length) + "\t" +
           FormatTime(start, f) + "\t" + FormatTime(length, f) + "\n";
}

// The list for tracks starting at the given sectors of a data chunk of dataSize bytes.
std::string Listing(const std::string& base, uint32_t dataSize, std::vector<uint32_t> startSectors) {
    // A single track carries the bare base name with no number, and it spans the whole data chunk
    // whatever start was passed.
    if (startSectors.size() == 1) return Line(1, base, 0, dataSize);
    std::string text;
    for (size_t k = 0; k < startSectors.size(); ++k) {
        const uint32_t start = startSectors[k] * kSector;
        // A track ends where the next begins, and the last one ends with the data. For starts {0,
        // 425} and 560 sectors, track 2 starts at 425 * 2352 = 999600 and is 1317120 - 999600 =
        // 317520 bytes long.
        const uint32_t end = k + 1 < startSectors.size() ? startSectors[k + 1] * kSector : dataSize;
        text += Line(int(k + 1), base + TwoDigits(int(k + 1)), start, end - start);
    }
    return text;
}

// Turns file bytes into a string unchanged, so carriage returns in a cue sheet stay visible to the
// comparisons.
std::string Text(const Bytes& b) { return std::string(b.begin(), b.end()); }

// Gives each test a fresh recording whose silences lie at sectors 100 to 300 and 400 to 560. The
// expected split positions in the tests below are derived from these two ranges, so changing the
// runs means recomputing them.
class SplitCommandTest : public ::testing::Test {
protected:
    // 100 loud, 200 silent, 100 loud, 160 silent: 560 sectors.
    TempFile wav{RunsWav({{true, 100}, {false, 200}, {true, 100}, {false, 160}})};
    // Must equal the sum of the runs above, as the last expected track length is taken from it.
    const uint32_t dataSize = 560 * kSector;
    // The name up to its first dot, which is what the automatic track names are built from. It
    // reads wav.path() in its initializer, so it has to stay declared after wav.
    std::string base = BaseNameOf(wav.path()).substr(0, BaseNameOf(wav.path()).find('.'));

    static std::string BaseNameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }
    // Puts the running test's name into the path, so tests that share the temporary folder do not
    // overwrite each other's files.
    std::string Scratch(const std::string& name) const {
        return TempDir() + "/split-" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + name;
    }
};

// Each case starts from the untouched recording and gives the complete list of starts expected
// after its actions, so an extra split fails as surely as a missing one.
TEST_F(SplitCommandTest, ActionsRunInOrderFromOneTrack) {
    struct Case {
        std::vector<std::string> actions;
        std::vector<uint32_t> starts;  // sectors
    };
    // Times convert at 75 sectors a second: 00:05:50 is 5 * 75 + 50 = 425. Auto-split positions
    // are a percentage into the silence: at 25 the run 100 to 300 gives 100 + 50 = 150 and the run
    // 400 to 560 gives 400 + 40 = 440. The minimum time is exclusive, so 160 rejects the second
    // run of exactly 160 sectors while 159 accepts it. At 100 the second run would end at 560,
    // which is no sector, so 559 is used.
    const Case cases[] = {
        {{}, {0}},
        {{"--at", "425"}, {0, 425}},
        {{"--at", "00:05:50"}, {0, 425}},
        {{"--at", "0:5"}, {0, 375}},
        {{"--at", "00:00:00"}, {0}},
        // The last sector's start is a split; at or past the end, up to the largest position
        // there is, none (below).
        {{"--at", "559"}, {0, 559}},
        {{"--at", "300", "--at", "100", "--at", "300"}, {0, 100, 300}},
        // Defaults: level 512, more than 150 sectors, in the middle; the run at the end splits too.
        {{"--auto"}, {0, 200, 480}},
        {{"--auto", "--position", "0"}, {0, 100, 400}},
        // The silence running to the end puts the split on the last sector.
        {{"--auto", "--position", "100"}, {0, 300, 559}},
        {{"--auto", "--time", "160"}, {0, 200}},
        {{"--auto", "--time", "159", "--position", "25", "--level", "1"}, {0, 150, 440}},
        // Auto-split starts over; splits after it add to it.
        {{"--at", "50", "--auto", "--time", "199"}, {0, 200}},
        {{"--auto", "--time", "199", "--at", "50"}, {0, 50, 200}},
    };
    for (const Case& c : cases) {
        // The file comes first and the actions follow in the order written, since that order
        // decides the result for the cases mixing --at and --auto.
        std::vector<std::string> args{wav.path()};
        args.insert(args.end(), c.actions.begin(), c.actions.end());
        const Result r = Split(args);
        std::string where;
        for (const std::string& a : c.actions) where += a + " ";
        EXPECT_EQ(r.status, 0) << where << r.err;
        EXPECT_EQ(r.err, "") << where;
        EXPECT_EQ(r.out, Listing(base, dataSize, c.starts)) << where;
    }
    // A time at or past the end is left out as a cue sheet's start there is.
    for (const char* time : {"560", "99:00:00", "405:47:66", "405:47:67", "1826092", "3921501716349819"}) {
        const Result r = Split({wav.path(), "--at", "100", "--at", time});
        EXPECT_EQ(r.status, 0) << time << r.err;
        EXPECT_EQ(r.err, BeyondEndWarning(1) + "\n") << time;
        EXPECT_EQ(r.out, Listing(base, dataSize, {0, 100})) << time;
    }
}

TEST_F(SplitCommandTest, ATrailingPartialSectorBecomesTheLastTrack) {
    // 300 whole sectors followed by 1000 bytes, so the data ends inside a sector.
    TempFile partial(RunsWav({{true, 100}, {false, 200}}, 1000));
    const std::string name = BaseNameOf(partial.path()).substr(0, BaseNameOf(partial.path()).find('.'));
    // At position 100 the split goes to the end of the silence, sector 300. The partial sector
    // begins there, so the split can stay at 300, unlike in the recording ending on a whole sector
    // where it moves back by one. The last track is then 1000 bytes long.
    const Result r = Split({partial.path(), "--auto", "--position", "100"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, Line(1, name + "01", 0, 300 * kSector) + Line(2, name + "02", 300 * kSector, 1000));
}

TEST_F(SplitCommandTest, CueSheetOutNamesTheFileFromTheSheetsFolderAndReadsBack) {
    // However the file was named on the command line, the FILE line leads from the sheet's
    // folder to it: its bare name beside it, its absolute path from elsewhere.
    const std::string folder = Scratch("-folders");
    // The recording and the sheets go into sibling folders, so the rows can place a sheet beside
    // the recording, in a neighbouring folder and in the folder above.
    std::filesystem::create_directories(folder + "/media");
    std::filesystem::create_directories(folder + "/sheets");
    std::filesystem::copy_file(wav.path(), folder + "/media/side a.wav");
    // Remembered because the current folder belongs to the whole process, and later tests must
    // find it as it was.
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    const struct {
        std::string sheet;
        std::string named;
    } rows[] = {
        {"media/side.cue", "side a.wav"},
        {"sheets/side.cue", folder + "/media/side a.wav"},
        {"side.cue", folder + "/media/side a.wav"},
    };
    for (const auto& row : rows) {
        // Both the recording and the sheet are given relative to the current folder, so a FILE
        // line that merely copied the command line would read media/side a.wav and fail in each
        // row.
        const Result r = Split({"media/side a.wav", "--at", "425", "--cue-out", row.sheet});
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string text = Text(ReadAll(row.sheet));
        // Compares the first line alone, cut at its CRLF; the complete text of a sheet is checked
        // further down.
        EXPECT_EQ(text.substr(0, text.find("\r\n")), "FILE " + row.named + " WAVE") << row.sheet;
        // Read from another folder, the sheet leads to the same file.
        std::filesystem::current_path(before);
        // No --at is given here, so the second track can come only from the sheet.
        const Result read = Split({folder + "/media/side a.wav", "--cue-in", folder + "/" + row.sheet});
        EXPECT_EQ(read.status, 0) << read.err;
        EXPECT_EQ(NamesAndStarts(read.out).size(), 2u) << row.sheet;
        // Goes back for the next row, whose relative paths are resolved from this folder.
        std::filesystem::current_path(folder);
    }
    // Leaves the scratch folder before deleting it, so the process does not stand in a folder that
    // no longer exists.
    std::filesystem::current_path(before);
    std::filesystem::remove_all(folder);

    // The same file under another spelling. The sheet is written into the temporary folder too, so
    // the FILE line is expected to hold the bare name without the ./ part.
    const std::string spelt = TempDir() + "/./" + BaseNameOf(wav.path());
    const std::string cue = Scratch(".cue");
    // The splits are given out of order, 425 before 00:02:00, which is sector 150. The listing and
    // the sheet must both come out sorted by position.
    const Result written = Split({spelt, "--at", "425", "--at", "00:02:00", "--cue-out", cue});
    ASSERT_EQ(written.status, 0) << written.err;
    EXPECT_EQ(written.out, Listing(base, dataSize, {0, 150, 425}));
    EXPECT_EQ(Text(ReadAll(cue)), "FILE " + BaseNameOf(wav.path()) + " WAVE\r\n" +
                                      "  TRACK 01 AUDIO   ;" + base + "01\r\n    INDEX 01 00:00:00\r\n" +
                                      "  TRACK 02 AUDIO   ;" + base + "02\r\n    INDEX 01 00:02:00\r\n" +
                                      "  TRACK 03 AUDIO   ;" + base + "03\r\n    INDEX 01 00:05:50\r\n");

    // Read into the file under its other spelling: no question on the command line, the splits
    // and names come in; the splits made before are dropped. The names read count as the
    // user's, so a later split leaves them and gives only its own track an automatic name.
    const Result read = Split({wav.path(), "--at", "500", "--cue-in", cue, "--at", "10"});
    EXPECT_EQ(read.status, 0) << read.err;
    EXPECT_EQ(read.out, Line(1, base + "01", 0, 10 * kSector) + Line(2, base + "02", 10 * kSector, 140 * kSector) +
                            Line(3, base + "02", 150 * kSector, 275 * kSector) +
                            Line(4, base + "03", 425 * kSector, dataSize - 425 * kSector));
    std::remove(cue.c_str());
}

// A sheet that cannot be parsed ends the run before later actions, so the --cue-out that follows
// must leave no file and stdout stays empty.
TEST_F(SplitCommandTest, CueSheetErrorsStopWithTheLoadersMessage) {
    struct Case {
        std::string sheet;
        std::string error;
    };
    // The first sheet lacks the keyword after the file name. The second has a time with single
    // digits, 0:0:00, and its message must count lines from 1, which makes the INDEX line the
    // third.
    const Case cases[] = {
        {"FILE x.wav\r\n", "FILE line does not have a WAVE keyword"},
        {"FILE x.wav WAVE\r\n  TRACK 01 AUDIO\r\n    INDEX 01 0:0:00\r\n",
         "Line 3: Invalid INDEX line, time format too short."},
    };
    for (const Case& c : cases) {
        TempFile cue(Bytes(c.sheet.begin(), c.sheet.end()), ".cue");
        // Given after --cue-in on the command line, so it shows whether the run went on past the
        // error.
        const std::string out = Scratch(".out.cue");
        const Result r = Split({wav.path(), "--cue-in", cue.path(), "--cue-out", out});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.error + "\n");
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(ReadAll(out).empty()) << "nothing is written after an error";
        std::remove(out.c_str());
    }
    // A sheet that cannot be opened reports the system's reason, while the parse errors above give
    // the loader's words alone.
    const std::string missing = TempDir() + "/no-such.cue";
    const Result r = Split({wav.path(), "--cue-in", missing});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Cannot open file \"" + missing + "\": No such file or directory\n");
}

// These command lines are well formed but cannot be carried out, so they end with status 1 and a
// bare message, without the usage text that status 2 brings.
TEST_F(SplitCommandTest, RuntimeErrorsGiveTheMessageAndStatusOne) {
    const std::string missing = TempDir() + "/no-such.wav";
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    // One --at makes two tracks, so --uncheck 3 names one past the end. The cue sheet and the
    // export folder cases share a run on purpose: the missing folder must be found first, which
    // the check for the absent sheet after the loop relies on.
    const Case cases[] = {
        {{missing}, "Unable to open file \"" + missing + "\".\n"},
        {{wav.path(), "--at", "100", "--uncheck", "3"}, "There is no track 3; the list has 2.\n"},
        {{wav.path(), "--cue-out", TempDir() + "/no-such-folder/x.cue"},
         "Cannot create file \"" + TempDir() + "/no-such-folder/x.cue\": No such file or directory\n"},
        // The document itself is open deny-write: never truncated.
        {{wav.path(), "--cue-out", wav.path()}, "Cannot create file \"" + wav.path() + "\": Permission denied\n"},
        // An export folder that is not there is named before the sheet is written.
        {{wav.path(), "--cue-out", Scratch(".cue"), "--export", TempDir() + "/no-such-folder"},
         "The export folder \"" + TempDir() + "/no-such-folder\" cannot be used: No such file or directory\n"},
        {{wav.path(), "--export", wav.path()}, "The export folder \"" + wav.path() + "\" is not a folder.\n"},
    };
    // Taken before the cases run, because one of them names the recording itself as the output
    // sheet and must not alter a byte.
    const Bytes before = ReadAll(wav.path());
    for (const Case& c : cases) {
        const Result r = Split(c.args);
        EXPECT_EQ(r.status, 1) << c.err;
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(ReadAll(wav.path()), before);
    EXPECT_FALSE(std::filesystem::exists(Scratch(".cue")));
    // Unchecking each of the tracks is allowed when nothing is exported; an empty selection is not
    // an error in itself.
    EXPECT_EQ(Split({wav.path(), "--at", "100", "--uncheck", "2", "--uncheck", "1"}).status, 0);
}

// --export writes the checked tracks as the editor's Save does: one file per track, named
// after it, holding the track's bytes under the document's format.
TEST_F(SplitCommandTest, ExportWritesTheCheckedTracks) {
    // The folder is emptied and made again, so files left by an earlier run cannot satisfy or
    // upset the checks.
    const std::string dir = Scratch("-export");
    ASSERT_EQ(std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str()), 0);
    const Result r = Split({wav.path(), "--at", "300", "--at", "400", "--uncheck", "2", "--export", dir});
    ASSERT_EQ(r.status, 0) << r.err;
    const Bytes source = ReadAll(wav.path());
    // The header is 12 bytes of RIFF and WAVE, 24 of the format chunk and 8 of the data chunk's
    // own header: 12 + 24 + 8 = 44.
    const size_t dataOffset = 44;
    const struct {
        int track;
        uint32_t startSector;
        // The splits at 300 and 400 give tracks of 300, 100 and 160 sectors. With the second
        // unchecked, the third still keeps the number 03 in its file name, as unchecking does not
        // renumber.
        uint32_t sectors;
    } written[] = {{1, 0, 300}, {3, 400, 160}};
    for (const auto& w : written) {
        const Bytes file = ReadAll(dir + "/" + base + TwoDigits(w.track) + ".wav");
        ASSERT_EQ(file.size(), 44u + size_t(w.sectors) * kSector) << w.track;
        // Bytes 12 to 35 are the format chunk, which must be copied as it is. The RIFF and data
        // sizes lie outside this range and differ from the source, because a track is shorter than
        // the recording.
        EXPECT_TRUE(std::equal(file.begin() + 12, file.begin() + 36, source.begin() + 12)) << w.track;
        EXPECT_TRUE(std::equal(file.begin() + 44, file.end(),
                               source.begin() + dataOffset + size_t(w.startSector) * kSector))
            << w.track;
    }
    EXPECT_FALSE(std::ifstream(dir + "/" + base + "02.wav").good());  // unchecked: not written

    // A folder that is not there is named, status 1.
    const Result missing = Split({wav.path(), "--export", dir + "/no/such/folder"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "The export folder \"" + dir + "/no/such/folder\" cannot be used: No such file or directory\n");
}

// --declick repairs the exported tracks and says how many clicks each had, at any strength
// and with --rumble; the recording stays as it was.
TEST(SplitDeclick, EachTrackSaysItsClicksAndTheRecordingStays) {
    // At 588 frames a sector, 300 sectors are 176400 frames, and the split at sector 150 falls on
    // frame 88200.
    TPlanar music = Music(2, 44100, 300 * 588);  // 4 s, two tracks of 150 sectors
    // The clicks at frames 20000 and 50000 lie before the split at 88200 and the other three after
    // it. That is where the expected counts of 2 and 3 come from, so moving a click across the
    // split changes the messages.
    for (const uint32_t at : {20000u, 50000u, 90000u, 120000u, 150000u}) LayClick(music, {at, 12, 0.4f, 3});
    Bytes data;
    // The music is held one channel after another, but the file needs the channels alternating, so
    // the loops go frame by frame and then by channel while scaling to 16 bits.
    for (size_t n = 0; n < music[0].size(); ++n)
        for (unsigned c = 0; c < 2; ++c) Put16(data, uint16_t(int16_t(std::lround(music[c][n] * 32767.0f))));
    const TempFile wav(Wav(2, 44100, 16, data));
    const Bytes before = ReadAll(wav.path());
    const std::string name = wav.path().substr(wav.path().rfind('/') + 1);
    const std::string base = name.substr(0, name.find('.'));
    const std::string dir = TempDir() + "/split-declick";
    // The strength may be left out, also when another option follows or precedes, and the result
    // must not depend on the option order. The same counts are expected for each strength and for
    // FLAC output.
    const std::vector<std::vector<std::string>> variants = {
        {"--declick"}, {"--declick", "gentle"}, {"--declick", "strong", "--rumble"}, {"--rumble", "--declick"},
        {"--declick", "normal", "--export-format", "flac"}};
    for (const auto& options : variants) {
        SCOPED_TRACE(options.back());
        ASSERT_EQ(std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str()), 0);
        std::vector<std::string> args = {wav.path(), "--at", "150", "--export", dir};
        args.insert(args.end(), options.begin(), options.end());
        const Result r = Split(args);
        ASSERT_EQ(r.status, 0) << r.err;
        // An exact comparison of stderr, so an additional notice would fail it as well as a wrong
        // count.
        EXPECT_EQ(r.err, base + "01: 2 clicks repaired\n" + base + "02: 3 clicks repaired\n");
        EXPECT_EQ(NamesAndStarts(r.out).size(), 2u);
    }
    // The rumble filter alone repairs no clicks, and says nothing of them.
    ASSERT_EQ(std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str()), 0);
    // No --at here: the whole recording is exported as one track.
    const Result rumble = Split({wav.path(), "--export", dir, "--rumble"});
    EXPECT_EQ(rumble.status, 0) << rumble.err;
    EXPECT_EQ(rumble.err, "");
    EXPECT_EQ(ReadAll(wav.path()), before);
}

// Without --auto or --auto-relative the export is the file's only read: a read that fails is
// reported as opening reports it, where the export meets it; with them, opening meets it first.
TEST_F(SplitCommandTest, ReadErrorsHaveOpeningsMessageWhereverTheyAreMet) {
    const std::string dir = Scratch("-export");
    // The fault sits at sector 350, past the 44-byte header. With splits at 300 and 400 it falls
    // in track 2, so tracks 1 and 3 can be read in full. The object stays alive to the end of the
    // test, as the cases below depend on its failure.
    const TReadFailures failures({{44 + 350 * int64_t(kSector), EIO}});  // inside track 2
    const std::string readError = "Read Error. Windows code=" + std::to_string(EIO);
    struct Case {
        std::vector<std::string> args;
        std::string err;
        std::vector<int> complete;  // tracks whose files are whole
    };
    // With --auto the levels must be read before any split is known, so no track file is complete.
    // With track 2 unchecked its bytes are not read and the run succeeds. With --at alone the
    // sample data is not read, so the fault goes unnoticed.
    const Case cases[] = {
        // Track 2 fails in its first block: nothing of it to keep.
        {{"--at", "300", "--at", "400", "--export", dir}, readError + "\n", {1}},
        {{"--auto", "--export", dir}, readError + "\n", {}},
        {{"--at", "300", "--at", "400", "--uncheck", "2", "--export", dir}, "", {1, 3}},
        {{"--at", "300"}, "", {}},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str()), 0);
        std::vector<std::string> args = {wav.path()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Result r = Split(args);
        SCOPED_TRACE(c.args[1]);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, c.err.empty() ? 0 : 1);
        for (int track : c.complete) {
            // The lengths follow from the splits: track 1 is 300 sectors, and track 3 runs from
            // 400 to 560, which is 160.
            const uint32_t sectors = track == 1 ? 300 : 160;
            EXPECT_EQ(ReadAll(dir + "/" + base + TwoDigits(track) + ".wav").size(), 44 + sectors * kSector);
        }
        if (!c.err.empty()) {
            EXPECT_FALSE(std::ifstream(dir + "/" + base + "03.wav").good()) << "nothing after the failure is written";
        }
    }
}

// Each case holds one mistake and the problem text it must produce, and the run must end with
// status 2 and an empty stdout.
TEST_F(SplitCommandTest, WrongArgumentsGiveTheUsageAndStatusTwo) {
    // The part shared by the refusals of a malformed --at value; each case adds the value in
    // quotes.
    const std::string kNotATime = "--at needs a time m:s:f, m:s or sectors (digits and colons), not ";
    struct Case {
        std::vector<std::string> args;
        std::string problem;
    };
    // Numbers are tried just outside their limits, such as 0 and 32768 for a level of 1 to 32767,
    // and with trailing characters, such as 12x, which must not be read as 12. For --at, sector
    // 3921501716349820 is the first whose byte position exceeds a signed 64-bit number; the one
    // below it passes as a time beyond the end in an earlier test.
    const Case cases[] = {
        {{}, "missing FILE"},
        {{wav.path(), wav.path()}, "unexpected argument '" + wav.path() + "'"},
        {{wav.path(), "--export"}, "missing argument for --export"},
        {{wav.path(), "--export", "a", "--export", "b"}, "--export given twice"},
        {{wav.path(), "--bogus"}, "unknown option '--bogus'"},
        {{wav.path(), "--at"}, "missing argument for --at"},
        {{wav.path(), "--cue-in"}, "missing argument for --cue-in"},
        {{wav.path(), "--cue-out", "a", "--cue-out", "b"}, "--cue-out given twice"},
        {{wav.path(), "--level", "5"}, "--level belongs right after --auto"},
        {{wav.path(), "--auto", "--level"}, "missing argument for --level"},
        {{wav.path(), "--auto", "--level", "0"}, "--level needs a whole number from 1 to 32767, not '0'"},
        {{wav.path(), "--auto", "--level", "32768"}, "--level needs a whole number from 1 to 32767, not '32768'"},
        {{wav.path(), "--auto", "--time", "1501"}, "--time needs a whole number from 1 to 1500, not '1501'"},
        {{wav.path(), "--auto", "--position", "-1"}, "--position needs a whole number from 0 to 100, not '-1'"},
        {{wav.path(), "--auto", "--time", "12x"}, "--time needs a whole number from 1 to 1500, not '12x'"},
        {{wav.path(), "--uncheck", "0"}, "--uncheck needs a whole number from 1 to 2147483647, not '0'"},
        {{wav.path(), "--cue-out", "a", "--cue-style", "dao"}, "--cue-style needs editor or cd, not 'dao'"},
        {{wav.path(), "--cue-style", "cd"}, "--cue-style needs --cue-out"},
        {{wav.path(), "--cue-out", "a", "--cue-style", "cd", "--cue-style", "cd"}, "--cue-style given twice"},
        {{wav.path(), "--toc-out", "a", "--toc-out", "b"}, "--toc-out given twice"},
        {{wav.path(), "--export", "a", "--export-format", "mp3"},
         "--export-format needs wav, cd, flac or flac-cd, not 'mp3'"},
        {{wav.path(), "--export-format", "cd"}, "--export-format needs --export"},
        {{wav.path(), "--export", "a", "--export-format", "cd", "--export-format", "wav"}, "--export-format given twice"},
        {{wav.path(), "--toc-out", ""}, "--toc-out needs a file name"},
        // split's --disc is the album's disc, not check's disc size.
        {{wav.path(), "--disc", "80/74"}, "--disc needs N or N/M (1..999, M not below N), not '80/74'"},
        {{wav.path(), "--margin", "5"}, "--margin belongs right after --auto-relative"},
        {{wav.path(), "--auto", "--tracks", "5"}, "--tracks belongs right after --auto-relative"},
        {{wav.path(), "--auto-relative", "--clicks"}, "missing argument for --clicks"},
        {{wav.path(), "--auto-relative", "--margin", "0"}, "--margin needs a number from 1 to 40, not '0'"},
        {{wav.path(), "--auto-relative", "--min-gap", "1,5"}, "--min-gap needs a number from 0.1 to 20, not '1,5'"},
        {{wav.path(), "--auto-relative", "--min-track", "nan"}, "--min-track needs a number from 0 to 600, not 'nan'"},
        {{wav.path(), "--auto-relative", "--tracks", "1"}, "--tracks needs a whole number from 2 to 99, not '1'"},
        {{wav.path(), "--auto-relative", "--clicks", "501"}, "--clicks needs a whole number from 0 to 500, not '501'"},
        {{wav.path(), "--tracklist"}, "missing argument for --tracklist"},
        {{wav.path(), "--tracklist", ""}, "--tracklist needs a file name"},
        {{wav.path(), "--window", "5"}, "--window belongs right after --tracklist LIST"},
        {{wav.path(), "--tracklist", "a", "--window", "0.5"}, "--window needs a number from 1 to 120, not '0.5'"},
        {{wav.path(), "--declick"}, "--declick needs --export"},
        {{wav.path(), "--rumble"}, "--rumble needs --export"},
        {{wav.path(), "--export", "a", "--declick", "--declick", "strong"}, "--declick given twice"},
        {{wav.path(), "--export", "a", "--rumble", "--rumble"}, "--rumble given twice"},
        {{wav.path(), "--export", "a", "--declick", "loud"}, "unexpected argument 'loud'"},
        // A time is digits and colons, and its position must not wrap around 64 bits.
        {{wav.path(), "--at", "abc"}, kNotATime + "'abc'"},
        {{wav.path(), "--at", ""}, kNotATime + "''"},
        {{wav.path(), "--at", "-5"}, kNotATime + "'-5'"},
        {{wav.path(), "--at", "1:2:3:4"}, kNotATime + "'1:2:3:4'"},
        {{wav.path(), "--at", "1::3"}, kNotATime + "'1::3'"},
        {{wav.path(), "--at", "5:"}, kNotATime + "'5:'"},
        {{wav.path(), "--at", " 5"}, kNotATime + "' 5'"},
        {{wav.path(), "--at", "871444825856:00:00"}, "--at time '871444825856:00:00' lies beyond 64-bit positions"},
        {{wav.path(), "--at", "3921501716349820"}, "--at time '3921501716349820' lies beyond 64-bit positions"},
        {{wav.path(), "--at", "99999999999999999999999"},
         "--at time '99999999999999999999999' lies beyond 64-bit positions"},
    };
    for (const Case& c : cases) {
        const Result r = Split(c.args);
        EXPECT_EQ(r.status, 2) << c.problem;
        // The message must open stderr and be followed directly by the usage, so nothing else may
        // be printed ahead of it.
        EXPECT_TRUE(r.err.starts_with("splicewell-cli split: " + c.problem + "\nUsage: ")) << r.err;
        EXPECT_NE(r.err.find("--cue-out CUE"), std::string::npos);
        EXPECT_EQ(r.out, "");
    }
    // Help counts as a success even beside a file: it goes to stdout with status 0, while the
    // usage shown for a mistake goes to stderr.
    const Result help = Split({wav.path(), "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--auto [--level N] [--time N] [--position N]"), std::string::npos);
    EXPECT_NE(help.out.find("--auto-relative [--margin DB] [--min-gap S] [--clicks MS] [--min-track S]"),
              std::string::npos);
    EXPECT_NE(help.out.find("--tracklist LIST [--window S]"), std::string::npos);
    EXPECT_EQ(help.err, "");
    // After "--" a name that looks like an option is the file.
    const Result dashed = Split({"--", "--auto"});
    EXPECT_EQ(dashed.status, 1);
    EXPECT_EQ(dashed.err, "Unable to open file \"--auto\".\n");
}

// A generated record side (hiss, rumble, crackle and clicks between the songs) with its true
// gaps: the relative auto-split puts one track start in each, whatever ran before it, and
// explains on stderr.
class AutoRelativeTest : public ::testing::Test {
protected:
    // Runs once for the suite, and the tests share the generated side and its file. They only read
    // both, so the order in which they run does not matter.
    static void SetUpTestSuite() {
        side = new TRecordSide(MakeRecordSide(ShortSideRecipe(102, 22050, 1, 8)));
        path = new std::string(TempDir() + "/split-side.wav");
        WriteRecordSide(*side, path->c_str());
    }
    static void TearDownTestSuite() {
        // The file is removed while path still holds its name, before the strings are released.
        std::remove(path->c_str());
        delete side;
        delete path;
    }

    // The printed track starts, in sectors.
    static std::vector<uint32_t> Starts(const std::string& listing) {
        std::vector<uint32_t> starts;
        std::istringstream lines(listing);
        for (std::string line; std::getline(lines, line);) {
            // The inner find gives the first tab and the outer one the second, so the number read
            // after it is the start in bytes. It is divided by the side's own sector size, since
            // kSector holds for 44100 Hz 16-bit stereo alone.
            const size_t a = line.find('\t', line.find('\t') + 1);
            starts.push_back(uint32_t(std::stoul(line.substr(a + 1))) / side->SectorBytes());
        }
        return starts;
    }
    // Expects a start at 0 and then one for each gap, in order: start k + 1 belongs to gap k. The
    // ASSERT on the count returns from this helper only, and it keeps the loop from reading past
    // the starts.
    static void ExpectOneStartInEachGap(const std::vector<uint32_t>& starts, const std::string& where) {
        ASSERT_EQ(starts.size(), side->Gaps.size() + 1) << where;
        EXPECT_EQ(starts[0], 0u) << where;
        for (size_t k = 0; k < side->Gaps.size(); ++k) {
            // The gap edges are fractional sectors while starts are whole ones, so the limits are
            // widened outward. A gap from 100.4 to 160.2 accepts starts from 100 to 161.
            EXPECT_GE(starts[k + 1], std::floor(side->Gaps[k].First)) << where << ", gap " << k;
            EXPECT_LE(starts[k + 1], std::ceil(side->Gaps[k].End)) << where << ", gap " << k;
        }
    }
    static std::vector<std::string> Lines(const std::string& text) {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    // Pointers, so that the side is generated in SetUpTestSuite and not while the program's static
    // objects are being set up.
    static TRecordSide* side;
    static std::string* path;
};

TRecordSide* AutoRelativeTest::side = nullptr;
std::string* AutoRelativeTest::path = nullptr;

TEST_F(AutoRelativeTest, FindsTheGapsAndSaysSo) {
    // The expected counts are taken from the generated side, not written out, so the texts stay
    // right if the recipe changes. There is one track more than there are gaps.
    const std::string gaps = std::to_string(side->Gaps.size());
    const std::string tracks = std::to_string(side->Gaps.size() + 1);
    struct Case {
        std::vector<std::string> actions;
        std::string explained;  // the second line on stderr
    };
    // Asking for exactly as many tracks as the gaps allow must use each gap, and giving a smallest
    // gap of 0.8 s must lead to the same sentence as leaving it out.
    const Case cases[] = {
        {{"--auto-relative"}, "Gaps of at least 0.8 s: " + gaps + " found, " + gaps + " used."},
        {{"--auto-relative", "--tracks", tracks}, tracks + " tracks: the " + gaps + " best of " + gaps + " gaps of at least 0.8 s."},
        // It starts over from one track.
        {{"--at", "100", "--auto-relative", "--margin", "8", "--min-gap", "0.8"},
         "Gaps of at least 0.8 s: " + gaps + " found, " + gaps + " used."},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{*path};
        args.insert(args.end(), c.actions.begin(), c.actions.end());
        const Result r = Split(args);
        const std::string where = c.actions.back();
        ASSERT_EQ(r.status, 0) << where << r.err;
        ExpectOneStartInEachGap(Starts(r.out), where);
        const std::vector<std::string> lines = Lines(r.err);
        // A third line names the splits to check, when there are any.
        ASSERT_EQ(lines.size(), lines.size() > 2 && lines[2].starts_with("To check: ") ? 3u : 2u) << r.err;
        EXPECT_TRUE(lines[0].starts_with("Noise floor ")) << lines[0];
        EXPECT_NE(lines[0].find(" measured at "), std::string::npos) << lines[0];
        EXPECT_EQ(lines[1], c.explained);
    }
}

TEST_F(AutoRelativeTest, ACountThatCannotBeMetKeepsTheGapsAndSaysWhy) {
    // Asks for more tracks than the side has gaps for. The run still succeeds, with a split in
    // each gap there is, and stderr tells of the shortfall.
    const Result r = Split({*path, "--auto-relative", "--tracks", "20"});
    ASSERT_EQ(r.status, 0) << r.err;
    ExpectOneStartInEachGap(Starts(r.out), "20 tracks");
    const std::vector<std::string> lines = Lines(r.err);
    ASSERT_GE(lines.size(), 2u) << r.err;
    EXPECT_TRUE(lines[1].starts_with("20 tracks asked for, but only " + std::to_string(side->Gaps.size()) +
                                     " gaps of at least 0.8 s found"))
        << lines[1];
}

TEST_F(AutoRelativeTest, LongerMinimumTrackLeavesGapsOut) {
    // No track under 10 minutes: the side is shorter than two of them, so nothing is split.
    const Result r = Split({*path, "--auto-relative", "--min-track", "600"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Starts(r.out), std::vector<uint32_t>{0});
    EXPECT_NE(r.err.find(" left out for tracks under 600.0 s."), std::string::npos) << r.err;
}

// The side's list as a sleeve prints it (lengths from the middle of one gap to the next), with
// its second track cut in two halves where no gap is: that boundary is doubtful.
TEST_F(AutoRelativeTest, ATrackListSplitsNamesAndListsTheDoubtfulOnStderr) {
    // Times in seconds: the start of the side, the sleeve's track boundaries and the end.
    std::vector<double> edges = SleeveEdges(*side);
    // The second track runs from edges[1] to edges[2], and their midpoint goes between them. It
    // becomes the start of track 3, a place where music plays and no gap can be found.
    edges.insert(edges.begin() + 2, (edges[1] + edges[2]) / 2);
    std::string list = "Side A\n";
    for (size_t k = 0; k + 1 < edges.size(); ++k) {
        // Sleeves print whole seconds, so each length is rounded: 83.6 s becomes 84 and is written
        // as 1:24. The boundaries are thus slightly off, which the search window of 8 s around
        // them must absorb.
        const long seconds = std::lround(edges[k + 1] - edges[k]);
        list += "A" + std::to_string(k + 1) + "\tSong " + std::to_string(k + 1) + "\t" + std::to_string(seconds / 60) +
                ":" + TwoDigits(int(seconds % 60)) + "\n";
    }
    TempFile listFile(Bytes(list.begin(), list.end()), ".txt");
    const Result r = Split({*path, "--tracklist", listFile.path(), "--window", "8"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<uint32_t> starts = Starts(r.out);
    // One start for the beginning, one for each gap and one for the added boundary.
    ASSERT_EQ(starts.size(), side->Gaps.size() + 2) << r.out;
    // Taken out so the remaining starts pair up with the gaps again; index 2 is the start of track
    // 3.
    starts.erase(starts.begin() + 2);  // the half track
    ExpectOneStartInEachGap(starts, "track list");
    const std::vector<std::string> lines = Lines(r.out);
    // The search for the closing tab starts at index 3, past the two digits and the tab at index
    // 2, so the piece compared is the number and the name. The names must be those of the list and
    // not automatic ones.
    for (size_t k = 0; k < lines.size(); ++k)
        EXPECT_EQ(lines[k].substr(0, lines[k].find('\t', 3)), TwoDigits(int(k + 1)) + "\tSong " + std::to_string(k + 1));
    const std::vector<std::string> notes = Lines(r.err);
    std::vector<std::string> doubtful;
    // Other notes may stand on stderr too, so the doubtful ones are picked out and counted by
    // themselves.
    std::copy_if(notes.begin(), notes.end(), std::back_inserter(doubtful),
                 [](const std::string& line) { return line.starts_with("doubtful: "); });
    ASSERT_EQ(doubtful.size(), 1u) << r.err;
    EXPECT_TRUE(doubtful[0].starts_with("doubtful: Track 3 at ")) << doubtful[0];
    EXPECT_NE(doubtful[0].find(": no gap within "), std::string::npos) << doubtful[0];
    // There is one edge more than there are tracks, and the summary has to come before the other
    // notes.
    EXPECT_TRUE(notes.front().starts_with("Track list: " + std::to_string(edges.size() - 1) + " tracks")) << r.err;
}

TEST_F(AutoRelativeTest, ATrackListThatCannotBeReadStopsWithItsLineNumbers) {
    // Two separate mistakes, a missing length in the second line and 75 seconds in the third. Both
    // must be reported in one run, each with the list's path, so a user can mend them together.
    const std::string text = "A1 Opening 3:00\nA2 Second\nA3 Third 2:75\n";
    TempFile listFile(Bytes(text.begin(), text.end()), ".txt");
    const Result bad = Split({*path, "--tracklist", listFile.path()});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.err, listFile.path() + ": Line 2: no length (m:ss or h:mm:ss) at the end of \"A2 Second\"\n" +
                           listFile.path() + ": Line 3: the seconds of 2:75 are above 59\n");
    EXPECT_EQ(bad.out, "");
    const Result missing = Split({*path, "--tracklist", TempDir() + "/no-such-list.txt"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_TRUE(missing.err.starts_with("Cannot read the track list ")) << missing.err;
    // Readable text made of headings alone. It is no parse error, but it gives nothing to split
    // by, so it has its own message and still ends with status 1.
    const std::string headings = "Tracklist\nSide A\n";
    TempFile empty(Bytes(headings.begin(), headings.end()), ".txt");
    const Result none = Split({*path, "--tracklist", empty.path()});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.err, "The track list " + empty.path() + " holds no tracks\n");
}

}  // namespace

namespace {

// Goes through shared sample sheets, each with the starts, names and notices it must yield, and
// loads them through the command line.
TEST(SplitCueIn, SheetsOfOtherToolsLoadTheirSplitsAndNames) {
    const ForeignSheetFolder folder;
    int n = 0;
    for (const ForeignSheet& sheet : ForeignSheets()) {
        // The counter goes up for each sheet, so every one is written under its own number.
        const Result r = Split({folder.WavPath(), "--cue-in", folder.Write(sheet, ++n)});
        ASSERT_EQ(r.status, 0) << sheet.what << ": " << r.err;
        EXPECT_EQ(r.err, sheet.notices) << sheet.what;
        std::vector<std::pair<std::string, uint32_t>> expected;
        for (size_t k = 0; k < sheet.starts.size(); ++k)
            expected.emplace_back(sheet.names[k].empty() ? "My Side" + TwoDigits(int(k + 1)) : sheet.names[k],
                                  sheet.starts[k] * kSector);
        EXPECT_EQ(NamesAndStarts(r.out), expected) << sheet.what;
    }
}

// A file's name may hold anything but '/': its tracks' automatic names are made safe, and
// said so, so the tab-separated list keeps its six fields a line.
TEST(SplitNames, AFileNameWithControlCharactersGivesSafeTrackNamesAndSaysSo) {
    // Holds a tab, which would add a column to the listing, and a control character just before
    // the extension.
    const std::string path = TempDir() + "/side\tA\x01.wav";
    const Bytes wav = Wav(2, 44100, 16, Bytes(4 * kSector, 0));
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the command opens it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(wav.data()), std::streamsize(wav.size()));
    const Result r = Split({path, "--at", "2"});
    // Deleted before the checks, so a failing one does not leave the oddly named file behind.
    std::remove(path.c_str());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "The file's name holds control characters or bytes that are not UTF-8; its tracks are named after "
                     "\"side A \"\n");
    // Both control characters have become spaces, which is why a space stands before the number
    // 01. The first track is 2 * 2352 = 4704 bytes long, shown as 2 sectors in the last field.
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "01\tside A 01\t0\t4704\t00:00.00\t00:00.02");
}

TEST(SplitCueIn, StartsPastTheEndAreLeftOutWithAWarning) {
    const ForeignSheetFolder folder;
    // The times are sectors 375, 13 * 75 + 34 = 1009 and 1500. The last two lie at or past the end
    // and are counted in one warning, while 375 remains and gives two tracks together with the
    // start at 0.
    const std::string sheet = folder.Write({"", "FILE x.wav WAVE\n INDEX 01 00:05:00\n INDEX 01 00:13:34\n INDEX 01 00:20:00\n", {}, {}}, 1);
    const Result r = Split({folder.WavPath(), "--cue-in", sheet});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "2 track starts lie at or beyond the end of the recording and were left out.\n");
    EXPECT_EQ(NamesAndStarts(r.out).size(), 2u);
    // A track without an INDEX line gives no position at all, so this is an error with status 1,
    // unlike starts that are merely left out.
    const std::string none = folder.Write({"", "FILE x.wav WAVE\n TRACK 01 AUDIO\n", {}, {}}, 2);
    const Result empty = Split({folder.WavPath(), "--cue-in", none});
    EXPECT_EQ(empty.status, 1);
    EXPECT_EQ(empty.err, std::string(kNoIndexMessage) + "\n");
}

// Works in a folder of its own with a silent recording of 2000 sectors, about 26.7 seconds. The
// name holds a space and a two-byte UTF-8 letter, so quoting and encoding are exercised wherever
// it is printed.
class CdOutputTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the unique name over the six X characters, so it needs a string that may
        // be changed.
        std::string pattern = TempDir() + "/cdoutXXXXXX";
        dir = ::mkdtemp(pattern.data());
        wavPath = dir + "/take \xC3\xA9.wav";
        const Bytes wav = Wav(2, 44100, 16, Bytes(2000 * kSector, 0));
        std::ofstream(wavPath, std::ios::binary).write(reinterpret_cast<const char*>(wav.data()), std::streamsize(wav.size()));
    }
    // Removes the whole folder, so tests may leave sheets and exported tracks in it.
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string dir, wavPath;
};

TEST_F(CdOutputTest, CueStyleCdAndTheTocFileCarryTheCheckedTracks) {
    const std::string cue = dir + "/take.cue", toc = dir + "/take.toc";
    // The splits give tracks at sectors 0, 300, 700 and 1000, and the second one, 300 to 700, is
    // left off the disc.
    const Result r = Split({wavPath, "--at", "300", "--at", "700", "--at", "1000", "--uncheck", "2", "--cue-out", cue,
                            "--cue-style", "cd", "--toc-out", toc});
    ASSERT_EQ(r.status, 0) << r.err;
    // The checked tracks are renumbered 01 to 03 while their titles keep the editor's numbers. The
    // unchecked stretch becomes the next track's pregap: INDEX 00 at 00:04:00 is sector 300 and
    // INDEX 01 at 00:09:25 is 700. The literals are broken after \xA9 because a hexadecimal escape
    // would otherwise take in the digits that follow.
    EXPECT_EQ(Text(ReadAll(cue)),
              "TITLE \"take \xC3\xA9\"\r\nFILE \"take \xC3\xA9.wav\" WAVE\r\n"
              "  TRACK 01 AUDIO\r\n    TITLE \"take \xC3\xA9" "01\"\r\n    INDEX 01 00:00:00\r\n"
              "  TRACK 02 AUDIO\r\n    TITLE \"take \xC3\xA9" "03\"\r\n    INDEX 00 00:04:00\r\n    INDEX 01 00:09:25\r\n"
              "  TRACK 03 AUDIO\r\n    TITLE \"take \xC3\xA9" "04\"\r\n    INDEX 01 00:13:25\r\n");
    const std::string tocText = Text(ReadAll(toc));
    EXPECT_TRUE(tocText.starts_with("CD_DA\n")) << tocText;
    // The second time in this FILE line is a length: from sector 300 to 1000 are 700 sectors,
    // 00:09:25, which happens to equal the track's start in the recording. START is the pregap,
    // 400 sectors or 00:05:25.
    EXPECT_NE(tocText.find("FILE \"take \xC3\xA9.wav\" 00:04:00 00:09:25\nSTART 00:05:25\n"), std::string::npos) << tocText;

    // From another folder the sheet names the file by its full path; the editor style stays
    // the default, byte for byte.
    std::filesystem::create_directory(dir + "/sheets");
    const std::string other = dir + "/sheets/x.cue", plain = dir + "/sheets/plain.cue";
    ASSERT_EQ(Split({wavPath, "--cue-out", other, "--cue-style", "cd"}).status, 0);
    EXPECT_NE(Text(ReadAll(other)).find("FILE \"" + std::filesystem::absolute(wavPath).string() + "\" WAVE\r\n"),
              std::string::npos);
    ASSERT_EQ(Split({wavPath, "--cue-out", plain}).status, 0);
    // Overwrites the cd-style sheet written above, then compares it with the one made without
    // --cue-style. The two lie in the same folder, so their FILE lines must agree as well.
    ASSERT_EQ(Split({wavPath, "--cue-out", other, "--cue-style", "editor"}).status, 0);
    EXPECT_EQ(Text(ReadAll(plain)), "FILE " + wavPath + " WAVE\r\n  TRACK 01 AUDIO   ;take \xC3\xA9\r\n    INDEX 01 00:00:00\r\n");
    EXPECT_EQ(ReadAll(other), ReadAll(plain));
}

// Status 3 means the check ran but found something against burning, which sets it apart from a
// runtime error or wrong arguments. The report goes to stdout in both outcomes.
TEST_F(CdOutputTest, CheckSaysWhetherTheDiscBurns) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out;
        int checked;  // tracks with a levels line after the check's
    };
    // 2000 sectors are 26 whole seconds, hence 0:26. A split at 299 makes the first track 3 * 75 +
    // 74 = 299 sectors, one short of the 300 that make 4 seconds, so the limit is tested at its
    // edge.
    const Case cases[] = {
        {{wavPath}, 0, "fits 80 min: 0:26 used\n", 1},
        {{wavPath, "--disc", "74"}, 0, "fits 74 min: 0:26 used\n", 1},
        {{wavPath, "--at", "299"}, 3, "Track 01 \"take \xC3\xA9" "01\" lasts 00:03.74; a CD track needs at least 4 seconds.\n", 2},
        // The unchecked last 100 sectors would lengthen track 2, which is no problem of its own.
        {{wavPath, "--at", "300", "--at", "1900", "--uncheck", "3"},
         3,
         "Track 03 \"take \xC3\xA9" "03\" is unchecked after the last checked track: it would be burned as part of that "
         "track.\n",
         2},
    };
    for (const Case& c : cases) {
        const Result r = Check(c.args);
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        // The burn check, then a levels line for each checked track of this silent file.
        EXPECT_EQ(r.out.substr(0, c.out.size()), c.out);
        // The position is limited to the output's length because substr throws when it starts past
        // the end; a short output then fails the comparisons instead.
        std::istringstream levels(r.out.substr(std::min(c.out.size(), r.out.size())));
        int number = 0;
        // The counter is raised in the first half of the condition, so it counts each line even
        // when the check on that line fails, and the total can be compared afterwards.
        for (std::string line; std::getline(levels, line);)
            EXPECT_TRUE(line.starts_with(TwoDigits(++number) + " take") &&
                        line.find(": silent, true peak -inf dBTP, 0 clipped runs, DC ") != std::string::npos)
                << line;
        EXPECT_EQ(number, c.checked) << r.out;
        EXPECT_EQ(r.err, "");
    }
    // A disc size of 90 is a wrong argument, not a failed check. Options that write files, such as
    // --cue-out, are refused here as well.
    const Result wrong = Check({wavPath, "--disc", "90"});
    EXPECT_EQ(wrong.status, 2);
    EXPECT_TRUE(wrong.err.starts_with("splicewell-cli check: --disc needs 74 or 80, not '90'\nUsage: ")) << wrong.err;
    EXPECT_EQ(Check({wavPath, "--cue-out", "x.cue"}).status, 2);
    const Result missing = Check({dir + "/none.wav"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "Unable to open file \"" + dir + "/none.wav\".\n");
}

}  // namespace

namespace {

// Runs the levels command in the same way as Split and Check.
Result Levels(std::vector<std::string> args) {
    std::ostringstream out, err;
    const int status = cli::RunLevelsCommand(args, out, err);
    return {status, out.str(), err.str()};
}

// The tags metaflac exports of a FLAC file, one "FIELD=value" a line.
std::string FlacTags(const std::string& path) {
    std::string text;
    // The path is put in single quotes because the track names hold a space. If the command cannot
    // be started the pipe is null and the result stays empty, so a comparison with expected tags
    // fails.
    FILE* pipe = ::popen(("metaflac --export-tags-to=- '" + path + "'").c_str(), "r");
    char buffer[4096];
    for (size_t n; pipe && (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
    if (pipe) ::pclose(pipe);
    return text;
}

// Exports twice: once with the album given as options, and once from the sheet written by the
// first run. Equal tags show that the sheet carries the album's data.
TEST_F(CdOutputTest, TheAlbumTypedOnceTagsTheTracksAndComesBackFromItsSheet) {
    // The tags are read with an outside tool, so the test is skipped where it is not installed.
    if (std::system("command -v metaflac >/dev/null 2>&1") != 0) GTEST_SKIP() << "flac not installed";
    const std::string sheet = dir + "/side.cue", first = dir + "/first", again = dir + "/again";
    std::filesystem::create_directory(first);
    std::filesystem::create_directory(again);
    const Result typed = Split({wavPath, "--at", "1000", "--album", "Two Sides", "--artist", "The Band", "--date",
                                "1979", "--genre", "Rock", "--disc", "1/2", "--comment", "from vinyl",
                                "--first-track", "7", "--cue-out", sheet, "--export", first, "--export-format",
                                "flac"});
    ASSERT_EQ(typed.status, 0) << typed.err;
    // Two tracks counted from 7 are 7 and 8, so the second has number 8 and the total is 7 + 2 - 1
    // = 8. The album artist is filled from --artist. The text is compared whole, so an extra tag,
    // a gain for instance, would fail it.
    const std::string expected = "TITLE=take \xC3\xA9" "02\nARTIST=The Band\nALBUM=Two Sides\nALBUMARTIST=The Band\n"
                                 "DATE=1979\nGENRE=Rock\nTRACKNUMBER=8\nTRACKTOTAL=8\nDISCNUMBER=1\nDISCTOTAL=2\n"
                                 "COMMENT=from vinyl\n";
    EXPECT_EQ(FlacTags(first + "/take \xC3\xA9" "02.flac"), expected) << "silence has no gain";
    // The sheet alone gives the same tracks the same tags.
    const Result loaded = Split({wavPath, "--cue-in", sheet, "--export", again, "--export-format", "flac"});
    ASSERT_EQ(loaded.status, 0) << loaded.err;
    EXPECT_EQ(FlacTags(again + "/take \xC3\xA9" "02.flac"), expected);
}

TEST_F(CdOutputTest, LevelsReportsEachCheckedTrack) {
    // The line is numbered 01, as the first checked track, while the name keeps its 02 from the
    // track list.
    const Result r = Levels({wavPath, "--at", "1000", "--uncheck", "1"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "01 take \xC3\xA9" "02: silent, true peak -inf dBTP, 0 clipped runs, DC +0.00% / +0.00%\n");
    // A report takes no export option, so this is a usage error, whereas the missing file below is
    // a runtime one.
    EXPECT_EQ(Levels({wavPath, "--export", dir}).status, 2);
    EXPECT_EQ(Levels({dir + "/none.wav"}).status, 1);
}

TEST_F(CdOutputTest, AlbumOptionsRefuseWhatTheyCannotHold) {
    const std::string list = dir + "/list.txt";
    // One track on side A and one on side B, so C is a valid letter that finds nothing.
    std::ofstream(list) << "A1 One 0:10\nB1 Two 0:10\n";
    // The extension promises an image but the contents are plain text, so the refusal has to come
    // from looking at the bytes.
    const std::string notImage = dir + "/cover.jpg";
    std::ofstream(notImage) << "not an image";
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;
    };
    // Status 2 marks values that are wrong in themselves, such as disc 3 of 2. Status 1 marks
    // well-formed ones that fail against a file: a side the list lacks, or a cover that is no
    // image or does not exist.
    const Case cases[] = {
        {{wavPath, "--disc", "0"}, 2, "--disc needs N or N/M (1..999, M not below N), not '0'"},
        {{wavPath, "--disc", "3/2"}, 2, "--disc needs N or N/M (1..999, M not below N), not '3/2'"},
        {{wavPath, "--disc", "1/x"}, 2, "--disc needs N or N/M (1..999, M not below N), not '1/x'"},
        {{wavPath, "--first-track", "0"}, 2, "--first-track needs a whole number from 1 to 999, not '0'"},
        {{wavPath, "--album"}, 2, "missing argument for --album"},
        {{wavPath, "--side", "B"}, 2, "--side belongs right after --tracklist LIST"},
        {{wavPath, "--tracklist", list, "--side", "2"}, 2, "--side needs a side's letter, not '2'"},
        {{wavPath, "--tracklist", list, "--side", "C"}, 1, "The track list holds no side C."},
        {{wavPath, "--cover", notImage}, 1, "The cover \"" + notImage + "\" is not a JPEG or PNG image."},
        {{wavPath, "--cover", dir + "/none.png"}, 1,
         "Cannot open the cover \"" + dir + "/none.png\": No such file or directory"},
    };
    for (const Case& c : cases) {
        const Result r = Split(c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        // A usage error must open stderr with the command's name, while a runtime message is
        // searched for anywhere in the text and must end its line.
        if (c.status == 2) EXPECT_TRUE(r.err.starts_with("splicewell-cli split: " + c.message + "\n")) << r.err;
        else EXPECT_NE(r.err.find(c.message + "\n"), std::string::npos) << r.err;
    }
    // Gain belongs to the tags of exported tracks, so check does not accept the option.
    EXPECT_EQ(Check({wavPath, "--no-gain"}).status, 2);
}

}  // namespace
