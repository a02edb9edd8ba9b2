// The wave device layer over the simulated backend: output order, pause, reset and position;
// input delivering a WAV file's data in order, then the close notice, in the three
// notification modes; the message queue under several posting threads.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "audio/WaveUtil.h"
#include "device/WaveDevice.h"
#include "device/WaveDeviceSim.h"
#include "support/WavBytes.h"

using namespace sw;
using namespace swtest;

namespace {

// Headers over blocks of the test's own.
class THeaders {
public:
    // Each header points into its own block in fData. Neither vector is resized after this, so the
    // pointers hold for the object's life. A copy of the object would still point at the
    // original's blocks, so pass it by reference.
    THeaders(size_t count, uint32_t bytes) : fData(count, std::vector<char>(bytes)), fHeaders(count) {
        for (size_t i = 0; i < count; ++i) {
            fHeaders[i].lpData = fData[i].data();
            fHeaders[i].dwBufferLength = bytes;
        }
    }
    WAVEHDR* operator[](size_t i) { return &fHeaders[i]; }
    size_t size() const { return fHeaders.size(); }
    // Fills header i with bytes that tell the header and the offset apart.
    void Mark(size_t i) {
        // The sum wraps at 256. At offset 0, headers 0 to 3 hold 0, 31, 62 and 93, so a header
        // played out of turn or from the wrong offset changes the comparison.
        for (size_t k = 0; k < fData[i].size(); ++k) fData[i][k] = char(i * 31 + k);
    }
    const std::vector<char>& Data(size_t i) const { return fData[i]; }

private:
    std::vector<std::vector<char>> fData;
    std::vector<WAVEHDR> fHeaders;
};

// Takes what is queued at this moment without waiting, and empties the queue. A second call
// therefore returns just the notices that came in between, which the tests rely on when they count
// after each Advance.
std::vector<TMessage> Messages(TMessageQueue& queue) {
    std::vector<TMessage> all;
    TMessage m;
    while (queue.TryGet(m)) all.push_back(m);
    return all;
}

// sim and window are declared before out and so are destroyed after it: closing out hands headers
// back through window and frees the device in sim, and both must still exist then.
class WaveOutTest : public ::testing::Test {
protected:
    // Headers are prepared here because Write refuses one that is not. A failed ASSERT in SetUp
    // keeps the test body from running on a closed device.
    void SetUp() override {
        ASSERT_EQ(out.Open(sim, WAVE_MAPPER, DefaultWaveFormat(), window), MMSYSERR_NOERROR);
        for (size_t i = 0; i < headers.size(); ++i) {
            headers.Mark(i);
            ASSERT_EQ(out.PrepareHeader(headers[i]), MMSYSERR_NOERROR);
        }
    }
    // Queues 400 bytes in index order. An ASSERT that fails in here leaves this helper but not the
    // test that called it.
    void WriteAll() {
        for (size_t i = 0; i < headers.size(); ++i) ASSERT_EQ(out.Write(headers[i]), MMSYSERR_NOERROR);
    }
    // The bytes the device should have played once the first count headers are through, in the
    // order WriteAll queued them.
    std::vector<char> Concatenated(size_t count) {
        std::vector<char> all;
        for (size_t i = 0; i < count; ++i) all.insert(all.end(), headers.Data(i).begin(), headers.Data(i).end());
        return all;
    }
    // A copy in the same vector type as Concatenated and Data give, so the two compare directly
    // and a later Advance does not change it.
    std::vector<char> Played() { return {sim.Played().begin(), sim.Played().end()}; }

    TSimWaveSystem sim;
    TMessageQueue window;
    TWaveOut out;
    THeaders headers{4, 100};
};

}  // namespace

TEST_F(WaveOutTest, PlaysWrittenHeadersInOrderAndReturnsEachOnce) {
    WriteAll();
    for (size_t i = 0; i < headers.size(); ++i) EXPECT_TRUE(HeaderInQueue(headers[i]));
    sim.Advance(250);  // two whole headers and half of the third
    // The drain also clears these two notices, so the next count below starts from nothing.
    auto done = Messages(window);
    ASSERT_EQ(done.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(done[i].Msg, MM_WOM_DONE);
        EXPECT_EQ(done[i].WParam, out.Handle());
        EXPECT_EQ(done[i].LParam, uintptr_t(headers[i]));
        // The mask leaves out the prepared flag, which stays set while a header is done and can be
        // written again.
        EXPECT_EQ(HeaderFlags(headers[i]) & (WHDR_DONE | WHDR_INQUEUE), WHDR_DONE);
    }
    EXPECT_TRUE(HeaderInQueue(headers[2]));
    uint64_t position = 0;
    ASSERT_EQ(out.GetPosition(position), MMSYSERR_NOERROR);
    // The position counts bytes played, not headers returned: 200 from the finished two and 50
    // from the third.
    EXPECT_EQ(position, 250u);
    // Only 150 of these 1000 bytes are still queued, which takes the position from 250 to 400.
    sim.Advance(1000);  // the queue runs dry: the clock goes on, the position stops
    EXPECT_EQ(Messages(window).size(), 2u);
    ASSERT_EQ(out.GetPosition(position), MMSYSERR_NOERROR);
    EXPECT_EQ(position, 400u);
    EXPECT_EQ(Played(), Concatenated(4));
    // Close succeeds because the device holds no header any more; with some still queued it
    // answers WAVERR_STILLPLAYING.
    EXPECT_EQ(out.Close(), MMSYSERR_NOERROR);
    EXPECT_FALSE(out.IsOpen());
}

TEST_F(WaveOutTest, PauseKeepsTheQueueAndRestartGoesOnWhereItStopped) {
    WriteAll();
    // Header 0 is finished and header 1 is half played, so the pause falls in the middle of a
    // header.
    sim.Advance(150);
    ASSERT_EQ(out.Pause(), MMSYSERR_NOERROR);
    sim.Advance(1000);
    EXPECT_EQ(sim.Played().size(), 150u);
    EXPECT_EQ(Messages(window).size(), 1u);
    for (size_t i = 1; i < headers.size(); ++i) EXPECT_TRUE(HeaderInQueue(headers[i]));
    ASSERT_EQ(out.Restart(), MMSYSERR_NOERROR);
    sim.Advance(1000);
    EXPECT_EQ(Messages(window).size(), 3u);
    // Equality over the whole 400 bytes shows that the second half of header 1 was neither skipped
    // nor played twice across the pause.
    EXPECT_EQ(Played(), Concatenated(4));
}

TEST_F(WaveOutTest, ResetReturnsEveryQueuedHeaderAndStartsThePositionAgain) {
    WriteAll();
    // Header 0 is done and header 1 has played 30 of its 100 bytes.
    sim.Advance(130);
    ASSERT_EQ(out.Pause(), MMSYSERR_NOERROR);
    EXPECT_EQ(out.Close(), WAVERR_STILLPLAYING);  // headers still queued
    ASSERT_EQ(out.Reset(), MMSYSERR_NOERROR);
    // Nothing was read from the window before, so this holds one notice from playing (header 0)
    // and three from the reset (headers 1 to 3), in the order they were written.
    const auto done = Messages(window);
    ASSERT_EQ(done.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(done[i].LParam, uintptr_t(headers[i]));
        EXPECT_FALSE(HeaderInQueue(headers[i]));
    }
    // Starts from a value that is not the expected one, so a GetPosition that succeeded without
    // writing would be noticed.
    uint64_t position = 99;
    ASSERT_EQ(out.GetPosition(position), MMSYSERR_NOERROR);
    EXPECT_EQ(position, 0u);
    // Written again after the reset, a header plays from its first byte.
    ASSERT_EQ(out.Write(headers[1]), MMSYSERR_NOERROR);
    ASSERT_EQ(out.Restart(), MMSYSERR_NOERROR);
    // Drops the 130 bytes recorded before the reset. What follows is header 1 alone, and it would
    // start at offset 30 if the reset had kept its old progress.
    sim.ClearPlayed();
    sim.Advance(100);
    EXPECT_EQ(Played(), headers.Data(1));
    ASSERT_EQ(out.GetPosition(position), MMSYSERR_NOERROR);
    EXPECT_EQ(position, 100u);
}

TEST_F(WaveOutTest, RefusesWhatTheDeviceCannotTake) {
    // These headers are left unprepared on purpose, unlike the fixture's.
    THeaders loose(1, 10);
    EXPECT_EQ(out.Write(loose[0]), WAVERR_UNPREPARED);
    ASSERT_EQ(out.Write(headers[0]), MMSYSERR_NOERROR);
    EXPECT_EQ(out.Write(headers[0]), WAVERR_STILLPLAYING);
    EXPECT_EQ(out.UnprepareHeader(headers[0]), WAVERR_STILLPLAYING);
    // Exactly one header's length, so header 0 is finished and may be unprepared; after that it
    // needs preparing again before another Write.
    sim.Advance(100);
    EXPECT_EQ(out.UnprepareHeader(headers[0]), MMSYSERR_NOERROR);
    EXPECT_EQ(HeaderFlags(headers[0]) & WHDR_PREPARED, 0u);
    EXPECT_EQ(out.Write(headers[0]), WAVERR_UNPREPARED);

    // The simulated output can be open once at a time and out holds it, so a valid format gets as
    // far as MMSYSERR_ALLOCATED.
    TWaveOut second;
    EXPECT_EQ(second.Open(sim, WAVE_MAPPER, DefaultWaveFormat(), window), MMSYSERR_ALLOCATED);
    // Header 1 is prepared and would be accepted by out; the refusal comes from second having no
    // open device.
    EXPECT_EQ(second.Write(headers[1]), MMSYSERR_INVALHANDLE);
    // Refused before the device is asked: what no device takes.
    auto with = [](uint16_t tag, uint16_t channels, uint16_t bits, uint16_t align) {
        // Starts from a good format and changes the four fields under test; nAvgBytesPerSec keeps
        // the default's value.
        WAVEFORMATEX f = DefaultWaveFormat();
        f.wFormatTag = tag;
        f.nChannels = channels;
        f.wBitsPerSample = bits;
        f.nBlockAlign = align;
        return f;
    };
    // The first row gives two 24-bit channels a frame of 8 bytes, where 2 * 24 / 8 is 6; the fifth
    // has a consistent frame of 9 bytes but three channels. The device is still held by out, so
    // WAVERR_BADFORMAT instead of MMSYSERR_ALLOCATED shows that the format is checked first.
    for (const WAVEFORMATEX& bad : {with(1, 2, 24, 8), with(1, 2, 20, 6), with(3, 2, 64, 16),
                                    with(3, 2, 16, 4), with(1, 3, 24, 9), with(2, 2, 16, 4),
                                    with(0xFFFE, 2, 24, 6)})
        EXPECT_EQ(second.Open(sim, WAVE_MAPPER, bad, window), WAVERR_BADFORMAT)
            << bad.wFormatTag << " " << bad.wBitsPerSample << " bits";
    // An unknown device number is likewise reported ahead of the device being in use.
    EXPECT_EQ(second.Open(sim, 7, DefaultWaveFormat(), window), MMSYSERR_BADDEVICEID);
}

TEST_F(WaveOutTest, AMovedDeviceIsOneDeviceAndTheDestructorHandsEverythingBack) {
    WriteAll();
    {
        // The inner block ends the life of moved. No time has been advanced, so the four notices
        // counted after it all come from its destructor.
        TWaveOut moved(std::move(out));
        EXPECT_FALSE(out.IsOpen());
        EXPECT_TRUE(moved.IsOpen());
        // The moved-from object must refuse calls rather than act on the device that now belongs
        // to moved.
        EXPECT_EQ(out.Reset(), MMSYSERR_INVALHANDLE);
    }
    EXPECT_EQ(Messages(window).size(), 4u);
    EXPECT_FALSE(sim.OutputOpen());
    TWaveOut again;
    // Opening again succeeds only if the destructor really released the single output.
    EXPECT_EQ(again.Open(sim, WAVE_MAPPER, DefaultWaveFormat(), window), MMSYSERR_NOERROR);
}

TEST_F(WaveOutTest, AssigningOverAnOpenDeviceHandsItsHeadersBackAndClosesIt) {
    WriteAll();
    // The device that out held has to be reset and closed before out takes over the empty state,
    // or its four headers would stay queued with no owner.
    out = TWaveOut();
    EXPECT_FALSE(out.IsOpen());
    EXPECT_EQ(Messages(window).size(), 4u);
    for (size_t i = 0; i < headers.size(); ++i) EXPECT_FALSE(HeaderInQueue(headers[i]));
    EXPECT_FALSE(sim.OutputOpen());
    // Assigning an open device keeps it open under its new owner.
    TWaveOut opened;
    ASSERT_EQ(opened.Open(sim, WAVE_MAPPER, DefaultWaveFormat(), window), MMSYSERR_NOERROR);
    // Kept to compare after the move: the same handle means the open device changed owner and was
    // not closed and opened anew.
    const uintptr_t handle = opened.Handle();
    out = std::move(opened);
    EXPECT_TRUE(out.IsOpen());
    EXPECT_EQ(out.Handle(), handle);
    EXPECT_TRUE(sim.OutputOpen());
}

TEST(WaveErrorText, EveryCodeHasItsOwnTextWithinTheBuffer) {
    // The last code is not one of the named ones; it exercises the fallback text, which carries
    // the number itself.
    const MMRESULT codes[] = {MMSYSERR_ERROR,     MMSYSERR_BADDEVICEID, MMSYSERR_ALLOCATED,
                              MMSYSERR_INVALHANDLE, MMSYSERR_NODRIVER,  MMSYSERR_NOMEM,
                              MMSYSERR_INVALPARAM, WAVERR_BADFORMAT,    WAVERR_STILLPLAYING,
                              WAVERR_UNPREPARED,   12345};
    std::vector<std::string> seen;
    for (MMRESULT code : codes) {
        const std::string out = WaveOutErrorText(code);
        const std::string in = WaveInErrorText(code);
        EXPECT_FALSE(out.empty());
        EXPECT_LE(out.size(), 255u);
        EXPECT_NE(out, in) << code;
        // Each output text is compared with those of the codes before it, so two codes sharing a
        // text fail on the later one. The input text is compared just with the output text of the
        // same code.
        for (const std::string& s : seen) EXPECT_NE(s, out) << code;
        seen.push_back(out);
        EXPECT_EQ(TWaveOutException(code).what(), out);
        EXPECT_EQ(TWaveInException(code).what(), in);
    }
    EXPECT_EQ(WaveOutErrorText(12345), "Unknown audio output device error 12345");
}

TEST(WaveFormatBits, EachStandardFormatHasItsBit) {
    // A bit of 0 marks a format outside the standard set, such as the 48000 and 8000 rows.
    struct Row {
        uint32_t rate;
        uint16_t channels, bits;
        uint32_t bit;
    };
    const Row rows[] = {
        {11025, 1, 8, WAVE_FORMAT_1M08},  {11025, 2, 8, WAVE_FORMAT_1S08},
        {11025, 1, 16, WAVE_FORMAT_1M16}, {11025, 2, 16, WAVE_FORMAT_1S16},
        {22050, 1, 8, WAVE_FORMAT_2M08},  {22050, 2, 16, WAVE_FORMAT_2S16},
        {44100, 1, 8, WAVE_FORMAT_4M08},  {44100, 2, 8, WAVE_FORMAT_4S08},
        {44100, 1, 16, WAVE_FORMAT_4M16}, {44100, 2, 16, WAVE_FORMAT_4S16},
        {48000, 2, 16, 0},                {8000, 1, 8, 0},
    };
    for (const Row& r : rows) {
        const WAVEFORMATEX f = PcmFormat(r.rate, r.channels, r.bits);
        EXPECT_EQ(StandardFormatBit(f), r.bit) << r.rate << "/" << r.channels << "/" << r.bits;
        // For 44100 Hz, two channels and 16 bits this gives 2 * 16 / 8 = 4 bytes a frame and
        // 176400 bytes a second.
        EXPECT_EQ(f.nBlockAlign, r.channels * r.bits / 8);
        EXPECT_EQ(f.nAvgBytesPerSec, r.rate * f.nBlockAlign);
    }
}

TEST(WaveBackendChoice, NamesPickTheBackendAndUnknownNamesAreRefused) {
    EXPECT_EQ(CreateWaveSystem("sim")->Name(), "sim");
    EXPECT_EQ(CreateWaveSystem("portaudio")->Name(), "portaudio");
    EXPECT_THROW(CreateWaveSystem("directsound"), EUserError);
    // The variable is consulted when no name is passed. It is removed again below both to check
    // the default and to keep it from reaching later tests in this process.
    setenv("SPLICEWELL_AUDIO", "sim", 1);
    EXPECT_EQ(CreateWaveSystem()->Name(), "sim");
    unsetenv("SPLICEWELL_AUDIO");
    EXPECT_EQ(CreateWaveSystem()->Name(), "portaudio");
}

// ---- input ----------------------------------------------------------------------------------

namespace {

constexpr uint32_t kBlock = 64;

// Filled by one thread per run, the worker or the test itself in window mode, and read after that
// thread is done; it therefore has no lock of its own.
struct TCollected {
    std::vector<uint32_t> Messages;
    std::vector<uint8_t> Bytes;
    std::vector<uint32_t> Lengths;  // dwBytesRecorded of each data notice
};

// What the recording thread does with each notice: keep the bytes, give the buffer back
// unless stopping, end at the close notice.
// Stopping is set under the lock the consumer holds while it hands a buffer back, so no buffer
// can go back to the device after the reset that follows (the close would then fail).
struct THandBack {
    std::mutex Lock;
    bool Stopping = false;
};

// The bytes are copied before the buffer goes back, since the device may overwrite it as soon as
// AddBuffer is called. Open and close notices are noted in Messages and carry no header to read.
void Consume(TCollected& got, const TMessage& m, TWaveIn& in, THandBack& handBack) {
    got.Messages.push_back(m.Msg);
    if (m.Msg != MM_WIM_DATA) return;
    auto* header = reinterpret_cast<WAVEHDR*>(m.LParam);
    got.Lengths.push_back(header->dwBytesRecorded);
    got.Bytes.insert(got.Bytes.end(), header->lpData, header->lpData + header->dwBytesRecorded);
    std::lock_guard lock(handBack.Lock);
    if (!handBack.Stopping) in.AddBuffer(header);
}

// Re-posts to the thread whose queue is the instance, as the indirect mode's callback does.
void RepostToThread(HWAVEIN device, uint32_t msg, uintptr_t instance, uintptr_t p1, uintptr_t) {
    // The header pointer arrives in p1 and is passed on as LParam, which is where Consume looks
    // for it in all three modes.
    reinterpret_cast<TMessageQueue*>(instance)->PostMessage(msg, device, p1);
}

class WaveInModeTest : public ::testing::TestWithParam<TWaveCallback::TKind> {};

}  // namespace

TEST_P(WaveInModeTest, DeliversTheFileDataInOrderThenTheCloseNotice) {
    Bytes data(1000);
    // Multiplying by 13 alone repeats after 256 bytes; adding i / 256 shifts each run, so byte 0
    // is 0 and byte 256 is 1. A block that is lost or swapped with one 256 bytes away still shows.
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 13 + i / 256);
    TempFile wav(Wav(2, 44100, 16, data));

    TSimWaveSystem sim;
    ASSERT_TRUE(sim.SetInputFile(wav.path()));
    // Declared before in, so it outlives the device that posts to it.
    TMessageQueue queue;  // the window's or the thread's
    const TWaveCallback::TKind kind = GetParam();
    // Window and Thread post to the queue directly, while Function reaches the same queue through
    // RepostToThread with its address as the instance value. The checks at the end can thus be the
    // same for all modes.
    const TWaveCallback callback =
        kind == TWaveCallback::TKind::Window   ? TWaveCallback::Window(queue)
        : kind == TWaveCallback::TKind::Thread ? TWaveCallback::Thread(queue)
                                               : TWaveCallback::Function(&RepostToThread, uintptr_t(&queue));
    TWaveIn in;
    ASSERT_EQ(in.Open(sim, WAVE_MAPPER, DefaultWaveFormat(), callback), MMSYSERR_NOERROR);
    THeaders headers(4, kBlock);
    // All four buffers are queued before Start, so the first captured byte has a place to go.
    for (size_t i = 0; i < headers.size(); ++i) {
        ASSERT_EQ(in.PrepareHeader(headers[i]), MMSYSERR_NOERROR);
        ASSERT_EQ(in.AddBuffer(headers[i]), MMSYSERR_NOERROR);
    }

    THandBack handBack;
    TCollected got;
    std::thread worker;
    // In window mode the test thread reads the queue itself through windowDrain; the other modes
    // get a reader thread, as a recording thread would be.
    if (kind != TWaveCallback::TKind::Window) {
        worker = std::thread([&] {
            TMessage m;
            // The time limit makes the worker end if the close notice does not come, so the join
            // below cannot hang on it.
            while (queue.Get(m, 5000)) {
                Consume(got, m, in, handBack);
                if (m.Msg == MM_WIM_CLOSE) break;
            }
        });
    }
    auto windowDrain = [&] {
        // With a worker running, a second reader here would take notices away from it and write to
        // got from two threads.
        if (kind != TWaveCallback::TKind::Window) return;
        TMessage m;
        while (queue.TryGet(m)) Consume(got, m, in, handBack);
    };

    ASSERT_EQ(in.Start(), MMSYSERR_NOERROR);
    // Whole blocks, then a part block that only the reset hands back.
    const uint32_t captured = 15 * kBlock + 40;
    for (uint32_t done = 0; done < captured;) {
        // The clock must not overtake the consumer: each buffer is back before it advances.
        for (int wait = 0; wait < 50000; ++wait) {
            // Waits until the device has all four buffers again, for at most 50000 rounds of at
            // least 100 microseconds. In window mode windowDrain has already given them back, so
            // the first round passes.
            bool all = true;
            for (size_t i = 0; i < headers.size(); ++i) all = all && HeaderInQueue(headers[i]);
            if (all) break;
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        // Steps are 64 / 2 + 7 = 39 bytes, so block ends fall inside steps: the first block fills
        // during the second step, at 64 of 78. A step is shorter than a block and can complete one
        // buffer at most.
        const uint32_t step = std::min<uint32_t>(kBlock / 2 + 7, captured - done);
        sim.Advance(step);
        done += step;
        windowDrain();
    }
    // Read before the reset, because a reset may start the position again, as it does for the
    // output device.
    uint64_t position = 0;
    ASSERT_EQ(in.GetPosition(position), MMSYSERR_NOERROR);
    {
        // The lock must be released before the drain below: in window mode Consume takes the same
        // mutex on this very thread, and a std::mutex cannot be locked twice by one thread.
        std::lock_guard lock(handBack.Lock);
        handBack.Stopping = true;
    }
    ASSERT_EQ(in.Reset(), MMSYSERR_NOERROR);
    windowDrain();
    // The reset has handed every buffer back, so the close goes through.
    ASSERT_EQ(in.Close(), MMSYSERR_NOERROR);
    // The close notice is posted by Close, so window mode needs this further drain to see it.
    windowDrain();
    // Joining first makes the worker's writes to got visible here and ends them.
    if (worker.joinable()) worker.join();

    ASSERT_GE(got.Messages.size(), 2u);
    EXPECT_EQ(got.Messages.front(), MM_WIM_OPEN);
    EXPECT_EQ(got.Messages.back(), MM_WIM_CLOSE);
    for (size_t i = 1; i + 1 < got.Messages.size(); ++i) EXPECT_EQ(got.Messages[i], MM_WIM_DATA);
    // Every captured byte arrives once and in order: the file's data, then silence.
    Bytes expected(data.begin(), data.end());
    // captured is 15 * 64 + 40 = 1000, the length of the data, so no zeros are added with these
    // numbers; a longer capture would expect them.
    expected.resize(captured, 0);
    EXPECT_EQ(position, captured);
    EXPECT_EQ(got.Bytes, expected);
    // Full buffers first; the part block comes with the reset, the empty ones after it.
    ASSERT_GE(got.Lengths.size(), 16u);
    for (size_t i = 0; i < 15; ++i) EXPECT_EQ(got.Lengths[i], kBlock);
    EXPECT_EQ(got.Lengths[15], 40u);
    for (size_t i = 16; i < got.Lengths.size(); ++i) EXPECT_EQ(got.Lengths[i], 0u);
}

INSTANTIATE_TEST_SUITE_P(Modes, WaveInModeTest,
                         ::testing::Values(TWaveCallback::TKind::Window, TWaveCallback::TKind::Function,
                                           TWaveCallback::TKind::Thread),
                         [](const auto& info) {
                             // The names become part of the test names, where gtest accepts
                             // letters, digits and underscores.
                             switch (info.param) {
                                 case TWaveCallback::TKind::Window: return std::string("Window");
                                 case TWaveCallback::TKind::Function: return std::string("IndirectThread");
                                 case TWaveCallback::TKind::Thread: return std::string("DirectThread");
                             }
                             // Not reached for the three kinds listed above; it gives the lambda a
                             // result on every path.
                             return std::string();
                         });

TEST(WaveIn, CapabilitiesFormatQueryAndCloseWithBuffersQueued) {
    TSimWaveSystem sim;
    // The device now takes the two formats with these bits and no others, including formats that
    // have no standard bit at all.
    sim.InputFormats = WAVE_FORMAT_4S16 | WAVE_FORMAT_1M08;
    sim.InputAcceptsOthers = false;
    ASSERT_EQ(sim.InNumDevs(), 1u);
    WAVEINCAPS caps;
    ASSERT_EQ(sim.InGetDevCaps(0, caps), MMSYSERR_NOERROR);
    EXPECT_STREQ(caps.szPname, "Simulated input");
    EXPECT_EQ(caps.dwFormats, WAVE_FORMAT_4S16 | WAVE_FORMAT_1M08);
    EXPECT_EQ(sim.InGetDevCaps(3, caps), MMSYSERR_BADDEVICEID);

    EXPECT_EQ(TWaveIn::QueryFormat(sim, WAVE_MAPPER, PcmFormat(44100, 2, 16)), MMSYSERR_NOERROR);
    EXPECT_EQ(TWaveIn::QueryFormat(sim, WAVE_MAPPER, PcmFormat(11025, 1, 8)), MMSYSERR_NOERROR);
    // 22050 Hz stereo has a standard bit, but not one the device offers; the 48000 Hz format after
    // it has no bit to offer.
    EXPECT_EQ(TWaveIn::QueryFormat(sim, WAVE_MAPPER, PcmFormat(22050, 2, 16)), WAVERR_BADFORMAT);
    EXPECT_EQ(TWaveIn::QueryFormat(sim, WAVE_MAPPER, PcmFormat(48000, 2, 16)), WAVERR_BADFORMAT);
    EXPECT_EQ(TWaveIn::QueryFormat(sim, WAVE_MAPPER, PcmFormat(44100, 2, 24)), WAVERR_BADFORMAT);

    TMessageQueue window;
    TWaveIn in;
    // A query opens nothing: the one device is still free.
    ASSERT_EQ(in.Open(sim, WAVE_MAPPER, PcmFormat(44100, 2, 16), TWaveCallback::Window(window)),
              MMSYSERR_NOERROR);
    THeaders headers(2, 16);
    for (size_t i = 0; i < 2; ++i) {
        ASSERT_EQ(in.PrepareHeader(headers[i]), MMSYSERR_NOERROR);
        ASSERT_EQ(in.AddBuffer(headers[i]), MMSYSERR_NOERROR);
    }
    // Start was not called: buffers that are merely queued are enough to block Close and
    // UnprepareHeader.
    EXPECT_EQ(in.Close(), WAVERR_STILLPLAYING);
    EXPECT_EQ(in.UnprepareHeader(headers[0]), WAVERR_STILLPLAYING);
    ASSERT_EQ(in.Reset(), MMSYSERR_NOERROR);
    EXPECT_EQ(in.UnprepareHeader(headers[0]), MMSYSERR_NOERROR);
    // Header 1 is still prepared here. Close asks for the buffers to be handed back, not for them
    // to be unprepared.
    EXPECT_EQ(in.Close(), MMSYSERR_NOERROR);
    // One open notice, one data notice for each buffer the reset returned, and one close notice;
    // the refused Close has posted nothing.
    const auto all = Messages(window);
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0].Msg, MM_WIM_OPEN);
    EXPECT_EQ(all[1].Msg, MM_WIM_DATA);
    EXPECT_EQ(all[2].Msg, MM_WIM_DATA);
    EXPECT_EQ(all[3].Msg, MM_WIM_CLOSE);
}

TEST(MessageQueue, ManyThreadsPostAndOneReaderGetsEveryMessageOnceInEachThreadsOrder) {
    TMessageQueue queue;
    constexpr int kThreads = 4;
    constexpr uintptr_t kEach = 200;  // below the capacity together, so none is refused
    std::vector<std::thread> posters;
    // Atomic because the four posting threads count in it together; it is read after they are
    // joined.
    std::atomic<int> refused{0};
    for (int t = 0; t < kThreads; ++t)
        posters.emplace_back([&, t] {
            for (uintptr_t i = 0; i < kEach; ++i)
                if (!queue.PostMessage(0x400, uintptr_t(t), i)) ++refused;
        });
    // The next number expected from each thread. Threads may interleave in any way, but the
    // numbers of one thread must come as 0, 1, 2 and so on, which catches loss, repeats and
    // reordering alike.
    std::array<uintptr_t, kThreads> next{};
    TMessage m;
    size_t got = 0;
    while (got < kThreads * kEach && queue.Get(m, 5000)) {
        // WParam is used as an index on the next line, so a value out of range must stop the test
        // first.
        ASSERT_LT(m.WParam, uintptr_t(kThreads));
        EXPECT_EQ(m.LParam, next[m.WParam]++);
        ++got;
    }
    for (auto& p : posters) p.join();
    EXPECT_EQ(refused.load(), 0);
    EXPECT_EQ(got, kThreads * kEach);
    EXPECT_FALSE(queue.Get(m, 10));  // nothing more, and the wait ends
}

TEST(MessageQueue, AFullQueueRefusesAndRecoversOnceRead) {
    TMessageQueue queue;
    for (size_t i = 0; i < TMessageQueue::Capacity; ++i) ASSERT_TRUE(queue.PostMessage(1, 0, i));
    // A full queue drops the new message and not the oldest: the first one read below is still
    // number 0. That single read makes room for one more post.
    EXPECT_FALSE(queue.PostMessage(1, 0, 9999));
    TMessage m;
    ASSERT_TRUE(queue.TryGet(m));
    EXPECT_EQ(m.LParam, 0u);
    EXPECT_TRUE(queue.PostMessage(1, 0, 9999));
}
