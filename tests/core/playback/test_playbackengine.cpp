// The playback engine with the simulated output device and no window: what is played from
// the marker in each format, pause and resume, fast forward, Back and Skip, seeks while
// playing and paused, Stop, the stop by itself at the end of the data, failing device calls,
// and the refill thread working while the commanding thread does not. The test's loop stands
// in for the window's message pump.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>
#include <memory>
#include <string>
#include <vector>

#include "core/audio/DocumentTesting.h"
#include "device/WaveDeviceSim.h"
#include "playback/PlaybackEngine.h"
#include "core/playback/PlaybackTesting.h"
#include "support/RepairedSide.h"

using namespace sw;
using namespace swtest;

namespace {

constexpr uint32_t kSecond = 176400;  // of CD audio

// dest word i := src word 2i, over whole 8-byte pairs.
Bytes EveryOtherWord(const Bytes& src, size_t from, size_t to) {
    Bytes out;
    // A last pair shorter than 8 bytes is dropped. From 0 to 20 this copies bytes 0 to 3 and 8 to
    // 11, and leaves out 16 to 19.
    for (size_t i = from; i + 8 <= to; i += 8) out.insert(out.end(), src.begin() + long(i), src.begin() + long(i) + 4);
    return out;
}

// Keeps what the engine reports; its message pump is the test's queue.
class TRecordingHost : public TPlaybackHost {
public:
    explicit TRecordingHost(TMessageQueue& queue) : fQueue(queue) {}
    void PlayStateChanged(TPlayState state) override {
        states.push_back(state);
        Reported();
    }
    void FastForwardChanged(bool on) override {
        fastForward.push_back(on);
        Reported();
    }
    void PlayPositionMoved(uint64_t position) override { positions.push_back(position); }
    void PlaybackError(const std::string& message) override { errors.push_back(message); }
    // Hands the engine's reports waiting in the queue back to it, as the window's loop does.
    void DeliverReports() {
        TMessage message;
        while (fQueue.TryGet(message)) engine->HandleMessage(message);
    }
    // Waits up to 5 s for the next report and hands it back; false when none came.
    bool DeliverNextReport() {
        TMessage message;
        return fQueue.Get(message, 5000) && engine->HandleMessage(message);
    }
    void Clear() {
        states.clear();
        fastForward.clear();
        positions.clear();
        errors.clear();
    }

    TPlaybackEngine* engine = nullptr;
    std::vector<TPlayState> states;
    std::vector<bool> fastForward;
    std::vector<uint32_t> positions;
    std::vector<std::string> errors;
    // Run from inside the next state or fast forward report, once.
    std::function<void()> onNextReport;

private:
    void Reported() {
        if (auto run = std::move(onNextReport)) {
            onNextReport = nullptr;
            run();
        }
    }

    TMessageQueue& fQueue;
};

// Asks done every millisecond until it holds or 5 s have passed; whether it held.
bool WaitFor(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

class PlaybackEngineTest : public ::testing::Test {
protected:
    void SetUp() override { host.engine = &engine; }

    void Open(const Bytes& wav, const Bytes& audio) {
        engine.Stop();
        doc.FWaveFile.Close();
        doc = TWaveDocument();
        data = audio;
        file = std::make_unique<TempFile>(wav);
        TRecordingObserver observer;
        OpenWaveDocument(doc, file->path(), observer);
        tracks.Clear();
        std::string base = doc.FBaseName;
        tracks.Reset(base, doc.FDataSize, 0);
        sim.ClearPlayed();
        host.Clear();
    }
    void OpenCd(uint32_t bytes) {
        const Bytes audio = Pattern(bytes);
        Open(WavWithTags(2, 44100, 16, audio), audio);
    }
    void Split(uint32_t at) {
        tracks.Split(at, doc.FSectorBytes, doc.FDataSize, doc.FBaseName, {});
    }
    // Moves the device clock on, lets the engine refill what came back and hands its reports
    // back, as the window's loop does.
    void Run(uint32_t bytes) {
        sim.Advance(bytes);
        engine.WaitForRefills();
        host.DeliverReports();
    }
    // Plays until the engine has stopped by itself (a bounded number of steps).
    void RunToEnd() {
        for (int i = 0; i < 1000 && engine.State() != TPlayState::Stopped; ++i) Run(kBlock);
    }
    Bytes Played() const { return {sim.Played().begin(), sim.Played().end()}; }
    Bytes DataFrom(size_t from, size_t to = SIZE_MAX) const {
        return {data.begin() + long(std::min(from, data.size())), data.begin() + long(std::min(to, data.size()))};
    }
    void ExpectAllHeadersReturned() {
        for (int i = 0; i < TWaveBufferPool::size(); ++i) {
            const uint32_t flags = HeaderFlags(buffers[i]);
            EXPECT_EQ(flags & (WHDR_INQUEUE | WHDR_PREPARED), 0u) << "header " << i;
        }
        EXPECT_FALSE(sim.OutputOpen());
        EXPECT_FALSE(engine.Device().IsOpen());
    }
    size_t QueuedFrom(uint32_t position) const {
        return std::min<size_t>(TWaveBufferPool::size(), (data.size() - std::min<size_t>(position, data.size()) + kBlock - 1) / kBlock);
    }

    TSimWaveSystem sim;
    TMessageQueue queue;
    TWaveBufferPool buffers;
    TWaveDocument doc;
    TTrackList tracks;
    TRecordingHost host{queue};
    // Declared after everything it refers to, so those members are built before it and destroyed
    // after it.
    TPlaybackEngine engine{doc, tracks, buffers, sim, queue, host};
    // Owns the file on disk that the document reads, so it is replaced only after the old document
    // has been closed.
    std::unique_ptr<TempFile> file;
    Bytes data;
};

using States = std::vector<TPlayState>;
constexpr TPlayState kStopped = TPlayState::Stopped;
constexpr TPlayState kPlaying = TPlayState::Playing;
constexpr TPlayState kPaused = TPlayState::Paused;

}  // namespace

TEST_F(PlaybackEngineTest, PlaysTheDataChunkFromTheRoundedMarkerAndStopsByItselfAtItsEnd) {
    struct Row {
        const char* name;
        uint16_t channels, bits;
        uint32_t rate, dataBytes, marker;
    };
    const Row rows[] = {
        {"cd from the start", 2, 16, 44100, 3 * kBlock + 1000, 0},
        {"cd marker not on a word", 2, 16, 44100, 3 * kBlock + 1000, 2352 * 3 + 6},
        {"16-bit mono marker on an odd byte", 1, 16, 22050, 2 * kBlock + 10, 4097},
        {"8-bit stereo", 2, 8, 11025, kBlock + 2, 2},
        {"8-bit mono odd size", 1, 8, 22050, 2 * kBlock + 333, 4097},
        {"shorter than a block", 2, 16, 44100, 2352 * 2, 0},
        {"exactly the pool", 2, 16, 44100, 40 * kBlock, 0},
        {"more than the pool holds", 2, 16, 44100, 40 * kBlock + 7, kBlock - 3},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const Bytes audio = Pattern(r.dataBytes);
        Open(WavWithTags(r.channels, r.rate, r.bits, audio), audio);
        // 2352 * 3 + 6 is 7062 and becomes 7060; 4097 becomes 4096, even in 8-bit mono where each
        // byte is a frame. PlayFrom differs: it rounds to the format's own frame.
        const uint32_t base = r.marker & ~3u;  // a word, not a block, as the start has always done
        const size_t writesBefore = sim.WriteLengths().size();
        engine.Play(r.marker);
        ASSERT_EQ(engine.State(), kPlaying);
        EXPECT_EQ(engine.PlayBase(), base);
        // No notice has been delivered yet, so Play itself must have filled the queue.
        EXPECT_EQ(sim.QueuedOutput(), QueuedFrom(base));
        RunToEnd();
        EXPECT_EQ(engine.State(), kStopped);
        EXPECT_EQ(host.states, (States{kPlaying, kStopped}));
        // Exactly the data from the rounded marker: no tag byte, nothing twice.
        EXPECT_EQ(Played(), DataFrom(base));
        // Whole blocks, then the last one at its true length.
        const std::vector<uint32_t> writes(sim.WriteLengths().begin() + long(writesBefore),
                                           sim.WriteLengths().end());
        const uint32_t left = r.dataBytes - base;
        // Rounded up, so a partial block counts as a write. The first row has 106840 bytes left:
        // three writes of 35280, then one of 1000.
        ASSERT_EQ(writes.size(), (left + kBlock - 1) / kBlock);
        for (size_t i = 0; i + 1 < writes.size(); ++i) EXPECT_EQ(writes[i], kBlock);
        EXPECT_EQ(writes.back(), left - (writes.size() - 1) * kBlock);
        // One report per returned buffer, the last one at the end of the data.
        ASSERT_EQ(host.positions.size(), writes.size());
        // The reported place never goes backwards, which a position line drawn from it relies on.
        EXPECT_TRUE(std::is_sorted(host.positions.begin(), host.positions.end()));
        EXPECT_EQ(host.positions.back(), r.dataBytes);
        EXPECT_TRUE(host.errors.empty());
        EXPECT_EQ(engine.GetPlayPosition(), 0u);
        ExpectAllHeadersReturned();
    }
}

TEST_F(PlaybackEngineTest, NothingLeftToPlayKeepsPlayingSilently) {
    struct Row {
        const char* name;
        uint32_t dataBytes, marker;
    };
    const Row rows[] = {
        {"empty data chunk", 0, 0},
        {"marker at the end of the data", 4 * kBlock, 4 * kBlock},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const Bytes audio = Pattern(r.dataBytes);
        Open(WavWithTags(2, 44100, 16, audio), audio);
        const size_t writesBefore = sim.WriteLengths().size();
        engine.Play(r.marker);
        EXPECT_EQ(engine.State(), kPlaying);
        Run(kBlock);
        EXPECT_EQ(sim.WriteLengths().size(), writesBefore);
        EXPECT_TRUE(sim.Played().empty());
        EXPECT_TRUE(host.positions.empty());
        EXPECT_EQ(engine.State(), kPlaying);  // no buffer comes back to tell the end
        // Needed here, since the engine would otherwise stay in the playing state into the next
        // row.
        engine.Stop();
        ExpectAllHeadersReturned();
    }
}

TEST_F(PlaybackEngineTest, PauseHoldsThePlaceAndPauseOrPlayResumes) {
    OpenCd(4 * kBlock);
    engine.Play(0);
    // Uses up the first of the four buffers and 100 bytes of the second. All the data was queued
    // at the start, so nothing refills and three buffers remain.
    Run(kBlock + 100);
    for (const char* resume : {"pause", "play"}) {
        SCOPED_TRACE(resume);
        engine.Pause();
        ASSERT_EQ(engine.State(), kPaused);
        EXPECT_TRUE(sim.OutputPaused());
        const size_t before = sim.Played().size();
        const uint32_t heard = engine.GetPlayPosition();
        // The clock moves on while paused, yet neither the played bytes nor the position may
        // change.
        Run(kBlock);
        EXPECT_EQ(sim.Played().size(), before);
        EXPECT_EQ(engine.GetPlayPosition(), heard);
        EXPECT_EQ(sim.QueuedOutput(), 3u);
        if (resume == std::string("pause"))
            engine.Pause();
        else
            engine.Play(2 * kBlock);  // the marker is not where a resume goes
        EXPECT_EQ(engine.State(), kPlaying);
        // Stays inside the second buffer, at byte 1100 of it, so the second pass finds three
        // buffers queued as well.
        Run(1000);
    }
    RunToEnd();
    EXPECT_EQ(Played(), data);  // nothing lost, nothing repeated across the pauses
    // One pause and one resume for each pass of the loop, with no extra report for either way of
    // resuming.
    EXPECT_EQ(host.states, (States{kPlaying, kPaused, kPlaying, kPaused, kPlaying, kStopped}));
}

TEST_F(PlaybackEngineTest, PlayWhilePlayingStartsAgainAtTheMarker) {
    OpenCd(8 * kBlock);
    engine.Play(0);
    Run(kBlock + 40);
    sim.ClearPlayed();
    // Two bytes into a 4-byte frame: 105842 is rounded down to 105840.
    engine.Play(3 * kBlock + 2);
    EXPECT_EQ(engine.State(), kPlaying);
    EXPECT_EQ(engine.PlayBase(), 3 * kBlock);  // a seek: rounded to a block
    Run(900);
    EXPECT_EQ(Played(), DataFrom(3 * kBlock, 3 * kBlock + 900));
    // The state never left playing, so the restart is not reported a second time.
    EXPECT_EQ(host.states, States{kPlaying});
}

TEST_F(PlaybackEngineTest, FastForwardPlaysEveryOtherWordFromTheHeardPositionAtTwiceTheRate) {
    OpenCd(12 * kBlock);
    engine.Play(0);
    Run(2 * kBlock + 6);  // a position off the block grid
    const uint32_t a = (2 * kBlock + 6) / 4 * 4;
    sim.ClearPlayed();
    engine.FastForward();
    ASSERT_TRUE(engine.FastForwardOn());
    EXPECT_EQ(host.fastForward, std::vector<bool>{true});
    EXPECT_EQ(engine.PlayBase(), a);
    engine.WaitForRefills();  // the reset's notices refill the headers
    Run(kBlock);
    EXPECT_EQ(engine.GetPlayPosition(), a + 2 * kBlock);
    RunToEnd();
    EXPECT_EQ(Played(), EveryOtherWord(data, a, data.size()));
    // The stop by itself switched it off.
    EXPECT_FALSE(engine.FastForwardOn());
    EXPECT_EQ(host.fastForward, (std::vector<bool>{true, false}));
    EXPECT_EQ(host.states, (States{kPlaying, kStopped}));
}

TEST_F(PlaybackEngineTest, FastForwardOffGoesOnAtNormalSpeedAndPausedItIsLeftAlone) {
    OpenCd(12 * kBlock);
    engine.Play(0);
    Run(kBlock);
    engine.FastForward();
    engine.WaitForRefills();
    Run(kBlock);  // two blocks of the file heard
    ASSERT_EQ(engine.GetPlayPosition(), 3 * kBlock);
    engine.Pause();
    engine.FastForward();  // nothing while paused
    EXPECT_TRUE(engine.FastForwardOn());
    EXPECT_EQ(host.fastForward, std::vector<bool>{true});
    engine.Pause();
    sim.ClearPlayed();
    engine.FastForward();
    EXPECT_FALSE(engine.FastForwardOn());
    EXPECT_EQ(engine.PlayBase(), 3 * kBlock);
    engine.WaitForRefills();
    Run(1000);
    EXPECT_EQ(Played(), DataFrom(3 * kBlock, 3 * kBlock + 1000));
    EXPECT_EQ(engine.GetPlayPosition(), 3 * kBlock + 1000);
}

// The margin is 0.25 s: with less than 44100 bytes heard since the track's start, Back goes to the
// previous track, and from 44100 on to the start of the same one. So 44096 leads to track 2 and
// 44100 to track 3. On track 1 both cases end at 0.
TEST_F(PlaybackEngineTest, BackAndSkipMoveBetweenTracks) {
    // Tracks at 0, 1 s and 2 s of a 4 s CD-format file; Back's margin is 44100 bytes.
    struct Row {
        const char* name;
        uint32_t from;   // marker to play from
        uint32_t heard;  // bytes played before the command
        bool back;
        int64_t target;  // expected play base afterwards; -1: unchanged
    };
    const Row rows[] = {
        {"back 0.2 s into track 3", 2 * kSecond, kBlock, true, kSecond},
        {"back just inside the margin", 2 * kSecond, 44100 - 4, true, kSecond},
        {"back just past the margin", 2 * kSecond, 44100, true, 2 * kSecond},
        {"back 0.3 s into track 3", 2 * kSecond, 52920, true, 2 * kSecond},
        {"back on track 1", 0, 17640, true, 0},
        {"back at the very start", 0, 0, true, 0},
        {"skip from track 1", 0, 1000, false, kSecond},
        {"skip from track 2", kSecond, 1000, false, 2 * kSecond},
        {"skip on the last track", 2 * kSecond, 1000, false, -1},
    };
    OpenCd(4 * kSecond);
    Split(kSecond);
    Split(2 * kSecond);
    ASSERT_EQ(tracks.Count(), 3u);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        engine.Play(r.from);
        ASSERT_EQ(engine.State(), kPlaying);
        Run(r.heard);
        sim.ClearPlayed();
        // Read before the command, so the rows with -1 can check that the base did not move.
        const uint32_t base = engine.PlayBase();
        r.back ? engine.Back() : engine.Skip();
        const uint32_t expected = r.target < 0 ? base : uint32_t(r.target);
        EXPECT_EQ(engine.PlayBase(), expected);
        EXPECT_EQ(engine.State(), kPlaying);
        Run(500);
        // From the new place, or on from where it was.
        const uint32_t from = r.target < 0 ? r.from + r.heard : expected;
        EXPECT_EQ(Played(), DataFrom(from, from + 500));
        engine.Stop();
    }
}

TEST_F(PlaybackEngineTest, BackAndSkipDoNothingPausedOrWithoutTracks) {
    OpenCd(4 * kSecond);
    Split(kSecond);
    Split(2 * kSecond);
    engine.Play(2 * kSecond);
    Run(kBlock);
    engine.Pause();
    engine.Back();
    engine.Skip();
    EXPECT_EQ(engine.PlayBase(), 2 * kSecond);
    EXPECT_EQ(engine.State(), kPaused);
    engine.Pause();
    // Taken away while the sound is running: with no tracks there is nowhere to jump to, and both
    // commands must leave playback untouched.
    tracks.Clear();
    engine.Back();
    engine.Skip();
    EXPECT_EQ(engine.PlayBase(), 2 * kSecond);
    EXPECT_EQ(engine.State(), kPlaying);
    // No reset happened: the sound goes on where it was.
    sim.ClearPlayed();
    Run(500);
    EXPECT_EQ(Played(), DataFrom(2 * kSecond + kBlock, 2 * kSecond + kBlock + 500));
}

// The target is rounded down to a whole frame of the format: 4 bytes for CD, 2 for 16-bit mono, 1
// for 8-bit mono. So 1001 becomes 1000 in the one and stays 1001 in the other, and kSecond + 6
// becomes kSecond + 4.
TEST_F(PlaybackEngineTest, SeeksWhilePlayingAndPausedPlayFromTheBlockAtThePosition) {
    struct Row {
        const char* name;
        uint16_t channels, bits;
        bool paused;
        uint32_t to, expectedBase;
    };
    const Row rows[] = {
        {"cd playing", 2, 16, false, kSecond + 6, kSecond + 4},
        {"cd paused", 2, 16, true, 3 * kSecond + 3, 3 * kSecond},
        {"16-bit mono paused", 1, 16, true, 1001, 1000},
        {"8-bit mono playing", 1, 8, false, 1001, 1001},
        {"cd near the end", 2, 16, false, 4 * kSecond - 100, 4 * kSecond - 100},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const Bytes audio = Pattern(4 * kSecond);
        Open(WavWithTags(r.channels, 44100, r.bits, audio), audio);
        engine.Play(0);
        Run(kBlock + 12);
        if (r.paused) engine.Pause();
        sim.ClearPlayed();
        // Nothing is pumped by the test between this call and the checks, so the reset, the refill
        // and the return to the paused state must all be complete when it returns.
        engine.PlayFrom(r.to);
        EXPECT_EQ(engine.PlayBase(), r.expectedBase);
        EXPECT_EQ(engine.State(), r.paused ? kPaused : kPlaying);
        EXPECT_EQ(sim.OutputPaused(), r.paused);
        EXPECT_EQ(engine.GetPlayPosition(), r.expectedBase);
        // Every header refilled from the new place, as far as the data goes.
        EXPECT_EQ(sim.QueuedOutput(), QueuedFrom(r.expectedBase));
        EXPECT_TRUE(sim.Played().empty());  // the reset played nothing
        Run(700);
        // Near the end only 100 of the 700 bytes exist; paused, none may be heard.
        EXPECT_EQ(sim.Played().size(), r.paused ? 0u : std::min<size_t>(700, data.size() - r.expectedBase));
        if (r.paused) {
            // Resumes, to show that the data queued during the pause is what comes out.
            engine.Pause();
            Run(700);
        }
        EXPECT_EQ(Played(), DataFrom(r.expectedBase, r.expectedBase + 700));
        EXPECT_TRUE(host.errors.empty());
        engine.Stop();
    }
}

TEST_F(PlaybackEngineTest, ASeekPastTheEndPlaysNothingButKeepsPlaying) {
    OpenCd(4 * kBlock);
    engine.Play(0);
    Run(100);
    engine.PlayFrom(4 * kBlock + 4000);  // as a drag beyond the strip's right edge gives
    EXPECT_EQ(engine.State(), kPlaying);
    EXPECT_EQ(sim.QueuedOutput(), 0u);
    sim.ClearPlayed();
    Run(kBlock);
    EXPECT_TRUE(sim.Played().empty());
    engine.PlayFrom(kBlock);  // and dragging back brings the sound back
    Run(10);
    EXPECT_EQ(Played(), DataFrom(kBlock, kBlock + 10));
    // Running dry and coming back are not changes of state, so only the first start is reported.
    EXPECT_EQ(host.states, States{kPlaying});
}

TEST_F(PlaybackEngineTest, ASeekThatFailsIsReportedAndLeavesTheDeviceAlone) {
    OpenCd(60 * kBlock);
    engine.Play(0);
    Run(kBlock);
    doc.FWaveFile.Close();  // every seek fails from here on
    const size_t writes = sim.WriteLengths().size();
    const size_t queued = sim.QueuedOutput();
    engine.PlayFrom(2 * kBlock);
    EXPECT_EQ(host.errors, std::vector<std::string>{"Seek failed on WAV file"});
    EXPECT_EQ(engine.State(), kPlaying);
    EXPECT_EQ(engine.PlayBase(), 0u);
    EXPECT_EQ(engine.GetPlayPosition(), kBlock);  // what is heard, not where the seek went
    EXPECT_EQ(sim.QueuedOutput(), queued);
    EXPECT_EQ(sim.WriteLengths().size(), writes);
    sim.ClearPlayed();
    Run(300);
    EXPECT_EQ(Played(), DataFrom(kBlock, kBlock + 300));
    engine.Stop();
    ExpectAllHeadersReturned();
}

TEST_F(PlaybackEngineTest, ASeekWhilePausedOnADeviceThatWillNotPauseAgainPlays) {
    OpenCd(12 * kBlock);
    engine.Play(0);
    Run(kBlock);
    engine.Pause();
    sim.Faults.PauseOut = MMSYSERR_ERROR;
    // The seek has to pause the device again after its reset. When that is refused the sound is
    // running, and the engine reports playing to match it.
    engine.PlayFrom(2 * kBlock);
    EXPECT_EQ(engine.State(), kPlaying);
    EXPECT_EQ(host.states, (States{kPlaying, kPaused, kPlaying}));
    sim.Faults.PauseOut = MMSYSERR_NOERROR;
}

TEST_F(PlaybackEngineTest, StopReturnsEveryHeaderInEachState) {
    struct Row {
        const char* name;
        bool pause, fast;
    };
    const Row rows[] = {{"playing", false, false}, {"paused", true, false}, {"fast forward", false, true},
                        {"fast forward paused", true, true}};
    OpenCd(60 * kBlock);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        host.Clear();
        engine.Play(0);
        Run(kBlock / 2);
        if (r.fast) engine.FastForward();
        if (r.pause) engine.Pause();
        engine.Stop();
        EXPECT_EQ(engine.State(), kStopped);
        EXPECT_EQ(host.states.back(), kStopped);
        EXPECT_FALSE(engine.FastForwardOn());
        EXPECT_EQ(host.fastForward, r.fast ? (std::vector<bool>{true, false}) : std::vector<bool>{});
        ExpectAllHeadersReturned();
        // Late notices are ignored: nothing is written after Stop.
        const size_t writes = sim.WriteLengths().size();
        engine.WaitForRefills();
        host.DeliverReports();
        Run(kBlock);
        EXPECT_EQ(sim.WriteLengths().size(), writes);
        EXPECT_EQ(engine.GetPlayPosition(), 0u);
    }
}

TEST_F(PlaybackEngineTest, CommandsWhileStoppedDoNothing) {
    OpenCd(4 * kBlock);
    engine.Pause();
    engine.FastForward();
    engine.Back();
    engine.Skip();
    engine.PlayFrom(kBlock);
    engine.Stop();
    EXPECT_EQ(engine.State(), kStopped);
    EXPECT_FALSE(engine.FastForwardOn());
    EXPECT_FALSE(sim.OutputOpen());
    EXPECT_TRUE(sim.WriteLengths().empty());
    EXPECT_TRUE(host.states.empty());
    EXPECT_TRUE(host.fastForward.empty());
    EXPECT_EQ(engine.GetPlayPosition(), 0u);
    // Notices that are not the output device's are left to the one who pumps.
    EXPECT_FALSE(engine.HandleMessage(TMessage{MM_WIM_DATA, 0, 0}));
}

TEST_F(PlaybackEngineTest, AFailingDeviceCallChangesNothing) {
    struct StartRow {
        const char* name;
        std::function<void()> fault;
    };
    const StartRow starts[] = {
        {"open", [&] { sim.Faults.OpenOut = MMSYSERR_ALLOCATED; }},
        {"first header", [&] { sim.Faults.PrepareOutFailsAt = 0; }},
        {"sixth header", [&] { sim.Faults.PrepareOutFailsAt = 5; }},
        {"last header", [&] { sim.Faults.PrepareOutFailsAt = TWaveBufferPool::size() - 1; }},
        {"seek", [&] { doc.FWaveFile.Close(); }},
    };
    for (const StartRow& s : starts) {
        SCOPED_TRACE(s.name);
        // Opened anew for each row, since the seek row leaves the file closed. The fault is set
        // afterwards so that it strikes Play and not the loading.
        OpenCd(4 * kBlock);
        s.fault();
        engine.Play(0);
        EXPECT_EQ(engine.State(), kStopped);
        EXPECT_TRUE(host.states.empty());
        EXPECT_TRUE(host.errors.empty());  // Play consumes its own failure
        // Headers prepared before the failure must be unprepared again and the device closed.
        ExpectAllHeadersReturned();
        EXPECT_TRUE(sim.WriteLengths().empty());
        sim.Faults = {};
    }
    // And a good device plays afterwards.
    OpenCd(4 * kBlock);
    engine.Play(0);
    ASSERT_EQ(engine.State(), kPlaying);
    sim.Faults.PauseOut = MMSYSERR_ERROR;
    // Refused by the device, so the engine stays in the playing state, in step with the sound.
    engine.Pause();
    EXPECT_EQ(engine.State(), kPlaying);
    EXPECT_FALSE(sim.OutputPaused());
    sim.Faults.PauseOut = MMSYSERR_NOERROR;
    engine.Pause();
    sim.Faults.RestartOut = MMSYSERR_ERROR;
    // A resume that the device refuses; the engine stays paused and may be asked again.
    engine.Pause();
    EXPECT_EQ(engine.State(), kPaused);
    EXPECT_TRUE(sim.OutputPaused());
    sim.Faults.RestartOut = MMSYSERR_NOERROR;
    sim.Faults.PositionOut = MMSYSERR_ERROR;
    EXPECT_EQ(engine.GetPlayPosition(), 0u);
    // Neither refused call left a report.
    EXPECT_EQ(host.states, (States{kPlaying, kPaused}));
}

namespace {

TEST_F(PlaybackEngineTest, AStretchPlaysExactlyItsBytesFromAnyStateAndThenStops) {
    struct Case {
        const char* what;
        // Brings the engine into the state from which the stretch is started.
        std::function<void()> before;
        uint32_t from, to;
        uint32_t playedTo;  // the stretch's end as it can be: inside the data
    };
    const Case cases[] = {
        {"stopped", [] {}, 2 * kBlock + 1000, 4 * kBlock + 3000, 4 * kBlock + 3000},
        {"playing elsewhere", [this] { engine.Play(0); Run(kBlock); }, 100, 900, 900},
        {"paused", [this] { engine.Play(0); engine.Pause(); }, 5 * kBlock, 6 * kBlock,
         6 * kBlock},
        {"past the data's end", [] {}, 7 * kBlock, 20 * kBlock, 8 * kBlock},
    };
    for (const Case& c : cases) {
        OpenCd(8 * kBlock);
        c.before();
        // After the preparation, so only the stretch's own bytes are compared.
        sim.ClearPlayed();
        engine.PlayStretch(c.from, c.to);
        EXPECT_EQ(engine.State(), TPlayState::Playing) << c.what;
        // The stop must come at the stretch's end and not at the data's: the second case is 800
        // bytes, far less than one buffer, with almost the whole file still to follow.
        RunToEnd();
        EXPECT_EQ(Played(), DataFrom(c.from, c.playedTo)) << c.what;
        ExpectAllHeadersReturned();
    }
    // A later Play goes to the data's end again.
    sim.ClearPlayed();
    // Uses the file opened by the last case, where only the eighth block is left from this marker.
    engine.Play(7 * kBlock);
    RunToEnd();
    EXPECT_EQ(Played(), DataFrom(7 * kBlock));
}

}  // namespace

TEST_F(PlaybackEngineTest, TheRefillThreadFeedsTheDeviceWhileTheCommandingThreadOnlyTakesReports) {
    // Nothing here calls into the engine while it plays: its own thread refills each buffer
    // the device hands back, and what the commanding thread gets are the reports it posts.
    OpenCd(50 * kBlock + 100);
    engine.Play(0);
    ASSERT_EQ(sim.QueuedOutput(), size_t(TWaveBufferPool::size()));
    for (uint32_t i = 1; i <= 51; ++i) {
        SCOPED_TRACE(i);
        sim.Advance(kBlock);
        ASSERT_TRUE(host.DeliverNextReport()) << "no report of the buffer played";
        EXPECT_EQ(host.positions.back(), std::min(i * kBlock, uint32_t(data.size())));
        EXPECT_EQ(sim.QueuedOutput(), std::min<size_t>(TWaveBufferPool::size(), 51 - i));
    }
    EXPECT_EQ(engine.State(), kPlaying);
    ASSERT_TRUE(host.DeliverNextReport()) << "no report of the end of the data";
    EXPECT_EQ(engine.State(), kStopped);
    EXPECT_EQ(host.states, (States{kPlaying, kStopped}));
    EXPECT_EQ(Played(), data);
    ExpectAllHeadersReturned();
}

TEST_F(PlaybackEngineTest, AReportOfAnEarlierPlayIsDropped) {
    // Every buffer is back and nothing is left: the positions and the stop by itself wait in
    // the queue when the user starts again before the window has taken them.
    struct Row {
        const char* name;
        std::function<void()> again;
        std::vector<uint32_t> positions;  // heard by the host from then on
    };
    const Row rows[] = {
        {"a seek back", [this] { engine.PlayFrom(0); }, {0}},
        {"a stop and a new play", [this] { engine.Stop(); engine.Play(0); }, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        OpenCd(2 * kBlock);
        engine.Play(0);
        sim.Advance(2 * kBlock);
        engine.WaitForRefills();
        sim.ClearPlayed();
        host.Clear();
        r.again();
        host.DeliverReports();
        EXPECT_EQ(engine.State(), kPlaying);
        EXPECT_EQ(host.positions, r.positions);
        RunToEnd();
        EXPECT_EQ(Played(), data);
        EXPECT_EQ(host.states.back(), kStopped);
    }
}

TEST_F(PlaybackEngineTest, TheHostHearsOfACommandOnlyOnceTheRefillThreadMayGoOn) {
    // A host may show a box (an event loop of its own) or give the next command from inside
    // a report; the device must not wait for it meanwhile.
    OpenCd(100 * kBlock);  // enough to fill every buffer in fast forward
    engine.Play(0);
    Run(kBlock);
    bool refilled = false;
    host.onNextReport = [&] {
        // Fast forward's reset handed every header back: the refill thread refills them now.
        refilled = WaitFor([&] { return sim.QueuedOutput() == size_t(TWaveBufferPool::size()); });
        engine.Pause();
    };
    engine.FastForward();
    EXPECT_TRUE(refilled);
    EXPECT_EQ(engine.State(), kPaused);
    EXPECT_EQ(host.fastForward, std::vector<bool>{true});
    EXPECT_EQ(host.states, (States{kPlaying, kPaused}));
}

// ---- the repaired sound ------------------------------------------------------------------

namespace {

// Twelve seconds of CD-format music (more than the device holds) in two tracks (the second
// from 6 s), with clicks all along, one of them faint.
const std::vector<TLaidClick>& PreviewClicks() {
    static const std::vector<TLaidClick> clicks = [] {
        std::vector<TLaidClick> c;
        for (uint32_t k = 0; k < 24; ++k) c.push_back({9000 + k * 21500, 4 + k % 5 * 9, 0.25f + 0.02f * float(k % 4), 3});
        c[5].Peak = 0.01f;
        return c;
    }();
    return clicks;
}
constexpr uint32_t kSecondTrack = 6 * kSecond;

class PlaybackRepairTest : public PlaybackEngineTest {
protected:
    void SetUp() override {
        PlaybackEngineTest::SetUp();
        const Bytes audio = ClickedCdMusic(12, PreviewClicks());
        Open(WavWithTags(2, 44100, 16, audio), audio);
        Split(kSecondTrack);
        repaired = ExportedRepair(data, {0, kSecondTrack}, TClickStrength::Normal);
        ASSERT_NE(repaired, data);
    }
    // Bytes [from, to) of the repaired data, or of the recording's.
    Bytes Repaired(size_t from, size_t to = SIZE_MAX) const {
        return {repaired.begin() + long(std::min(from, repaired.size())),
                repaired.begin() + long(std::min(to, repaired.size()))};
    }
    size_t Written() const {
        size_t sum = 0;
        for (const uint32_t n : sim.WriteLengths()) sum += n;
        return sum;
    }
    Bytes repaired;
};

Bytes Joined(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace

// The toggle changes what the device gets: from the marker the export's repaired bytes; off
// while playing, the recording's at once from the byte being heard (what the device held
// goes), and on again the same way: nothing left out, nothing twice, and the position told
// goes on from there.
TEST_F(PlaybackRepairTest, TheDeviceGetsTheExportsBytesAndAToggleIsHeardAtOnce) {
    engine.SetRepairPreview(TClickStrength::Normal);
    EXPECT_TRUE(engine.RepairedAt(0)) << "stopped, it tells what the next play will be";
    const uint32_t marker = 2352 * 7;
    engine.Play(marker);
    engine.WaitForRefills();  // the repair fills the device on the refill thread
    ASSERT_EQ(sim.QueuedOutput(), size_t(TWaveBufferPool::size()));
    Run(kBlock);
    EXPECT_EQ(Played(), Repaired(marker, marker + kBlock));

    const size_t off = marker + kBlock;  // being heard
    host.Clear();
    engine.SetRepairPreview(std::nullopt);
    EXPECT_FALSE(engine.RepairedAt(off));
    EXPECT_FALSE(engine.RepairedAt(marker)) << "none of the repaired sound is left in the device";
    EXPECT_EQ(engine.GetPlayPosition(), off);
    EXPECT_EQ(host.positions, std::vector<uint32_t>{uint32_t(off)}) << "the marker stays where it was";
    EXPECT_EQ(sim.QueuedOutput(), size_t(TWaveBufferPool::size())) << "refilled at once, without repair";
    Run(3 * kBlock);
    const size_t on = off + 3 * kBlock;
    ASSERT_NE(DataFrom(off, on), Repaired(off, on)) << "no click in the stretch played as recorded";
    engine.SetRepairPreview(TClickStrength::Normal);
    EXPECT_TRUE(engine.RepairedAt(on));
    EXPECT_EQ(engine.GetPlayPosition(), on);
    RunToEnd();
    EXPECT_EQ(Played(), Joined(Joined(Repaired(marker, off), DataFrom(off, on)), Repaired(on)));
    EXPECT_TRUE(engine.RepairedAt(0)) << "the preview lasts across plays";
    ExpectAllHeadersReturned();
}

// Paused, in fast forward and in a review stretch the toggle goes on from the byte being heard
// in the same way: a paused device stays paused, fast forward goes on at double speed, the
// stretch still ends where it did.
TEST_F(PlaybackRepairTest, AToggleWhilePausedInFastForwardOrInAStretchGoesOnFromTheByteHeard) {
    enum class TMode { Paused, FastForward, Stretch };
    const uint32_t from = 2352 * 3, to = from + 12 * kBlock;
    for (const TMode mode : {TMode::Paused, TMode::FastForward, TMode::Stretch}) {
        SCOPED_TRACE(int(mode));
        engine.Stop();
        engine.SetRepairPreview(std::nullopt);
        sim.ClearPlayed();
        if (mode == TMode::Stretch)
            engine.PlayStretch(from, to);
        else
            engine.Play(from);
        if (mode == TMode::FastForward) engine.FastForward();
        engine.WaitForRefills();
        Run(kBlock);
        const uint64_t heard = engine.GetPlayPosition();
        ASSERT_EQ(heard, from + (mode == TMode::FastForward ? 2 : 1) * kBlock);
        if (mode == TMode::Paused) engine.Pause();
        const size_t before = Played().size();
        engine.SetRepairPreview(TClickStrength::Normal);
        engine.WaitForRefills();
        EXPECT_EQ(engine.GetPlayPosition(), heard);
        if (mode == TMode::Paused) {
            EXPECT_TRUE(sim.OutputPaused());
            Run(kBlock);
            EXPECT_EQ(Played().size(), before) << "nothing plays while paused";
            engine.Pause();
        }
        RunToEnd();
        const Bytes all = Played();
        const Bytes after(all.begin() + long(before), all.end());
        if (mode == TMode::FastForward)
            EXPECT_EQ(after, EveryOtherWord(repaired, heard, repaired.size()));
        else
            EXPECT_EQ(after, Repaired(heard, mode == TMode::Stretch ? to : SIZE_MAX));
    }
}

// A device that cannot tell where it is heard: the switch comes at the next buffer filled,
// from the byte after the last one queued, and the device's queue plays out first.
TEST_F(PlaybackRepairTest, WithoutThePositionHeardTheToggleSwitchesAtTheNextRefill) {
    const uint32_t marker = 2352 * 7;
    engine.Play(marker);
    Run(kBlock / 2);
    sim.Faults.PositionOut = MMSYSERR_ERROR;
    const size_t on = marker + Written();
    engine.SetRepairPreview(TClickStrength::Normal);
    EXPECT_FALSE(engine.RepairedAt(on - 4));
    EXPECT_TRUE(engine.RepairedAt(on));
    EXPECT_EQ(engine.RepairSwitchAt(), on);
    sim.Faults.PositionOut = MMSYSERR_NOERROR;
    RunToEnd();
    EXPECT_EQ(Played(), Joined(DataFrom(marker, on), Repaired(on)));
}

// Once everything has been heard and the stop by itself is on its way, a toggle does not start
// the device again: the stop still comes.
TEST_F(PlaybackRepairTest, AToggleAfterTheLastByteLetsPlaybackStopByItself) {
    engine.PlayStretch(0, kBlock);
    sim.Advance(2 * kBlock);
    engine.WaitForRefills();
    engine.SetRepairPreview(TClickStrength::Normal);
    host.DeliverReports();
    EXPECT_EQ(engine.State(), TPlayState::Stopped);
    EXPECT_EQ(Played(), DataFrom(0, kBlock));
}

// A seek and fast forward go on in the repaired sound; the clicks the seek lands just before
// are repaired as in the track's file.
TEST_F(PlaybackRepairTest, ASeekAndFastForwardPlayTheRepairedSound) {
    engine.SetRepairPreview(TClickStrength::Normal);
    engine.Play(0);
    engine.WaitForRefills();
    Run(kBlock);
    const uint32_t seek = (PreviewClicks()[3].Start - 50) * 4;
    sim.ClearPlayed();
    engine.PlayFrom(seek);
    engine.WaitForRefills();
    Run(kBlock);
    EXPECT_EQ(Played(), Repaired(seek, seek + kBlock));
    const uint32_t a = engine.GetPlayPosition();
    sim.ClearPlayed();
    engine.FastForward();
    engine.WaitForRefills();
    RunToEnd();
    EXPECT_EQ(Played(), EveryOtherWord(repaired, a, repaired.size()));
}

// The strength is the export's: a faint click that strong repairs and gentle leaves.
TEST_F(PlaybackRepairTest, TheStrengthIsTheOneChosen) {
    const Bytes gentle = ExportedRepair(data, {0, kSecondTrack}, TClickStrength::Gentle);
    const Bytes strong = ExportedRepair(data, {0, kSecondTrack}, TClickStrength::Strong);
    ASSERT_NE(gentle, strong);
    for (const auto& [strength, want] : {std::pair{TClickStrength::Gentle, &gentle}, {TClickStrength::Strong, &strong}}) {
        SCOPED_TRACE(ClickStrengthName(strength));
        sim.ClearPlayed();
        engine.SetRepairPreview(strength);
        engine.Play(0);
        engine.WaitForRefills();
        RunToEnd();
        EXPECT_EQ(Played(), *want);
    }
}
