// Playback through the real main window and the simulated output device: the commands'
// buttons and check marks, the read-out and the play line, the notices the window's event
// loop brings, seeks from the views and the track list, Stop, and errors shown. What the
// engine plays is checked without a window (tests/core/playback).
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support/TrackListView.h"
#include "mainwindow/Startup.h"
#include "device/WaveDeviceSim.h"
#include "platform/WindowMessages.h"
#include "tracks/ReviewBar.h"
#include "support/EditorFormsTest.h"
#include "support/ModalAnswer.h"
#include "core/playback/PlaybackTesting.h"
#include "support/RepairedSide.h"
#include "views/ViewDrawing.h"

using namespace sw;
using namespace swtest;

namespace {


class PlaybackTest : public ::testing::Test {
protected:
    void SetUp() override {
        settingsFile = TempDir() + "/playback-settings-" +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".reg";
        std::remove(settingsFile.c_str());
        // Sides are opened again over unsaved splits here without the question.
        StateConfirmChanges(settingsFile, false);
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
    // Moves the device clock on, lets the engine refill what came back and hands its reports
    // to the window.
    void Run(uint32_t bytes) {
        sim->Advance(bytes);
        form->PlaybackCommands().Playback().WaitForRefills();
        form->WindowMessages().Drain();
    }
    // Plays until the window has stopped by itself (a bounded number of steps).
    void RunToEnd() {
        for (int i = 0; i < 1000 && form->PlaybackCommands().Play->isChecked(); ++i) Run(kBlock);
    }
    Bytes Played() const { return {sim->Played().begin(), sim->Played().end()}; }
    Bytes DataFrom(size_t from, size_t to = SIZE_MAX) const {
        return {data.begin() + long(from), data.begin() + long(std::min(to, data.size()))};
    }
    // The commands a state leaves on, as the window shows them.
    void ExpectTransport(bool playing, bool paused) {
        EXPECT_EQ(form->PlaybackCommands().Play->isChecked(), playing || paused);
        EXPECT_EQ(form->PlaybackCommands().Pause->isChecked(), paused);
        for (QAction* a : {form->PlaybackCommands().Pause, form->PlaybackCommands().Back, form->PlaybackCommands().Skip, form->PlaybackCommands().Stop, form->PlaybackCommands().FastForward})
            EXPECT_EQ(a->isEnabled(), playing || paused) << a->objectName().toStdString();
        EXPECT_EQ(form->RecordCommands().RecordAction->isEnabled(), !(playing || paused));
    }
    void ExpectDeviceGone() {
        EXPECT_FALSE(sim->OutputOpen());
        EXPECT_FALSE(form->PlaybackCommands().Playback().Device().IsOpen());
    }

    std::string settingsFile;
    std::unique_ptr<TStartupForms> forms;
    TMainForm* form = nullptr;
    TSimWaveSystem* sim = nullptr;
    std::unique_ptr<TempFile> file;
    Bytes data;
};

}  // namespace

TEST_F(PlaybackTest, PlayAndTheStopByItselfSetTheCommands) {
    OpenCd(3 * kBlock + 1000);
    form->SetMarker(2352 * 3);
    ExpectTransport(false, false);
    form->PlaybackCommands().Play->trigger();
    ExpectTransport(true, false);
    EXPECT_EQ(form->PlaybackCommands().Playback().PlayBase(), 2352u * 3);
    RunToEnd();
    ExpectTransport(false, false);
    EXPECT_TRUE(form->PlaybackCommands().Play->isEnabled());
    EXPECT_FALSE(form->PlaybackCommands().FastForward->isChecked());
    EXPECT_EQ(Played(), DataFrom(2352 * 3));
    // The play line and read-out stay where the sound ended.
    EXPECT_EQ(form->PlayPos(), data.size());
    EXPECT_EQ(form->lPosition->text(), "00:00.45");
    ExpectDeviceGone();
}

TEST_F(PlaybackTest, TheReadOutFollowsTheDeviceAndTheEventLoopDeliversItsNotices) {
    OpenCd(60 * kBlock);
    form->SetMarker(2352 * 10);
    form->PlaybackCommands().BtnPlayClick();
    EXPECT_EQ(sim->QueuedOutput(), size_t(TWaveBufferPool::size()));  // 8 s queued ahead
    sim->Advance(2 * kBlock + 10);
    // No drain by hand: the engine's thread refills, the window's socket notifier brings its
    // reports.
    const uint32_t heard = 2352 * 10 + 2 * kBlock + 10;
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->PlayPos() == heard; }, 5000));
    EXPECT_EQ(form->PlaybackCommands().GetPlayPosition(), heard);
    EXPECT_EQ(form->lPosition->text(), "00:00.40");  // 10 sectors + 0.4 s
    EXPECT_EQ(sim->QueuedOutput(), size_t(TWaveBufferPool::size()));  // refilled
    form->BtnStopClick();
    EXPECT_EQ(form->PlaybackCommands().GetPlayPosition(), 0u);
}

TEST_F(PlaybackTest, TheDeviceIsFedWhileTheWindowThreadIsBusyForLongerThanTheBuffersLast) {
    OpenCd(60 * kBlock + 100);
    form->PlaybackCommands().BtnPlayClick();
    // From here the window thread neither runs its event loop nor calls the engine while the
    // device plays 12 s, half as much again as the 40 buffers hold.
    const auto refilled = [&](size_t queued) {
        for (int i = 0; i < 5000 && sim->QueuedOutput() != queued; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return sim->QueuedOutput() == queued;
    };
    for (size_t i = 1; i <= 61; ++i) {
        sim->Advance(kBlock);
        ASSERT_TRUE(refilled(std::min<size_t>(TWaveBufferPool::size(), 61 - i))) << "after block " << i;
    }
    EXPECT_EQ(Played(), data);
    EXPECT_EQ(form->FState, asPlaying);  // the window has heard nothing yet
    // Once the loop runs, the reports move the play line to the end and stop.
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->FState == asStopped; }, 5000));
    EXPECT_EQ(form->PlayPos(), data.size());
    ExpectDeviceGone();
}

TEST_F(PlaybackTest, PauseAndFastForwardCheckMarksFollowTheEngine) {
    OpenCd(12 * kBlock);
    form->PlaybackCommands().FastForward->trigger();  // stopped: nothing, and no check mark
    EXPECT_FALSE(form->PlaybackCommands().FastForward->isChecked());
    form->PlaybackCommands().Play->trigger();
    Run(kBlock);
    form->PlaybackCommands().FastForward->trigger();
    EXPECT_TRUE(form->PlaybackCommands().FastForward->isChecked());
    EXPECT_TRUE(form->PlaybackCommands().Playback().FastForwardOn());
    form->PlaybackCommands().Pause->trigger();
    ExpectTransport(false, true);
    form->PlaybackCommands().FastForward->trigger();  // paused: fast forward stays on, and so does its mark
    EXPECT_TRUE(form->PlaybackCommands().FastForward->isChecked());
    EXPECT_TRUE(form->PlaybackCommands().Playback().FastForwardOn());
    form->PlaybackCommands().Play->trigger();  // Play while paused resumes
    ExpectTransport(true, false);
    form->PlaybackCommands().FastForward->trigger();
    EXPECT_FALSE(form->PlaybackCommands().FastForward->isChecked());
    form->PlaybackCommands().FastForward->trigger();
    form->PlaybackCommands().Stop->trigger();
    EXPECT_FALSE(form->PlaybackCommands().FastForward->isChecked());
    EXPECT_FALSE(form->PlaybackCommands().Playback().FastForwardOn());
    ExpectTransport(false, false);
    ExpectDeviceGone();
}

TEST_F(PlaybackTest, BackAndSkipCommandsMoveTheSound) {
    constexpr uint32_t kSecond = 176400;
    OpenCd(4 * kSecond);
    form->TrackCommands().SplitAt(kSecond);
    form->TrackCommands().SplitAt(2 * kSecond);
    form->SetMarker(kSecond);
    form->PlaybackCommands().Play->trigger();
    Run(1000);
    form->PlaybackCommands().Skip->trigger();
    EXPECT_EQ(form->PlaybackCommands().Playback().PlayBase(), 2 * kSecond);
    Run(1000);
    form->PlaybackCommands().Back->trigger();  // within the margin of track 3's start: track 2
    EXPECT_EQ(form->PlaybackCommands().Playback().PlayBase(), kSecond);
    sim->ClearPlayed();
    Run(500);
    EXPECT_EQ(Played(), DataFrom(kSecond, kSecond + 500));
    ExpectTransport(true, false);
}

TEST_F(PlaybackTest, SeeksFromTheViewsAndTheTrackListWhilePlayingAndPaused) {
    constexpr uint32_t kSecond = 176400;
    OpenCd(4 * kSecond);
    form->TrackCommands().SplitAt(kSecond);
    form->TrackCommands().SplitAt(3 * kSecond);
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
             test::ListSelect(form->TrackList, 1);
             form->TrackCommands().TrackListDblClick();
             return kSecond;
         }},
        {"zoomed view drag", false,
         [&] {
             QTest::mousePress(form->pbWave, Qt::LeftButton, {}, QPoint(5, y(form->pbWave)));
             QTest::mouseRelease(form->pbWave, Qt::LeftButton, {}, QPoint(5, y(form->pbWave)));
             return uint32_t(form->ZoomStart() + 5) * 2352;
         }},
        {"overview strip drag", false,
         [&] {
             const int x = form->pbTimeRange->width() / 2;
             QTest::mousePress(form->pbTimeRange, Qt::LeftButton, {}, QPoint(x, y(form->pbTimeRange)));
             QTest::mouseRelease(form->pbTimeRange, Qt::LeftButton, {}, QPoint(x, y(form->pbTimeRange)));
             return form->PlayPos() / 4 * 4;
         }},
        {"track list double click while paused", true,
         [&] {
             test::ListSelect(form->TrackList, 2);
             form->TrackCommands().TrackListDblClick();
             return 3 * kSecond;
         }},
        {"zoomed view drag while paused", true,
         [&] {
             QTest::mousePress(form->pbWave, Qt::LeftButton, {}, QPoint(9, y(form->pbWave)));
             QTest::mouseRelease(form->pbWave, Qt::LeftButton, {}, QPoint(9, y(form->pbWave)));
             return uint32_t(form->ZoomStart() + 9) * 2352;
         }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        form->SetMarker(0);
        form->PlaybackCommands().BtnPlayClick();
        Run(kBlock + 12);
        if (r.paused) form->PlaybackCommands().BtnPauseClick();
        const uint32_t to = r.seek();
        EXPECT_EQ(form->PlaybackCommands().Playback().PlayBase(), to);
        ExpectTransport(!r.paused, r.paused);
        // The play line is where the sound now comes from.
        EXPECT_EQ(form->PlayPos(), to);
        // Every header refilled from the new place, as far as the data goes.
        EXPECT_EQ(sim->QueuedOutput(), std::min<size_t>(TWaveBufferPool::size(),
                                                        (data.size() - to + kBlock - 1) / kBlock));
        sim->ClearPlayed();
        Run(700);
        EXPECT_EQ(Played().size(), r.paused ? 0u : 700u);
        if (r.paused) {
            form->PlaybackCommands().BtnPauseClick();
            Run(700);
        }
        EXPECT_EQ(Played(), DataFrom(to, to + 700));
        form->BtnStopClick();
    }
}

TEST_F(PlaybackTest, StopAndClosingTheDocumentEndPlaybackInEachState) {
    struct Row {
        const char* name;
        bool pause, fast;
        bool close;  // by closing the document instead of Stop
    };
    const Row rows[] = {{"playing", false, false, false},
                        {"paused", true, false, false},
                        {"fast forward", false, true, false},
                        {"closing while paused", true, false, true}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        OpenCd(60 * kBlock);
        form->PlaybackCommands().Play->trigger();
        Run(kBlock / 2);
        if (r.fast) form->PlaybackCommands().FastForward->trigger();
        if (r.pause) form->PlaybackCommands().Pause->trigger();
        if (r.close)
            form->CloseWaveFile();
        else
            form->PlaybackCommands().Stop->trigger();
        ExpectTransport(false, false);
        EXPECT_EQ(form->PlaybackCommands().Play->isEnabled(), !r.close);
        EXPECT_FALSE(form->PlaybackCommands().FastForward->isChecked());
        ExpectDeviceGone();
        // Late notices are ignored: nothing is written after Stop.
        const size_t writes = sim->WriteLengths().size();
        Run(kBlock);
        EXPECT_EQ(sim->WriteLengths().size(), writes);
    }
    // Stop when stopped changes nothing.
    OpenCd(kBlock);
    form->PlaybackCommands().Stop->trigger();
    ExpectTransport(false, false);
}

TEST_F(PlaybackTest, ASeekThatFailsShowsItsMessage) {
    OpenCd(4 * kBlock);
    form->TrackCommands().SplitAt(2 * kBlock);
    form->SetMarker(0);
    form->PlaybackCommands().BtnPlayClick();
    Run(100);
    form->Session().PlaybackDocument().FWaveFile.Close();  // every seek fails from here on
    const auto box = PressOnNextMessageBox(QMessageBox::Ok);
    form->PlaybackCommands().Skip->trigger();
    EXPECT_TRUE(box->seen);
    EXPECT_EQ(box->text, "Seek failed on WAV file");
    ExpectTransport(true, false);  // the device goes on with what it had
    form->BtnStopClick();
    ExpectDeviceGone();
}

// ---- the review pass ------------------------------------------------------------------------

namespace {

constexpr uint32_t kSecond = 176400;  // 44100 Hz, 16-bit stereo
// A sector is 1/75 s: 176400 / 75 = 2352. The last two digits of the read-outs count sectors, from
// 00 to 74.
constexpr uint32_t kCdSector = 2352;

class ReviewTest : public PlaybackTest {
protected:
    // 20 seconds with splits at 5, 9 and 14 s; the review plays a second each side.
    void OpenSide() {
        OpenCd(20 * kSecond);
        for (uint32_t s : {5u, 9u, 14u}) form->TrackCommands().SplitAt(s * kSecond);
        form->TrackCommands().FReviewSeconds = 1;
        form->show();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    }
    // R on the window, as a user starts the review.
    void PressR() {
        sim->ClearPlayed();
        QTest::keyClick(form->windowHandle(), Qt::Key_R);
    }
    void Press(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        sim->ClearPlayed();
        QWidget* focus = QApplication::focusWidget();
        ASSERT_EQ(focus, form->TrackCommands().ReviewBar) << "the review holds the keyboard";
        QTest::keyClick(focus, key, mods);
    }
    // What plays now is exactly the second before to the second after split, and nothing
    // more: playback stops by itself.
    void ExpectStretchAround(uint32_t split) {
        RunToEnd();
        EXPECT_EQ(Played(), DataFrom(split - kSecond, split + kSecond));
        EXPECT_FALSE(form->PlaybackCommands().Play->isChecked());
    }
    std::vector<uint32_t> Starts() const {
        std::vector<uint32_t> starts;
        for (size_t k = 0; k < form->Session().Tracks().Count(); ++k) starts.push_back(form->Session().Tracks().Row(k).Data.Start);
        return starts;
    }
    QString Readout() const { return form->TrackCommands().ReviewBar->lReview->text(); }
};

TEST_F(ReviewTest, TheKeysWalkTheSplitsAndPlayTheStretchAroundEach) {
    OpenSide();
    PressR();
    ASSERT_TRUE(form->TrackCommands().Reviewing());
    EXPECT_TRUE(form->TrackCommands().ReviewBar->isVisible());
    EXPECT_EQ(Readout(), "Split 1 of 3 at 00:05.00");
    EXPECT_EQ(form->MarkerPos(), 5 * kSecond);
    EXPECT_EQ(form->ZoomStart(), int32_t(5 * kSecond / kCdSector) - form->pbWave->width() / 2)
        << "the zoomed view centres on the split";
    ExpectStretchAround(5 * kSecond);

    struct Step {
        const char* what;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        const char* readout;
        uint32_t split;  // the one under review, played around
        std::vector<uint32_t> starts;
    };
    const uint32_t s5 = 5 * kSecond, s9 = 9 * kSecond, s14 = 14 * kSecond;
    const Step steps[] = {
        {"Right accepts", Qt::Key_Right, Qt::NoModifier, "Split 2 of 3 at 00:09.00", s9, {0, s5, s9, s14}},
        {"Alt+Right: a sector on", Qt::Key_Right, Qt::AltModifier, "Split 2 of 3 at 00:09.01", s9 + kCdSector,
         {0, s5, s9 + kCdSector, s14}},
        {"Shift+Alt+Left: a second back", Qt::Key_Left, Qt::ShiftModifier | Qt::AltModifier,
         "Split 2 of 3 at 00:08.01", s9 + kCdSector - kSecond, {0, s5, s9 + kCdSector - kSecond, s14}},
        {"Alt+Left: a sector back", Qt::Key_Left, Qt::AltModifier, "Split 2 of 3 at 00:08.00", s9 - kSecond,
         {0, s5, s9 - kSecond, s14}},
        {"Shift+Alt+Right: a second on", Qt::Key_Right, Qt::ShiftModifier | Qt::AltModifier,
         "Split 2 of 3 at 00:09.00", s9, {0, s5, s9, s14}},
        {"Left goes back", Qt::Key_Left, Qt::NoModifier, "Split 1 of 3 at 00:05.00", s5, {0, s5, s9, s14}},
        {"Enter accepts", Qt::Key_Return, Qt::NoModifier, "Split 2 of 3 at 00:09.00", s9, {0, s5, s9, s14}},
        {"Delete removes it and goes on", Qt::Key_Delete, Qt::NoModifier, "Split 2 of 2 at 00:14.00", s14,
         {0, s5, s14}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        Press(s.key, s.mods);
        EXPECT_EQ(Readout(), s.readout);
        EXPECT_EQ(Starts(), s.starts);
        ExpectStretchAround(s.split);
    }
    // Each move and the delete is a step of its own.
    EXPECT_EQ(form->Session().UndoCaption(), "Delete Split at 00:09.00");

    Press(Qt::Key_Escape);
    EXPECT_FALSE(form->TrackCommands().Reviewing());
    EXPECT_FALSE(form->TrackCommands().ReviewBar->isVisible());
    EXPECT_TRUE(Played().empty());
    ExpectDeviceGone();

    // Undone from the last: the delete, then the four moves one by one.
    for (const uint32_t split : {s9, s9 - kSecond, s9 + kCdSector - kSecond, s9 + kCdSector, s9}) {
        form->Undo1->trigger();
        EXPECT_EQ(Starts(), (std::vector<uint32_t>{0, s5, split, s14}));
    }
    EXPECT_EQ(form->Session().UndoCaption(), "Split at 00:14.00");
}

TEST_F(ReviewTest, DoubtfulSplitsComeFirstOrAlone) {
    struct Case {
        bool only;
        std::vector<QString> readouts;
    };
    const Case cases[] = {
        {false, {"Split 1 of 3 at 00:09.00", "Split 2 of 3 at 00:14.00", "Split 3 of 3 at 00:05.00"}},
        {true, {"Split 1 of 2 at 00:09.00", "Split 2 of 2 at 00:14.00"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.only ? "only the doubtful" : "the doubtful first");
        OpenSide();
        form->Session().SetDoubtful(2, true);
        form->Session().SetDoubtful(3, true);
        form->TrackCommands().FReviewDoubtfulOnly = c.only;
        PressR();
        for (const QString& readout : c.readouts) {
            EXPECT_EQ(Readout(), readout);
            Press(Qt::Key_Return);
        }
        EXPECT_FALSE(form->TrackCommands().Reviewing()) << "accepting the last split ends the review";
        EXPECT_FALSE(form->Session().Tracks().Row(2).Data.Doubtful) << "accepted";
        EXPECT_FALSE(form->Session().Tracks().Row(3).Data.Doubtful);
    }
}

TEST_F(ReviewTest, WithoutSplitsThereIsNothingToReview) {
    OpenCd(3 * kSecond);
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    PressR();
    EXPECT_FALSE(form->TrackCommands().Reviewing());
    EXPECT_FALSE(form->TrackCommands().ReviewBar->isVisible());
    EXPECT_EQ(form->StatusLine->currentMessage(), "There are no splits to review");
}

}  // namespace

// ---- playing the repaired sound ----------------------------------------------------------------

namespace {

// Ten seconds of music with a click every 0.6 s, split at 5 s.
class PlayRepairedTest : public ReviewTest {
protected:
    void OpenClicked() {
        std::vector<TLaidClick> clicks;
        for (uint32_t k = 0; k < 16; ++k) clicks.push_back({12000 + k * 26460, 6 + k % 4 * 8, 0.3f, 3});
        const Bytes audio = ClickedCdMusic(10, clicks);
        Open(WavWithTags(2, 44100, 16, audio), audio);
        form->TrackCommands().SplitAt(5 * kSecond);
        form->show();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form));
        repaired = ExportedRepair(data, {0, 5 * kSecond}, TClickStrength::Normal, &marks);
        ASSERT_FALSE(marks.empty());
    }
    QAction* Command() const { return form->PlaybackCommands().Repair.PlayRepaired; }
    QLabel* Indicator() const { return form->PlaybackCommands().Repair.lRepairPreview; }
    // The marks the zoomed view draws once the worker's messages have come.
    bool MarksShown(const std::vector<TRepairMark>& want) {
        return QTest::qWaitFor([&] { return form->pbWave->RepairMarks() == want; }, 10000);
    }
    std::vector<TRepairMark> MarksIn(uint64_t from, uint64_t to) const {
        std::vector<TRepairMark> in;
        for (const TRepairMark& m : marks)
            if (m.Start < to && m.Start + m.Bytes > from) in.push_back(m);
        return in;
    }
    uint64_t ViewEnd() const {
        return std::min<uint64_t>(data.size(), uint64_t(form->ZoomStart() + form->pbWave->width()) * kCdSector);
    }
    Bytes Repaired(size_t from, size_t to) const { return {repaired.begin() + long(from), repaired.begin() + long(to)}; }
    Bytes repaired;
    std::vector<TRepairMark> marks;
};

}  // namespace

// F7 (or the Actions menu's check) plays the sound as Save writes it with its clicks
// repaired, the status line says so, and the zoomed view marks the repairs it shows, again
// after it scrolls; F7 again plays the recording's sound and takes the marks away.
TEST_F(PlayRepairedTest, TheKeyAndTheMenuCheckPlayTheRepairedSoundAndMarkTheRepairs) {
    OpenClicked();
    QMenu* actions = nullptr;
    for (QMenu* m : form->menuBar()->findChildren<QMenu*>())
        if (m->title() == "&Actions") actions = m;
    ASSERT_NE(actions, nullptr);
    EXPECT_TRUE(actions->actions().contains(Command()));
    EXPECT_TRUE(Command()->isCheckable());
    EXPECT_FALSE(Indicator()->isVisible());

    QTest::keyClick(form->windowHandle(), Qt::Key_F7);
    EXPECT_TRUE(Command()->isChecked());
    EXPECT_TRUE(Indicator()->isVisible());
    EXPECT_EQ(Indicator()->text(), "Repaired (normal)");
    EXPECT_TRUE(MarksShown(MarksIn(0, ViewEnd())));
    // Drawn: the band under the waveform at the first mark's column, nothing where none is.
    const QImage shot = form->pbWave->grab().toImage();
    const int x = int(marks[0].Start / kCdSector) - form->ZoomStart();
    EXPECT_EQ(shot.pixelColor(x, shot.height() - 2), kZoomRepairMark);
    EXPECT_NE(shot.pixelColor(x + 20, shot.height() - 2), kZoomRepairMark);

    form->SetZoomStart(int32_t(6 * kSecond / kCdSector));
    EXPECT_TRUE(MarksShown(MarksIn(6 * kSecond, ViewEnd())));

    sim->ClearPlayed();
    form->SetMarker(0);
    form->PlaybackCommands().Play->trigger();
    RunToEnd();
    EXPECT_EQ(Played(), repaired);

    Command()->trigger();  // the menu's check
    EXPECT_FALSE(Command()->isChecked());
    EXPECT_TRUE(MarksShown({}));
    EXPECT_FALSE(Indicator()->isVisible());
    sim->ClearPlayed();
    form->PlaybackCommands().Play->trigger();
    RunToEnd();
    EXPECT_EQ(Played(), data);
}

// While playing F7 is heard at once, from the byte being heard, and the read-out follows;
// the marker stays where it was. Only a device that cannot tell where it is heard switches
// at the next buffer filled, and then the read-out says from when.
TEST_F(PlayRepairedTest, TheSwitchIsHeardAtOnceAndTheReadOutFollows) {
    OpenClicked();
    form->SetMarker(0);
    form->PlaybackCommands().Play->trigger();
    Run(kBlock);
    QTest::keyClick(form->windowHandle(), Qt::Key_F7);
    EXPECT_EQ(Indicator()->text(), "Repaired (normal)");
    EXPECT_EQ(form->PlayPos(), kBlock);
    form->PlaybackCommands().Playback().WaitForRefills();  // the repair's refill
    Run(3 * kBlock);
    QTest::keyClick(form->windowHandle(), Qt::Key_F7);
    EXPECT_FALSE(Indicator()->isVisible());
    EXPECT_EQ(form->PlayPos(), 4 * kBlock);
    Run(kBlock);
    ASSERT_NE(DataFrom(kBlock, 4 * kBlock), Repaired(kBlock, 4 * kBlock));
    Bytes want = DataFrom(0, kBlock);
    for (const Bytes& b : {Repaired(kBlock, 4 * kBlock), DataFrom(4 * kBlock, 5 * kBlock)}) want.insert(want.end(), b.begin(), b.end());
    EXPECT_EQ(Played(), want);

    sim->Faults.PositionOut = MMSYSERR_ERROR;
    QTest::keyClick(form->windowHandle(), Qt::Key_F7);
    const uint64_t at = form->PlaybackCommands().Playback().RepairSwitchAt();
    // After what the device holds: the pool refilled from 4 blocks, and one buffer once more.
    EXPECT_EQ(at, uint64_t(TWaveBufferPool::size() + 5) * kBlock);
    EXPECT_EQ(Indicator()->text(), "Repaired from 00:09.00");
    sim->Faults.PositionOut = MMSYSERR_NOERROR;
    while (form->PlayPos() < at && form->PlaybackCommands().Play->isChecked()) Run(kBlock);
    EXPECT_EQ(Indicator()->text(), "Repaired (normal)");
    RunToEnd();
}

// In the review pass F7 reaches the window from the review bar, and the stretch around the
// split plays repaired.
TEST_F(PlayRepairedTest, TheReviewPlaysTheStretchRepaired) {
    OpenClicked();
    form->TrackCommands().SplitAt(8 * kSecond);
    const Bytes want = ExportedRepair(data, {0, 5 * kSecond, 8 * kSecond}, TClickStrength::Normal);
    form->TrackCommands().FReviewSeconds = 1;
    PressR();
    ASSERT_TRUE(form->TrackCommands().Reviewing());
    RunToEnd();
    Press(Qt::Key_F7);
    EXPECT_TRUE(Command()->isChecked());
    Press(Qt::Key_Right);  // accepts, and plays around the next split
    RunToEnd();
    EXPECT_EQ(Played(), Bytes(want.begin() + long(7 * kSecond), want.begin() + long(9 * kSecond)));
    EXPECT_NE(Played(), DataFrom(7 * kSecond, 9 * kSecond));
}
