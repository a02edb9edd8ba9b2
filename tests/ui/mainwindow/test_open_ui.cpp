// The ways into a document besides File > Open, on the real main window: files dropped on it,
// the command line's file, and File > Open recent with the list it keeps.
#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QStatusBar>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "mainwindow/PaintedExit.h"
#include "mainwindow/Startup.h"
#include "prefs/RecentFiles.h"
#include "session/KeptSplits.h"
#include "support/EditorFormsTest.h"
#include "support/ModalAnswer.h"
#include "support/WavBytes.h"

using namespace sw;
using namespace swtest;

namespace {

Bytes Silence(uint32_t sectors) { return Wav(2, 44100, 16, Bytes(size_t(sectors) * 2352)); }

Bytes BytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

std::string NameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

class OpenUiTest : public EditorFormsTest {
protected:
    // Files are opened and dropped over unsaved splits here without the question.
    OpenUiTest() { confirmChanges = false; }
    // Drops the files on the window as a file manager does; true when the window took them.
    bool Drop(const std::vector<std::string>& paths) {
        QMimeData mime;
        QList<QUrl> urls;
        for (const std::string& p : paths) urls.push_back(QUrl::fromLocalFile(QString::fromStdString(p)));
        mime.setUrls(urls);
        const QPoint at = form->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(form, &enter);
        if (!enter.isAccepted()) return false;
        QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(form, &drop);
        return drop.isAccepted();
    }

    std::vector<std::string> MenuTexts() {
        form->RebuildRecentMenu();
        std::vector<std::string> texts;
        for (QAction* a : form->OpenRecentMenu->actions())
            if (!a->isSeparator()) texts.push_back((a->isEnabled() ? "" : "(grey) ") + a->text().toStdString());
        return texts;
    }
};

TEST_F(OpenUiTest, DroppedFilesOpenTheFirstWavElseTheCueSheetAndNameTheRest) {
    TempFile first(Silence(75)), second(Silence(150));
    TempFile cue(BytesOf("FILE " + second.path() + " WAVE\r\n    INDEX 01 00:00:00\r\n    INDEX 01 00:01:00\r\n"),
                 ".cue");
    TempFile text(BytesOf("hello"), ".txt");
    struct Case {
        const char* what;
        std::vector<std::string> dropped;
        std::string opened;
        size_t tracks;
        std::string status;  // "" when nothing more was dropped
    };
    const Case cases[] = {
        {"one WAV", {first.path()}, first.path(), 1, ""},
        {"a cue sheet asks for its WAV and loads its splits", {cue.path()}, second.path(), 2, ""},
        {"the first WAV of several, the cue sheet among the rest", {text.path(), cue.path(), first.path(), second.path()},
         first.path(), 1, "Not opened: " + NameOf(text.path()) + ", " + NameOf(cue.path()) + ", " + NameOf(second.path())},
        {"no WAV: the cue sheet", {text.path(), cue.path()}, second.path(), 2, "Not opened: " + NameOf(text.path())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        form->FileNew();
        form->StatusLine->clearMessage();
        auto question = PressOnNextMessageBox(QMessageBox::Yes);
        EXPECT_TRUE(Drop(c.dropped));
        EXPECT_EQ(form->State(), asStopped);
        EXPECT_EQ(form->Session().Doc().FFileName, c.opened);
        EXPECT_EQ(form->Session().Tracks().Count(), c.tracks);
        EXPECT_EQ(question->seen, c.tracks == 2) << "only the cue sheet's other file is asked about";
        question->cancelled = true;
        if (!c.status.empty()) {
            EXPECT_EQ(form->StatusLine->currentMessage().toStdString(), c.status);
        }
        QApplication::processEvents();
    }
}

// A file that is no WAV goes the open path all the same, and its error box says why.
TEST_F(OpenUiTest, DroppedNonAudioFileShowsTheOpenError) {
    TempFile text(BytesOf("not audio at all, just some words in a file"), ".txt");
    auto box = PressOnNextMessageBox(QMessageBox::Ok);
    EXPECT_TRUE(Drop({text.path()}));
    EXPECT_TRUE(box->seen);
    EXPECT_EQ(box->text, "Not a wave file");
    EXPECT_EQ(form->State(), asEmpty);
}

TEST_F(OpenUiTest, DropsAreRefusedWhileOpenIsNot) {
    TempFile wav(Silence(75));
    form->SetState(asRecording);
    EXPECT_FALSE(Drop({wav.path()}));
    EXPECT_FALSE(form->Session().Doc().IsOpen());
    form->SetState(asEmpty);
    QMimeData none;  // a drag of text, not of files
    none.setText("x");
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &none, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form, &enter);
    EXPECT_FALSE(enter.isAccepted());
}

TEST_F(OpenUiTest, CommandLineTakesACueSheetAsWellAsAWav) {
    TempFile wav(Silence(150));
    TempFile cue(BytesOf("FILE " + wav.path() + " WAVE\r\n    INDEX 01 00:00:00\r\n    INDEX 01 00:01:00\r\n"), ".cue");
    PressOnNextMessageBox(QMessageBox::Yes);
    OpenCommandLineFile(*form, {"splicewell", QString::fromStdString(cue.path())});
    EXPECT_EQ(form->Session().Doc().FFileName, wav.path());
    EXPECT_EQ(form->Session().Tracks().Count(), 2u);
    form->FileNew();
    OpenCommandLineFile(*form, {"splicewell", QString::fromStdString(wav.path())});
    EXPECT_EQ(form->Session().Doc().FFileName, wav.path());
    EXPECT_EQ(form->Session().Tracks().Count(), 1u);
}

// A logout cannot wait for Save's question: the unsaved splits are kept, and the next opening
// of the same recording offers them back once.
TEST_F(OpenUiTest, SplitsLeftUnsavedByAShutdownComeBackAtTheNextOpening) {
    TempFile wav(Silence(300));
    const QString path = QString::fromStdString(wav.path());
    form->Session().SetConfirmChanges(true);
    form->OpenWaveFile(path);
    form->TrackCommands().SplitAt(75 * 2352);
    form->TrackCommands().SplitAt(150 * 2352);
    form->Session().Rename(2, "Side A, third");
    form->show();
    form->ShutdownRequested();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !form->isVisible(); }, 5000));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "nothing asked on the way out";
    const std::string kept = KeptSplitsPathFor(KeptSplitsFolder(), wav.path());
    ASSERT_TRUE(std::filesystem::exists(kept));

    TearDown();
    SetUp();
    const auto box = PressOnNextMessageBox(QMessageBox::Yes);
    form->OpenWaveFile(path);
    EXPECT_TRUE(box->seen);
    EXPECT_TRUE(box->text.startsWith("Splits of this recording were not saved"));
    ASSERT_EQ(form->Session().Tracks().Count(), 3u);
    EXPECT_EQ(form->Session().Tracks().Row(1).Data.Start, 75u * 2352);
    EXPECT_EQ(form->Session().Tracks().Row(2).Name, "Side A, third");
    EXPECT_TRUE(form->Session().Modified());
    EXPECT_FALSE(std::filesystem::exists(kept));
    form->Session().SetModified(false);
    form->FileNew();
    form->OpenWaveFile(path);  // asks nothing now
    EXPECT_EQ(form->Session().Tracks().Count(), 1u);
}

// Every open lands in the list, newest first, at most eight, kept in the settings store for
// the next start; a missing file is greyed until Remove missing files takes it out.
TEST_F(OpenUiTest, RecentListKeepsOrderLimitAndMissingFiles) {
    std::vector<std::unique_ptr<TempFile>> files;
    for (int i = 0; i < 9; ++i) files.push_back(std::make_unique<TempFile>(Silence(1)));
    EXPECT_FALSE(form->OpenRecentMenu->menuAction()->isEnabled()) << "nothing opened yet";
    for (const auto& f : files) form->OpenWaveFile(QString::fromStdString(f->path()));
    form->OpenWaveFile(QString::fromStdString(files[4]->path()));  // again: moves to the front
    std::vector<std::string> expected = {files[4]->path()};
    for (int i = 8; i >= 1; --i)
        if (i != 4) expected.push_back(files[size_t(i)]->path());
    EXPECT_EQ(form->RecentFiles().Items(), expected);
    EXPECT_EQ(ReadRecentFiles(TSettingsStore(settingsFile)).Items(), expected) << "kept in the store";

    const std::string gone = files[6]->path();
    form->FileNew();
    files[6].reset();
    std::vector<std::string> shown;
    for (const std::string& p : expected) shown.push_back((p == gone ? "(grey) " : "") + p);
    shown.push_back("Remove &missing files");
    EXPECT_EQ(MenuTexts(), shown);

    // The next start reads the list back; an item opens its file.
    forms.reset();
    forms = CreateStartupForms(TSettingsStore(settingsFile));
    form = forms->MainForm.get();
    EXPECT_EQ(form->RecentFiles().Items(), expected);
    form->RebuildRecentMenu();
    form->OpenRecentMenu->actions().at(1)->trigger();
    EXPECT_EQ(form->Session().Doc().FFileName, expected[1]);

    form->RemoveMissingRecentFiles();
    std::erase(expected, gone);
    std::rotate(expected.begin(), expected.begin() + 1, expected.begin() + 2);  // [1] was opened
    EXPECT_EQ(form->RecentFiles().Items(), expected);
    EXPECT_EQ(ReadRecentFiles(TSettingsStore(settingsFile)).Items(), expected);
    const std::vector<std::string> texts = MenuTexts();
    EXPECT_EQ(texts.back(), "(grey) Remove &missing files");
}

}  // namespace

// A recording a crash left with its header a refresh behind (1 sector claimed of 3): the
// editor asks, Yes by default; Yes repairs the file and opens all of it, No opens what the
// header claims and leaves the file as it was.
TEST_F(OpenUiTest, UnfinishedRecordingAsksToRepairItYesRepairsNoOpensAsTheHeaderSays) {
    Bytes unfinished = Silence(3);
    for (int i = 0; i < 4; ++i) {
        unfinished[4 + size_t(i)] = uint8_t((36 + 2352) >> (8 * i));
        unfinished[40 + size_t(i)] = uint8_t(2352 >> (8 * i));
    }
    const struct {
        QMessageBox::StandardButton press;
        uint32_t opened;
        bool repaired;
    } cases[] = {{QMessageBox::Yes, 3 * 2352, true}, {QMessageBox::No, 2352, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.press == QMessageBox::Yes ? "Yes" : "No");
        TempFile file(unfinished);
        QString text;
        QMessageBox::StandardButton byDefault = QMessageBox::NoButton;
        bool seen = false;
        AnswerNextModal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (!box) return;
            seen = true;
            text = box->text();
            byDefault = box->standardButton(box->defaultButton());
            box->button(c.press)->click();
        });
        form->OpenWaveFile(QString::fromStdString(file.path()));
        ASSERT_TRUE(seen);
        EXPECT_EQ(text.toStdString(), "This recording was not finished. Repair it?");
        EXPECT_EQ(byDefault, QMessageBox::Yes);
        EXPECT_EQ(form->State(), asStopped);
        EXPECT_EQ(form->Session().Doc().FDataSize, c.opened);
        EXPECT_EQ(form->Session().Tracks().Count(), 1u);
        form->FileNew();
        EXPECT_EQ(ReadAll(file.path()) == unfinished, !c.repaired);
        QApplication::processEvents();
    }
}

// The start-up timing hook: without its variable nothing is installed; installed, it fires
// only once both wave views have painted a document.
// At start-up the window holds back what its first frame does not need: the jobs run in turn
// once it has painted, and from then on at once.
TEST_F(OpenUiTest, WorkHeldForTheFirstFrameRunsInTurnAfterThePaintThenAtOnce) {
    std::vector<std::string> ran;
    form->HoldUntilFirstFrame();
    form->AfterFirstFrame([&] {
        ran.push_back("first");
        form->AfterFirstFrame([&] { ran.push_back("added by a job"); });
    });
    form->AfterFirstFrame([&] { ran.push_back("second"); });
    form->grab();  // painted, but not on the screen
    QTest::qWait(20);
    EXPECT_TRUE(ran.empty()) << "nothing before the window has painted on the screen";
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    QTRY_COMPARE_WITH_TIMEOUT(ran.size(), size_t(3), 5000);
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "second", "added by a job"}));
    form->AfterFirstFrame([&] { ran.push_back("later"); });
    EXPECT_EQ(ran.back(), "later");
}

// The command line's file is in File > Open recent at once; the settings file, whose sync may
// take long, is written once the window has shown, or when it closes before that.
TEST_F(OpenUiTest, TheStartKeepsTheRecentFileOnceTheWindowShowsOrCloses) {
    const TempFile file(Silence(3));
    const std::vector<std::string> expected = {file.path()};
    for (const bool shown : {true, false}) {
        SCOPED_TRACE(shown ? "shown" : "closed before a paint");
        forms.reset();
        std::remove(settingsFile.c_str());
        StateConfirmChanges(settingsFile, false);
        forms = CreateStartupForms(TSettingsStore(settingsFile));
        form = forms->MainForm.get();
        form->HoldUntilFirstFrame();
        OpenCommandLineFile(*form, {"splicewell", QString::fromStdString(file.path())});
        EXPECT_EQ(form->RecentFiles().Items(), expected);
        EXPECT_EQ(MenuTexts(), (std::vector<std::string>{file.path(), "(grey) Remove &missing files"}));
        EXPECT_TRUE(ReadRecentFiles(TSettingsStore(settingsFile)).Items().empty()) << "held back";
        if (shown) {
            form->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
            QTRY_VERIFY_WITH_TIMEOUT(!ReadRecentFiles(TSettingsStore(settingsFile)).Items().empty(), 5000);
        } else {
            EXPECT_TRUE(form->close());
        }
        EXPECT_EQ(ReadRecentFiles(TSettingsStore(settingsFile)).Items(), expected);
    }
}

TEST_F(OpenUiTest, PaintedExitFiresOnlyOnceADocumentIsPainted) {
    ::unsetenv("SPLICEWELL_EXIT_AFTER_PAINT");
    EXPECT_EQ(TPaintedExit::InstallIfWanted(*form), nullptr);

    int fired = 0;
    TPaintedExit::Install(*form, [&] { ++fired; });
    const auto waitFor = [&](int milliseconds) {
        QElapsedTimer waited;
        waited.start();
        while (fired == 0 && waited.elapsed() < milliseconds) QTest::qWait(10);
    };
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    form->update();
    waitFor(300);
    EXPECT_EQ(fired, 0) << "painted without a document";

    const TempFile file(Silence(300));
    form->OpenWaveFile(QString::fromStdString(file.path()));
    waitFor(5000);
    EXPECT_EQ(fired, 1);
    form->pbWave->repaint();
    form->pbTimeRange->repaint();
    QTest::qWait(50);
    EXPECT_EQ(fired, 1) << "fires once";
}
