// The recorder with the simulated input device and a logging host, no window: what each mode
// writes, the stop criteria, the meter, lamps and sweep, a full disk, the refused starts and
// a recorder that goes while it records.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

#include "audio/WaveBufferPool.h"
#include "core/recording/RecorderTesting.h"
#include "device/WaveDeviceSim.h"
#include "platform/Errors.h"
#include "recording/Recorder.h"
#include "support/WavBytes.h"
#include "tracks/AutoCut.h"

namespace {

using namespace sw;
using swtest::Bytes;
using swtest::kRecordingHeaderBytes;
using swtest::Noise;
using Events = std::vector<std::string>;

// The device is advanced and the limits are set in multiples of this size, so the expected numbers
// can be traced by counting buffers. It is 35280 bytes: 15 sectors of 2352, or a fifth of a second
// in the default format.
constexpr uint32_t kBuf = WaveBufferBytes;
// 44100 frames a second, each of two 16-bit samples: 44100 * 2 * 2 = 176400 bytes, which is five
// buffers.
constexpr uint32_t kCdBytesPerSecond = 176400;

Bytes Silence(uint32_t bytes) { return Bytes(bytes, 0); }

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Takes the half-open range from..to in bytes. Nothing is clamped, so both ends must lie within b
// and from must not exceed to.
Bytes Slice(const Bytes& b, uint32_t from, uint32_t to) {
    return Bytes(b.begin() + long(from), b.begin() + long(to));
}

// The default settings record to a file with no stop criterion chosen; the tests switch on what
// they need in a copy.
TRecSettings ToFile() { return TRecSettings{}; }

TRecSettings TestMode() {
    TRecSettings s;
    s.ToFile = false;
    return s;
}

// Names the mode for SCOPED_TRACE, so a failure inside a loop over the modes tells which one it
// was. A number that is no mode gives "?".
const char* ModeName(int mode) {
    switch (mode) {
        case kRecModeWindow: return "Window";
        case kRecModeIndirectThread: return "Indirect Thread";
        case kRecModeDirectThread: return "Direct Thread";
    }
    return "?";
}

class RecorderTest : public ::testing::Test {
protected:
    // The host needs the recorder before anything starts, since a stop request is answered through
    // it. The process id and test name in the path keep test programs running side by side off
    // each other's files, and a file left by an earlier run is removed so it cannot pass for a new
    // one.
    void SetUp() override {
        host.Recorder = &recorder;
        path = swtest::TempDir() + "/recorder-" + std::to_string(getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".wav";
        std::remove(path.c_str());
    }
    void TearDown() override {
        // A failed ASSERT can leave the test with a recording still going. It is ended before the
        // file is removed, because the recorder may still be writing to it.
        recorder.StopQuietly();
        std::remove(path.c_str());
    }

    // The input is handed to the device before the start, so the first buffer already carries it.
    // The format is the default one, 44.1 kHz 16-bit stereo; a test of another format calls the
    // recorder itself.
    void Start(const Bytes& input, const TRecSettings& settings, int mode) {
        sim.SetInputBytes(input);
        recorder.Start(sim, pool, path, DefaultWaveFormat(), settings, mode);
    }

    // Captures up to n whole buffers, each one's report handled before the next; fewer when
    // the recording stops. The buffers captured.
    int Capture(int n) {
        // Recording is checked before each buffer, so the buffer whose report stops the recording
        // is still counted: a stop on the third report gives 3, however many were asked for.
        int i = 0;
        for (; i < n && recorder.Recording(); ++i) {
            // The count is taken before the device moves, because in the thread modes the report
            // may be queued before the pumping begins. Taken afterwards, the wait could miss that
            // report and run out.
            const size_t before = host.LevelMessages.size();
            sim.Advance(kBuf);
            EXPECT_TRUE(host.PumpUntil([&] { return host.LevelMessages.size() > before; }))
                << "no report for buffer " << i;
        }
        return i;
    }

    Bytes RecordedData() const {
        const Bytes f = swtest::ReadAll(path);
        return f.size() >= kRecordingHeaderBytes ? Bytes(f.begin() + kRecordingHeaderBytes, f.end()) : Bytes();
    }

    // The device and the pool outlive the recorder; the host's queue takes the thread's last
    // reports while the recorder goes.
    TSimWaveSystem sim;
    TWaveBufferPool pool;
    swtest::TLoggingRecorderHost host;
    // Declared after the device, the pool and the host, so it is destroyed before them. Moving it
    // up would let it outlive what it still uses while stopping.
    TRecorder recorder{host};
    std::string path;
};

// ---- every mode writes every captured byte --------------------------------------------------

// Where a recording may go: a new name without a question, an existing file after the host's
// Yes, never the open document's file by any name; test mode and no name go anywhere.
TEST_F(RecorderTest, TargetCheckAsksBeforeReplacingAndRefusesTheOpenDocument) {
    swtest::TempFile existing(swtest::Wav(2, 44100, 16, Bytes(2352)));
    swtest::TempFile document(swtest::Wav(2, 44100, 16, Bytes(2352)));
    const std::string link = document.path() + ".link.wav";
    const std::string hardLink = document.path() + ".hard.wav";
    // symlink and link fail when the name is already there, so leftovers of a broken run go first.
    std::remove(link.c_str());
    std::remove(hardLink.c_str());
    ASSERT_EQ(symlink(document.path().c_str(), link.c_str()), 0);
    // A hard link is a second name with no path to resolve back to the document, so comparing
    // paths, even with symbolic links followed, would not recognise it.
    ASSERT_EQ(::link(document.path().c_str(), hardLink.c_str()), 0);
    const std::string fresh = path;  // removed by SetUp
    // One call of CheckTarget. allowed is the value it returns, asked whether the host got the
    // replace question, and refused whether it threw. The rows with the open document answer Yes,
    // so a refusal there cannot come from the host's answer.
    struct Row {
        const char* name;
        std::string file;
        TRecSettings settings;
        std::string openDocument;
        bool answer;
        bool allowed;
        bool asked;
        bool refused;
    } rows[] = {
        {"a new file", fresh, ToFile(), document.path(), false, true, false, false},
        {"an existing file, Yes", existing.path(), ToFile(), document.path(), true, true, true, false},
        {"an existing file, No", existing.path(), ToFile(), document.path(), false, false, true, false},
        {"an existing file, no document", existing.path(), ToFile(), "", true, true, true, false},
        {"the open document", document.path(), ToFile(), document.path(), true, false, false, true},
        {"a link to it", link, ToFile(), document.path(), true, false, false, true},
        {"another name of it", hardLink, ToFile(), document.path(), true, false, false, true},
        {"the open document in test mode", document.path(), TestMode(), document.path(), false, true, false, false},
        {"no name", "", ToFile(), document.path(), false, true, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        host.ClearLog();
        host.ReplaceAsked.clear();
        host.ReplaceAnswer = row.answer;
        // Stays false when CheckTarget throws, which is why the refused rows expect allowed to be
        // false as well.
        bool allowed = false;
        std::string refusal;
        try {
            allowed = recorder.CheckTarget(row.file, row.settings, row.openDocument);
        } catch (const EUserError& e) {
            refusal = e.what();
        }
        EXPECT_EQ(allowed, row.allowed);
        // The question must name the file exactly once, or not be put at all. A refused document
        // is not asked about first.
        EXPECT_EQ(host.ReplaceAsked, row.asked ? std::vector<std::string>{row.file} : std::vector<std::string>{});
        // An empty text stands for no exception, so a refusal in a row that expects none fails
        // here too.
        EXPECT_EQ(refusal, row.refused ? RecordingIsTheDocumentText(row.file) : "");
    }
    EXPECT_EQ(ReplaceRecordingQuestion("/music/side a.wav"), "Replace the existing recording /music/side a.wav?");
    EXPECT_EQ(RecordingIsTheDocumentText("take.wav"),
              "Cannot record into take.wav: it is the open document. Choose another file.");
    // TearDown removes the recording's own path and knows nothing of the two links.
    std::remove(link.c_str());
    std::remove(hardLink.c_str());
}

TEST_F(RecorderTest, EachModeWritesEveryCapturedByteAndOpensTheFileAfterStop) {
    for (int mode : {kRecModeWindow, kRecModeIndirectThread, kRecModeDirectThread}) {
        SCOPED_TRACE(ModeName(mode));
        host.ClearLog();
        const uint32_t part = kBuf / 2 + 6;  // comes back with the reset at Stop
        const Bytes input = Noise(5 * kBuf + part, uint32_t(mode) + 1);
        Start(input, ToFile(), mode);
        ASSERT_TRUE(recorder.Recording());
        EXPECT_EQ(Capture(5), 5);
        sim.Advance(part);
        EXPECT_EQ(recorder.GetRecordPosition(), 5 * kBuf + part);
        recorder.Stop();

        EXPECT_FALSE(recorder.Recording());
        EXPECT_EQ(recorder.GetRecordPosition(), 0u);
        EXPECT_EQ(host.Events, (Events{"started", "stopped", "open"}));
        EXPECT_EQ(host.Opened, std::vector<std::string>{path});
        EXPECT_EQ(host.RecordedBytes, (std::vector<uint64_t>{kBuf, 2 * kBuf, 3 * kBuf, 4 * kBuf, 5 * kBuf}));
        EXPECT_TRUE(swtest::ReadAll(path) == swtest::RecordingWav(2, 44100, 16, input))
            << "the file is not the captured audio with its true sizes";
    }
}

TEST_F(RecorderTest, TheThreadModesNeverWaitForTheHostToGiveBuffersBack) {
    // The host's thread is busy for the whole recording: its messages wait unhandled while
    // half as much again as the pool holds is captured. (In the "Window" mode every buffer
    // goes through the host's queue: that dependence is the user's choice.)
    for (int mode : {kRecModeIndirectThread, kRecModeDirectThread}) {
        SCOPED_TRACE(ModeName(mode));
        host.ClearLog();
        const int buffers = TWaveBufferPool::size() * 3 / 2;
        const Bytes input = Noise(uint32_t(buffers) * kBuf, uint32_t(mode) + 20);
        Start(input, ToFile(), mode);
        std::vector<TMessage> waiting;
        int reports = 0;
        for (int i = 0; i < buffers; ++i) {
            sim.Advance(kBuf);
            // Up to the thread's report of the buffer it wrote and gave back.
            while (reports <= i) {
                TMessage m;
                ASSERT_TRUE(host.Queue.Get(m, 5000)) << "no report for buffer " << i;
                waiting.push_back(m);
                if (m.Msg == WM_RECLEVEL) ++reports;
            }
        }
        for (const TMessage& m : waiting) host.Queue.PostMessage(m.Msg, m.WParam, m.LParam);
        host.DrainRecorderMessages();
        recorder.Stop();
        EXPECT_EQ(host.RecordedBytes.back(), uint32_t(buffers) * kBuf);
        EXPECT_TRUE(swtest::ReadAll(path) == swtest::RecordingWav(2, 44100, 16, input)) << "audio was lost";
    }
}

// ---- the splits found while recording ----------------------------------------------------------

// The auto-split of a recorded file's data, as byte positions: the peak table the editor
// builds (the first half of each whole sector scanned) through ScanSilences.
std::vector<uint64_t> AutoSplitOfData(const Bytes& data, const TLiveSplitRule& rule) {
    constexpr uint32_t kSector = 2352;
    std::vector<uint32_t> table;
    for (size_t at = 0; at + kSector <= data.size(); at += kSector) table.push_back(PeakOf16Bit(data.data() + at, kSector / 4));
    std::vector<uint64_t> splits;
    ScanSilences(table.data(), uint32_t(table.size()), kSector, rule.Bounds, rule.RelPos, rule.MinRun,
                 [&](uint64_t pos) { splits.push_back(pos); });
    return splits;
}

TEST_F(RecorderTest, SplitsFoundWhileRecordingAreTheAutoSplitOfTheFileWithThoseByHand) {
    TLiveSplitRule rule;
    rule.Mode = TLiveSplitMode::Fixed;
    rule.MinRun = 30;  // sectors: a gap of three buffers (45 sectors) is long enough
    rule.RelPos = 100;
    TRecSettings voice = ToFile();
    voice.StartOnVoice = true;
    const uint32_t part = 1000;  // a part buffer comes back with the reset at Stop
    struct Row {
        const char* name;
        TRecSettings settings;
        int mode;
        uint32_t waiting;  // silent buffers before the voice, not recorded with a voice start
    } rows[] = {{"from the start", ToFile(), kRecModeDirectThread, 0},
                {"after the voice", voice, kRecModeWindow, 2}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        host.ClearLog();
        recorder.SetLiveSplit(rule);
        const Bytes input = Join({Silence(row.waiting * kBuf), Noise(6 * kBuf, 3), Silence(3 * kBuf), Noise(4 * kBuf, 4),
                                  Silence(4 * kBuf), Noise(2 * kBuf, 5), Silence(3 * kBuf + part)});
        const auto buffers = int(input.size() / kBuf);
        Start(input, row.settings, row.mode);
        EXPECT_EQ(Capture(int(row.waiting) + 10), int(row.waiting) + 10);
        // The first gap ended with the last buffer: its split is found, shown and marked in the
        // sweep column of the buffer it ends.
        const uint32_t first = 9 * kBuf;  // the gap's end
        ASSERT_FALSE(host.SplitReports.empty());
        EXPECT_EQ(host.SplitReports.back(), std::vector<uint64_t>{first});
        EXPECT_EQ(host.Marks, std::vector<int32_t>{int32_t(row.waiting) + 9});
        recorder.SplitHere();  // a split by hand where the recording is now
        const uint32_t byHand = 10 * kBuf;
        const int rest = buffers - int(row.waiting) - 10;
        EXPECT_EQ(Capture(rest), rest);
        sim.Advance(part);
        recorder.Stop();
        const Bytes data = RecordedData();
        ASSERT_EQ(data.size(), input.size() - row.waiting * kBuf);
        // The gaps inside and the silence at the end, which only the stop can judge.
        const std::vector<uint64_t> expected = AutoSplitOfData(data, rule);
        EXPECT_EQ(expected.size(), 3u);
        EXPECT_EQ(recorder.FoundSplits(), expected);
        EXPECT_EQ(recorder.HandSplits(), std::vector<uint64_t>{byHand});
        std::vector<uint64_t> all = expected;
        all.push_back(byHand);
        std::sort(all.begin(), all.end());
        all.erase(std::unique(all.begin(), all.end()), all.end());
        EXPECT_EQ(recorder.Splits(), all);
        EXPECT_EQ(host.SplitReports.back(), all) << "the host heard the last pass";
    }
}

TEST_F(RecorderTest, WithoutAFinderOnlyTheSplitsByHandAreKept) {
    Start(Join({Noise(2 * kBuf, 1), Silence(6 * kBuf), Noise(2 * kBuf, 2)}), TestMode(), kRecModeDirectThread);
    EXPECT_EQ(Capture(3), 3);
    recorder.SplitHere();
    recorder.SplitHere();
    EXPECT_EQ(Capture(7), 7);
    recorder.Stop();
    EXPECT_TRUE(recorder.FoundSplits().empty());
    EXPECT_EQ(recorder.Splits(), std::vector<uint64_t>{3 * kBuf});
    recorder.SplitHere();  // not recording: nothing
    EXPECT_EQ(recorder.Splits(), std::vector<uint64_t>{3 * kBuf});
}

// A device that has captured past 4 GiB (its position opened there): the time shown and the
// S key's split count on past 2^32 instead of wrapping back to the start.
TEST_F(RecorderTest, PastFourGiBOfTheDeviceTheTimeShownAndTheSplitsByHandCountOn) {
    constexpr uint64_t kAhead = (uint64_t(1) << 32) + 1000;
    sim.InputPositionAtOpen = kAhead;
    Start(Noise(6 * kBuf, 4), TestMode(), kRecModeDirectThread);
    EXPECT_EQ(Capture(3), 3);
    ASSERT_FALSE(host.RecordedBytes.empty());
    EXPECT_EQ(host.RecordedBytes.back(), kAhead + 3 * kBuf);
    recorder.SplitHere();
    recorder.Stop();
    EXPECT_EQ(recorder.HandSplits(), std::vector<uint64_t>{(kAhead + 3 * kBuf) / 2352 * 2352});
}

// ---- the stop criteria ----------------------------------------------------------------------

TEST_F(RecorderTest, ReportThatMeetsAStopCriterionStopsAsTheStopCommandDoes) {
    // A limit is met when it is exceeded, not when it is reached. A limit that is a whole number
    // of buffers therefore lets one more buffer in: 2 * kBuf stops on the third, 60 seconds of 5
    // buffers on the 301st.
    TRecSettings minute = ToFile();
    minute.StopAfterBytes = 60 * kCdBytesPerSecond;
    TRecSettings silenceAfterVoice = ToFile();
    silenceAfterVoice.StartOnVoice = true;
    silenceAfterVoice.SilenceStopBytes = kCdBytesPerSecond;
    TRecSettings testMode = TestMode();
    testMode.StopAfterBytes = 2 * kBuf;
    // buffersToStop counts the buffers the device delivers, skipped ones included. The file holds
    // the input from skipped up to that count, so the buffer that meets the criterion is written
    // too.
    struct Row {
        const char* name;
        TRecSettings settings;
        Bytes input;
        int mode;
        int buffersToStop;
        uint32_t skipped;  // bytes before the voice
        Events events;
    };
    // The request comes first, then the stop the host carries out, then the opening of the file.
    // Test mode ends without "open", having no file to show.
    const Events stoppedAndOpened{"started", "stop requested", "stopped", "open"};
    const Row rows[] = {
        // One minute is 300 buffers: the 301st goes beyond it.
        {"one minute", minute, Noise(310 * kBuf, 6), kRecModeDirectThread, 301, 0, stoppedAndOpened},
        // 2 quiet, the voice, then one second is exceeded within the 6th quiet buffer; the
        // stop nests in the handling of the host's queue.
        {"a second of silence after the voice", silenceAfterVoice,
         Join({Silence(2 * kBuf), Noise(kBuf, 4), Silence(40 * kBuf)}), kRecModeWindow, 2 + 1 + 6,
         2 * kBuf, stoppedAndOpened},
        {"test mode", testMode, Noise(5 * kBuf, 5), kRecModeIndirectThread, 3, 0,
         {"started", "stop requested", "stopped"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        host.ClearLog();
        // The last row expects no file at its end, and the rows before it leave one under the same
        // name.
        std::remove(path.c_str());
        Start(row.input, row.settings, row.mode);
        // Asks for five buffers more than needed, so a stop that comes late shows as a larger
        // count instead of passing unnoticed.
        EXPECT_EQ(Capture(row.buffersToStop + 5), row.buffersToStop);
        EXPECT_FALSE(recorder.Recording());
        EXPECT_EQ(host.Events, row.events);
        if (row.settings.ToFile) {
            EXPECT_TRUE(RecordedData() == Slice(row.input, row.skipped, uint32_t(row.buffersToStop) * kBuf));
        } else {
            EXPECT_NE(access(path.c_str(), F_OK), 0) << "test mode wrote a file";
        }
    }
}

TEST_F(RecorderTest, VoiceStartShowsOnlyTheTimeRecordedSinceTheVoice) {
    const Bytes voice = Noise(2 * kBuf, 2);
    TRecSettings settings = ToFile();
    settings.StartOnVoice = true;
    Start(Join({Silence(3 * kBuf), voice}), settings, kRecModeWindow);
    Capture(3);
    EXPECT_TRUE(host.RecordedBytes.empty());
    EXPECT_EQ(recorder.SkippedBytes(), 0u);
    Capture(1);
    EXPECT_EQ(recorder.SkippedBytes(), uint64_t(3 * kBuf));
    EXPECT_EQ(host.RecordedBytes, std::vector<uint64_t>{kBuf});
    recorder.Stop();
    EXPECT_TRUE(RecordedData() == Slice(voice, 0, kBuf));
}

// Packed 24-bit samples alternating +level and -level.
Bytes Alternating24(uint32_t bytes, int32_t level) {
    Bytes b;
    // Adds whole samples of three bytes, so a size not divisible by three would be exceeded. The
    // sizes used here are multiples of kBuf, and 35280 / 3 = 11760 leaves no rest.
    for (uint32_t i = 0; b.size() < bytes; ++i) {
        // The conversion to unsigned keeps the two's complement bits, so the three low bytes,
        // lowest first, are the packed sample for negative values too.
        const auto v = uint32_t(i % 2 ? -level : level);
        for (int k = 0; k < 3; ++k) b.push_back(uint8_t(v >> (8 * k)));
    }
    return b;
}

TEST_F(RecorderTest, TwentyFourBitRecordingJudgesItsLevelOnTheTopBitsAndIsWrittenWhole) {
    // Below the silence level (512 on the 16-bit scale) in the top 16 bits; read as 16-bit
    // samples these bytes are loud.
    const Bytes quiet = Alternating24(3 * kBuf, 100000);
    const Bytes voice = Alternating24(2 * kBuf, 4000000);
    const WAVEFORMATEX format = PcmFormat(96000, 2, 24);
    TRecSettings settings = ToFile();
    settings.StartOnVoice = true;
    sim.SetInputBytes(Join({quiet, voice}));
    recorder.Start(sim, pool, path, format, settings, kRecModeWindow);
    ASSERT_TRUE(recorder.Recording());
    Capture(3);
    EXPECT_TRUE(host.RecordedBytes.empty()) << "the quiet start was taken for a voice";
    Capture(2);
    EXPECT_EQ(recorder.SkippedBytes(), uint64_t(3 * kBuf));
    recorder.Stop();
    EXPECT_TRUE(swtest::ReadAll(path) == swtest::RecordingWav(2, 96000, 24, voice))
        << "the file is not the voice with a 24-bit header";
}

// ---- meter, lamps and sweep -----------------------------------------------------------------

TEST_F(RecorderTest, LevelReportsGiveMeterLampsAndSweepColumns) {
    host.Area = {4, 101};  // half 50
    Start(Bytes{}, TestMode(), kRecModeDirectThread);
    ASSERT_EQ(recorder.Settings().LoudLevel, 30720);
    struct Row {
        const char* name;
        int16_t min, max;
        uintptr_t flags;
        TRecLights lights;
        int32_t column;
        TViewColumn line;
    };
    const Row rows[] = {
        {"quiet", -100, 100, 0, {false, false, false}, 1, {50, 50}},
        {"at the loud level", -30720, 30720, kRecFlagSignal, {false, false, true}, 2, {4, 96}},
        {"one above", -100, 30721, kRecFlagSignal, {false, true, true}, 3, {50, 96}},
        {"one below", -30721, 100, kRecFlagSignal, {false, true, true}, 0, {4, 50}},
        // The trough is scaled towards zero, the peak towards minus infinity.
        {"below zero", -100, -100, 0, {false, false, false}, 1, {50, 49}},
        {"full scale down", -32768, 200, kRecFlagSignal, {true, true, true}, 2, {0, 50}},
        {"quiet again: the clip lamp stays lit", -10, 10, 0, {true, false, false}, 3, {50, 50}},
        {"full scale up", 0, 32767, 0, {true, true, false}, 0, {50, 99}},
    };
    int32_t previous = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const size_t lampReports = host.Lights.size();
        const TRecLights before = recorder.Lights();
        recorder.RecLevel(row.flags, MakePeak(row.min, row.max));
        EXPECT_EQ(host.Levels.back(), row.max);
        EXPECT_EQ(recorder.Lights(), row.lights);
        // The lamps are reported when one of them changes, and only then.
        EXPECT_EQ(host.Lights.size(), lampReports + (before == row.lights ? 0 : 1));
        ASSERT_FALSE(host.Sweeps.empty());
        EXPECT_EQ(host.Sweeps.back().Previous, previous);
        EXPECT_EQ(host.Sweeps.back().Column, row.column);
        EXPECT_EQ(recorder.SweepPos(), row.column);
        EXPECT_EQ(host.Sweeps.back().Value.Top, row.line.Top);
        EXPECT_EQ(host.Sweeps.back().Value.Bottom, row.line.Bottom);
        previous = row.column;
    }
    EXPECT_TRUE(host.RecordedBytes.empty()) << "nothing was reported as written";

    recorder.SetClipLed(false);
    EXPECT_FALSE(recorder.Lights().Clip);
    EXPECT_FALSE(host.Lights.back().Clip);

    // Without a view nothing sweeps.
    host.Area = {0, 101};
    const size_t sweeps = host.Sweeps.size();
    recorder.RecLevel(0, MakePeak(0, 0));
    EXPECT_EQ(host.Sweeps.size(), sweeps);
    EXPECT_EQ(recorder.SweepPos(), previous);

    // The recorded time counts from the voice; a stop flag asks the host to stop.
    sim.Advance(1000);
    recorder.RecStarted(400);
    host.StopOnRequest = false;
    recorder.RecLevel(kRecFlagWritten | kRecFlagStop, MakePeak(0, 0));
    EXPECT_EQ(host.RecordedBytes, std::vector<uint64_t>{600});
    EXPECT_EQ(host.Events, (Events{"started", "stop requested"}));

    recorder.Stop();
    const size_t levels = host.Levels.size();
    recorder.RecLevel(kRecFlagStop | kRecFlagWritten, MakePeak(-32768, 32767));
    EXPECT_EQ(host.Levels.size(), levels) << "a late report was shown";
    EXPECT_EQ(host.Events.back(), "stopped");
}

// The lamps survive the stop so the user can still see whether the recording clipped. The next
// start puts them out, tells the host, and takes the sweep back to its first column.
TEST_F(RecorderTest, StartClearsTheLampsOfTheRecordingBefore) {
    Start(Bytes{}, TestMode(), kRecModeDirectThread);
    recorder.RecLevel(kRecFlagSignal, MakePeak(-32768, 32767));
    ASSERT_EQ(recorder.Lights(), (TRecLights{true, true, true}));
    recorder.Stop();
    EXPECT_EQ(recorder.Lights(), (TRecLights{true, true, true})) << "the lamps show the last level";
    Start(Bytes{}, TestMode(), kRecModeDirectThread);
    EXPECT_EQ(recorder.Lights(), TRecLights{});
    EXPECT_EQ(host.Lights.back(), TRecLights{});
    EXPECT_EQ(recorder.SweepPos(), 0);
}

// getpriority gives the nice value, where lower means more urgent: boost 1 must read -10 while
// recording, boost 0 leaves it at 0. After the stop both are back at 0, so the test counts on
// being started at 0.
TEST_F(RecorderTest, PriorityBoostLastsFromTheStartToTheStop) {
    if (geteuid() != 0) GTEST_SKIP() << "raising the priority needs privileges";
    const struct {
        int boost;
        int whileRecording;
    } rows[] = {{0, 0}, {1, -10}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.boost);
        recorder.SetPriority(row.boost);
        Start(Bytes{}, TestMode(), kRecModeDirectThread);
        EXPECT_EQ(getpriority(PRIO_PROCESS, 0), row.whileRecording);
        recorder.Stop();
        EXPECT_EQ(getpriority(PRIO_PROCESS, 0), 0);
    }
}

// ---- a full disk --------------------------------------------------------------------------------

TEST_F(RecorderTest, FullDiskStopsTellsTheUserAndOpensWhatWasWritten) {
    const Bytes audio = Noise(6 * kBuf, 12);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = kRecordingHeaderBytes + 2 * kBuf;  // room for two buffers exactly
    Start(audio, ToFile(), kRecModeDirectThread);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const int captured = Capture(6);
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(captured, 3);  // the third write fails and its report asks to stop
    EXPECT_EQ(host.Events, (Events{"started", "stop requested", "stopped", "error", "open"}));
    EXPECT_EQ(host.Errors, std::vector<std::string>{kRecordingWriteFailedText});
    EXPECT_TRUE(swtest::ReadAll(path) == swtest::RecordingWav(2, 44100, 16, Slice(audio, 0, 2 * kBuf)));
}

// ---- refused starts -------------------------------------------------------------------------

TEST_F(RecorderTest, RefusedStartReportsNothingAndTheNextStartWorks) {
    struct Row {
        const char* name;
        MMRESULT deviceFault;
        bool uncreatable;
        int mode;
        std::string error;
        bool fileLeft;  // the thread made the file before the refusal: it holds no audio
    };
    const Row rows[] = {
        {"the device is taken", MMSYSERR_ALLOCATED, false, kRecModeDirectThread,
         WaveInErrorText(MMSYSERR_ALLOCATED), true},
        {"the file cannot be made", MMSYSERR_NOERROR, true, kRecModeDirectThread,
         "Cannot open file \"" + swtest::TempDir() + "/no-such-folder/take.wav\": No such file or directory", false},
        {"an unknown mode", MMSYSERR_NOERROR, false, 3, "Internal error: Unknown CALLBACK mode", true},
    };
    const std::string goodPath = path;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        host.ClearLog();
        std::remove(goodPath.c_str());
        path = row.uncreatable ? swtest::TempDir() + "/no-such-folder/take.wav" : goodPath;
        sim.Faults.OpenIn = row.deviceFault;
        MMRESULT code = MMSYSERR_NOERROR;
        try {
            Start(Noise(kBuf, 1), ToFile(), row.mode);
            ADD_FAILURE() << "started";
        } catch (const TWaveInException& e) {
            code = e.Code;
            EXPECT_EQ(std::string(e.what()), row.error);
        } catch (const EUserError& e) {
            EXPECT_EQ(std::string(e.what()), row.error);
        }
        EXPECT_EQ(code, row.deviceFault);
        EXPECT_FALSE(recorder.Recording());
        EXPECT_TRUE(host.Events.empty());
        if (row.fileLeft) {
            EXPECT_TRUE(swtest::ReadAll(path) == swtest::RecordingWav(2, 44100, 16, {}));
        }

        sim.Faults.OpenIn = MMSYSERR_NOERROR;
        path = goodPath;
        const Bytes input = Noise(2 * kBuf, 3);
        Start(input, ToFile(), kRecModeDirectThread);
        EXPECT_EQ(Capture(2), 2);
        recorder.Stop();
        EXPECT_TRUE(RecordedData() == input);
    }
}

// The second start differs from the first in file, settings, mode and input, so anything it took
// over would show: a second "started", the wrong file opened, a file under the other name, or
// different audio.
TEST_F(RecorderTest, StartWhileRecordingChangesNothing) {
    const Bytes input = Noise(2 * kBuf, 9);
    Start(input, ToFile(), kRecModeIndirectThread);
    Capture(1);
    const std::string first = path;
    path += ".other.wav";
    Start(Noise(kBuf, 10), TestMode(), kRecModeWindow);
    EXPECT_EQ(host.Events, Events{"started"});
    Capture(1);
    recorder.Stop();
    EXPECT_EQ(host.Opened, std::vector<std::string>{first});
    EXPECT_NE(access(path.c_str(), F_OK), 0);
    // Set back so that RecordedData reads the first file and TearDown removes it.
    path = first;
    EXPECT_TRUE(RecordedData() == input);
}

// ---- the recorder goes while it records ----------------------------------------------------------

TEST_F(RecorderTest, RecorderDestroyedWhileRecordingFinishesTheFileQuietly) {
    for (int mode : {kRecModeIndirectThread, kRecModeDirectThread}) {
        SCOPED_TRACE(ModeName(mode));
        std::remove(path.c_str());
        const Bytes input = Noise(3 * kBuf, 14);
        swtest::TLoggingRecorderHost quiet;
        {
            TRecorder going(quiet);
            quiet.Recorder = &going;
            sim.SetInputBytes(input);
            going.Start(sim, pool, path, DefaultWaveFormat(), ToFile(), mode);
            sim.Advance(2 * kBuf + 100);
        }
        EXPECT_EQ(quiet.Events, Events{"started"});
        EXPECT_TRUE(swtest::ReadAll(path) == swtest::RecordingWav(2, 44100, 16, Slice(input, 0, 2 * kBuf + 100)));
        // The device was closed: another recording can open it.
        Start(input, TestMode(), mode);
        EXPECT_TRUE(recorder.Recording());
        recorder.Stop();
    }
}

}  // namespace
