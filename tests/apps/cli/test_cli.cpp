// splicewell-cli as scripts meet it: the built program run with arguments, its standard
// output, standard error and exit status.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <chrono>
#include <filesystem>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "audio/WaveDocument.h"
#include "audio/WaveUtil.h"
#include "platform/LittleEndian.h"
#include "platform/Mmio.h"
#include "platform/RemoteStop.h"
#include "support/WavBytes.h"

// Spawns the built command-line program and compares its exit status, its texts and the files it
// leaves with exact expectations. Inputs are WAV files built byte by byte, with sparse files where
// gigabytes are needed. RunCli collects the program's streams once it has ended; RunSignalled
// follows its stderr on a pseudo-terminal while it still runs, so that a signal can land in the
// middle of a job. Expected peak tables come from the editor's own reading code, called in this
// process by PeakBytesOf. The statuses expected are 0 for success, 1 for a refused or failed job,
// 2 for wrong arguments, 3 for a disc that will not burn and 130 after SIGTERM or SIGHUP.
extern char** environ;

namespace {

using namespace swtest;

struct Result {
    int status = -1;  // exit status; -1 when the program did not exit normally
    std::string out;
    std::string err;
};

std::string Slurp(int fd) {
    std::string text;
    char buffer[4096];
    ssize_t n;
    // The child wrote through a duplicate of this descriptor, and duplicates share one file
    // offset. It therefore stands behind the last byte written, and without the rewind the first
    // read would find the end of the file.
    lseek(fd, 0, SEEK_SET);
    while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, size_t(n));
    return text;
}

// Gives an open descriptor on a file that no longer has a name; the caller closes it. RunCli uses
// files rather than pipes because it reads only after the program has ended: a full pipe would
// block the program and the wait for it would never return.
int ScratchFd(const char* name) {
    std::string pattern = TempDir() + "/cli-" + name + "XXXXXX";
    // mkstemp writes the name it chose over the six X characters, so it needs a writable,
    // zero-terminated buffer.
    std::vector<char> path(pattern.begin(), pattern.end());
    path.push_back('\0');
    const int fd = mkstemp(path.data());
    // The open descriptor keeps the file alive after its name is gone, so nothing is left to
    // delete when a test fails halfway.
    unlink(path.data());
    return fd;
}

// Runs the program with args; stdout and stderr into scratch files, or stderr onto
// stderrFd when given (a terminal).
Result RunCli(const std::vector<std::string>& args, int stderrFd = -1) {
    std::vector<std::string> all = {SW_CLI_PATH};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // argv points into the strings of `all`, so the vector must be complete before this loop and
    // must not change until the program has been started.
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);

    const int outFd = ScratchFd("out");
    // A descriptor handed in by the caller stays the caller's: it is neither read nor closed here,
    // and `err` stays empty then.
    const int errFd = stderrFd >= 0 ? stderrFd : ScratchFd("err");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outFd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errFd, STDERR_FILENO);
    pid_t pid;
    Result result;
    // posix_spawn takes a path and does not search PATH. If it fails, the status stays -1, which
    // matches none of the statuses the tests expect.
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        // A signal to the test process can interrupt the wait; only EINTR is tried again, as
        // another error would come back forever.
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        // A program killed by a signal has no exit status, so -1 stays and tells a crash from a
        // reported error.
        if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    result.out = Slurp(outFd);
    close(outFd);
    if (stderrFd < 0) {
        result.err = Slurp(errFd);
        close(errFd);
    }
    return result;
}

// A stereo 16-bit file at 44100 Hz with a sector of 2352 bytes (588 frames of 4 bytes), followed
// by `extra` bytes that do not fill a sector. The samples depend on the position alone, so two
// calls with the same arguments give the same bytes.
Bytes StereoSectors(uint32_t sectors, size_t extra = 0) {
    Bytes data(size_t(sectors) * 2352 + extra);
    for (size_t i = 0; i < data.size(); i += 2) {
        // A ramp through each sector, raised by 3 from one sector to the next so that neighbouring
        // sectors differ. Sector 0 runs from -1176 * 27 = -31752 to 1174 * 27 = 31698; from sector
        // 357 on the top passes 32767 and the cast wraps it round.
        const auto v = int16_t((int(i % 2352) - 1176) * 27 + int(i / 2352) * 3);
        data[i] = uint8_t(uint16_t(v));
        // With an odd `extra` the last sample has only its low byte, and its high byte would lie
        // past the end of the data.
        if (i + 1 < data.size()) data[i + 1] = uint8_t(uint16_t(v) >> 8);
    }
    return Wav(2, 44100, 16, data);
}

// What the editor's own open gives for path, as entry bytes.
Bytes PeakBytesOf(const std::string& path) {
    // One object serves as both the open's observer and its progress: when the open asks for the
    // peaks, it passes the request on to the editor's reader with itself as the progress. Aborted
    // is false throughout, so the table is read to its end.
    struct Quiet : sw::TOpenObserver, sw::TProgress {
        void LoadingStarted(uint64_t) override {}
        void ReadPeaks(sw::TMmioFile& f, uint32_t* t, sw::TSampleKind b, uint32_t s, uint32_t n) override {
            // The sw:: is needed, as the plain name would find this member function first.
            sw::ReadPeaks(f, t, b, s, n, *this);
        }
        void Begin(const std::string&, uint32_t) override {}
        void Step(uint32_t) override {}
        bool Aborted() const override { return false; }
        void End() override {}
    } quiet;
    sw::TWaveDocument doc;
    sw::OpenWaveDocument(doc, path, quiet);
    Bytes bytes;
    // One entry of four bytes for each whole sector; the bytes after the last whole sector add
    // none.
    for (uint32_t i = 0; i < doc.FSectorCount; ++i) Put32(bytes, doc.FPeaks.data()[i]);
    return bytes;
}

// stat follows symbolic links, so a link that points nowhere counts as missing.
bool Exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// ---- info --------------------------------------------------------------------------------

TEST(CliInfo, PrintsTheKeysInOrder) {
    TempFile file(StereoSectors(75 * 61 + 5, 100));  // 61 s, 5 sectors and a bit
    const Result r = RunCli({"info", file.path()});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    // The 100 bytes past the last whole sector count in data_size but not in sectors or
    // total_time. At 75 sectors a second, 4580 sectors are 61 seconds and 5 sectors, printed as
    // 01:01.05.
    const uint32_t size = (75 * 61 + 5) * 2352 + 100;
    EXPECT_EQ(r.out, "channels: 2\n"
                     "rate: 44100\n"
                     "bits: 16\n"
                     "block_align: 4\n"
                     "bytes_per_sec: 176400\n"
                     "data_offset: 44\n"
                     "data_size: " + std::to_string(size) + "\n"
                     "sector_bytes: 2352\n"
                     "sectors: " + std::to_string(75 * 61 + 5) + "\n"
                     "total_time: 01:01.05\n"
                     "format: pcm\n");
}

TEST(CliInfo, EightBitMonoWithAListChunk) {
    // The LIST chunk moves the data from byte 44 to 44 + 8 + 10 = 62. A sector is 22050 / 75 = 294
    // bytes, and the 882 bytes beyond the 75 seconds are 3 more sectors: 75 * 75 + 3 = 5628.
    TempFile file(Riff({Chunk("fmt ", FmtBody(1, 22050, 8)), Chunk("LIST", Bytes(10, 'x')),
                        Chunk("data", Bytes(75 * 22050 + 882, 128))}));
    const Result r = RunCli({"info", file.path()});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "channels: 1\nrate: 22050\nbits: 8\nblock_align: 1\nbytes_per_sec: 22050\n"
                     "data_offset: 62\ndata_size: 1654632\nsector_bytes: 294\nsectors: 5628\n"
                     "total_time: 01:15.03\nformat: pcm\n");
}

TEST(CliInfo, TwentyFourBitStereoAt96000HasSectorsOf1280Frames) {
    // 96000 / 75 = 1280 frames of 6 bytes give the 7680-byte sector. 150 of them are 2 seconds,
    // and the one frame left over shows only in data_size.
    TempFile file(Riff({Chunk("fmt ", FmtBody(2, 96000, 24)), Chunk("data", Bytes(7680 * 150 + 6, 1))}));
    const Result r = RunCli({"info", file.path()});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "channels: 2\nrate: 96000\nbits: 24\nblock_align: 6\nbytes_per_sec: 576000\n"
                     "data_offset: 44\ndata_size: 1152006\nsector_bytes: 7680\nsectors: 150\n"
                     "total_time: 00:02.00\nformat: pcm\n");
}

// 32-bit samples are integer or float: the last line tells which.
TEST(CliInfo, ThirtyTwoBitSamplesSayIntegerOrFloat) {
    // The format tag in the fmt chunk is all that differs between the two files: 1 is integer PCM,
    // 3 is IEEE float. The data is a single sector, 48000 / 75 = 640 frames of 8 bytes.
    for (const auto& [tag, format] : {std::pair{uint16_t(1), "pcm"}, std::pair{uint16_t(3), "float"}}) {
        TempFile file(Riff({Chunk("fmt ", FmtBody(2, 48000, 32, tag)), Chunk("data", Bytes(8 * 640, 0))}));
        const Result r = RunCli({"info", file.path()});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(r.out.ends_with("\nbits: 32\nblock_align: 8\nbytes_per_sec: 384000\ndata_offset: 44\n"
                                    "data_size: 5120\nsector_bytes: 5120\nsectors: 1\ntotal_time: 00:00.01\nformat: " +
                                    std::string(format) + "\n"))
            << r.out;
    }
}

TEST(CliInfo, DataShorterThanASectorHasNoSectors) {
    TempFile file(StereoSectors(0, 1000));
    const Result r = RunCli({"info", file.path()});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("\nsectors: 0\ntotal_time: 00:00.00\n"), std::string::npos) << r.out;
}

// `message` is the whole of stderr without its line end; `name` only tells the rows apart when one
// fails.
struct RefusedRow {
    const char* name;
    Bytes bytes;
    const char* message;
};

TEST(CliInfo, RefusedFilesGiveTheMessageAloneAndStatusOne) {
    // Where a row has more than one defect, the message also fixes the order of the checks: the
    // Avi row has no data chunk either, yet it is refused for its form type. Fmt12 has a fmt chunk
    // of 12 bytes, less than the 16 that plain PCM needs.
    const std::vector<RefusedRow> rows = {
        {"Empty", {}, "Cannot open RIFF chunk"},
        {"Avi", Riff({Chunk("fmt ", FmtBody(2, 44100, 16))}, -1, "AVI "), "Not a wave file"},
        {"NoFmt", Riff({Chunk("data", Bytes(4))}), "No fmt descriptor"},
        {"Fmt12", Riff({Chunk("fmt ", FmtBody(2, 44100, 16, 1, 12))}), "Bad fmt length"},
        {"Float64", Riff({Chunk("fmt ", FmtBody(1, 44100, 64, 3)), Chunk("data", Bytes(8))}),
         "Bad format - 64-bit float; only 32-bit float is supported"},
        {"Bits12", Riff({Chunk("fmt ", FmtBody(2, 44100, 12)), Chunk("data", Bytes(6))}),
         "Bad format - 12-bit PCM; only 8, 16, 24 or 32-bit PCM and 32-bit float are supported"},
        {"NoData", Riff({Chunk("fmt ", FmtBody(2, 44100, 16))}), "Cannot descend into data part"},
    };
    for (const RefusedRow& row : rows) {
        TempFile file(row.bytes);
        const Result r = RunCli({"info", file.path()});
        EXPECT_EQ(r.status, 1) << row.name;
        EXPECT_EQ(r.out, "") << row.name;
        EXPECT_EQ(r.err, std::string(row.message) + "\n") << row.name;
    }
}

// A recording cut off past 4 GiB (sizes of 0xFFFFFFFF, the RIFF size wrapped around) is named
// for what it is, with what repairs it; repair then brings it to the whole sectors it holds.
TEST(CliInfo, AnUnfinishedRecordingPastFourGibSaysRepairFixesIt) {
    const std::string path = TempDir() + "/cli-unfinished-5gib.wav";
    // A RIFF size is the data size plus 36, and 0xFFFFFFFF + 36 keeps only its low 32 bits, which
    // is 35. The data chunk claims the largest size but brings no bytes of its own; the file is
    // lengthened below.
    const Bytes header = Riff({Chunk("fmt ", FmtBody(2, 44100, 16)), Chunk("data", {}, 0xFFFFFFFF)}, 35);
    {
        // The block closes the stream, so the header has reached the file before truncate sets the
        // length.
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(header.data()), std::streamsize(header.size()));
    }
    ASSERT_EQ(truncate(path.c_str(), off_t(5) << 30), 0);  // sparse: no disk taken
    const Result info = RunCli({"info", path});
    EXPECT_EQ(info.status, 1);
    EXPECT_EQ(info.err, "Cannot descend into data part. The file looks like a recording that was never finished: "
                        "`splicewell-cli repair FILE` (or Yes when the editor offers the repair) writes its true sizes\n");
    const Result repair = RunCli({"repair", path});
    EXPECT_EQ(repair.status, 0) << repair.err;
    // The new size is the largest whole number of 2352-byte sectors that a 32-bit size can name:
    // 1826091 * 2352 = 4294966032, which is 1263 bytes below the old value.
    EXPECT_NE(repair.out.find("data_size: 4294967295 -> 4294966032\n"), std::string::npos) << repair.out;
    std::remove(path.c_str());
}

TEST(CliInfo, MissingFileNamesThePath) {
    const std::string path = TempDir() + "/missing file.wav";
    const Result r = RunCli({"info", path});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Unable to open file \"" + path + "\".\n");
}

TEST(CliInfo, DoubleDashEndsTheOptions) {
    TempFile file(StereoSectors(2));
    const Result r = RunCli({"info", "--", file.path()});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.substr(0, 12), "channels: 2\n");
}

// ---- peaks -------------------------------------------------------------------------------

// stop reaches a listening editor of this user, and says so when none listens.
TEST(CliStop, AsksTheRunningEditorsToStop) {
    // The spawned program inherits this process's environment, so both sides work out the same
    // folder.
    const std::string dir = sw::RemoteStopDir();
    {
        // This run has to come before the listener below exists, or it would find an editor to
        // stop.
        const Result none = RunCli({"stop"});
        EXPECT_EQ(none.status, 1);
        EXPECT_EQ(none.err, "No running Splicewell Editor to stop\n");
    }
    sw::TRemoteStopListener editor(dir);
    const Result r = RunCli({"stop"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The request must already be there when the command has exited with 0, as nothing here waits
    // for it.
    EXPECT_TRUE(editor.TakeRequest());
    EXPECT_EQ(RunCli({"stop", "now"}).status, 2);  // no operands
}

// A runtime folder a stranger could have planted is not used, and the user is told.
TEST(CliStop, RefusesAFolderThatIsNotPrivate) {
    const std::string runtime = TempDir() + "/cli-stop-runtime";
    std::filesystem::remove_all(runtime);
    std::filesystem::create_directories(runtime + "/real");
    // The folder behind the link belongs to this user; it is the link in place of a real folder
    // that must be refused.
    std::filesystem::create_directory_symlink(runtime + "/real", runtime + "/splicewell");
    // The value is copied because setenv may invalidate the pointer that getenv returned.
    const std::string saved = std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "";
    // RunCli hands environ to the child, so a change made here reaches the program. It is put back
    // straight after the run because later tests in this process depend on it too.
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    const Result r = RunCli({"stop"});
    setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "The remote stop is off: " + runtime +
                         "/splicewell is not a private folder of this user\n");
    std::filesystem::remove_all(runtime);
}

TEST(CliPeaks, WritesTheTableAsLittleEndianEntries) {
    TempFile file(StereoSectors(600, 77));
    const std::string out = TempDir() + "/cli-peaks.bin";
    const Result r = RunCli({"peaks", file.path(), out});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    const Bytes written = ReadAll(out);
    // 600 entries of four bytes; the 77 bytes after the last whole sector must not add another.
    EXPECT_EQ(written.size(), 600u * 4);
    EXPECT_EQ(written, PeakBytesOf(file.path()));
    // Sector 0 by hand: words 0..587 of the first half, from -1176*27 upwards.
    const uint32_t first = uint32_t(written[0]) | uint32_t(written[1]) << 8 |
                           uint32_t(written[2]) << 16 | uint32_t(written[3]) << 24;
    EXPECT_EQ(sw::PeakMin(first), int16_t(-1176 * 27));
    // The largest of those words is (1174 - 1176) * 27 = -54, yet the expected maximum is 0: an
    // entry's maximum does not fall below zero when every sample is negative.
    EXPECT_EQ(sw::PeakMax(first), 0);
    std::remove(out.c_str());
}

TEST(CliPeaks, DashWritesToStandardOutput) {
    TempFile file(StereoSectors(5));
    const Result r = RunCli({"peaks", file.path(), "-"});
    EXPECT_EQ(r.status, 0);
    const Bytes expected = PeakBytesOf(file.path());
    // The table is binary and may hold zero bytes, so the string is built from iterators; a C
    // string would end at the first zero.
    EXPECT_EQ(r.out, std::string(expected.begin(), expected.end()));
}

TEST(CliPeaks, NoSectorsGiveAnEmptyFile) {
    TempFile file(StereoSectors(0, 10));
    const std::string out = TempDir() + "/cli-empty-peaks.bin";
    // Ten bytes make no sector, but that is no error: the file is still created, with nothing in
    // it.
    EXPECT_EQ(RunCli({"peaks", file.path(), out}).status, 0);
    EXPECT_TRUE(Exists(out));
    EXPECT_TRUE(ReadAll(out).empty());
    std::remove(out.c_str());
}

TEST(CliPeaks, ReplacesAnExistingFile) {
    TempFile file(StereoSectors(2));
    // The old file's 1000 bytes are far more than the 8 bytes of the new table, so any that
    // survived would show in the comparison.
    TempFile old(Bytes(1000, 0xAB), ".bin");
    EXPECT_EQ(RunCli({"peaks", file.path(), old.path()}).status, 0);
    EXPECT_EQ(ReadAll(old.path()), PeakBytesOf(file.path()));
}

TEST(CliPeaks, DeviceOutputIsWrittenAsItStands) {
    TempFile file(StereoSectors(2));
    const Result r = RunCli({"peaks", file.path(), "/dev/null"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
}

TEST(CliPeaks, UnwritableOutputIsAnError) {
    TempFile file(StereoSectors(2));
    const std::string out = TempDir() + "/no such folder/peaks.bin";
    const Result r = RunCli({"peaks", file.path(), out});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Unable to create file \"" + out + "\": No such file or directory\n");
}

TEST(CliPeaks, OutputThatIsTheDocumentIsRefusedAndLeftWhole) {
    const Bytes wav = StereoSectors(3);
    TempFile file(wav);
    // OUT names the file being read. Opening it for writing in the usual way would empty it, so
    // the bytes are compared as well as the message.
    const Result r = RunCli({"peaks", file.path(), file.path()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Unable to create file \"" + file.path() + "\": Permission denied\n");
    EXPECT_EQ(ReadAll(file.path()), wav);
}

// A link planted at OUT is not written through, whether it points at a file or nowhere.
TEST(CliPeaks, ALinkAtTheOutputNameIsRefused) {
    TempFile file(StereoSectors(2));
    const std::string target = TempDir() + "/cli-peaks-target.bin";
    const std::string out = TempDir() + "/cli-peaks-link.bin";
    for (const bool targetExists : {true, false}) {
        SCOPED_TRACE(targetExists ? "to a file" : "dangling");
        // The dangling case needs the first pass's target gone, and symlink fails on a name that
        // is taken. remove deletes a link itself, not what it points at.
        std::remove(target.c_str());
        std::remove(out.c_str());
        if (targetExists) std::ofstream(target, std::ios::binary) << std::string(10, '\xCD');
        ASSERT_EQ(symlink(target.c_str(), out.c_str()), 0);
        const Result r = RunCli({"peaks", file.path(), out});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "Unable to create file \"" + out + "\": it is a symbolic link, which is never written through\n");
        if (targetExists)
            EXPECT_EQ(ReadAll(target), Bytes(10, 0xCD));
        else
            EXPECT_FALSE(Exists(target));
    }
    std::remove(target.c_str());
    std::remove(out.c_str());
}

// Every file the program creates, with another user's link planted at its name in a shared
// folder, pointing at a FIFO someone reads or at a file of ours: nothing reaches the FIFO or the
// file. A name the program replaces whole (sheets, tracks, the CD copy) gets a file of its own
// in the link's place; a name written in place (peaks, a recording) is refused, naming it.
TEST(CliOutputs, ALinkPlantedAtAnyOutputNameIsNeverWrittenThrough) {
    const std::string dir = TempDir() + "/cli-planted-links";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string cd = dir + "/side.wav", other = dir + "/other.wav";
    // The pointer and the length come from two calls, which fit together because equal arguments
    // give equal bytes; both temporaries live until the end of the statement.
    std::ofstream(cd, std::ios::binary) << std::string(reinterpret_cast<const char*>(StereoSectors(8).data()),
                                                       StereoSectors(8).size());
    // 48000 Hz is not the rate of an audio CD, so a sheet in the cd style needs a CD copy, which
    // is the file one row below is about. Eight sectors of 640 * 4 = 2560 bytes.
    const Bytes otherBytes = Wav(2, 48000, 16, Bytes(8 * 2560, 0x11));
    std::ofstream(other, std::ios::binary)
        << std::string(reinterpret_cast<const char*>(otherBytes.data()), otherBytes.size());
    struct Row {
        const char* what;
        std::string name;               // where the link is planted
        std::vector<std::string> args;  // the command that creates it
        bool replaced;                  // the name gets a file of its own (else refused)
    };
    // `--at 2` cuts the eight sectors at sector 2 into two tracks, and the link is planted at the
    // second one's name, side02. A new command that creates a file belongs in this table, with
    // `replaced` saying whether it puts a fresh file in place of the name or writes to the name
    // itself.
    const Row rows[] = {
        {"peaks OUT", dir + "/peaks.bin", {"peaks", cd, dir + "/peaks.bin"}, false},
        {"record FILE --force", dir + "/take.wav", {"record", dir + "/take.wav", "--force"}, false},
        {"--cue-out", dir + "/out.cue", {"split", cd, "--at", "2", "--cue-out", dir + "/out.cue"}, true},
        {"--toc-out", dir + "/out.toc", {"split", cd, "--at", "2", "--toc-out", dir + "/out.toc"}, true},
        {"the CD copy a CD sheet names", dir + "/other.cd.wav",
         {"split", other, "--cue-style", "cd", "--cue-out", dir + "/cd.cue"}, true},
        {"a track", dir + "/tracks/side02.wav", {"split", cd, "--at", "2", "--export", dir + "/tracks"}, true},
        {"a FLAC track", dir + "/tracks/side02.flac",
         {"split", cd, "--at", "2", "--export", dir + "/tracks", "--export-format", "flac"}, true},
    };
    // Made before the loop, because the track rows plant their links inside this folder before the
    // program runs.
    std::filesystem::create_directories(dir + "/tracks");
    for (const Row& row : rows)
        for (const bool fifo : {true, false}) {
            SCOPED_TRACE(std::string(row.what) + (fifo ? ", link to a FIFO" : ", link to a file"));
            const std::string target = dir + "/target";
            std::filesystem::remove(target);
            // The previous pass may have left a link or a regular file at this name. Either is
            // removed without following it, and a name that is not there is no error.
            std::filesystem::remove(row.name);
            int reader = -1;
            if (fifo) {
                ASSERT_EQ(mkfifo(target.c_str(), 0600), 0);
                // O_NONBLOCK lets the reader open a FIFO that has no writer yet. Having a reader
                // also keeps a program that did open the FIFO from waiting for one, so a wrong
                // write shows as a failed check and not as a test that hangs.
                reader = open(target.c_str(), O_RDONLY | O_NONBLOCK);
                ASSERT_GE(reader, 0);
            } else {
                std::ofstream(target, std::ios::binary) << std::string(10, '\xCD');
            }
            ASSERT_EQ(symlink(target.c_str(), row.name.c_str()), 0);
            const Result r = RunCli(row.args);
            if (fifo) {
                char byte;
                // With the program gone and nothing written, read gives 0 for end of file. Bytes
                // that had been written would still be in the FIFO, as this reader stayed open
                // throughout.
                EXPECT_LE(read(reader, &byte, 1), 0) << "bytes reached the FIFO";
                close(reader);
            } else {
                EXPECT_EQ(ReadAll(target), Bytes(10, 0xCD));
            }
            struct stat st {};
            // lstat looks at the name itself and not at what a link points to, which is what tells
            // a link that stayed from a file that took its place.
            ASSERT_EQ(lstat(row.name.c_str(), &st), 0);
            if (row.replaced) {
                EXPECT_EQ(r.status, 0) << r.err;
                EXPECT_TRUE(S_ISREG(st.st_mode)) << "the link stayed";
            } else {
                EXPECT_EQ(r.status, 1);
                EXPECT_TRUE(S_ISLNK(st.st_mode));
                EXPECT_NE(r.err.find("\"" + row.name + "\": it is a symbolic link"), std::string::npos) << r.err;
            }
        }
    std::filesystem::remove_all(dir);
}

TEST(CliPeaks, FullDeviceIsAWriteError) {
    // On Linux a write to /dev/full fails as on a full disk. The table is only 12 bytes, so a
    // program that buffers its output may not meet the failure until it flushes, and it must be
    // reported even then.
    if (!Exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    TempFile file(StereoSectors(3));
    const Result r = RunCli({"peaks", file.path(), "/dev/full"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Cannot write to file \"/dev/full\".\n");
}

TEST(CliPeaks, RefusedFileCreatesNoOutput) {
    TempFile file(Riff({Chunk("fmt ", FmtBody(6, 48000, 24)), Chunk("data", Bytes(18))}));
    const std::string out = TempDir() + "/cli-refused-peaks.bin";
    // A file left by an earlier run would look like output of this one.
    std::remove(out.c_str());
    const Result r = RunCli({"peaks", file.path(), out});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Bad format - 6 channels; only mono and stereo are supported\n");
    EXPECT_FALSE(Exists(out));
}

// ---- check ------------------------------------------------------------------------------

// ---- repair ------------------------------------------------------------------------------

TEST(CliRepair, RewritesTheSizesWithoutAskingAndSaysWhatChanged) {
    const struct {
        const char* name;
        uint32_t riff, data;  // in the header as a crash left it
    } rows[] = {{"sizes 0", 0, 0}, {"sizes 0xFFFFFFFF", 0xFFFFFFFF, 0xFFFFFFFF}, {"a refresh behind", 36 + 2352, 2352}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Bytes bytes = StereoSectors(75 * 2 + 10, 700);  // 2 s and 10 sectors, and part of one
        // In the 44-byte header the RIFF size stands at byte 4 and the data size at byte 40. Only
        // these are spoiled; the format and the samples stay whole.
        sw::PutLe32(bytes.data() + 4, row.riff);
        sw::PutLe32(bytes.data() + 40, row.data);
        TempFile file(bytes);
        const Result r = RunCli({"repair", file.path()});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        // Repair counts whole sectors, so the 700 bytes behind them are left out of the size: 160
        // * 2352 = 376320, and 36 more for the RIFF size. 160 sectors are 2 seconds and 10
        // sectors, printed as 00:02.10.
        const uint32_t data = (75 * 2 + 10) * 2352;
        EXPECT_EQ(r.out, file.path() + ": repaired\n" + "riff_size: " + std::to_string(row.riff) + " -> " +
                             std::to_string(36 + data) + "\ndata_size: " + std::to_string(row.data) + " -> " +
                             std::to_string(data) + "\ntotal_time: 00:02.10\n");
        const Bytes after = ReadAll(file.path());
        EXPECT_EQ(sw::GetLe32(after.data() + 40), data);
        EXPECT_TRUE(std::equal(after.begin() + 44, after.end(), bytes.begin() + 44));
        EXPECT_NE(RunCli({"info", file.path()}).out.find("data_size: " + std::to_string(data) + "\n"), std::string::npos);
    }
}

TEST(CliRepair, NothingToRepairIsSaidWithStatusZeroAndARefusedFileIsAnError) {
    const Bytes finished = StereoSectors(10);
    TempFile file(finished);
    Result r = RunCli({"repair", file.path()});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, file.path() + ": nothing to repair: the header's sizes match the data the file holds\n");
    EXPECT_EQ(ReadAll(file.path()), finished);

    // Two bytes are too short for any RIFF header, so this is a refused file (status 1), unlike
    // the missing operand below, which is a wrong command line (status 2).
    TempFile text(Bytes{'h', 'i'}, ".txt");
    r = RunCli({"repair", text.path()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Cannot open RIFF chunk\n");

    r = RunCli({"repair"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("missing FILE"), std::string::npos) << r.err;
}

// A 96 kHz 24-bit stereo side of 2 h 05 min, past 4 GiB, as an RF64 file (sparse: only its
// header is written): `info` opens and describes it and `repair` finishes it, with nothing on
// stderr. A file whose sectors pass 32 bits is described from its header, with the refusal to
// open it on stderr.
TEST(CliPastFourGiB, InfoAndRepairWorkOnAnRf64RecordingPastFourGiB) {
    // 7500 seconds at 576000 bytes a second are 4320000000 bytes, just over the 4294967296 that
    // end the 32-bit range. The minutes in total_time are not carried into hours, hence 125:00.00.
    constexpr uint64_t kData = uint64_t(7500) * 576000;
    const Bytes fmt = Chunk("fmt ", FmtBody(2, 96000, 24));
    // ASSERT_EQ returns from the function it stands in, so it needs one that returns void, and a
    // failure leaves only this lambda, not the test.
    auto growTo = [](const TempFile& file, uint64_t bytes) { ASSERT_EQ(::truncate(file.path().c_str(), off_t(bytes)), 0); };
    {
        // The header is 80 bytes: 12 for the RF64 start, 36 for the ds64 chunk with the 64-bit
        // sizes, 24 for fmt and 8 for the data chunk's own header. The RIFF size leaves out the
        // first 8 bytes of the file, which gives 72 + kData.
        const TempFile finished(Rf64(fmt, {}, int64_t(72 + kData), int64_t(kData)));
        growTo(finished, 80 + kData);
        const Result r = RunCli({"info", finished.path()});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, "channels: 2\nrate: 96000\nbits: 24\nblock_align: 6\nbytes_per_sec: 576000\n"
                         "data_offset: 80\ndata_size: " + std::to_string(kData) + "\nsector_bytes: 7680\n"
                         "sectors: 562500\ntotal_time: 125:00.00\nformat: pcm\n");
    }
    {
        const TempFile unfinished(Rf64(fmt, {}, 0, 0));
        // The 1000 bytes past the last whole sector are less than the 7680 of a sector, so the
        // repaired size is exactly kData.
        growTo(unfinished, 80 + kData + 1000);
        const Result r = RunCli({"repair", unfinished.path()});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, unfinished.path() + ": repaired\nriff_size: 0 -> " + std::to_string(72 + kData) +
                             "\ndata_size: 0 -> " + std::to_string(kData) + "\ntotal_time: 125:00.00\n");
        EXPECT_NE(RunCli({"info", unfinished.path()}).out.find("\ndata_size: " + std::to_string(kData) + "\n"),
                  std::string::npos);
    }
    {
        // 2^32 sectors claimed by the header alone: refused before anything is read.
        constexpr uint64_t kTooLong = uint64_t(7680) << 32;
        // This file is not grown, so it holds little more than its header. One byte less of
        // claimed audio would make 4294967295 whole sectors, the most that 32 bits can count,
        // which is why the limit in the message is kTooLong - 1.
        const TempFile claimed(Rf64(fmt, {}, int64_t(72 + kTooLong), int64_t(kTooLong)));
        const Result r = RunCli({"info", claimed.path()});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "The file holds " + std::to_string(kTooLong) + " bytes of audio; at most " +
                             std::to_string(kTooLong - 1) + " can be opened. The recording in it is kept whole.\n");
        EXPECT_NE(r.out.find("\ndata_size: " + std::to_string(kTooLong) + "\nsector_bytes: 7680\nsectors: 4294967296\n"),
                  std::string::npos) << r.out;
    }
}

TEST(CliCheck, ExitsThreeWhenTheDiscWillNotBurn) {
    struct Case {
        Bytes wav;
        int status;
        std::string out;
    };
    // Both files are 300 sectors long, which is 4 seconds; at 22050 Hz a sector has 294 frames of
    // 4 bytes, or 1176. STEM stands for the temporary file's name without its extension, known
    // only at run time.
    const Case cases[] = {
        {Wav(2, 44100, 16, Bytes(300 * 2352, 0)), 0,
         "fits 80 min: 0:04 used\n01 STEM: silent, true peak -inf dBTP, 0 clipped runs, DC +0.00% / +0.00%\n"},
        {Wav(2, 22050, 16, Bytes(300 * 1176, 0)), 3,
         "The document is 22050 Hz; an audio CD needs 44100 Hz.\n"
         "There is no CD-format copy \"STEM.cd.wav\"; saving a cue sheet for CD writing makes one.\n"
         "01 STEM: silent, true peak -inf dBTP, 0 clipped runs, DC +0.00% / +0.00%\n"},
    };
    for (const Case& c : cases) {
        TempFile wav(c.wav);
        const Result r = RunCli({"check", wav.path()});
        EXPECT_EQ(r.status, c.status) << r.err;
        std::string expected = c.out;
        // STEM occurs twice in the second text, so the search starts again after each replacement
        // until none is found. The file's own name must not contain the word, or this would not
        // end.
        for (size_t at; (at = expected.find("STEM")) != std::string::npos;)
            expected.replace(at, 4, std::filesystem::path(wav.path()).stem().string());
        EXPECT_EQ(r.out, expected);
    }
}

// ---- arguments ---------------------------------------------------------------------------

TEST(CliArguments, HelpAndVersion) {
    for (const char* help : {"--help", "-h"}) {
        const Result r = RunCli({help});
        EXPECT_EQ(r.status, 0) << help;
        // rfind with position 0 can match only at the start of the text, so this asks whether the
        // output begins with the usage.
        EXPECT_EQ(r.out.rfind("Usage: splicewell-cli", 0), 0u) << r.out;
        EXPECT_NE(r.out.find("info FILE"), std::string::npos);
        EXPECT_NE(r.out.find("peaks FILE OUT"), std::string::npos);
        EXPECT_NE(r.out.find("check FILE [ACTION...] [--disc 74|80]"), std::string::npos);
        EXPECT_NE(r.out.find("--cue-style editor|cd"), std::string::npos);
        EXPECT_NE(r.out.find("3 (check) the disc will not burn"), std::string::npos);
        EXPECT_EQ(r.err, "");
    }
    const Result version = RunCli({"--version"});
    EXPECT_EQ(version.status, 0);
    // The version is written out in full, so raising the program's version means changing this
    // line too.
    EXPECT_EQ(version.out, "splicewell-cli 1.5\n");
    EXPECT_EQ(version.err, "");
}

TEST(CliArguments, HelpAfterACommand) {
    // Without --help this command line would be refused for its missing FILE; the help must win
    // over that check.
    const Result r = RunCli({"peaks", "--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("Usage: splicewell-cli", 0), 0u);
}

struct UsageRow {
    std::vector<std::string> args;
    const char* problem;
};

TEST(CliArguments, WrongArgumentsGiveTheUsageAndStatusTwo) {
    const std::vector<UsageRow> rows = {
        {{}, "no command given"},
        {{"frobnicate"}, "unknown command 'frobnicate'"},
        {{"--frobnicate"}, "unknown option '--frobnicate'"},
        {{"-x"}, "unknown option '-x'"},
        {{"info"}, "missing FILE"},
        {{"info", "a.wav", "b.wav"}, "unexpected argument 'b.wav'"},
        {{"info", "--verbose", "a.wav"}, "unknown option '--verbose'"},
        {{"peaks"}, "missing FILE"},
        {{"peaks", "a.wav"}, "missing OUT"},
        {{"peaks", "a.wav", "b", "c"}, "unexpected argument 'c'"},
        {{"splice", "a.wav"}, "unknown command 'splice'"},
    };
    // The command line is judged before any file is opened: the rows that name a.wav expect status
    // 2, not the 1 of a file that cannot be opened. The usage goes to stderr here, while --help
    // prints it to stdout.
    for (const UsageRow& row : rows) {
        const Result r = RunCli(row.args);
        EXPECT_EQ(r.status, 2) << row.problem;
        EXPECT_EQ(r.out, "") << row.problem;
        EXPECT_EQ(r.err.rfind(std::string("splicewell-cli: ") + row.problem + "\nUsage: ", 0), 0u)
            << r.err;
    }
}

// ---- progress ----------------------------------------------------------------------------

TEST(CliProgress, NoBarWhenStderrIsNotATerminal) {
    TempFile file(StereoSectors(1000));
    const Result r = RunCli({"info", file.path()});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
}

TEST(CliProgress, BarOnATerminal) {
    TempFile file(StereoSectors(2000));
    const std::string base = file.path().substr(file.path().rfind('/') + 1);
    const std::string outDir = TempDir() + "/cli-bar-export";
    ASSERT_EQ(std::system(("rm -rf '" + outDir + "' && mkdir -p '" + outDir + "'").c_str()), 0);
    struct Case {
        std::vector<std::string> args;
        std::string printed;  // a part of standard output
        std::string bar;      // the job the bar names
    };
    // A split that needs no peak table reads the file only to export it.
    const Case cases[] = {
        {{"info", file.path()}, "sectors: 2000\n", "Reading WAV data ["},
        {{"split", file.path(), "--auto"}, "01\t" + base.substr(0, base.find('.')) + "\t0\t", "Reading WAV data ["},
        {{"split", file.path(), "--export", outDir}, "01\t" + base.substr(0, base.find('.')) + "\t0\t",
         "Writing tracks ["},
    };
    for (const Case& c : cases) {
        // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the test
        // process.
        const int master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
            GTEST_SKIP() << "no pseudo-terminals here";
        // The terminal side can be opened only after grantpt and unlockpt have succeeded on the
        // master.
        const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
        ASSERT_GE(terminal, 0);
        const Result r = RunCli(c.args, terminal);
        close(terminal);
        std::string shown;
        char buffer[4096];
        pollfd p{master, POLLIN, 0};
        // The program has ended and the last copy of the terminal is closed, so all it wrote is
        // waiting. The loop ends when read reports the hang-up, or after 200 ms with nothing new.
        while (poll(&p, 1, 200) > 0) {
            const ssize_t n = read(master, buffer, sizeof buffer);
            if (n <= 0) break;
            shown.append(buffer, size_t(n));
        }
        close(master);
        EXPECT_EQ(r.status, 0) << c.args[0];
        EXPECT_NE(r.out.find(c.printed), std::string::npos) << c.args[0] << ": " << r.out;
        EXPECT_NE(shown.find(c.bar), std::string::npos) << c.args.back() << ": " << shown;
        EXPECT_NE(shown.find("100%"), std::string::npos) << c.args[0] << ": " << shown;
        // Carriage return and then the escape sequence that erases to the end of the line: the
        // finished bar must not stay on the user's screen.
        EXPECT_NE(shown.find("\r\033[K"), std::string::npos) << c.args[0] << ": the bar is not cleared";
    }
}

// ---- signals ----------------------------------------------------------------------------

// A WAV of `sectors` sectors of silence that takes no disk space: long enough to read that a
// signal lands in the middle.
std::string SparseWav(uint32_t sectors) {
    // The sizes are 32-bit, so `sectors` may be at most 1826091; the million used below gives
    // 2352000000 bytes.
    const uint32_t dataBytes = sectors * 2352;
    Bytes header = Wav(2, 44100, 16, Bytes());
    header[4] = 0;  // the sizes of the whole file
    Bytes sized;
    // The RIFF size fills bytes 4 to 7, low byte first: the 36 header bytes behind that field, and
    // the data.
    Put32(sized, 36 + dataBytes);
    std::copy(sized.begin(), sized.end(), header.begin() + 4);
    sized.clear();
    Put32(sized, dataBytes);
    // The header was made with no data, so its last four bytes are the data chunk's size.
    std::copy(sized.begin(), sized.end(), header.end() - 4);
    // The process number keeps test processes that run at the same time from writing to each
    // other's file.
    const std::string path = TempDir() + "/cli-sparse-" + std::to_string(getpid()) + ".wav";
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // ftruncate lengthens the file without writing, and the part it adds reads as zeros, which is
    // silence. A failure is recorded for the running test, but the path is still returned.
    if (fd < 0 || write(fd, header.data(), header.size()) != ssize_t(header.size()) ||
        ftruncate(fd, off_t(header.size()) + dataBytes) != 0)
        ADD_FAILURE() << "cannot make " << path;
    close(fd);
    return path;
}

// Runs the program with stderr on a terminal, sends `signal` once the bar shows `job`, and
// gives what the terminal showed and the exit status (-1: ended by a signal or no bar seen).
Result RunSignalled(std::vector<std::string> args, const std::string& job, int signal) {
    Result result;
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return result;
    const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
    args.insert(args.begin(), SW_CLI_PATH);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only stderr goes to the terminal; stdout stays that of the test process and is not
    // collected.
    posix_spawn_file_actions_adddup2(&actions, terminal, STDERR_FILENO);
    pid_t pid;
    const bool spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    // Only the program may hold the terminal side now, so that its end hangs up the master. A copy
    // kept open here would let the loop below run its full 20 seconds.
    close(terminal);
    if (!spawned) return result;
    bool sent = false;
    char buffer[4096];
    pollfd p{master, POLLIN, 0};
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end && poll(&p, 1, 100) >= 0) {
        // Output and hang-up can be reported together, so waiting bytes are read first and the
        // last text is not lost. After a poll that timed out neither branch applies, and the time
        // limit is checked again.
        if (p.revents & POLLIN) {
            const ssize_t n = read(master, buffer, sizeof buffer);
            if (n <= 0) break;
            result.err.append(buffer, size_t(n));
        } else if (p.revents & (POLLHUP | POLLERR)) {
            break;
        }
        // The search covers all text so far, because one read may end in the middle of the job's
        // name. The bracket after the name means that the bar itself is being drawn, so the job
        // has begun.
        if (!sent && result.err.find(job + " [") != std::string::npos) {
            kill(pid, signal);
            sent = true;
        }
    }
    close(master);
    int status = 0;
    // If the bar never appeared, the program may still be running, and without this the wait below
    // might not return.
    if (!sent) kill(pid, SIGKILL);
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (sent && WIFEXITED(status)) result.status = WEXITSTATUS(status);
    return result;
}

// Ctrl+C keeps its "cancelled" message and status 1; the signals of an ending session stop
// the program with status 130. Reading stops within a block, before the file's end.
TEST(CliSignals, DuringReadingStopWithTheSignalsOwnStatus) {
    const std::string file = SparseWav(1000000);  // 2.35 GB of silence
    struct Case {
        int signal;
        int status;
        const char* message;
    };
    const Case cases[] = {
        {SIGINT, 1, "Cancelled by user"},
        {SIGTERM, 130, "Stopped by SIGTERM"},
        {SIGHUP, 130, "Stopped by SIGHUP"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.signal);
        const Result r = RunSignalled({"info", file}, "Reading WAV data", c.signal);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // A bar that never reached 100% shows that the signal ended the reading itself, and not a
        // program that had already finished.
        EXPECT_EQ(r.err.find("100%"), std::string::npos) << "read to the end: " << r.err;
    }
    std::remove(file.c_str());
}

// An export stopped by SIGTERM leaves the track it was writing as Abort leaves it: every file
// there is a whole WAV file of what was written, and the long second track is not complete.
TEST(CliSignals, SigtermDuringExportFinishesThePartialFile) {
    const std::string file = SparseWav(1000000);
    const std::string out = TempDir() + "/cli-signal-out-" + std::to_string(getpid());
    std::filesystem::remove_all(out);
    std::filesystem::create_directories(out);
    // The cut at sector 100 makes a first track of 235200 bytes and a second of 999900 sectors, so
    // the signal nearly always falls while the second is being written.
    const Result r =
        RunSignalled({"split", file, "--at", "100", "--export", out}, "Writing tracks", SIGTERM);
    EXPECT_EQ(r.status, 130) << r.err;
    EXPECT_NE(r.err.find("Stopped by SIGTERM"), std::string::npos) << r.err;
    std::vector<std::string> written;
    for (const auto& entry : std::filesystem::directory_iterator(out))
        written.push_back(entry.path().filename().string());
    // A directory is listed in no fixed order; sorting by the numbered names puts the first track
    // at index 0 for the size checks below.
    std::sort(written.begin(), written.end());
    ASSERT_FALSE(written.empty());
    EXPECT_LE(written.size(), 2u);
    for (const std::string& name : written) {
        SCOPED_TRACE(name);
        const Bytes f = ReadAll(out + "/" + name);
        // This must stop the test when it fails, as the next line skips 44 bytes and would start
        // past the end of a shorter file.
        ASSERT_GE(f.size(), 44u);
        // A fresh WAV is built from the audio found in the file and compared with the whole of it,
        // so sizes in the header that promise more or less than was written show up as a
        // difference.
        EXPECT_TRUE(f == Wav(2, 44100, 16, Bytes(f.begin() + 44, f.end())))
            << "the header does not describe what was written";
    }
    // The signal may also come during the first track, and then there is one file and no complete
    // track to measure.
    if (written.size() == 2) {
        EXPECT_EQ(ReadAll(out + "/" + written[0]).size(), 44u + 100 * 2352);
        // The ull makes the product 64-bit: 999900 * 2352 = 2351764800 is more than an int can
        // hold.
        EXPECT_LT(ReadAll(out + "/" + written[1]).size(), 44u + (1000000 - 100) * 2352ull);
    }
    std::filesystem::remove_all(out);
    std::remove(file.c_str());
}

}  // namespace
