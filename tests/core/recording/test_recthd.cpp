// The recording thread against the simulated input device: what reaches the file, what is
// reported per buffer, the voice start and the stop criteria, and what a failed write or a
// killed process leaves on disk, and a recording that passes 4 GiB.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <optional>

#include "audio/WavRepair.h"
#include "audio/WavWriterTesting.h"
#include "audio/WaveBufferPool.h"
#include "device/WaveDeviceSim.h"
#include "platform/FileWritesTesting.h"
#include "platform/LittleEndian.h"
#include "recording/RecThd.h"
#include "support/WavBytes.h"

namespace {

using namespace sw;
using swtest::Bytes;
using swtest::Noise;

// One capture buffer, 35280 bytes, which is 0.2 s of 44100 Hz 16-bit stereo. Nearly every expected
// count below is a multiple of it.
constexpr uint32_t kBuf = WaveBufferBytes;
// The most the header may lag what was written, as the user is promised.
constexpr uint32_t kPromisedLagMs = 500;

// How the device's notifications reach the recording thread: through the window's queue and
// forwarded from there, through a callback function given the thread's id, or straight into the
// thread's own queue.
enum class TMode { Window, IndirectThread, DirectThread };

// The result becomes part of a file name and of a test name. GoogleTest accepts only letters,
// digits and underscores in the latter, so a new mode needs a name of that kind.
const char* ModeName(TMode m) {
    switch (m) {
        case TMode::Window: return "Window";
        case TMode::IndirectThread: return "IndirectThread";
        case TMode::DirectThread: return "DirectThread";
    }
    return "?";
}

// 16-bit samples: `count` frames of one buffer whose smallest sample is lo and largest hi.
Bytes Block16(int16_t lo, int16_t hi, uint32_t bytes = kBuf) {
    Bytes b(bytes, 0);
    for (uint32_t i = 0; i + 1 < bytes; i += 2) {
        // Samples alternate, hi at even positions and lo at odd ones, so in stereo one channel
        // holds hi and the other lo. Both extremes therefore occur in either half of the buffer.
        const int16_t v = (i / 2) % 2 ? lo : hi;
        // Low byte first, as WAV samples are stored: -513 is 0xFDFF and becomes FF FD.
        b[i] = uint8_t(uint16_t(v) & 0xFF);
        b[i + 1] = uint8_t(uint16_t(v) >> 8);
    }
    return b;
}

void Append(Bytes& to, const Bytes& more) { to.insert(to.end(), more.begin(), more.end()); }

// The RIFF size of a recording beyond its data.
constexpr uint32_t kRiffOverData = swtest::kRecordingHeaderBytes - 8;

// The raw size field is kept beside the data so that a test can tell a header that claims more
// than the file holds: dataSizeField is then larger than data.size().
struct TWavParts {
    uint32_t riffSize = 0;
    uint32_t dataSizeField = 0;
    Bytes data;  // what the data chunk's size field claims, cut to the file
};

// The data chunk of a recording's PCM file as the header describes it.
std::optional<TWavParts> ReadWav(const std::string& path) {
    using swtest::kRecordingHeaderBytes;
    const Bytes f = swtest::ReadAll(path);
    if (f.size() < kRecordingHeaderBytes || std::memcmp(f.data(), "RIFF", 4) != 0 ||
        std::memcmp(f.data() + 8, "WAVE", 4) != 0 || std::memcmp(f.data() + 12, "JUNK", 4) != 0 ||
        std::memcmp(f.data() + kRecordingHeaderBytes - 8, "data", 4) != 0)
        return std::nullopt;
    const auto le32 = [&](size_t at) {
        return uint32_t(f[at]) | uint32_t(f[at + 1]) << 8 | uint32_t(f[at + 2]) << 16 | uint32_t(f[at + 3]) << 24;
    };
    TWavParts p;
    p.riffSize = le32(4);
    p.dataSizeField = le32(swtest::kRecordingDataSizeAt);
    const size_t n = std::min<size_t>(p.dataSizeField, f.size() - kRecordingHeaderBytes);
    p.data.assign(f.begin() + kRecordingHeaderBytes, f.begin() + kRecordingHeaderBytes + long(n));
    return p;
}

// The process id keeps test processes running side by side apart. Within one process the same name
// gives the same path, which is why tests remove the file between rows and at the end.
std::string TempPath(const char* name) {
    return swtest::TempDir() + "/swrec_" + std::to_string(getpid()) + "_" + name + ".wav";
}

// The thread, the simulated device and the 40 buffers, wired as the main window wires them;
// the test plays the window: it forwards device notifications in the Window mode and
// collects the reports.
class TRecorderRig {
public:
    // The order matters: the thread must exist before its queue or id can serve as the callback
    // target, and it must know the device before the first buffer can arrive.
    TRecorderRig(TMode mode, const std::string& path, const WAVEFORMATEX& format,
                 const TRecSettings& settings, const Bytes& input)
        : fMode(mode) {
        fSystem.SetInputBytes(input);
        Thread = std::make_unique<TWaveRecordThd>(fWindow, path, format, settings);
        Thread->SetDevice(&fIn);
        TWaveCallback callback = TWaveCallback::Thread(Thread->Queue());
        if (mode == TMode::Window) callback = TWaveCallback::Window(fWindow);
        if (mode == TMode::IndirectThread) callback = TWaveCallback::Function(&WaveInCallback, Thread->ThreadID());
        // GoogleTest's fatal assertions return from the function and cannot be used in a
        // constructor, so a failed open is thrown instead.
        if (fIn.Open(fSystem, 0, format, callback) != MMSYSERR_NOERROR) throw std::runtime_error("open");
        // Buffers are queued in index order before the start, so buffer i receives the i-th
        // stretch of the input the first time round. Longer runs, such as 302 captures, work only
        // because the thread gives the 40 buffers back.
        for (int i = 0; i < TWaveBufferPool::size(); ++i) {
            WAVEHDR* h = fPool[i];
            h->dwBufferLength = kBuf;
            fIn.PrepareHeader(h);
            fIn.AddBuffer(h);
        }
        fIn.Start();
    }
    ~TRecorderRig() {
        // The thread must have ended before the members go, because Thread is declared first and
        // so destroyed last, after the window queue and the device it was given. A test that ended
        // the thread by hand still comes through here, so BeginStopping and WaitFor can be called
        // twice.
        if (Thread && !fStopped) Stop();
    }

    // Captures n whole buffers, waiting for each one's report.
    void Capture(int n) {
        for (int i = 0; i < n; ++i) {
            // Going on only when this buffer's report is in keeps the index in Levels equal to the
            // buffer's number, which the stop tests rely on. In the Window mode the waiting also
            // forwards the device's message.
            const size_t before = Levels.size();
            fSystem.Advance(kBuf);
            Pump([&] { return Levels.size() > before; });
        }
    }
    // Captures less than a buffer: it comes back with the reset at Stop.
    void CapturePart(uint32_t bytes) { fSystem.Advance(bytes); }

    // The window's side of Stop, every mode handing all captured buffers to the thread.
    void Stop() {
        fStopped = true;
        // This comes before the reset, which hands back all queued buffers at once: the thread
        // must already know that it should write them but not queue them again.
        Thread->BeginStopping();
        fIn.Reset();
        // A header can be unprepared only once the device has let go of it, hence after the reset,
        // and the device is closed only after that.
        for (int i = 0; i < TWaveBufferPool::size(); ++i) fIn.UnprepareHeader(fPool[i]);
        fIn.Close();
        if (fMode == TMode::Window) {
            Pump([] { return false; }, 0);  // forwards what is queued, the close included
            // Posted last, so that it stands behind the forwarded audio in the thread's queue;
            // sent earlier, it could end the thread before the part buffer was written.
            Thread->PostStop();
        }
        Thread->WaitFor();
    }

    // The result is an index into Levels and, with Capture's one report per buffer, also the
    // number of the buffer. It is -1 if no report carries the flag.
    int FirstStopReport() const {
        for (size_t i = 0; i < Levels.size(); ++i)
            if (Levels[i].WParam & kRecFlagStop) return int(i);
        return -1;
    }

    WAVEHDR* Buffer(int i) { return fPool[i]; }
    TSimWaveSystem& System() { return fSystem; }

    std::unique_ptr<TWaveRecordThd> Thread;
    // The level reports in order of arrival: WParam holds the kRecFlag bits, LParam the packed
    // smallest and largest sample.
    std::vector<TMessage> Levels;
    // The LParam of each start message, which is the number of bytes skipped before the voice.
    std::vector<uintptr_t> Started;

    // Handles window messages until done() or, with waitMs 0, until none is waiting.
    template <typename Done>
    void Pump(Done done, int waitMs = 5000) {
        TMessage m;
        // The condition is checked before each message, so whatever follows the awaited report
        // stays queued for the next call. The time limit applies to each single wait, not to the
        // whole call.
        while (!done()) {
            if (!fWindow.Get(m, waitMs)) {
                // Running dry is a failure only if something was awaited; with waitMs 0 it is the
                // normal end.
                if (waitMs > 0) ADD_FAILURE() << "no report from the recording thread";
                return;
            }
            if (m.Msg == WM_RECLEVEL) Levels.push_back(m);
            if (m.Msg == WM_RECSTARTED) Started.push_back(m.LParam);
            // The open, close and data messages have consecutive numbers, so the range covers all
            // three. They arrive here only in the Window mode, as the other modes name a different
            // callback target.
            if (m.Msg >= MM_WIM_OPEN && m.Msg <= MM_WIM_DATA)
                Thread->Queue().PostMessage(m.Msg, m.WParam, m.LParam);
        }
    }

private:
    TMode fMode;
    TSimWaveSystem fSystem;
    // Takes the thread's reports in every mode, and in the Window mode the device's notifications
    // as well.
    TMessageQueue fWindow;
    TWaveBufferPool fPool;
    TWaveIn fIn;
    bool fStopped = false;
};

TRecSettings FileSettings() {
    TRecSettings s;
    s.ToFile = true;
    return s;
}

// ---- every mode writes every captured byte, in order ------------------------------------

class RecordModes : public ::testing::TestWithParam<TMode> {};

TEST_P(RecordModes, FileHoldsExactlyTheCapturedAudioIncludingThePartBufferAtStop) {
    const std::string path = TempPath(ModeName(GetParam()));
    const uint32_t part = kBuf / 2 + 6;
    const Bytes input = Noise(7 * kBuf + part, 17);
    {
        TRecorderRig rig(GetParam(), path, DefaultWaveFormat(), FileSettings(), input);
        rig.Capture(7);
        rig.CapturePart(part);
        rig.Stop();
        EXPECT_EQ(rig.Thread->WrittenBytes(), input.size());
        EXPECT_FALSE(rig.Thread->WriteFailed());
        ASSERT_EQ(rig.Levels.size(), 7u);
        for (const TMessage& m : rig.Levels) EXPECT_EQ(m.WParam & kRecFlagWritten, kRecFlagWritten);
    }
    const auto wav = ReadWav(path);
    ASSERT_TRUE(wav);
    EXPECT_EQ(wav->dataSizeField, input.size());
    EXPECT_EQ(wav->riffSize, kRiffOverData + input.size());
    EXPECT_TRUE(wav->data == input) << "recorded audio differs from what was captured";
    std::remove(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(AllModes, RecordModes,
                         ::testing::Values(TMode::Window, TMode::IndirectThread, TMode::DirectThread),
                         [](const auto& info) { return std::string(ModeName(info.param)); });

// ---- test mode, no name, file errors -------------------------------------------------------

TEST(RecordFile, TestModeAndEmptyNameWriteNothingButReportAndStop) {
    struct Row {
        const char* name;
        bool toFile;
        bool withName;
    } rows[] = {{"test mode", false, true}, {"no file name", true, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = TempPath("testmode");
        // A leftover file would make the check for no file fail for the wrong reason.
        std::remove(path.c_str());
        TRecSettings s;
        s.ToFile = row.toFile;
        s.StopAfterBytes = 2 * kBuf;
        TRecorderRig rig(TMode::DirectThread, row.withName ? path : "", DefaultWaveFormat(), s,
                         Block16(-9000, 9000, 4 * kBuf));
        rig.Capture(4);
        rig.Stop();
        EXPECT_NE(access(path.c_str(), F_OK), 0) << "a file was created";
        ASSERT_EQ(rig.Levels.size(), 4u);
        // The written flag and the byte count go on as if there were a file, so the stop limit
        // works in test mode too.
        for (const TMessage& m : rig.Levels) EXPECT_TRUE(m.WParam & kRecFlagWritten);
        EXPECT_EQ(rig.FirstStopReport(), 2);  // 3 buffers exceed 2
        EXPECT_EQ(rig.Thread->WrittenBytes(), 4 * kBuf);
    }
}

TEST(RecordFile, ExistingFileIsReplacedAndUncreatableOneGivesTheText) {
    const std::string path = TempPath("replace");
    {
        swtest::TempFile old(Bytes(200000, 0x55));
        std::rename(old.path().c_str(), path.c_str());
    }
    TMessageQueue window;
    { TWaveRecordThd thd(window, path, DefaultWaveFormat(), FileSettings()); }
    const auto wav = ReadWav(path);
    ASSERT_TRUE(wav);
    EXPECT_EQ(wav->dataSizeField, 0u);
    EXPECT_EQ(swtest::ReadAll(path).size(), swtest::kRecordingHeaderBytes);
    std::remove(path.c_str());

    try {
        TWaveRecordThd thd(window, swtest::TempDir() + "/no/such/folder/x.wav", DefaultWaveFormat(),
                           FileSettings());
        ADD_FAILURE() << "no error";
    } catch (const EUserError& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot open file \"" + swtest::TempDir() +
                                             "/no/such/folder/x.wav\": No such file or directory");
    }
}

// ---- voice start, levels and stop criteria -------------------------------------------------

TEST(RecordVoiceStart, QuietBuffersAreSkippedAndTheFileStartsWithTheFirstLoudOne) {
    const std::string path = TempPath("voice");
    constexpr int quiet = 3;
    Bytes input;
    for (int i = 0; i < quiet; ++i) Append(input, Block16(-512, 512));  // within the level
    const Bytes loud = Noise(2 * kBuf, 5);
    Append(input, loud);
    // The silence level is left at its default here, and blocks reaching exactly 512 either way
    // must still count as quiet under it.
    TRecSettings s = FileSettings();
    s.StartOnVoice = true;
    {
        TRecorderRig rig(TMode::DirectThread, path, DefaultWaveFormat(), s, input);
        rig.Capture(quiet + 2);
        rig.Stop();
        ASSERT_EQ(rig.Started.size(), 1u);
        // 3 buffers of 35280 bytes, so 105840 bytes were passed over before the voice.
        EXPECT_EQ(rig.Started[0], quiet * kBuf);
        EXPECT_EQ(rig.Thread->SkippedBytes(), quiet * kBuf);
        ASSERT_EQ(rig.Levels.size(), size_t(quiet + 2));
        for (int i = 0; i < quiet; ++i) EXPECT_EQ(rig.Levels[size_t(i)].WParam, 0u) << i;
        // Compared whole, not masked, so a stray stop flag would fail too. The buffer that
        // triggers the start is itself written, and no beginning of the voice is lost.
        EXPECT_EQ(rig.Levels[quiet].WParam, kRecFlagSignal | kRecFlagWritten);
    }
    const auto wav = ReadWav(path);
    ASSERT_TRUE(wav);
    EXPECT_TRUE(wav->data == loud);
    std::remove(path.c_str());
}

TEST(RecordLevels, LevelWordAndSignalComeFromTheFirstHalfWithStrictLimits) {
    struct Row {
        const char* name;
        uint16_t bits;
        Bytes block;
        int16_t min, max;
        bool signal;
    };
    Bytes secondHalfClip = Block16(-100, 100);
    secondHalfClip[kBuf - 2] = 0xFF;  // 32767 in the last frame only
    secondHalfClip[kBuf - 1] = 0x7F;
    // 8-bit samples are unsigned with silence at 0x80. The top value, 127 above it, is expected as
    // 32767, which multiplying by 256 would miss with 32512.
    Bytes eightBit(kBuf, 0x80);
    eightBit[10] = 0xFF;  // full scale both ways, as 16-bit audio
    eightBit[11] = 0x00;  // -128 -> -32768
    const Row rows[] = {
        {"largest equals the level", 16, Block16(-512, 512), -512, 512, false},
        {"largest one above", 16, Block16(-512, 513), -512, 513, true},
        {"smallest one below", 16, Block16(-513, 512), -513, 512, true},
        {"full scale", 16, Block16(-32768, 32767), -32768, 32767, true},
        {"clip in the second half only", 16, secondHalfClip, -100, 100, false},
        {"8-bit scaled", 8, eightBit, -32768, 32767, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const WAVEFORMATEX f = PcmFormat(44100, 2, row.bits);
        TRecSettings s;
        s.ToFile = false;
        // With 512 a signal needs a sample above 512 or below -512; the first three rows sit on
        // and just past these edges.
        s.SilenceLevel = 512;
        TRecorderRig rig(TMode::DirectThread, "", f, s, row.block);
        rig.Capture(1);
        ASSERT_EQ(rig.Levels.size(), 1u);
        EXPECT_EQ(PeakMin(uint32_t(rig.Levels[0].LParam)), row.min);
        EXPECT_EQ(PeakMax(uint32_t(rig.Levels[0].LParam)), row.max);
        EXPECT_EQ((rig.Levels[0].WParam & kRecFlagSignal) != 0, row.signal);
    }
}

TEST(RecordStopCriteria, StopFlagComesOnTheBufferThatExceedsALimit) {
    const Bytes quiet = Block16(0, 0);
    const Bytes loud = Block16(-8000, 8000);
    struct Row {
        const char* name;
        TRecSettings settings;
        std::vector<bool> loudness;  // per buffer
        int expectedStop;            // report index, -1 none
    };
    TRecSettings minute;
    minute.ToFile = false;
    // 10584000 bytes. Buffer index 299 reaches this exactly, and index 300 is the first to exceed
    // it.
    minute.StopAfterBytes = 60 * 176400;
    TRecSettings silence;
    silence.ToFile = false;
    silence.StartOnVoice = true;
    // Exactly two quiet buffers are allowed after the voice; the third exceeds the limit.
    silence.SilenceStopBytes = 2 * kBuf;
    // Spells out runs as one entry per buffer: {false, 2}, {true, 1} becomes quiet, quiet, loud.
    const auto pattern = [](std::initializer_list<std::pair<bool, int>> runs) {
        std::vector<bool> v;
        for (auto [isLoud, n] : runs) v.insert(v.end(), size_t(n), isLoud);
        return v;
    };
    // In the third row the voice is at index 5 and quiet buffers follow at 6, 7 and 8, so 8 is the
    // third and carries the flag. In the fourth, voices at 3 and 6 restart the count, and the
    // quiet ones at 7, 8 and 9 put the flag on 9.
    const Row rows[] = {
        // 300 buffers of 35280 bytes are exactly one minute: reached, not exceeded.
        {"one minute at 44100 stereo", minute, pattern({{false, 302}}), 300},
        {"silence before the voice does not count", silence, pattern({{false, 10}, {true, 1}, {false, 2}}), -1},
        {"silence after the voice", silence, pattern({{false, 5}, {true, 1}, {false, 4}}), 5 + 1 + 2},
        {"signal starts the count again", silence,
         pattern({{true, 1}, {false, 2}, {true, 1}, {false, 2}, {true, 1}, {false, 3}}), 7 + 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Bytes input;
        for (bool isLoud : row.loudness) Append(input, isLoud ? loud : quiet);
        TRecorderRig rig(TMode::DirectThread, "", DefaultWaveFormat(), row.settings, input);
        rig.Capture(int(row.loudness.size()));
        EXPECT_EQ(rig.FirstStopReport(), row.expectedStop);
    }
}

// ---- stopping ----------------------------------------------------------------------------

TEST(RecordStopping, BuffersAfterStoppingAreWrittenButNeitherGivenBackNorReported) {
    const std::string path = TempPath("stopping");
    const Bytes input = Noise(3 * kBuf, 3);
    {
        TRecorderRig rig(TMode::DirectThread, path, DefaultWaveFormat(), FileSettings(), input);
        rig.Capture(2);
        rig.Thread->BeginStopping();
        // Advanced directly, because Capture would wait for a report that must not come.
        rig.System().Advance(kBuf);  // buffer 2 fills while stopping
        rig.Thread->PostStop();
        // Once the thread has ended, its counters and the buffers' flags no longer change, so the
        // checks below cannot race with it.
        rig.Thread->WaitFor();
        EXPECT_EQ(rig.Levels.size(), 2u);
        // Levels grows only inside Pump, so the window queue has to be emptied before the count
        // proves anything.
        rig.Pump([] { return false; }, 0);
        EXPECT_EQ(rig.Levels.size(), 2u) << "a buffer was reported while stopping";
        EXPECT_FALSE(HeaderInQueue(rig.Buffer(2))) << "a buffer was given back while stopping";
        // Buffer 0 came back before stopping and was queued again, which shows that the flag does
        // tell the two cases apart.
        EXPECT_TRUE(HeaderInQueue(rig.Buffer(0)));
        EXPECT_EQ(rig.Thread->WrittenBytes(), 3 * kBuf);
    }
    const auto wav = ReadWav(path);
    ASSERT_TRUE(wav);
    EXPECT_TRUE(wav->data == input);
    std::remove(path.c_str());
}

// ---- a full disk and a killed program -------------------------------------------------------

TEST(RecordDamage, ShortWriteStopsTheRecordingAndKeepsWhatWasWritten) {
    const std::string path = TempPath("full");
    const Bytes input = Noise(6 * kBuf, 9);
    // The file may grow to 3 buffers and a bit: the 4th write comes back short.
    const rlim_t limit = swtest::kRecordingHeaderBytes + 3 * kBuf + 1000;
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = limit;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    {
        TRecorderRig rig(TMode::DirectThread, path, DefaultWaveFormat(), FileSettings(), input);
        rig.Capture(6);
        rig.Stop();
        EXPECT_TRUE(rig.Thread->WriteFailed());
        EXPECT_EQ(rig.FirstStopReport(), 3);
    }
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);
    const auto wav = ReadWav(path);
    ASSERT_TRUE(wav);
    EXPECT_GE(wav->data.size(), 3 * kBuf);
    EXPECT_LE(wav->data.size(), limit - swtest::kRecordingHeaderBytes);
    EXPECT_EQ(wav->dataSizeField, wav->data.size());
    EXPECT_TRUE(std::equal(wav->data.begin(), wav->data.end(), input.begin())) << "not the captured audio";
    std::remove(path.c_str());
}

// A write the disk refuses, whatever the way, stops the recording as failed, and the file keeps
// the audio before it under a header that matches. The header's refresh after every second
// buffer of CD audio is a write too: a disk that refuses it cannot keep the recording safe.
TEST(RecordDamage, EachWriteFaultStopsTheRecordingAndKeepsWhatWasWritten) {
    using file_writes_testing::TFault;
    const std::string path = TempPath("fault");
    const Bytes input = Noise(5 * kBuf, 11);
    struct Row {
        const char* name;
        int write;  // the failing write: audio 1, audio 2, the two sizes, audio 3, ...
        int stopReport;
        uint32_t leastData, mostData;
    } rows[] = {
        {"the third buffer's audio", 5, 2, 2 * kBuf, 3 * kBuf - 1},
        {"the RIFF size of the first refresh", 3, 1, 2 * kBuf, 2 * kBuf},
        {"the data size of the first refresh", 4, 1, 2 * kBuf, 2 * kBuf},
    };
    for (const Row& row : rows) {
        for (const TFault fault : {TFault::ShortThenFull, TFault::Eio, TFault::Enospc}) {
            SCOPED_TRACE(std::string(row.name) + ", fault " + std::to_string(int(fault)));
            std::remove(path.c_str());
            {
                TRecorderRig rig(TMode::DirectThread, path, DefaultWaveFormat(), FileSettings(), input);
                file_writes_testing::FailWrite(row.write, fault);
                rig.Capture(5);
                rig.Stop();
                file_writes_testing::FailWrite(0, TFault::None);
                EXPECT_TRUE(rig.Thread->WriteFailed());
                EXPECT_EQ(rig.FirstStopReport(), row.stopReport);
            }
            const auto wav = ReadWav(path);
            ASSERT_TRUE(wav);
            EXPECT_GE(wav->data.size(), row.leastData);
            EXPECT_LE(wav->data.size(), row.mostData);
            EXPECT_EQ(wav->dataSizeField, wav->data.size());
            EXPECT_EQ(wav->riffSize, kRiffOverData + wav->data.size());
            EXPECT_TRUE(std::equal(wav->data.begin(), wav->data.end(), input.begin())) << "not the captured audio";
        }
    }
    std::remove(path.c_str());
}

// After every buffer the header claims all but at most half a second of what was written,
// and what it claims is the captured audio, whatever the buffer's length in time.
TEST(RecordDamage, HeaderNeverLagsTheWrittenAudioByMoreThanHalfASecond) {
    const std::string path = TempPath("refresh");
    struct Row {
        const char* name;
        WAVEFORMATEX format;
        int buffers;
    } rows[] = {
        {"CD quality, 0.2 s buffers", DefaultWaveFormat(), 12},
        {"48 kHz stereo, 0.18 s buffers", PcmFormat(48000, 2, 16), 12},
        {"22.05 kHz mono, 0.8 s buffers", PcmFormat(22050, 1, 16), 4},
        {"8 kHz mono 8-bit, 4.4 s buffers", PcmFormat(8000, 1, 8), 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::remove(path.c_str());
        const Bytes input = Noise(uint32_t(row.buffers) * kBuf, 5);
        const size_t lag = size_t(row.format.nAvgBytesPerSec) * kPromisedLagMs / 1000;
        TRecorderRig rig(TMode::DirectThread, path, row.format, FileSettings(), input);
        const auto empty = ReadWav(path);
        ASSERT_TRUE(empty) << "not a WAV before the first buffer";
        EXPECT_EQ(empty->riffSize, kRiffOverData);
        EXPECT_EQ(empty->dataSizeField, 0u);
        for (int i = 1; i <= row.buffers; ++i) {
            rig.Capture(1);
            const size_t written = size_t(i) * kBuf;
            const auto wav = ReadWav(path);
            ASSERT_TRUE(wav);
            EXPECT_LE(wav->dataSizeField, written);
            EXPECT_LE(written - wav->dataSizeField, lag) << "after buffer " << i;
            EXPECT_EQ(wav->riffSize, kRiffOverData + wav->dataSizeField);
            EXPECT_TRUE(std::equal(wav->data.begin(), wav->data.end(), input.begin()));
        }
        rig.Stop();
    }
    std::remove(path.c_str());
}

TEST(RecordDamage, KilledProcessLeavesAValidFileMissingAtMostHalfASecondAndABuffer) {
    const std::string path = TempPath("killed");
    std::remove(path.c_str());
    // 8 kHz mono 8-bit: a buffer is 4.41 s, so the header refresh comes with every buffer.
    struct Row {
        const char* name;
        WAVEFORMATEX format;
        int buffers;
    } rows[] = {{"CD quality", DefaultWaveFormat(), 100}, {"8 kHz mono 8-bit", PcmFormat(8000, 1, 8), 5}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Bytes input = Noise(uint32_t(row.buffers) * kBuf, 21);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            TRecorderRig* rig =
                new TRecorderRig(TMode::DirectThread, path, row.format, FileSettings(), input);
            rig->Capture(row.buffers);
            raise(SIGKILL);  // no destructor, no Finish
            _exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));
        const auto wav = ReadWav(path);
        ASSERT_TRUE(wav);
        const size_t fileBytes = swtest::ReadAll(path).size();
        EXPECT_EQ(wav->riffSize, kRiffOverData + wav->dataSizeField);
        EXPECT_LE(wav->dataSizeField, fileBytes - swtest::kRecordingHeaderBytes);
        const size_t allowedLoss = size_t(row.format.nAvgBytesPerSec) * kPromisedLagMs / 1000 + kBuf;
        EXPECT_GE(size_t(wav->dataSizeField) + allowedLoss, input.size());
        EXPECT_TRUE(std::equal(wav->data.begin(), wav->data.end(), input.begin()));
        std::remove(path.c_str());
    }
}

}  // namespace

// ---- past 4 GiB -------------------------------------------------------------------------

namespace {

uint64_t Le64At(const Bytes& f, size_t at) { return uint64_t(GetLe32(f.data() + at)) | uint64_t(GetLe32(f.data() + at + 4)) << 32; }

// The file's first bytes and its length, without reading the hole before its audio.
Bytes HeadAndTail(const std::string& path, uint64_t tailFrom, uint64_t& size) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return {};
    Bytes b(80);
    b.resize(std::fread(b.data(), 1, b.size(), f));
    std::fseek(f, long(tailFrom), SEEK_SET);
    for (int c; (c = std::fgetc(f)) != EOF;) b.push_back(uint8_t(c));
    size = uint64_t(std::ftell(f));
    std::fclose(f);
    return b;
}

}  // namespace

// The recording passes 4 GiB while it runs (its audio starts after a sparse hole just short
// of that): a header refresh makes it RF64 and the refreshes go on in ds64 within their
// half second, and the finished file is the whole RF64 file.
TEST(RecordPastFourGiB, RefreshesGoOnInDs64AndTheFinishedFileIsWhole) {
    const std::string path = TempPath("past4gib");
    constexpr uint64_t kHole = (uint64_t(1) << 32) - 80 - 2 * kBuf;
    const uint32_t part = 1000;
    const Bytes input = Noise(8 * kBuf + part, 31);
    const uint64_t lag = uint64_t(176400) * kPromisedLagMs / 1000 + kBuf;
    uint64_t size = 0;
    {
        wavwriter_testing::HoleBeforeNextData(kHole);
        TRecorderRig rig(TMode::DirectThread, path, DefaultWaveFormat(), FileSettings(), input);
        rig.Capture(8);
        const Bytes running = HeadAndTail(path, 80 + kHole, size);
        EXPECT_EQ(std::string(running.begin(), running.begin() + 4), "RF64");
        EXPECT_EQ(std::string(running.begin() + 12, running.begin() + 16), "ds64");
        EXPECT_GE(Le64At(running, 28) + lag, kHole + 8 * kBuf) << "the header lags the audio";
        EXPECT_LE(Le64At(running, 28), kHole + 8 * kBuf);
        rig.CapturePart(part);
        rig.Stop();
        EXPECT_FALSE(rig.Thread->WriteFailed());
        EXPECT_EQ(rig.Thread->WrittenBytes(), input.size());
    }
    const Bytes file = HeadAndTail(path, 80 + kHole, size);
    const uint64_t data = kHole + input.size();
    EXPECT_EQ(size, 80 + data);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "RF64");
    EXPECT_EQ(GetLe32(file.data() + 4), 0xFFFFFFFFu);
    EXPECT_EQ(GetLe32(file.data() + 76), 0xFFFFFFFFu);
    EXPECT_EQ(Le64At(file, 20), 72 + data);
    EXPECT_EQ(Le64At(file, 28), data);
    EXPECT_EQ(Le64At(file, 36), data / 4) << "sample frames";
    EXPECT_TRUE(Bytes(file.begin() + 80, file.end()) == input) << "the audio after the hole";
    EXPECT_FALSE(FindWavRepair(path)) << "a finished recording needs no repair";
    std::remove(path.c_str());
}
