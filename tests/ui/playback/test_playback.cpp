// Playback through the real main window and the simulated output device: what is played
// from the marker, pause, fast forward, Back and Skip, seeks from the views and the track
// list, Stop, and the end of the data.
#include <QApplication>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "mainwindow/Startup.h"
#include "device/WaveDeviceSim.h"
#include "platform/WindowMessages.h"
#include "support/WavBytes.h"

using namespace sw;
using namespace swtest;

namespace {

constexpr uint32_t kBlock = 35280;  // one pool buffer

// Audio bytes that differ at every offset a test might confuse with another.
Bytes Pattern(size_t n) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t(i * 7 + i / 251);
    return b;
}

// A WAV file whose data chunk is followed by a tag chunk of loud bytes that must not play.
Bytes WavWithTags(uint16_t channels, uint32_t rate, uint16_t bits, const Bytes& data) {
    Bytes tags(4000, 0x7F);
    tags[0] = 'I', tags[1] = 'N', tags[2] = 'F', tags[3] = 'O';
    return Riff({Chunk("fmt ", FmtBody(channels, rate, bits)), Chunk("data", data), Chunk("LIST", tags)});
}

// dest word i := src word 2i, over whole 8-byte pairs.
Bytes EveryOtherWord(const Bytes& src, size_t from, size_t to) {
    Bytes out;
    for (size_t i = from; i + 8 <= to; i += 8) out.insert(out.end(), src.begin() + long(i), src.begin() + long(i) + 4);
    return out;
}

class PlaybackTest : public ::testing::Test {
protected:
    void SetUp() override {
        settingsFile = TempDir() + "/playback-settings-" +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".reg";
        std::remove(settingsFile.c_str());
        forms = CreateStartupForms(TSettingsStore(settingsFile));
        form = forms->MainForm.get();
        sim = dynamic_cast<TSimWaveSystem*>(&form->WaveSystem());
        ASSERT_NE(sim, nullptr) << "the tests run with SPLICEWELL_AUDIO=sim";
    }
    void TearDown() override {
        forms.reset();
        file.reset();
        std::remove(settingsFile.c_str());
    }
    void Open(const Bytes& wav, const Bytes& audio) {
        data = audio;
        file = std::make_unique<TempFile>(wav);
        form->OpenWaveFile(QString::fromStdString(file->path()));
    }
    void OpenCd(uint32_t bytes) {
        const Bytes audio = Pattern(bytes);
        Open(WavWithTags(2, 44100, 16, audio), audio);
    }
    // Moves the device clock on and hands its notices to the window.
    void Run(uint32_t bytes) {
        sim->Advance(bytes);
        form->WindowMessages().Drain();
    }
    // Plays until the window has stopped by itself (a bounded number of steps).
    void RunToEnd() {
        for (int i = 0; i < 1000 && form->FState != asStopped; ++i) Run(kBlock);
    }
    Bytes Played() const { return {sim->Played().begin(), sim->Played().end()}; }
    Bytes DataFrom(size_t from, size_t to = SIZE_MAX) const {
        return {data.begin() + long(from), data.begin() + long(std::min(to, data.size()))};
    }
    void ExpectAllHeadersReturned() {
        for (int i = 0; i < TWaveBufferPool::size(); ++i) {
            const uint32_t flags = HeaderFlags((*form->FBuffers)[i]);
            EXPECT_EQ(flags & (WHDR_INQUEUE | WHDR_PREPARED), 0u) << "header " << i;
        }
        EXPECT_FALSE(sim->OutputOpen());
        EXPECT_FALSE(form->FWaveOut.IsOpen());
    }

    std::string settingsFile;
    std::unique_ptr<TStartupForms> forms;
    TMainForm* form = nullptr;
    TSimWaveSystem* sim = nullptr;
    std::unique_ptr<TempFile> file;
    Bytes data;
};

}  // namespace

TEST_F(PlaybackTest, PlaysTheDataChunkFromTheMarkerAndStopsAtItsEnd) {
    struct Row {
        const char* name;
        uint16_t channels, bits;
        uint32_t dataBytes, marker;
    };
    const Row rows[] = {
        {"cd from start", 2, 16, 3 * kBlock + 1000, 0},
        {"cd marker not on a word", 2, 16, 3 * kBlock + 1000, 2352 * 3 + 6},
        {"8-bit mono odd size", 1, 8, 2 * kBlock + 333, 4097},
        {"shorter than a block", 2, 16, 2352 * 2, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        sim->ClearPlayed();
        const Bytes audio = Pattern(r.dataBytes);
        Open(WavWithTags(r.channels, 22050, r.bits, audio), audio);
        form->FMarkerPos = r.marker;
        const size_t writesBefore = sim->WriteLengths().size();
        form->BtnPlayClick();
        ASSERT_EQ(form->FState, asPlaying);
        EXPECT_TRUE(form->Play->isChecked());
        EXPECT_TRUE(form->Stop->isEnabled());
        EXPECT_EQ(form->FPlayBase, r.marker & ~3u);
        RunToEnd();
        EXPECT_EQ(form->FState, asStopped);
        EXPECT_FALSE(form->Play->isChecked());
        EXPECT_TRUE(form->Play->isEnabled());
        // Exactly the data from the rounded marker: no tag byte, nothing twice.
        EXPECT_EQ(Played(), DataFrom(r.marker & ~3u));
        // Whole blocks, then the last one at its true length.
        const std::vector<uint32_t> writes(sim->WriteLengths().begin() + long(writesBefore),
                                           sim->WriteLengths().end());
        const uint32_t left = r.dataBytes - (r.marker & ~3u);
        ASSERT_EQ(writes.size(), (left + kBlock - 1) / kBlock);
        for (size_t i = 0; i + 1 < writes.size(); ++i) EXPECT_EQ(writes[i], kBlock);
        EXPECT_EQ(writes.back(), left - (writes.size() - 1) * kBlock);
        ExpectAllHeadersReturned();
    }
}

TEST_F(PlaybackTest, TheReadOutFollowsTheDeviceAndTheEventLoopDeliversItsNotices) {
    OpenCd(60 * kBlock);
    form->FMarkerPos = 2352 * 10;
    form->BtnPlayClick();
    EXPECT_EQ(sim->QueuedOutput(), size_t(TWaveBufferPool::size()));  // 8 s queued ahead
    sim->Advance(2 * kBlock + 10);
    // No drain by hand: the window's socket notifier brings the notices.
    for (int i = 0; i < 200 && form->FPlayPos != 2352 * 10 + 2 * kBlock + 10; ++i) QTest::qWait(5);
    EXPECT_EQ(form->FPlayPos, 2352u * 10 + 2 * kBlock + 10);
    EXPECT_EQ(form->GetPlayPosition(), 2352u * 10 + 2 * kBlock + 10);
    EXPECT_EQ(form->lPosition->text(), "00:00.40");  // 10 sectors + 0.4 s
    EXPECT_EQ(sim->QueuedOutput(), size_t(TWaveBufferPool::size()));  // refilled
    form->BtnStopClick();
    EXPECT_EQ(form->GetPlayPosition(), 0u);
}

TEST_F(PlaybackTest, PauseHoldsThePlaceAndPlayOrPauseResumes) {
    OpenCd(4 * kBlock);
    form->BtnPlayClick();
    Run(kBlock + 100);
    for (void (TMainForm::*resume)() : {&TMainForm::BtnPauseClick, &TMainForm::BtnPlayClick}) {
        form->BtnPauseClick();
        ASSERT_EQ(form->FState, asPaused);
        EXPECT_TRUE(form->Pause->isChecked());
        const size_t before = sim->Played().size();
        Run(kBlock);
        EXPECT_EQ(sim->Played().size(), before);
        EXPECT_EQ(sim->QueuedOutput(), 3u);
        (form->*resume)();
        EXPECT_EQ(form->FState, asPlaying);
        EXPECT_FALSE(form->Pause->isChecked());
        Run(1000);
    }
    RunToEnd();
    EXPECT_EQ(Played(), data);  // nothing lost, nothing repeated across the pauses
}

TEST_F(PlaybackTest, AFailingDeviceCallChangesNothing) {
    OpenCd(4 * kBlock);
    sim->Faults.OpenOut = MMSYSERR_ALLOCATED;
    form->BtnPlayClick();
    EXPECT_EQ(form->FState, asStopped);
    EXPECT_FALSE(form->FWaveOut.IsOpen());
    sim->Faults.OpenOut = MMSYSERR_NOERROR;

    sim->Faults.PrepareOutFailsAt = 5;
    form->BtnPlayClick();
    EXPECT_EQ(form->FState, asStopped);
    ExpectAllHeadersReturned();
    EXPECT_TRUE(sim->WriteLengths().empty());
    sim->Faults.PrepareOutFailsAt = -1;

    form->BtnPlayClick();
    ASSERT_EQ(form->FState, asPlaying);
    sim->Faults.PauseOut = MMSYSERR_ERROR;
    form->BtnPauseClick();
    EXPECT_EQ(form->FState, asPlaying);
    sim->Faults.PauseOut = MMSYSERR_NOERROR;
    form->BtnPauseClick();
    sim->Faults.RestartOut = MMSYSERR_ERROR;
    form->BtnPauseClick();
    EXPECT_EQ(form->FState, asPaused);
    sim->Faults.RestartOut = MMSYSERR_NOERROR;
    sim->Faults.PositionOut = MMSYSERR_ERROR;
    EXPECT_EQ(form->GetPlayPosition(), 0u);
}

TEST_F(PlaybackTest, FastForwardPlaysEveryOtherWordFromTheHeardPositionAtTwiceTheRate) {
    OpenCd(12 * kBlock);
    form->BtnPlayClick();
    Run(2 * kBlock + 6);  // a position off the block grid
    const uint32_t p = 2 * kBlock + 6;
    const uint32_t a = p / 4 * 4;
    sim->ClearPlayed();
    form->BtnFastClick();
    ASSERT_TRUE(form->FFastForward);
    EXPECT_TRUE(form->FastForward->isChecked());
    EXPECT_NE(form->FFastBuffer, nullptr);
    EXPECT_EQ(form->FPlayBase, a);
    form->WindowMessages().Drain();  // the reset's notices refill the headers
    Run(kBlock);
    EXPECT_EQ(form->GetPlayPosition(), a + 2 * kBlock);
    RunToEnd();
    EXPECT_EQ(Played(), EveryOtherWord(data, a, data.size()));
    // Stop switched it off and gave the block back.
    EXPECT_FALSE(form->FFastForward);
    EXPECT_EQ(form->FFastBuffer, nullptr);
    EXPECT_FALSE(form->FastForward->isChecked());
}

TEST_F(PlaybackTest, FastForwardOffAndWhilePaused) {
    OpenCd(12 * kBlock);
    form->BtnPlayClick();
    Run(kBlock);
    form->BtnFastClick();
    form->WindowMessages().Drain();
    Run(kBlock);  // two blocks of the file heard
    ASSERT_EQ(form->GetPlayPosition(), 3 * kBlock);
    form->BtnPauseClick();
    form->BtnFastClick();  // nothing while paused
    EXPECT_TRUE(form->FFastForward);
    EXPECT_TRUE(form->FastForward->isChecked());
    form->BtnPauseClick();
    sim->ClearPlayed();
    form->BtnFastClick();  // off again: normal speed from where it was
    EXPECT_FALSE(form->FFastForward);
    EXPECT_EQ(form->FPlayBase, 3 * kBlock);
    form->WindowMessages().Drain();
    Run(1000);
    EXPECT_EQ(Played(), DataFrom(3 * kBlock, 3 * kBlock + 1000));
    EXPECT_EQ(form->GetPlayPosition(), 3 * kBlock + 1000);
}

TEST_F(PlaybackTest, BackAndSkipMoveBetweenTracks) {
    // Tracks at 0, 1 s and 2 s of a 4 s CD-format file.
    constexpr uint32_t kSecond = 176400;
    struct Row {
        const char* name;
        uint32_t from;  // marker to play from
        uint32_t heard; // bytes played before the command
        bool back;
        int64_t target;  // expected FPlayBase afterwards; -1: unchanged
    };
    const Row rows[] = {
        {"back 0.2 s into track 3", 2 * kSecond, kBlock, true, kSecond},
        {"back 0.3 s into track 3", 2 * kSecond, 52920, true, 2 * kSecond},
        {"back on track 1", 0, 17640, true, 0},
        {"back at the very start", 0, 0, true, 0},
        {"skip from track 1", 0, 1000, false, kSecond},
        {"skip from track 2", kSecond, 1000, false, 2 * kSecond},
        {"skip on the last track", 2 * kSecond, 1000, false, -1},
    };
    OpenCd(4 * kSecond);
    form->SplitAt(kSecond);
    form->SplitAt(2 * kSecond);
    ASSERT_EQ(form->Tracks.Count(), 3u);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        form->FMarkerPos = r.from;
        form->BtnPlayClick();
        ASSERT_EQ(form->FState, asPlaying);
        Run(r.heard);
        sim->ClearPlayed();
        const uint32_t base = form->FPlayBase;
        r.back ? form->BtnBackClick() : form->BtnSkipClick();
        const uint32_t expected = r.target < 0 ? base : uint32_t(r.target);
        EXPECT_EQ(form->FPlayBase, expected);
        EXPECT_EQ(form->FState, asPlaying);
        Run(500);
        if (r.target >= 0) {
            EXPECT_EQ(Played(), DataFrom(expected, expected + 500));
        }
        form->BtnStopClick();
    }
    // Paused, neither moves; with no tracks, Back does nothing.
    form->FMarkerPos = 2 * kSecond;
    form->BtnPlayClick();
    Run(kBlock);
    form->BtnPauseClick();
    form->BtnBackClick();
    form->BtnSkipClick();
    EXPECT_EQ(form->FPlayBase, 2 * kSecond);
    form->BtnPauseClick();
    form->ClearTracks();
    form->BtnBackClick();
    EXPECT_EQ(form->FPlayBase, 2 * kSecond);
    EXPECT_EQ(form->FState, asPlaying);
}

TEST_F(PlaybackTest, SeeksFromTheViewsAndTheTrackListWhilePlayingAndPaused) {
    constexpr uint32_t kSecond = 176400;
    OpenCd(4 * kSecond);
    form->SplitAt(kSecond);
    form->SplitAt(3 * kSecond);
    form->resize(700, 540);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));

    struct Row {
        const char* name;
        bool paused;
        std::function<uint32_t()> seek;  // returns where playback should now be
    };
    auto y = [](QWidget* w) { return w->height() / 2; };
    const Row rows[] = {
        {"track list double click", false,
         [&] {
             form->TrackList->setCurrentItem(form->TrackList->topLevelItem(1));
             form->TrackListDblClick();
             return kSecond;
         }},
        {"zoomed view drag", false,
         [&] {
             QTest::mousePress(form->pbWave, Qt::LeftButton, {}, QPoint(5, y(form->pbWave)));
             QTest::mouseRelease(form->pbWave, Qt::LeftButton, {}, QPoint(5, y(form->pbWave)));
             return uint32_t(form->FZoomStart + 5) * 2352;
         }},
        {"overview strip drag", false,
         [&] {
             const int x = form->pbTimeRange->width() / 2;
             QTest::mousePress(form->pbTimeRange, Qt::LeftButton, {}, QPoint(x, y(form->pbTimeRange)));
             QTest::mouseRelease(form->pbTimeRange, Qt::LeftButton, {}, QPoint(x, y(form->pbTimeRange)));
             return form->FPlayPos / 4 * 4;
         }},
        {"track list double click while paused", true,
         [&] {
             form->TrackList->setCurrentItem(form->TrackList->topLevelItem(2));
             form->TrackListDblClick();
             return 3 * kSecond;
         }},
        {"zoomed view drag while paused", true,
         [&] {
             QTest::mousePress(form->pbWave, Qt::LeftButton, {}, QPoint(9, y(form->pbWave)));
             QTest::mouseRelease(form->pbWave, Qt::LeftButton, {}, QPoint(9, y(form->pbWave)));
             return uint32_t(form->FZoomStart + 9) * 2352;
         }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        form->FMarkerPos = 0;
        form->BtnPlayClick();
        Run(kBlock + 12);
        if (r.paused) form->BtnPauseClick();
        const uint32_t to = r.seek();
        EXPECT_EQ(form->FPlayBase, to);
        EXPECT_EQ(form->FState, r.paused ? asPaused : asPlaying);
        EXPECT_TRUE(form->Play->isChecked());
        // Every header refilled from the new place, as far as the data goes.
        EXPECT_EQ(sim->QueuedOutput(), std::min<size_t>(TWaveBufferPool::size(),
                                                        (data.size() - to + kBlock - 1) / kBlock));
        sim->ClearPlayed();
        Run(700);
        EXPECT_EQ(Played().size(), r.paused ? 0u : 700u);
        if (r.paused) {
            form->BtnPauseClick();
            Run(700);
        }
        EXPECT_EQ(Played(), DataFrom(to, to + 700));
        form->BtnStopClick();
    }
}

TEST_F(PlaybackTest, StopCollectsEveryHeaderInEachState) {
    struct Row {
        const char* name;
        bool pause, fast;
    };
    const Row rows[] = {{"playing", false, false}, {"paused", true, false}, {"fast forward", false, true}};
    OpenCd(60 * kBlock);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        form->BtnPlayClick();
        Run(kBlock / 2);
        if (r.fast) form->BtnFastClick();
        if (r.pause) form->BtnPauseClick();
        form->BtnStopClick();
        EXPECT_EQ(form->FState, asStopped);
        EXPECT_FALSE(form->Play->isChecked());
        EXPECT_FALSE(form->Stop->isEnabled());
        EXPECT_FALSE(form->FFastForward);
        ExpectAllHeadersReturned();
        // Late notices are ignored: nothing is written after Stop.
        const size_t writes = sim->WriteLengths().size();
        form->WindowMessages().Drain();
        Run(kBlock);
        EXPECT_EQ(sim->WriteLengths().size(), writes);
    }
    // Stop when stopped changes nothing; closing the document stops playback.
    form->BtnStopClick();
    EXPECT_EQ(form->FState, asStopped);
    form->BtnPlayClick();
    form->CloseWaveFile();
    EXPECT_EQ(form->FState, asEmpty);
    ExpectAllHeadersReturned();
}

TEST_F(PlaybackTest, ASeekPastTheEndPlaysNothingButKeepsPlaying) {
    OpenCd(4 * kBlock);
    form->BtnPlayClick();
    Run(100);
    form->PlayFrom(4 * kBlock + 4000);  // as a drag beyond the strip's right edge gives
    EXPECT_EQ(form->FState, asPlaying);
    EXPECT_EQ(sim->QueuedOutput(), 0u);
    sim->ClearPlayed();
    Run(kBlock);
    EXPECT_TRUE(sim->Played().empty());
    form->PlayFrom(kBlock);  // and dragging back brings the sound back
    Run(10);
    EXPECT_EQ(Played(), DataFrom(kBlock, kBlock + 10));
}

TEST_F(PlaybackTest, AnEmptyDataChunkPlaysNothing) {
    Open(WavWithTags(2, 44100, 16, {}), {});
    form->BtnPlayClick();
    EXPECT_EQ(form->FState, asPlaying);
    EXPECT_TRUE(sim->WriteLengths().empty());
    Run(kBlock);
    EXPECT_TRUE(sim->Played().empty());
    EXPECT_EQ(form->lPosition->text(), "00:00.00");
    form->BtnStopClick();
    ExpectAllHeadersReturned();
}
