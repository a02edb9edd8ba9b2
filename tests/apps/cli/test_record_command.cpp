// splicewell-cli record and devices in-process, over the simulated input device fed from a
// WAV file one buffer at a time: what each option puts into the file, the stops (criteria,
// Ctrl+C, SIGTERM, `splicewell-cli stop`), the refusals and the usage.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <functional>
#include <sstream>

#include "audio/WavWriterTesting.h"
#include "audio/WaveBufferPool.h"
#include "cli/RecordCommand.h"
#include "platform/FileWritesTesting.h"
#include "recording/RecThd.h"
#include "device/WaveDeviceSim.h"
#include "platform/RemoteStop.h"
#include "recording/RecSettings.h"
#include "support/RecordSide.h"
#include "support/WavBytes.h"
#include "cli/CliSessionHost.h"
#include "session/EditorSession.h"
#include "tracks/CueSheet.h"

namespace {

using namespace sw;
using namespace swtest;

// Runs the record and devices commands inside the test process and checks exit status, printed
// text and the bytes left on disk. The fixture's Record loads the input into a simulated device
// and starts the command with an Idle hook; that hook releases one buffer of kBuf bytes each time
// the command has reported the last one, so the number of buffers captured follows from the
// options and not from the machine's speed. Tests then read the file back and compare it with a
// slice of the input. The device belongs to the fixture, so settings and input made in one loop
// pass stay until the next pass replaces them.
constexpr uint32_t kBuf = WaveBufferBytes;

// All-zero samples stand for digital silence in 16-bit PCM, which is what the silence and
// end-of-side rows need after their sound.
Bytes Zeros(uint32_t bytes) { return Bytes(bytes, 0); }

// 16-bit samples within +-300: below the default silence level.
Bytes Quiet16(uint32_t bytes) {
    // The loop steps over whole samples, so with an odd byte count the last byte keeps the zero
    // given here.
    Bytes b(bytes);
    uint32_t seed = 3;
    for (size_t i = 0; i + 1 < b.size(); i += 2) {
        seed = seed * 1664525u + 1013904223u;
        // seed >> 16 lies in 0..65535, the remainder in 0..600, and taking off 300 gives
        // -300..300. The cast to int comes before the subtraction, as unsigned arithmetic would
        // wrap instead of going negative.
        const auto v = int16_t(int(seed >> 16) % 601 - 300);
        // Low byte first, as WAV stores samples: -300 is 0xFED4 and goes in as D4, FE. The cast to
        // uint16_t makes the shift in the next line work on the plain bit pattern of a negative
        // value.
        b[i] = uint8_t(uint16_t(v));
        b[i + 1] = uint8_t(uint16_t(v) >> 8);
    }
    return b;
}

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Reads four bytes, lowest first: 44 AC 00 00 gives 0xAC44, which is 44100. Each byte is widened
// before its shift, so a top byte of 0x80 or more does not run into the sign of an int. Nothing
// checks the range; callers first assert that the file is long enough for at + 3.
uint32_t Le32(const Bytes& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// Record fills this by position, so the order of the members matters: status, then standard
// output, then standard error.
struct TResult {
    int status;
    std::string out, err;
};

class RecordCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name keep the files of tests running side by side apart.
        const std::string stem = TempDir() + "/cli-record-" + std::to_string(getpid()) + "-" +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
        path = stem + ".wav";
        cue = stem + ".cue";
        // A file left by an earlier run would make record refuse to start without --force, and a
        // leftover sheet could pass for a new one.
        std::remove(path.c_str());
        std::remove(cue.c_str());
    }
    void TearDown() override {
        std::remove(path.c_str());
        std::remove(cue.c_str());
    }

    // Runs record with input as what the device captures (then silence), one buffer at a
    // time; after buffer n has been reported, onReport(n) may act (a signal, a stop request).
    // No more than maxBuffers are captured.
    TResult Record(std::vector<std::string> args, const Bytes& input, uint16_t channels = 2, uint32_t rate = 44100,
                   uint16_t bits = 16, std::function<void(uint32_t)> onReport = {}, uint32_t maxBuffers = 400) {
        {
            // The TempFile object ends with this block, before the command runs, so the recording
            // must not count on that file still being there.
            TempFile wav(Wav(channels, rate, bits, input));
            // EXPECT and not ASSERT: ASSERT returns without a value, which a function returning
            // TResult cannot do.
            EXPECT_TRUE(sim.SetInputFile(wav.path()));
        }
        // Buffers released to the device so far. It is compared with the command's own count of
        // reports, so at most one buffer is under way at a time.
        uint32_t advanced = 0;
        cli::TRecordEnvironment environment;
        environment.System = &sim;
        environment.Idle = [&](uint32_t reports) {
            if (reports < advanced) return;  // the buffer in flight is not reported yet
            // Comes before the next release, so a stop or fault set at report n acts when exactly
            // n buffers have been captured. One more buffer is still released in the same call, so
            // a recording stopped at report 3 may hold a fourth. Once maxBuffers is reached the
            // count stands still, and onReport may be called again with the same number.
            if (onReport && reports > 0 && reports == advanced) onReport(reports);
            // After maxBuffers the device gives nothing more, so the command must have met its
            // reason to stop by then; nothing here ends it.
            if (advanced < maxBuffers) {
                sim.Advance(kBuf);
                ++advanced;
            }
        };
        std::ostringstream out, err;
        const int status = cli::RunRecordCommand(args, out, err, environment);
        // Kept for tests that must show that nothing was captured: it stays 0 when the command
        // refuses before its first idle call.
        buffers = advanced;
        return {status, out.str(), err.str()};
    }

    // The audio alone, without the header. A file shorter than the header gives an empty result,
    // since the start iterator would otherwise lie past the end.
    Bytes Data() const {
        const Bytes f = ReadAll(path);
        return f.size() >= kRecordingHeaderBytes ? Bytes(f.begin() + kRecordingHeaderBytes, f.end()) : Bytes();
    }

    TSimWaveSystem sim;
    std::string path, cue;
    uint32_t buffers = 0;
};

TEST_F(RecordCommandTest, EachOptionShapesWhatIsRecorded) {
    const Bytes loud = Noise(60 * kBuf, 1);
    struct TCase {
        const char* what;
        std::vector<std::string> options;
        Bytes input;
        size_t from, to;  // the bytes of input the file holds
        const char* stoppedBy;
    };
    // Six buffers below the level, then ten above it: the voice begins at 6 * kBuf, and the
    // expected ranges count the pre-roll back from there.
    const Bytes voice = Join({Quiet16(6 * kBuf), Noise(10 * kBuf, 2)});
    const Bytes silence = Join({Noise(3 * kBuf, 3), Zeros(20 * kBuf)});
    const Bytes side = Join({Noise(1764000, 4), Zeros(300 * kBuf)});  // 10 s of sound, then silence
    // With --pre-roll 0.5 the file starts with 88200 bytes of quiet; two voice buffers still fit
    // into the 176400 of the second and the third exceeds it, hence 9 * kBuf. Without pre-roll it
    // takes six voice buffers, hence 12 * kBuf. For --stop-silence, three loud buffers and six
    // quiet ones make 9 * kBuf.
    const TCase cases[] = {
        // 1 s is 176400 bytes, five buffers: the sixth exceeds it.
        {"--seconds", {"--seconds", "1"}, loud, 0, 6 * kBuf, "stop criterion"},
        // The pre-roll counts as recorded time: with a second of it, the voice's first buffer
        // exceeds the second.
        {"--voice-start with the default second of pre-roll", {"--voice-start", "1000", "--seconds", "1"}, voice,
         6 * kBuf - 176400, 7 * kBuf, "stop criterion"},
        {"--pre-roll", {"--voice-start", "1000", "--pre-roll", "0.5", "--seconds", "1"}, voice, 6 * kBuf - 88200,
         9 * kBuf, "stop criterion"},
        {"--pre-roll 0", {"--voice-start", "1000", "--pre-roll", "0", "--seconds", "1"}, voice, 6 * kBuf,
         12 * kBuf, "stop criterion"},
        // 1 s of silence is exceeded in the sixth quiet buffer.
        {"--stop-silence", {"--stop-silence", "1"}, silence, 0, 9 * kBuf, "stop criterion"},
        // The run of silence is cut to 2 s after it began.
        {"--end-of-side", {"--end-of-side", "5"}, side, 0, 1764000 + 2 * 176400, "end of side"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        // --force, because from the second row on the file of the row before is at the same path.
        std::vector<std::string> args = {path, "--force"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const TResult r = Record(args, c.input);
        ASSERT_EQ(r.status, 0) << r.err;
        const Bytes data = Data();
        EXPECT_EQ(data.size(), c.to - c.from);
        EXPECT_TRUE(data == Bytes(c.input.begin() + long(c.from), c.input.begin() + long(c.to)))
            << "the file is not the expected part of the input";
        EXPECT_NE(r.out.find("file: " + path + "\n"), std::string::npos) << r.out;
        // data_size counts the audio bytes only, not the header.
        EXPECT_NE(r.out.find("data_size: " + std::to_string(c.to - c.from) + "\n"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(std::string("stopped_by: ") + c.stoppedBy + "\n"), std::string::npos) << r.out;
    }
}

// A write that fails stops the recording with status 1 and says why it stopped: a full disk
// as such, any other failure as a write error.
TEST_F(RecordCommandTest, AFailedWriteSaysWhatStoppedTheRecording) {
    using file_writes_testing::TFault;
    const struct {
        TFault fault;
        const char* stoppedBy;
    } rows[] = {{TFault::Enospc, "disk full"}, {TFault::Eio, "write error"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.stoppedBy);
        // The fault is set at the third report, so the recording has started normally before a
        // write fails.
        const TResult r = Record({path, "--force"}, Noise(20 * kBuf, 5), 2, 44100, 16, [&](uint32_t reports) {
            if (reports == 3) file_writes_testing::FailWrite(1, row.fault);
        });
        // The fault is set outside the fixture, so it is cleared here lest it reach the next row
        // or another test.
        file_writes_testing::FailWrite(0, TFault::None);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(kRecordingWriteFailedText), std::string::npos) << r.err;
        EXPECT_NE(r.out.find(std::string("stopped_by: ") + row.stoppedBy + "\n"), std::string::npos) << r.out;
    }
}

TEST_F(RecordCommandTest, TheFormatOptionsGoIntoTheFilesHeader) {
    struct TCase {
        std::vector<std::string> options;
        uint16_t channels;
        uint32_t rate;
        uint16_t bits;
    };
    // The options stand in different orders and some are left out: what is not given falls back to
    // 44100 Hz, 2 channels and 16 bits, as the first row shows for all three.
    const TCase cases[] = {
        {{}, 2, 44100, 16},
        {{"--rate", "22050", "--channels", "1", "--bits", "8"}, 1, 22050, 8},
        {{"--rate", "48000", "--bits", "16", "--channels", "2"}, 2, 48000, 16},
        {{"--channels", "1"}, 1, 44100, 16},
        {{"--rate", "96000", "--bits", "24"}, 2, 96000, 24},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.rate) + " " + std::to_string(c.channels) + " " + std::to_string(c.bits));
        std::vector<std::string> args = {path, "--force", "--seconds", "1"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const Bytes input = Noise(20 * kBuf, 9);
        ASSERT_EQ(Record(args, input, c.channels, c.rate, c.bits).status, 0);
        const Bytes f = ReadAll(path);
        ASSERT_GE(f.size(), kRecordingHeaderBytes);
        // The fmt chunk follows the JUNK chunk kept for ds64.
        constexpr size_t fmt = 48 + 8;
        // The RIFF header takes 12 bytes and the JUNK chunk 8 + 28, so the fmt chunk starts at 48
        // and its fields at 56. Within them the channels are at 2, the rate at 4 and the bits per
        // sample at 14.
        EXPECT_EQ(f[fmt + 2] | f[fmt + 3] << 8, c.channels);
        EXPECT_EQ(Le32(f, fmt + 4), c.rate);
        EXPECT_EQ(f[fmt + 14] | f[fmt + 15] << 8, c.bits);
        // At 22050 Hz, mono, 8 bit a second is 22050 bytes, less than one buffer: 0 + 1 buffers
        // are kept. At 44100 Hz, stereo, 16 bit it is 176400 bytes: 5 + 1. The + 1 holds for an
        // exact multiple too, since the limit must be exceeded and not just met.
        const uint32_t perSecond = c.rate * c.channels * c.bits / 8;
        // Whole buffers until one exceeds a second.
        EXPECT_EQ(Le32(f, kRecordingDataSizeAt), (perSecond / kBuf + 1) * kBuf);
    }
}

TEST_F(RecordCommandTest, DeviceIsFoundByNameWithoutRegardToCaseOrById) {
    // Both ids belong to the same simulated device, as the devices command lists it under -1 and
    // 0. The -1 also shows that a value beginning with a dash is not taken for an option.
    for (const char* device : {"Simulated input", "SIMULATED INPUT", "0", "-1"}) {
        SCOPED_TRACE(device);
        const TResult r = Record({path, "--force", "--seconds", "1", "--device", device}, Noise(10 * kBuf, 1));
        EXPECT_EQ(r.status, 0) << r.err;
    }
    // No stop criterion is given here: the unknown name has to be refused before any recording
    // starts.
    const TResult r = Record({path, "--force", "--device", "Line In"}, Noise(kBuf, 1));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "There is no input device \"Line In\" (splicewell-cli devices lists them)\n");
}

TEST_F(RecordCommandTest, AnExistingFileIsReplacedOnlyWithForce) {
    // Noise from another seed than the new input, so the old content and a new recording cannot be
    // mistaken for each other.
    const Bytes old = Wav(2, 44100, 16, Noise(4 * kBuf, 5));
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(old.data()), long(old.size()));
    TResult r = Record({path, "--seconds", "1"}, Noise(10 * kBuf, 1));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "\"" + path + "\" exists; --force replaces it\n");
    // The whole file is compared, header included, so even opening it for writing would show.
    EXPECT_EQ(ReadAll(path), old);
    EXPECT_EQ(buffers, 0u) << "nothing was recorded";
    const Bytes input = Noise(10 * kBuf, 1);
    r = Record({path, "--seconds", "1", "--force"}, input);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(Data() == Bytes(input.begin(), input.begin() + 6 * kBuf));
}

TEST_F(RecordCommandTest, ARefusedFormatIsReportedAndNothingIsRecorded) {
    // The device takes 44100 Hz, stereo, 16 bit and nothing else; with InputAcceptsOthers off, the
    // 22050 Hz asked for has to be refused.
    sim.InputFormats = WAVE_FORMAT_4S16;
    sim.InputAcceptsOthers = false;
    const TResult r = Record({path, "--rate", "22050"}, Noise(kBuf, 1));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Simulated input does not record 22050 Hz, 2 channels, 16 bit"), std::string::npos) << r.err;
    EXPECT_FALSE(RecordingFileExists(path));
}

TEST_F(RecordCommandTest, CueOutWritesTheRecordingAsOneTrack) {
    const TResult r = Record({path, "--seconds", "1", "--cue-out", cue}, Noise(10 * kBuf, 1));
    ASSERT_EQ(r.status, 0) << r.err;
    const Bytes text = ReadAll(cue);
    const std::string sheet(text.begin(), text.end());
    // The sheet beside the recording names it without its folder.
    EXPECT_EQ(sheet.rfind("FILE " + path.substr(path.rfind('/') + 1) + " WAVE\r\n", 0), 0u) << sheet;
    EXPECT_NE(sheet.find("TRACK 01 AUDIO"), std::string::npos) << sheet;
    EXPECT_EQ(sheet.find("TRACK 02"), std::string::npos) << sheet;
}

TEST_F(RecordCommandTest, CueOutSplitsAtTheGapsFoundWhileRecordingAsTheRelativeAutoSplitOfTheFile) {
    // Three or four songs of 8 to 12 s with gaps of 2 to 3 s, from a fixed seed, so that there are
    // real gaps to split at.
    const TRecordSide side = MakeRecordSide({.Seed = 43, .Rate = 44100, .Channels = 2, .Bits = 16, .MinSongs = 3,
                                             .MaxSongs = 4, .MinSongSeconds = 8, .MaxSongSeconds = 12,
                                             .MinGapSeconds = 2, .MaxGapSeconds = 3});
    Bytes input;
    RenderRecordSide(side, [&](const uint8_t* p, uint32_t n) { input.insert(input.end(), p, p + n); });
    // Stopped by the time limit a little before the side's end.
    const std::string seconds = std::to_string(input.size() / 176400 - 1);
    // The buffer limit is the number of whole buffers in the input. For 40 s of input the time
    // limit is 39 s, and the buffer that exceeds it ends well before the input does, so the limit
    // ends the recording and no silence is added.
    const TResult r = Record({path, "--seconds", seconds, "--cue-out", cue}, input, 2, 44100, 16, {},
                             uint32_t(input.size() / kBuf));
    ASSERT_EQ(r.status, 0) << r.err;
    const Bytes text = ReadAll(cue);

    // The auto-split of the finished file, as split --auto-relative makes it.
    std::ostringstream err;
    // The expected sheet comes from the editor's own split of the recorded file, so gaps found
    // during the recording have to agree with those found afterwards.
    cli::TCliSessionHost host(err);
    TEditorSession session(host);
    session.Open(path);
    session.AutoSplitRelative(TRelativeSplitOptions{});
    // A side with n gaps splits into n + 1 tracks at best; one missed gap is allowed, but a split
    // that finds almost nothing would make the comparison below empty of meaning.
    ASSERT_GE(session.Tracks().Count(), side.Gaps.size()) << "a side the rule hardly splits proves little";
    EXPECT_EQ(std::string(text.begin(), text.end()), CueSheetText(path.substr(path.rfind('/') + 1), session.Tracks()));
}

// Ctrl+C, SIGTERM and `splicewell-cli stop` end the recording with the file finished: its
// header gives what it holds.
TEST_F(RecordCommandTest, SignalsAndTheStopRequestEndItCleanly) {
    struct TCase {
        const char* what;
        std::function<void()> stop;
        int status;
        const char* stoppedBy;
    };
    // The signals go to the test process itself while the command runs, so its handlers must
    // already be in place: by default either signal would end the whole test program. Ctrl+C
    // counts as a normal end with status 0, SIGTERM gives 130, though both finish the file.
    const TCase cases[] = {
        {"Ctrl+C", [] { ::kill(::getpid(), SIGINT); }, 0, "Ctrl+C"},
        {"SIGTERM", [] { ::kill(::getpid(), SIGTERM); }, 130, "signal"},
        {"splicewell-cli stop", [] { EXPECT_GE(SendRemoteStop(), 1); }, 0, "stop request"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes input = Noise(40 * kBuf, 6);
        // Limits each row to one request, even if report 3 were seen more than once.
        bool asked = false;
        const TResult r = Record({path, "--force"}, input, 2, 44100, 16, [&](uint32_t reports) {
            if (reports == 3 && !asked) {
                asked = true;
                c.stop();
            }
        });
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.out.find(std::string("stopped_by: ") + c.stoppedBy + "\n"), std::string::npos) << r.out;
        const Bytes f = ReadAll(path);
        ASSERT_GE(f.size(), 44u);
        const Bytes data(f.begin() + kRecordingHeaderBytes, f.end());
        // Three buffers had been reported when the stop was asked for and all must be in the file;
        // reaching the input's 40 would mean the request had no effect.
        EXPECT_GE(data.size(), 3 * kBuf);
        EXPECT_LT(data.size(), 40 * kBuf) << "it did not stop";
        EXPECT_EQ(Le32(f, kRecordingDataSizeAt), data.size()) << "the header does not give what the file holds";
        EXPECT_TRUE(std::equal(data.begin(), data.end(), input.begin()));
    }
}

// A recording that passes 4 GiB (its audio after a sparse hole just short of that) is kept
// whole as RF64 and opens as any other: its size and time are its own, and a sheet asked for
// is made of it.
TEST_F(RecordCommandTest, PastFourGiBTheRecordingIsKeptWholeAndOpens) {
    // 7680 bytes are 1/75 s at 576000 bytes a second. Rounding 2^32 down to a multiple of it gives
    // 4294963200, 4096 bytes short of 4 GiB, so the first buffer after the hole crosses the limit.
    // The 64-bit type is needed for the shift by 32.
    constexpr uint64_t kHole = (uint64_t(1) << 32) / 7680 * 7680;  // whole 96 kHz 24-bit sectors
    for (const bool withCue : {false, true}) {
        SCOPED_TRACE(withCue ? "--cue-out" : "no sheet");
        ::unlink(cue.c_str());
        std::vector<std::string> args = {path, "--force", "--rate", "96000", "--bits", "24", "--seconds", "1"};
        if (withCue) args.insert(args.end(), {"--cue-out", cue});
        wavwriter_testing::HoleBeforeNextData(kHole);
        const TResult r = Record(args, Noise(40 * kBuf, 3), 2, 96000, 24);
        // The time limit does not count the hole: after it come the whole buffers it takes to
        // exceed 576000 bytes, just as in a short recording.
        const uint64_t data = kHole + (576000 / kBuf + 1) * kBuf;
        EXPECT_EQ(r.status, 0) << r.err;
        // The total time does count the hole: it alone makes a little over 7456 s, and with the
        // second recorded after it the file passes 7457 s, which is 124:17.
        EXPECT_EQ(r.out, "file: " + path + "\ndata_size: " + std::to_string(data) + "\ntotal_time: 124:17.43\n" +
                             "stopped_by: stop criterion\n");
        EXPECT_EQ(r.err, "");
        // The sheet is deleted at the start of each pass, so its presence tells about this pass
        // alone.
        EXPECT_EQ(RecordingFileExists(cue), withCue);
        if (withCue) {
            std::ifstream sheet(cue, std::ios::binary);
            const std::string text((std::istreambuf_iterator<char>(sheet)), std::istreambuf_iterator<char>());
            EXPECT_NE(text.find("  TRACK 01 AUDIO"), std::string::npos) << text;
            EXPECT_NE(text.find("    INDEX 01 00:00:00\r\n"), std::string::npos) << text;
        }
        // Only the first four bytes are read, since loading the file whole would take more than 4
        // GiB of memory. A plain RIFF header has 32-bit sizes, which this length does not fit.
        std::ifstream file(path, std::ios::binary);
        char id[4] = {};
        file.read(id, 4);
        EXPECT_EQ(std::string(id, 4), "RF64");
    }
}

TEST_F(RecordCommandTest, WrongArgumentsGiveTheUsage) {
    // Each filled row has one mistake: a value out of range or not a number, an option without its
    // value or its companion, an unknown option, or a second file name.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {path, "--bits", "12"},
        {path, "--channels", "3"},
        {path, "--rate", "x"},
        {path, "--seconds", "0"},
        {path, "--voice-start", "40000"},
        {path, "--pre-roll", "0.5"},  // without --voice-start
        {path, "--voice-start", "512", "--pre-roll", "11"},
        {path, "--stop-silence", "301"},
        {path, "--end-of-side", "0"},
        {path, "--cue-out"},
        {path, "--loud"},
        {path, "other.wav"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args.empty() ? "(none)" : args.back());
        std::ostringstream out, err;
        cli::TRecordEnvironment environment;
        environment.System = &sim;
        // Status 2 marks a wrong command line, apart from the 1 given when a valid one cannot be
        // carried out. No Idle is set, as no row should get as far as recording.
        EXPECT_EQ(cli::RunRecordCommand(args, out, err, environment), 2);
        EXPECT_NE(err.str().find("Usage: splicewell-cli record FILE"), std::string::npos) << err.str();
        EXPECT_FALSE(RecordingFileExists(path));
    }
}

TEST_F(RecordCommandTest, DevicesListsEachInputWithTheFormatsItTakes) {
    struct TCase {
        uint32_t formats;
        bool others;
        std::string expected;
    };
    // Entries read rate/channels/bits, from the highest rate down, mono before stereo and 8 bit
    // before 16.
    const std::string all =
        "76440/1/8 76440/1/16 76440/2/8 76440/2/16 48000/1/8 48000/1/16 48000/2/8 48000/2/16 44100/1/8 44100/1/16 "
        "44100/2/8 44100/2/16 32075/1/8 32075/1/16 32075/2/8 32075/2/16 32000/1/8 32000/1/16 32000/2/8 32000/2/16 "
        "22050/1/8 22050/1/16 22050/2/8 22050/2/16 16000/1/8 16000/1/16 16000/2/8 16000/2/16 11025/1/8 11025/1/16 "
        "11025/2/8 11025/2/16 8000/1/8 8000/1/16 8000/2/8 8000/2/16";
    // The twelve bits of 0x0FFF cover only 11025, 22050 and 44100 Hz; the other rates in the first
    // row appear because the device accepts others. The second row names its formats in one order
    // and expects them in the list's order.
    const TCase cases[] = {
        {0x0FFF, true, all},
        {WAVE_FORMAT_4S16 | WAVE_FORMAT_1M08, false, "44100/2/16 11025/1/8"},
        {0, false, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.expected);
        sim.InputFormats = c.formats;
        sim.InputAcceptsOthers = c.others;
        std::ostringstream out, err;
        cli::TRecordEnvironment environment;
        environment.System = &sim;
        EXPECT_EQ(cli::RunDevicesCommand({}, out, err, environment), 0) << err.str();
        // A device that takes none of the formats is still listed, with nothing after its last
        // tab.
        EXPECT_EQ(out.str(), "-1\tSimulated input\t" + c.expected + "\n0\tSimulated input\t" + c.expected + "\n");
    }
    std::ostringstream out, err;
    EXPECT_EQ(cli::RunDevicesCommand({"extra"}, out, err), 2);
}

}  // namespace
