// Save and Change Format through the real main window, and the dialogs they show: Select
// Output, Adjust Waveform Format and their format base.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QInputDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "mainwindow/Startup.h"
#include "output/AdjustFormatFrm.h"
#include "core/output/ConvertTesting.h"
#include "core/output/ExportTesting.h"
#include "output/SelectDirFrm.h"
#include "session/KeptSplits.h"
#include "platform/MountPoints.h"
#include "platform/SettingsStore.h"
#include "platform/SystemQueries.h"
#include "output/TrackWriter.h"
#include "output/LoadingDlg.h"
#include "platform/AppServices.h"
#include "platform/Errors.h"
#include "support/ClickedMusic.h"
#include "support/LayoutCheck.h"
#include "support/ModalAnswer.h"

using namespace sw;
using namespace swtest;

namespace {

// One sector of CD audio in bytes: 44100 / 75 = 588 frames of 4 bytes. Offsets and lengths below
// are multiples of it, so the tracks fall on sector borders.
constexpr uint32_t kSector = 2352;

// The two dependent fields are worked out from the arguments, so an expected format can't
// contradict itself: Pcm(1, 48000, 16) has a block of 2 bytes and 96000 bytes a second.
WAVEFORMATEX Pcm(uint16_t channels, uint32_t rate, uint16_t bits) {
    WAVEFORMATEX f;
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = channels;
    f.nSamplesPerSec = rate;
    f.wBitsPerSample = bits;
    f.nBlockAlign = uint16_t(channels * bits / 8);
    f.nAvgBytesPerSec = rate * f.nBlockAlign;
    return f;
}

// Looks through the top-level windows and gives null when no progress dialog is up. A dialog that
// exists but is hidden doesn't count, so the tests also use this to check that it has gone.
TLoadingDlg* VisibleProgressDialog() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<TLoadingDlg*>(w); dialog && dialog->isVisible()) return dialog;
    return nullptr;
}

// While it lives, any modal dialog that comes up is recorded and rejected.
class ModalGuard {
public:
    ModalGuard() {
        // A timer of interval 0 fires whenever an event loop gets round to it, including the
        // nested loop of a modal dialog. That is how the guard gets to run while the code that
        // opened the dialog is still blocked.
        fTimer.setInterval(0);
        QObject::connect(&fTimer, &QTimer::timeout, [this] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                // Counts looks that found a modal window, not separate dialogs: one that stays up
                // after the rejection is counted again. Compare it with 0 rather than with an
                // exact number.
                ++shown;
                if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
            }
        });
        fTimer.start();
    }
    int shown = 0;

private:
    // The timeout handler holds this object's address. The timer is a member, so the connection
    // ends with the object, and since a QTimer can't be copied the object can't be either.
    QTimer fTimer;
};

// Presses Abort as soon as the progress dialog shows, then lets `then` run.
class AbortWhenWriting {
public:
    // The follow-up runs right after the click on Abort, inside the same timer call. An answer
    // armed there begins to wait when Select Output has already been dealt with.
    explicit AbortWhenWriting(std::function<void()> then) : fThen(std::move(then)) {
        fTimer.setInterval(0);
        QObject::connect(&fTimer, &QTimer::timeout, [this] {
            if (TLoadingDlg* dialog = VisibleProgressDialog()) {
                // Stopped before the click, because the click may run events and a timer still
                // going could come back in here and press Abort twice.
                fTimer.stop();
                // Read before the click, while the dialog still shows what it said during writing.
                seenDescription = dialog->lDescription->text();
                QTest::mouseClick(dialog->BitBtn1, Qt::LeftButton);
                if (fThen) fThen();
            }
        });
        fTimer.start();
    }
    // Stays empty if no progress dialog was ever seen, so comparing it with the expected text also
    // proves that one was.
    QString seenDescription;

private:
    QTimer fTimer;
    std::function<void()> fThen;
};

// Gives each test a main window on an empty settings file, with its own Adjust Format and Select
// Output dialogs handed to the window. A dialog blocks the call that opens it, so a test first
// arms an answer, then starts the command, and looks at files and session state after it returns.
class ExportUiTest : public ::testing::Test {
protected:
    void SetUp() override {
        settingsFile = TempDir() + "/export-ui-settings.reg";
        // A settings file left by a run that broke off would bring its choices into this test, so
        // it is removed before the window reads its settings.
        std::remove(settingsFile.c_str());
        forms = CreateStartupForms(TSettingsStore(settingsFile));
        form = forms->MainForm.get();
        // Both dialogs are built on the window but owned by the fixture; the window is handed
        // plain pointers to them.
        adjust = std::make_unique<TAdjustFormatForm>(form);
        selectDir = std::make_unique<TSelectDirDlg>(form);
        form->OutputCommands().SetAdjustFormatForm(adjust.get());
        form->OutputCommands().SetSelectDirDlg(selectDir.get());
    }
    void TearDown() override {
        // The order matters: first the window lets go of the dialogs, then the dialogs are
        // destroyed, and the window they were built on goes last. Otherwise the window could be
        // left holding pointers to destroyed dialogs.
        form->OutputCommands().SetAdjustFormatForm(nullptr);
        form->OutputCommands().SetSelectDirDlg(nullptr);
        adjust.reset();
        selectDir.reset();
        forms.reset();
        std::remove(settingsFile.c_str());
    }

    // "album.wav" of `sectors` sectors of pattern in docs, opened in the window.
    void OpenAlbum(uint32_t sectors) {
        // Kept for the whole test as the reference for what each track file must contain;
        // fileBytes is the same audio with its header, for checking that the recording itself
        // stays untouched.
        data = Pattern(size_t(sectors) * kSector, 29);
        docPath = docs / "album.wav";
        fileBytes = Wav(2, 44100, 16, data);
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete on disk before the window opens it.
        std::ofstream(docPath, std::ios::binary)
            .write(reinterpret_cast<const char*>(fileBytes.data()), std::streamsize(fileBytes.size()));
        form->OpenWaveFile(QString::fromStdString(docPath));
        // ASSERT_EQ leaves the function with a plain return, so this helper has to return void.
        ASSERT_EQ(form->State(), asStopped);
    }

    // Start and length are bytes within the audio, not sectors or frames, and must lie inside it:
    // (7 * kSector, 3 * kSector) takes bytes 16464 to 23519. The format goes into the header
    // alone; the audio is not converted to it.
    Bytes TrackFile(uint32_t start, uint32_t length, const WAVEFORMATEX& f = Pcm(2, 44100, 16)) const {
        return Wav(f.nChannels, f.nSamplesPerSec, f.wBitsPerSample,
                   Bytes(data.begin() + start, data.begin() + start + length));
    }

    // Answers the Select Output dialog: opens folder in it and presses OK (or Cancel).
    void AnswerSelectOutput(const std::string& folder, bool ok = true,
                            std::function<void(TSelectDirDlg*)> look = {}) {
        // Arms the answer and returns at once, so it must be called before the command that opens
        // the dialog. The arguments are captured by copy because the answer runs after this
        // function has ended; variables that the look function refers to must still be alive then.
        AnswerNextModal([=, this](QWidget* modal) {
            auto* dialog = qobject_cast<TSelectDirDlg*>(modal);
            // Some other dialog is not counted as Select Output, so a test that checks
            // selectOutputShown notices it.
            if (!dialog) return;
            ++selectOutputShown;
            requiredShown = dialog->lRequired->text();
            // Runs before the folder is set, so it sees the dialog as it was offered, including
            // the folder proposed from the Save before.
            if (look) look(dialog);
            dialog->SetDirectory(QString::fromStdString(folder));
            // BitBtn1 is OK and BitBtn2 is Cancel. Cancel is pressed with the folder already set,
            // so a cancelled Save had a usable folder and still must not write to it.
            QTest::mouseClick(ok ? dialog->BitBtn1 : dialog->BitBtn2, Qt::LeftButton);
        });
    }

    std::vector<std::string> Files(const ScratchDir& dir) const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            names.push_back(entry.path().filename().string());
        // A directory iterator gives entries in no fixed order; sorting makes the list comparable
        // with an expected one.
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string settingsFile;
    std::unique_ptr<TStartupForms> forms;
    // Borrowed from forms, and good from SetUp to TearDown only.
    TMainForm* form = nullptr;
    std::unique_ptr<TAdjustFormatForm> adjust;
    std::unique_ptr<TSelectDirDlg> selectDir;
    // The scratch folders belong to the fixture object, not to SetUp, so a test that calls
    // TearDown and SetUp itself keeps the same folders with their contents.
    ScratchDir docs{"export-ui-docs"};
    ScratchDir out{"export-ui-out"};
    Bytes data, fileBytes;
    std::string docPath;
    // Counts over the whole test; SetUp does not set it back to 0.
    int selectOutputShown = 0;
    QString requiredShown;
};

}  // namespace

TEST_F(ExportUiTest, SaveWritesEachCheckedTrackIntoTheChosenFolderAndClearsModified) {
    OpenAlbum(10);
    form->TrackCommands().SplitAt(3 * kSector);
    // 7 * 2352 + 100 = 16564 goes down to 16464, so the three tracks have 3, 4 and 3 sectors.
    form->TrackCommands().SplitAt(7 * kSector + 100);  // rounded down to the sector
    ASSERT_EQ(form->Session().Tracks().Count(), 3u);
    // Rows count from 0, so this leaves out the middle track. The file names keep the track's
    // place in the list: 01 and 03 are written, and 03 does not move up to 02.
    form->Session().SetChecked(1, false);
    ASSERT_TRUE(form->Session().Modified());

    AnswerSelectOutput(out.path());
    form->OutputCommands().FileSave();
    EXPECT_EQ(selectOutputShown, 1);
    // The two checked tracks have 3 sectors each, and 54 bytes are added for each of them: 2 *
    // (7056 + 54) = 14220, shown as 14 because the division by 1000 drops the rest.
    EXPECT_EQ(requiredShown, QString::number((3 * kSector + 54 + 3 * kSector + 54) / 1000));
    EXPECT_EQ(selectDir->FRequired, int64_t(6 * kSector + 108));
    EXPECT_EQ(Files(out), (std::vector<std::string>{"album01.wav", "album03.wav"}));
    EXPECT_EQ(ReadAll(out / "album01.wav"), TrackFile(0, 3 * kSector));
    EXPECT_EQ(ReadAll(out / "album03.wav"), TrackFile(7 * kSector, 3 * kSector));
    // A Save that went through leaves nothing behind: the window takes input again, the progress
    // dialog is gone, the wait cursor is taken back and the recording has the same bytes.
    EXPECT_FALSE(form->Session().Modified());
    EXPECT_TRUE(form->isEnabled());
    EXPECT_EQ(VisibleProgressDialog(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(ReadAll(docPath), fileBytes);
    // The document, its tracks and its format are as they were.
    EXPECT_EQ(form->Session().Tracks().Count(), 3u);
    EXPECT_EQ(form->Session().Doc().FFormat, Pcm(2, 44100, 16));

    // The next Save offers the folder chosen last.
    QString offered;
    // Cancelled, since this second Save is only there to read the folder the dialog proposes.
    AnswerSelectOutput(out.path(), false, [&](TSelectDirDlg* d) { offered = d->GetOutputFolder(); });
    form->OutputCommands().FileSave();
    EXPECT_EQ(offered, QString::fromStdString(out.path() + "/"));
}

TEST_F(ExportUiTest, CancelInSelectOutputWritesNothingAndKeepsModified) {
    OpenAlbum(4);
    // The split is what sets Modified, which the cancelled Save must then leave set.
    form->TrackCommands().SplitAt(2 * kSector);
    AnswerSelectOutput(out.path(), false);
    form->OutputCommands().FileSave();
    EXPECT_EQ(selectOutputShown, 1);
    EXPECT_TRUE(Files(out).empty());
    EXPECT_TRUE(form->Session().Modified());
}

TEST_F(ExportUiTest, NoCheckedTrackRequiresZeroAndStillCountsAsSaved) {
    OpenAlbum(4);
    form->TrackCommands().SplitAt(2 * kSector);
    // With nothing checked the dialog still comes up and can be accepted. That OK is what clears
    // Modified, although no file is written; Cancel in the test above leaves it set.
    form->Session().CheckAll(false);
    AnswerSelectOutput(out.path());
    form->OutputCommands().FileSave();
    EXPECT_EQ(requiredShown, "0");
    EXPECT_TRUE(Files(out).empty());
    EXPECT_FALSE(form->Session().Modified());
}

TEST_F(ExportUiTest, AbortShowsCanceledByUserAndKeepsAValidPartialFile) {
    OpenAlbum(3 * 400 + 5);  // three whole blocks and a bit
    // The first track has 800 of the 1205 sectors. It is longer than one copy block, so an Abort
    // after the first block cuts it short and the second track is never begun.
    form->TrackCommands().SplitAt(2 * 400 * kSector);
    ASSERT_TRUE(form->Session().Modified());
    std::shared_ptr<MessageBoxAnswer> box;
    AnswerSelectOutput(out.path());
    // Armed from inside the progress dialog, when Select Output has already been answered. This
    // way the two answers do not wait for a dialog at the same moment.
    AbortWhenWriting abort([&] { box = PressOnNextMessageBox(QMessageBox::Ok); });
    form->OutputCommands().FileSaveAction->trigger();  // errors go to the standard error box

    // Null here means the progress dialog was never seen; a box that is set but not seen means
    // that no message came up after the Abort.
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->seen);
    EXPECT_EQ(box->text.toStdString(), "Canceled by user. The part written is kept as \"" +
                                           out.path() + "/album01.partial.wav\".");
    EXPECT_EQ(box->title, ApplicationTitle());
    EXPECT_EQ(abort.seenDescription, "Writing tracks");
    // The cut track exists under its partial name alone: no album01.wav that could pass for a
    // whole track, and no file for the second one.
    EXPECT_EQ(Files(out), std::vector<std::string>{"album01.partial.wav"});
    // One whole block was copied, and the header gives the length of that block rather than of the
    // track, so the part is a complete wave file in itself.
    EXPECT_EQ(ReadAll(out / "album01.partial.wav"), TrackFile(0, kTrackCopyBlockBytes));
    EXPECT_TRUE(form->Session().Modified());
    EXPECT_TRUE(form->isEnabled());
    EXPECT_EQ(VisibleProgressDialog(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// A request to end the program from outside, wherever the export stands: writing is aborted as
// Abort does, a dialog is cancelled, no box stays up and the window closes without asking.
TEST_F(ExportUiTest, ShutdownDuringSaveAbortsItAndClosesTheWindowWithoutAsking) {
    // Each case asks for the shutdown at another point of the same Save and names the files that
    // may be left afterwards.
    struct Case {
        const char* when;
        bool inSelectOutput;  // else while writing
        std::vector<std::string> written;
    };
    const Case cases[] = {
        {"while writing", false, {"album01.partial.wav"}},
        {"in Select Output", true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.when);
        // The out folder outlives the TearDown and SetUp at the end of each round, so it is
        // emptied here for the file list to show this case alone.
        std::filesystem::remove_all(out.path());
        std::filesystem::create_directories(out.path());
        // The test waits further down for the window to become hidden, which would hold at once
        // for a window that was never shown.
        form->show();
        OpenAlbum(3 * 400 + 5);
        form->TrackCommands().SplitAt(2 * 400 * kSector);
        // With confirmation on and an unsaved split, an ordinary close would have reason to ask.
        // That is what makes closing without a question worth testing.
        form->Session().SetConfirmChanges(true);
        ASSERT_TRUE(form->Session().Modified());
        std::unique_ptr<AbortWhenWriting> whileWriting;
        if (c.inSelectOutput) {
            // Presses neither OK nor Cancel: the request alone has to end the dialog and the Save
            // waiting on it.
            AnswerNextModal([this](QWidget* modal) {
                if (qobject_cast<TSelectDirDlg*>(modal)) form->ShutdownRequested();
            });
        } else {
            AnswerSelectOutput(out.path());
            // A click on Abort first would hide what the request does: ask before any click.
            QTimer::singleShot(0, form, [this] {
                // Polls by hand instead of using AbortWhenWriting, which would click Abort itself.
                // The window is the timer's parent, so a timer that never found the dialog goes
                // away with the window.
                auto* poll = new QTimer(form);
                poll->setInterval(0);
                QObject::connect(poll, &QTimer::timeout, form, [this, poll] {
                    if (VisibleProgressDialog()) {
                        // Stopped before the request, which may run events and would otherwise let
                        // the timer ask a second time. It is deleted later because it can't be
                        // destroyed in the middle of its own signal.
                        poll->stop();
                        poll->deleteLater();
                        form->ShutdownRequested();
                    }
                });
                poll->start();
            });
        }
        form->OutputCommands().FileSaveAction->trigger();
        // The window may close only after the command has returned, so the events are kept running
        // for up to 5 seconds.
        EXPECT_TRUE(QTest::qWaitFor([this] { return !form->isVisible(); }, 5000));
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        EXPECT_EQ(Files(out), c.written);
        if (!c.written.empty()) {
            // The same result as pressing Abort: one whole block under the partial name.
            EXPECT_EQ(ReadAll(out / c.written[0]), TrackFile(0, kTrackCopyBlockBytes));
        }
        EXPECT_EQ(form->State(), asEmpty) << "the document was closed, not kept by a question";
        EXPECT_TRUE(form->isEnabled());
        // The unsaved split was kept for the next opening, which would offer it.
        EXPECT_TRUE(std::filesystem::remove(KeptSplitsPathFor(KeptSplitsFolder(), docPath)));
        TearDown();  // a fresh window for the next case: this one has ended
        // Also needed after the last case: the test framework calls TearDown once more at the end,
        // and that uses the window.
        SetUp();
    }
}

TEST_F(ExportUiTest, TrackNamedAfterTheDocumentFailsWithCannotOpenFileAndTheDocumentStays) {
    OpenAlbum(6);
    form->TrackCommands().SplitAt(2 * kSector);
    form->TrackCommands().SplitAt(4 * kSector);
    // The second track's target in this folder is now the open recording itself. The first and
    // third tracks keep free names, so the files show how far the Save got.
    form->Session().Rename(1, "album");  // album.wav in the document's own folder
    // Set directly, so that the check for Modified after the failure doesn't depend on what a
    // rename does to it.
    form->Session().SetModified(true);
    std::shared_ptr<MessageBoxAnswer> box;
    // The message box answer is armed while Select Output is up, so it is in place before the
    // first file is written.
    AnswerSelectOutput(docs.path(), true, [&](TSelectDirDlg*) {
        box = PressOnNextMessageBox(QMessageBox::Ok);
    });
    form->OutputCommands().FileSaveAction->trigger();

    ASSERT_TRUE(box);
    EXPECT_EQ(box->text, "Cannot open file \"" + QString::fromStdString(docPath) + "\": Permission denied");
    EXPECT_EQ(ReadAll(docPath), fileBytes);
    // Tracks are written in list order and the first failure stops the Save: the finished first
    // track stays, the second is refused and the third is never tried.
    EXPECT_EQ(ReadAll(docs / "album01.wav"), TrackFile(0, 2 * kSector));
    EXPECT_FALSE(Exists(docs / "album03.wav"));
    EXPECT_TRUE(form->Session().Modified());
    EXPECT_TRUE(form->isEnabled());
    // The document still plays from its own bytes: reopening it sees the same file.
    form->Session().SetModified(false);
    form->OpenWaveFile(QString::fromStdString(docPath));
    EXPECT_EQ(form->Session().Doc().FDataSize, 6 * kSector);
}

TEST_F(ExportUiTest, ChangeFormatRelabelsWhatSaveWritesAndNothingElse) {
    OpenAlbum(4);
    form->TrackCommands().SplitAt(2 * kSector);
    // The split has just set Modified; clearing it lets the test see that a format change does not
    // set it again.
    form->Session().SetModified(false);
    const QString title = form->windowTitle();
    const std::string firstName = form->Session().Tracks().Row(0).Name;
    const QString timeText = form->lExtra->text();

    AnswerNextModal([](QWidget* modal) {
        auto* dialog = qobject_cast<TAdjustFormatForm*>(modal);
        if (!dialog) return;
        dialog->cbChannels->setCurrentIndex(0);  // Mono
        dialog->cbFrequency->setEditText("48000");
        dialog->BitBtn1->click();
    });
    // Returns after the dialog is closed, so the checks below see the finished change.
    form->OutputCommands().ChangeFormat1Click();
    EXPECT_EQ(form->Session().Doc().FFormat, Pcm(1, 48000, 16));
    // The sector stays at 2352 bytes although 1/75 second at 48000 mono would be 48000 / 75 * 2 =
    // 1280. Track borders are byte positions and must not move when the label changes.
    EXPECT_EQ(form->Session().Doc().FSectorBytes, kSector);
    EXPECT_EQ(form->Session().Tracks().Count(), 2u);
    EXPECT_EQ(form->Session().Tracks().Row(1).Data.Start, 2 * kSector);
    EXPECT_EQ(form->Session().Tracks().Row(0).Name, firstName);
    EXPECT_FALSE(form->Session().Modified());
    EXPECT_EQ(form->windowTitle(), title);
    EXPECT_EQ(form->lExtra->text(), timeText);
    EXPECT_EQ(ReadAll(docPath), fileBytes);

    // As recorded: the bytes under the new label (a document not in CD format is otherwise
    // offered as CD audio).
    AnswerSelectOutput(out.path(), true, [](TSelectDirDlg* d) { d->rbAsRecorded->click(); });
    form->OutputCommands().FileSave();
    // Same audio bytes as before; what differs from the recording's own label is the header, now
    // mono at 48000 with 96000 bytes a second.
    EXPECT_EQ(ReadAll(out / (firstName + ".wav")), TrackFile(0, 2 * kSector, Pcm(1, 48000, 16)));

    // Cancel changes nothing; OK without a change writes the same values back.
    for (bool ok : {false, true}) {
        // The first round picks Stereo and cancels, so a change that slipped through would show.
        // The second picks Mono, which is already set, and presses OK.
        AnswerNextModal([ok](QWidget* modal) {
            if (auto* dialog = qobject_cast<TAdjustFormatForm*>(modal)) {
                dialog->cbChannels->setCurrentIndex(ok ? 0 : 1);
                (ok ? dialog->BitBtn1 : dialog->BitBtn2)->click();
            }
        });
        form->OutputCommands().ChangeFormat1Click();
        EXPECT_EQ(form->Session().Doc().FFormat, Pcm(1, 48000, 16)) << ok;
    }
}

// Save writes what the format group says: CD audio of a relabelled document has the CD
// format and the tracks' sectors; FLAC files carry the document's own rate.
TEST_F(ExportUiTest, SaveWritesTheFormatChosenInSelectOutput) {
    OpenAlbum(6);
    form->TrackCommands().SplitAt(2 * kSector);
    // 88200 mono takes as many bytes a second as 44100 stereo, so 2352 bytes are still 1/75
    // second: 88200 / 75 * 2. The conversion to CD audio can therefore be checked in whole
    // sectors.
    form->Session().ChangeFormat(88200, 1);  // 2 sectors of 88200 mono
    const std::string firstName = form->Session().Tracks().Row(0).Name;
    const std::string secondName = form->Session().Tracks().Row(1).Name;

    // Nothing is chosen here: for a document that is not in CD format the dialog has CD audio
    // checked by itself.
    AnswerSelectOutput(out.path(), true, [](TSelectDirDlg* d) { EXPECT_TRUE(d->rbCdAudio->isChecked()); });
    form->OutputCommands().FileSave();
    const Bytes cd = ReadAll(out / (firstName + ".wav"));
    ASSERT_GE(cd.size(), 44u);
    // In a plain wave file with a 44-byte header the sample rate is at byte 24 and the length of
    // the data at byte 40.
    EXPECT_EQ(Le32At(cd, 24), 44100u);
    EXPECT_EQ(Le32At(cd, 40), 2u * 2352) << "two sectors stay two sectors";
    EXPECT_EQ(Le32At(ReadAll(out / (secondName + ".wav")), 40), 4u * 2352);

    AnswerSelectOutput(out.path(), true, [](TSelectDirDlg* d) { d->rbFlac->click(); });
    form->OutputCommands().FileSave();
    EXPECT_TRUE(Exists(out / (firstName + ".flac")));
    EXPECT_TRUE(Exists(out / (secondName + ".flac")));
    // The rate is read with an outside tool, so this check is left out where the tool is not
    // installed; the files are checked either way.
    if (HasTool("metaflac")) {
        const ToolResult list = RunTool("metaflac --show-sample-rate " + Quoted(out / (firstName + ".flac")));
        EXPECT_EQ(list.output, "88200\n");
    }
}

// Save with Repair clicks: the tracks come out repaired, the status line sums up each track's
// clicks, the recording stays as it was; without it, the tracks are the recording's bytes.
TEST_F(ExportUiTest, SaveRepairsTheClicksWhenAskedAndSaysHowMany) {
    // 8 * 588 frames are 8 CD sectors. Synthetic music is used instead of the byte pattern because
    // the repair has to tell a click from the sound around it.
    TPlanar music = Music(2, 44100, 8 * 588);
    // The split below comes after 4 sectors, at frame 2352. So the clicks at 600 and 1500 fall in
    // the first track and the one at 3600 in the second, which gives the 2 and 1 in the status
    // line.
    for (const uint32_t at : {600u, 1500u, 3600u}) LayClick(music, {at, 10, 0.4f, 3});
    data.clear();
    // Turns one list per channel into interleaved 16-bit samples, left before right in each frame.
    // A sample of 0.4 becomes 13107; values must lie within -1 and 1 to fit.
    for (size_t n = 0; n < music[0].size(); ++n)
        for (unsigned c = 0; c < 2; ++c) Put16(data, uint16_t(int16_t(std::lround(music[c][n] * 32767.0f))));
    docPath = docs / "side.wav";
    fileBytes = Wav(2, 44100, 16, data);
    std::ofstream(docPath, std::ios::binary)
        .write(reinterpret_cast<const char*>(fileBytes.data()), std::streamsize(fileBytes.size()));
    form->OpenWaveFile(QString::fromStdString(docPath));
    form->TrackCommands().SplitAt(4 * kSector);

    AnswerSelectOutput(out.path(), true, [](TSelectDirDlg* d) {
        // Written as recorded, so the saved bytes can be compared directly with the recording's
        // and any difference comes from the repair.
        d->rbAsRecorded->click();
        d->cbRepairClicks->setChecked(true);
        d->cbClickStrength->setCurrentIndex(d->cbClickStrength->findText("strong"));
    });
    form->OutputCommands().FileSave();
    EXPECT_EQ(form->StatusLine->currentMessage(), "Clicks repaired: 3 in 2 tracks (side01 2, side02 1)");
    const Bytes repaired = DataChunkOf(ReadAll(out / "side01.wav"));
    // The repair replaces samples in place: the track has as many bytes as before, which also
    // keeps the ranges below inside it.
    ASSERT_EQ(repaired.size(), 4u * kSector);
    // Something changed in the track; the ranges below then show that it happened near the clicks.
    // They leave out frames 590 to 619 and 1490 to 1519, and a frame takes 4 bytes, hence the
    // factor.
    EXPECT_NE(repaired, Bytes(data.begin(), data.begin() + 4 * kSector));
    // Nothing changed far from the clicks (frames 600 and 1500 of this track).
    for (const auto& [from, to] : {std::pair<size_t, size_t>{0, 590}, {620, 1490}, {1520, 4 * 588}})
        EXPECT_TRUE(std::equal(repaired.begin() + long(from * 4), repaired.begin() + long(to * 4),
                               data.begin() + long(from * 4)))
            << from;
    EXPECT_EQ(ReadAll(docPath), fileBytes);

    // Unchecked, the next Save writes the recording's bytes as they are.
    AnswerSelectOutput(out.path(), true, [](TSelectDirDlg* d) {
        // The first Save was accepted with the box checked, and the same dialog object is shown
        // again.
        EXPECT_TRUE(d->cbRepairClicks->isChecked()) << "the choice stays for the next Save";
        d->cbRepairClicks->setChecked(false);
    });
    form->OutputCommands().FileSave();
    // This Save writes over side01.wav from the first one, so equal bytes also mean the repaired
    // file was replaced.
    EXPECT_EQ(DataChunkOf(ReadAll(out / "side01.wav")), Bytes(data.begin(), data.begin() + 4 * kSector));
}

TEST_F(ExportUiTest, ChangeFormatOfADeeperDocumentKeepsItsSamples) {
    // A sector of 24-bit stereo at 44100 is 588 * 6 = 3528 bytes, so this is 6 sectors of audio.
    const Bytes audio = Pattern(3 * 3528 * 2, 5);
    const std::string path = docs / "deep.wav";
    const Bytes bytes = Wav(2, 44100, 24, audio);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    form->OpenWaveFile(QString::fromStdString(path));
    ASSERT_EQ(form->State(), asStopped);
    ASSERT_EQ(form->Session().Doc().FFormat, Pcm(2, 44100, 24));
    AnswerNextModal([](QWidget* modal) {
        if (auto* dialog = qobject_cast<TAdjustFormatForm*>(modal)) {
            // The bits are not touched here. The dialog has to carry the 24 through on its own,
            // although its hint speaks of 8 or 16.
            dialog->cbChannels->setCurrentIndex(0);
            dialog->cbFrequency->setEditText("48000");
            dialog->BitBtn1->click();
        }
    });
    form->OutputCommands().ChangeFormat1Click();
    EXPECT_EQ(form->Session().Doc().FFormat, Pcm(1, 48000, 24));
}

TEST_F(ExportUiTest, SaveOfDeeperDocumentsCopiesTheirSamplesUnderTheirOwnFormat) {
    struct TCase {
        const char* name;
        // The tag is the wave file's format code: 1 for PCM and 3 for floating point.
        uint16_t tag, bits;
        uint32_t rate;
    };
    const TCase cases[] = {{"deep24", 1, 24, 96000}, {"deep32", 1, 32, 48000}, {"float", 3, 32, 44100}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Bytes in 1/75 second of stereo: 96000 / 75 * 2 * 3 = 7680 for deep24, 5120 for deep32
        // and 4704 for float. Splits fall on multiples of this, not of kSector.
        const uint32_t sector = c.rate / 75 * 2 * (c.bits / 8u);
        const Bytes audio = Pattern(size_t(4) * sector, 7);
        const std::string path = docs / (std::string(c.name) + ".wav");
        // Put together from chunks because the tag and the length of the format chunk vary: 18
        // bytes for floating point, 16 for PCM.
        const Bytes bytes = Riff({Chunk("fmt ", FmtBody(2, c.rate, c.bits, c.tag, c.tag == 3 ? 18 : 16)),
                                  Chunk("data", audio)});
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        form->OpenWaveFile(QString::fromStdString(path));
        ASSERT_EQ(form->State(), asStopped);
        ASSERT_EQ(form->Session().Doc().FSectorBytes, sector);
        // One sector goes to the first track and the other three to the second.
        form->TrackCommands().SplitAt(sector);
        // As recorded: a document not in CD format is otherwise offered as CD audio.
        AnswerSelectOutput(out.path(), true, [](TSelectDirDlg* d) { d->rbAsRecorded->click(); });
        form->OutputCommands().FileSave();
        const std::string first = out / (std::string(c.name) + "01.wav");
        const std::string second = out / (std::string(c.name) + "02.wav");
        const Bytes fmt = FmtBody(2, c.rate, c.bits, c.tag, c.tag == 3 ? 18 : 16);
        // Compared as whole files, so the format chunk must come out with the same tag and length
        // as in the recording, and no further chunk may be added.
        EXPECT_EQ(ReadAll(first), Riff({Chunk("fmt ", fmt), Chunk("data", Bytes(audio.begin(), audio.begin() + sector))}));
        EXPECT_EQ(ReadAll(second), Riff({Chunk("fmt ", fmt), Chunk("data", Bytes(audio.begin() + sector, audio.end()))}));
    }
}

TEST_F(ExportUiTest, ChangeFormatWithATextThatIsNoNumberKeepsTheFormatWhole) {
    OpenAlbum(2);
    AnswerNextModal([](QWidget* modal) {
        if (auto* dialog = qobject_cast<TAdjustFormatForm*>(modal)) {
            dialog->cbChannels->setCurrentIndex(0);
            dialog->cbFrequency->setEditText("44.1k");
            dialog->BitBtn1->click();
        }
    });
    // The handler is called directly rather than through its action, so the error reaches the test
    // as an exception instead of a message box.
    try {
        form->OutputCommands().ChangeFormat1Click();
        ADD_FAILURE() << "no error";
    } catch (const EUserError& e) {
        EXPECT_STREQ(e.what(), "'44.1k' is not a valid integer value");
    }
    // Mono was chosen as well, and that was valid. It is not applied either: one bad field leaves
    // the whole format as it was.
    EXPECT_EQ(form->Session().Doc().FFormat, Pcm(2, 44100, 16));
}

TEST_F(ExportUiTest, ChangeFormatOutsideTheStoppedStateShowsNothing) {
    // Must be alive before the first call: if a dialog did come up, the guard would reject it, and
    // the test would fail on the count instead of hanging.
    const ModalGuard guard;
    form->OutputCommands().ChangeFormat1Click();  // no document
    // The state is set by hand, without a document or any sound. It is put back to asEmpty below,
    // before the window is taken down.
    form->SetState(asPlaying);
    form->OutputCommands().ChangeFormat1Click();
    form->SetState(asEmpty);
    // Gives the guard's timer a turn, so that a dialog opened without blocking would be seen as
    // well.
    QApplication::processEvents();
    EXPECT_EQ(guard.shown, 0);
    EXPECT_EQ(form->Session().Doc().FFormat, DefaultWaveFormat());
}

// ---- the format dialogs ------------------------------------------------------------------

namespace {

// A descendant that judges formats as told and counts its change notices.
class TJudgedFormatForm : public TFormatForm {
public:
    // FormCreate is called in this constructor's body because the overrides are in force only from
    // here on; during the base constructor a virtual call would not reach them. The two fields
    // already have their values by then.
    TJudgedFormatForm() : TFormatForm(nullptr) { FormCreate(); }
    bool IsFormatValid() override { return valid; }
    // Replaces the base handling with a count, so the tests can tell how often the form reported a
    // change.
    void FormatChanged() override { ++changes; }
    bool valid = true;
    int changes = 0;
};

}  // namespace

TEST(FormatForm, GetFormatBuildsTheRecordFromTheControls) {
    struct Case {
        // Positions in the lists, not values: channels 0 is Mono and 1 is Stereo, resolution 0 is
        // 8 bit and 1 is 16 bit.
        int channels, resolution;
        const char* frequency;
        WAVEFORMATEX expected;
    };
    // A typed rate of 0 gives the same record as a rate of 1: 4 bytes a frame and 4 bytes a
    // second.
    WAVEFORMATEX zero = Pcm(2, 1, 16);  // 0 is taken as 1
    // The typed -1 is stored in an unsigned field and becomes 0xFFFFFFFF. With a frame of 1 byte
    // the bytes per second have the same value.
    WAVEFORMATEX negative = Pcm(1, 0xFFFFFFFFu, 8);
    negative.nAvgBytesPerSec = 0xFFFFFFFFu;
    const Case cases[] = {
        {1, 1, "44100", Pcm(2, 44100, 16)},
        {0, 0, "11025", Pcm(1, 11025, 8)},
        {0, 1, "48000", Pcm(1, 48000, 16)},  // not in the list, taken as typed
        {1, 0, "  22050", Pcm(2, 22050, 8)},
        {1, 1, "0", zero},
        {0, 0, "-1", negative},  // the 32-bit pattern of the signed value
        {1, 1, "+8000", Pcm(2, 8000, 16)},
    };
    TJudgedFormatForm dialog;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frequency);
        dialog.cbChannels->setCurrentIndex(c.channels);
        dialog.cbResolution->setCurrentIndex(c.resolution);
        dialog.cbFrequency->setEditText(c.frequency);
        WAVEFORMATEX f;
        // The record goes in with a leftover value rather than blank, as a caller's might.
        f.cbSize = 7;
        dialog.GetFormat(f);
        EXPECT_EQ(f, c.expected);
    }
    EXPECT_EQ(zero.nAvgBytesPerSec, zero.nBlockAlign);
}

TEST(FormatForm, FrequencyThatIsNoWholeNumberFailsAndLeavesTheRecord) {
    TJudgedFormatForm dialog;
    // Mono differs from the stereo record passed in, so a record filled in halfway before the rate
    // is read would show.
    dialog.cbChannels->setCurrentIndex(0);
    // Stricter at the end than at the start: a blank after the number fails, while the test above
    // accepts blanks and a plus sign before it. 2147483648 is one more than a signed 32-bit number
    // holds.
    for (const char* text : {"", "abc", "44100 ", "4.41e4", "2147483648", "0x1000"}) {
        SCOPED_TRACE(text);
        dialog.cbFrequency->setEditText(text);
        WAVEFORMATEX f = Pcm(2, 44100, 16);
        try {
            dialog.GetFormat(f);
            ADD_FAILURE() << "no error";
        } catch (const EUserError& e) {
            EXPECT_EQ(std::string(e.what()), "'" + std::string(text) + "' is not a valid integer value");
        }
        // The record is written as a whole or not at all, so a caller can go on using it after the
        // error.
        EXPECT_EQ(f, Pcm(2, 44100, 16));
    }
}

TEST(FormatForm, SetFormatShowsPcmAndFloatAndRefusesAnythingElse) {
    TJudgedFormatForm dialog;
    dialog.SetFormat(Pcm(2, 96000, 24));
    EXPECT_EQ(dialog.cbResolution->currentText(), "24 bit");
    WAVEFORMATEX floats = Pcm(2, 48000, 32);
    floats.wFormatTag = 3;
    dialog.SetFormat(floats);
    EXPECT_EQ(dialog.cbFrequency->currentText(), "48000");
    EXPECT_EQ(dialog.cbResolution->currentText(), "32 bit");
    // Also sets the state that the refused format below must leave in the controls.
    dialog.SetFormat(Pcm(1, 22050, 8));
    EXPECT_EQ(dialog.cbChannels->currentText(), "Mono");
    EXPECT_EQ(dialog.cbFrequency->currentText(), "22050");
    EXPECT_EQ(dialog.cbResolution->currentText(), "8 bit");

    WAVEFORMATEX other = Pcm(2, 44100, 16);
    // Neither PCM (1) nor floating point (3), the two tags accepted above.
    other.wFormatTag = 2;
    // Stays empty if nothing is thrown, and the comparison below then fails.
    std::string message;
    try {
        dialog.SetFormat(other);
    } catch (const EUserError& e) {
        message = e.what();
    }
    EXPECT_EQ(message, "Invalid format type, must be PCM");
    EXPECT_EQ(dialog.cbChannels->currentText(), "Mono");
    EXPECT_EQ(dialog.cbFrequency->currentText(), "22050");
    EXPECT_EQ(dialog.cbResolution->currentText(), "8 bit");
}

TEST(FormatForm, ControlsCarryTheirItemsAndHints) {
    TJudgedFormatForm dialog;
    QStringList rates;
    for (int i = 0; i < dialog.cbFrequency->count(); ++i) rates << dialog.cbFrequency->itemText(i);
    EXPECT_EQ(rates, QStringList({"44100", "32075", "22050", "16000", "11025", "8000"}));
    EXPECT_EQ(dialog.cbFrequency->currentText(), "44100");
    EXPECT_TRUE(dialog.cbFrequency->isEditable());
    EXPECT_FALSE(dialog.cbChannels->isEditable());
    // The order of the items is part of the contract: the tests here set these controls by index,
    // with 0 for Mono and for 8 bit.
    EXPECT_EQ(dialog.cbChannels->itemText(0), "Mono");
    EXPECT_EQ(dialog.cbChannels->itemText(1), "Stereo");
    EXPECT_EQ(dialog.cbResolution->itemText(0), "8 bit");
    EXPECT_EQ(dialog.cbResolution->itemText(1), "16 bit");
    EXPECT_EQ(dialog.cbFrequency->toolTip(), "Type or select a sample rate");
    EXPECT_EQ(dialog.cbChannels->toolTip(), "Recording channels. Mono or Stereo");
    EXPECT_EQ(dialog.cbResolution->toolTip(), "Number of bits per sample (8 or 16)");
    EXPECT_EQ(dialog.GrpFormat->title(), "Format");
    EXPECT_EQ(dialog.Label7->text(), "Fre&quency:");
    // The ampersand marks the shortcut letter. A label can't take the focus itself, so the
    // shortcut goes to its buddy, checked in the next line.
    EXPECT_EQ(dialog.Label7->buddy(), dialog.cbFrequency);
    EXPECT_EQ(dialog.Label8->buddy(), dialog.cbChannels);
    EXPECT_EQ(dialog.Label9->buddy(), dialog.cbResolution);
    EXPECT_EQ(dialog.lUnsupported->text(), "Not supported!");
    EXPECT_EQ(dialog.lUnsupported->palette().color(QPalette::WindowText), QColor(Qt::red));
}

TEST(FormatForm, EveryChangeRunsTheCheckAndItsVerdictShowsOrHidesNotSupported) {
    TJudgedFormatForm dialog;
    EXPECT_EQ(dialog.changes, 1);  // the creation handler
    // Asked with isHidden, because the dialog is never shown here: isVisible would be false for
    // the label whatever the verdict.
    EXPECT_TRUE(dialog.lUnsupported->isHidden());

    dialog.valid = false;
    // Has to be a real change: setting a combo box to the index it already has sends no signal,
    // and no check would run.
    dialog.cbChannels->setCurrentIndex(0);
    EXPECT_FALSE(dialog.FValid);
    EXPECT_FALSE(dialog.lUnsupported->isHidden());
    EXPECT_EQ(dialog.changes, 2);

    dialog.valid = true;
    dialog.cbResolution->setCurrentIndex(0);
    EXPECT_TRUE(dialog.lUnsupported->isHidden());
    dialog.cbFrequency->setEditText("8000");
    // One check each for the resolution and the typed rate, on top of the 2 counted so far.
    EXPECT_EQ(dialog.changes, 4);
    dialog.SetFormat(Pcm(2, 44100, 16));  // three controls change, and SetFormat checks once more
    // A lower bound on purpose: how many signals the controls send while SetFormat fills them is
    // not fixed here, only that the checks do run.
    EXPECT_GE(dialog.changes, 6);
    EXPECT_TRUE(dialog.FValid);
}

TEST(AdjustFormatForm, OnlyRateAndChannelsCanChangeAndTheBitsAreStillRead) {
    TAdjustFormatForm dialog(nullptr);
    EXPECT_EQ(dialog.windowTitle(), "Adjust Waveform Format");
    EXPECT_EQ(dialog.objectName(), "AdjustFormatForm");
    EXPECT_EQ(dialog.Label1->text(),
              "Note: Waveform data remains unchanged. This function only changes the "
              "implementation of it.");
    EXPECT_TRUE(dialog.Label1->wordWrap());
    // The user can't change the bits here, since the audio is not converted and another sample
    // size would cut the same bytes differently.
    EXPECT_FALSE(dialog.cbResolution->isEnabled());
    EXPECT_TRUE(dialog.cbFrequency->isEnabled());
    EXPECT_TRUE(dialog.cbChannels->isEnabled());
    EXPECT_TRUE(dialog.lUnsupported->isHidden());

    dialog.SetFormat(Pcm(2, 44100, 16));
    dialog.cbChannels->setCurrentIndex(0);
    WAVEFORMATEX f;
    dialog.GetFormat(f);
    // 1 channel * 16 bits / 8 = 2 bytes a frame, and 44100 * 2 = 88200 bytes a second. The 16
    // comes from the disabled control, which must still be read.
    EXPECT_EQ(f.nBlockAlign, 2);
    EXPECT_EQ(f.nAvgBytesPerSec, 88200u);
    EXPECT_EQ(f.wBitsPerSample, 16);
    EXPECT_TRUE(dialog.lUnsupported->isHidden());
}

// ---- Select Output -----------------------------------------------------------------------

TEST(SelectDirDlg, RequiredAndAvailableFiguresAndTheMaroonRule) {
    TSelectDirDlg dialog(nullptr);
    // The label's ordinary colour is taken from the application, so the test holds under any
    // theme.
    const QColor normal = QApplication::palette(dialog.lAvailable).color(QPalette::WindowText);
    const QColor maroon(128, 0, 0);
    // Figure and unit are two labels, joined here to compare them as the user reads them.
    EXPECT_EQ(dialog.lRequired->text() + " " + dialog.Label4->text(), "0 kB");
    EXPECT_EQ(dialog.lAvailable->text() + " " + dialog.Label5->text(), "0 kB");
    struct Case {
        int64_t required, available;
        const char* requiredText;
        const char* availableText;
        bool maroon;
    };
    // Units are decimal and the figures are cut, not rounded: 4095 bytes show as 4 kB and
    // 2999999999 as 2.9 GB. So the colour must come from the exact byte counts, as the third case
    // shows, where both figures read the same.
    const Case cases[] = {
        {1023, 5'000'000, "1 kB", "5.0 MB", false},
        {4096, 4096, "4 kB", "4 kB", false},  // equal is enough
        {4096, 4095, "4 kB", "4 kB", true},   // one byte short, whatever the figures say
        {10, 2147483647, "0 kB", "2.1 GB", false},
        // Disks and exports past 32 bits compare in full.
        {5'000'000'000LL, 3'000'000'000LL, "5.0 GB", "3.0 GB", true},
        {5'000'000'000LL, 500'000'000'000LL, "5.0 GB", "500 GB", false},
        {3'000'000'000LL, 2'999'999'999LL, "3.0 GB", "2.9 GB", true},
        // A failed query: unknown, and nothing is marked short.
        {1000, -1, "1 kB", "unknown ", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.availableText);
        // Either order: each setter applies the rule with the other's last value.
        dialog.SetAvailable(c.available);
        dialog.SetRequired(c.required);
        EXPECT_EQ(dialog.lRequired->text() + " " + dialog.Label4->text(), c.requiredText);
        EXPECT_EQ(dialog.lAvailable->text() + " " + dialog.Label5->text(), c.availableText);
        EXPECT_EQ(dialog.lAvailable->palette().color(QPalette::WindowText), c.maroon ? maroon : normal);
        // Nothing is short when 0 bytes are required, so the colour goes back to normal before the
        // second order is tried, this time with SetAvailable last.
        dialog.SetRequired(0);
        dialog.SetRequired(c.required);
        dialog.SetAvailable(c.available);
        EXPECT_EQ(dialog.lAvailable->palette().color(QPalette::WindowText), c.maroon ? maroon : normal);
        EXPECT_EQ(dialog.FRequired, c.required);
        EXPECT_EQ(dialog.FAvailable, c.available);
    }
}

TEST(SelectDirDlg, AvailableIsAskedOnTheFirstShowingOnly) {
    TSelectDirDlg dialog(nullptr);
    EXPECT_EQ(dialog.FAvailable, 0);
    dialog.show();
    QApplication::processEvents();
    // Other programs write to the same disk meanwhile: the figure is the query's, give or take.
    const int64_t asked = GetDiskFreeBytes(dialog.Drive().toStdString());
    // The two queries are made at different moments, so they may differ by up to 1e9 bytes.
    EXPECT_NEAR(double(dialog.FAvailable), double(asked), 1e9);
    EXPECT_NE(dialog.FAvailable, 0);
    EXPECT_EQ(QApplication::focusWidget(), dialog.DirectoryListBox1);
    dialog.hide();
    // A figure the disk query would hardly give. If the second showing asked again, it would be
    // replaced.
    dialog.SetAvailable(12345);
    dialog.show();
    QApplication::processEvents();
    EXPECT_EQ(dialog.FAvailable, 12345);
}

TEST(SelectDirDlg, StartsAtTheCurrentFolderAndGivesFoldersEndingInOneSlash) {
    TSelectDirDlg dialog(nullptr);
    EXPECT_EQ(dialog.windowTitle(), "Select Output");
    // At least its first size, more where its controls need it.
    EXPECT_GE(dialog.width(), 369);
    EXPECT_GE(dialog.height(), 361);
    EXPECT_EQ(dialog.Directory(), QDir::currentPath());
    // Reads the system's own mount table the way the test can check it: the dialog must offer one
    // entry for each drive found there and start on the one holding the current folder.
    const Bytes mounts = ReadAll("/proc/self/mounts");
    const std::vector<std::string> drives =
        DriveMountPoints(ParseMounts(std::string(mounts.begin(), mounts.end())));
    EXPECT_EQ(dialog.Drive().toStdString(), DriveOf(drives, QDir::currentPath().toStdString()));
    EXPECT_EQ(dialog.DriveComboBox1->count(), int(drives.size()));
    const ScratchDir dir("select-dir");
    struct Case {
        QString path;
        QString folder;
    };
    // The root must stay a single slash and not become two; the scratch folder is given once
    // without and once with its final slash and must come out the same.
    for (const Case& c : {Case{"/", "/"}, Case{QString::fromStdString(dir.path()), QString::fromStdString(dir.path() + "/")},
                          Case{QString::fromStdString(dir.path() + "/"), QString::fromStdString(dir.path() + "/")}}) {
        dialog.SetDirectory(c.path);
        EXPECT_EQ(dialog.GetOutputFolder(), c.folder);
        // The hint shows the folder without its final slash, except for the root, where nothing
        // would be left.
        EXPECT_EQ(dialog.lDirectory->toolTip(), c.folder == "/" ? "/" : c.folder.chopped(1));
    }
}

// A single click on a folder chooses it, the list staying as the user opened it; Enter takes the
// highlighted folder and presses OK.
TEST(SelectDirDlg, ClickChoosesTheFolderAndEnterPressesOk) {
    const ScratchDir dir("select-enter");
    std::filesystem::create_directory(dir / "inner");
    std::filesystem::create_directory(dir / "other");
    TSelectDirDlg dialog(nullptr);
    dialog.SetDirectory(QString::fromStdString(dir.path()));
    dialog.show();
    QApplication::processEvents();
    QTreeView* tree = dialog.DirectoryListBox1;
    // The user opens the current folder's branch; the list fills it in the background.
    const QPersistentModelIndex here(tree->currentIndex());  // the list sorts as it fills
    tree->expand(here);
    // Looks the row up by name at each call instead of keeping an index, and gives an invalid one
    // while the list has not loaded that folder yet.
    const auto child = [&](const QString& name) {
        for (int row = 0; row < tree->model()->rowCount(here); ++row)
            if (tree->model()->index(row, 0, here).data().toString() == name)
                return tree->model()->index(row, 0, here);
        return QModelIndex();
    };
    // The folders are loaded in the background, so the test waits for both rows, at most 5
    // seconds, before it uses either.
    ASSERT_TRUE(QTest::qWaitFor([&] { return child("inner").isValid() && child("other").isValid(); }, 5000));
    // The list's one narrow column puts a deep scratch folder's rows out of sight: the click
    // arrives as the list reports it.
    emit tree->clicked(child("inner"));
    EXPECT_EQ(dialog.GetOutputFolder(), QString::fromStdString(dir.path() + "/inner/"));
    EXPECT_TRUE(tree->isExpanded(here)) << "the list is not folded up";
    // A click chooses but does not accept; the dialog closes only with Return below.
    EXPECT_TRUE(dialog.isVisible());

    tree->setCurrentIndex(child("other"));  // moved to with the keys
    // One key does both steps: it takes the highlighted folder in place of the clicked one and
    // accepts the dialog.
    QTest::keyClick(tree, Qt::Key_Return);
    EXPECT_EQ(dialog.GetOutputFolder(), QString::fromStdString(dir.path() + "/other/"));
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), int(QDialog::Accepted));
}

// New Folder makes the named folder in the current one and chooses it; a name that cannot be
// made says so and leaves the choice as it was.
TEST(SelectDirDlg, NewFolderMakesAndChoosesTheFolder) {
    const ScratchDir dir("select-new");
    std::filesystem::create_directory(dir / "taken");
    struct Case {
        QString typed;
        bool made;
    };
    // The blanks around the first name are dropped, so the folder is called fresh. The second name
    // exists already, and the third contains a slash.
    for (const Case& c : {Case{" fresh ", true}, Case{"taken", false}, Case{"a/b", false}}) {
        SCOPED_TRACE(c.typed.toStdString());
        TSelectDirDlg dialog(nullptr);
        dialog.SetDirectory(QString::fromStdString(dir.path()));
        // Answers the question for the name; for a name that fails, the message box armed below
        // comes after it. Both are armed before the click, which blocks until the dialogs are
        // done.
        AnswerNextModal([&](QWidget* modal) {
            if (auto* input = qobject_cast<QInputDialog*>(modal)) {
                input->setTextValue(c.typed);
                input->accept();
            }
        });
        std::shared_ptr<MessageBoxAnswer> box;
        // Armed only where a message is expected, so that no answer is left waiting when the
        // folder is made.
        if (!c.made) box = PressOnNextMessageBox(QMessageBox::Ok);
        QTest::mouseClick(dialog.BtnNewFolder, Qt::LeftButton);
        // A failed attempt leaves the starting folder chosen, hence the single slash after it.
        const QString expected = QString::fromStdString(dir.path()) + (c.made ? "/fresh/" : "/");
        EXPECT_EQ(dialog.GetOutputFolder(), expected);
        if (c.made) {
            EXPECT_TRUE(std::filesystem::is_directory(dir / "fresh"));
        } else {
            ASSERT_TRUE(box);
            EXPECT_EQ(box->text, "Unable to create folder \"" + QString::fromStdString(dir.path()) + "/" +
                                     c.typed + "\".");
        }
    }
}

TEST(SelectDirDlg, RepairGroupChoosesWhatIsTakenOutAndIsKeptForTheNextStart) {
    const ScratchDir dir("select-output-repair");
    // One store serves the three dialogs below, each made after the one before is gone, as if the
    // program were started again. What passes from one to the next has gone through the store.
    const TSettingsStore store(dir / "settings.reg");
    {
        TSelectDirDlg dialog(nullptr, &store);
        EXPECT_EQ(dialog.GrpRepair->title(), "Repair");
        EXPECT_EQ(dialog.cbRepairClicks->text(), "Repair &clicks");
        EXPECT_EQ(dialog.cbRumble->text(), "Remove &rumble");
        // Off by default, at normal strength, the strength only with the clicks repaired.
        const TRepairSettings off = dialog.Repair();
        EXPECT_FALSE(off.Declick);
        EXPECT_FALSE(off.Rumble);
        EXPECT_EQ(off.Strength, TClickStrength::Normal);
        EXPECT_FALSE(dialog.cbClickStrength->isEnabled());
        EXPECT_EQ(dialog.cbClickStrength->count(), 3);
        dialog.cbRepairClicks->click();
        EXPECT_TRUE(dialog.cbClickStrength->isEnabled());
        // Chosen by its text, so the order of the strengths doesn't matter. A text not found gives
        // -1, which clears the choice, and the next check fails.
        dialog.cbClickStrength->setCurrentIndex(dialog.cbClickStrength->findText("gentle"));
        EXPECT_TRUE(dialog.Repair().Declick);
        EXPECT_EQ(dialog.Repair().Strength, TClickStrength::Gentle);
        dialog.reject();  // Cancel keeps nothing
    }
    {
        TSelectDirDlg dialog(nullptr, &store);
        // The choices made before Cancel are not in the store: the new dialog starts with the
        // repair off.
        EXPECT_FALSE(dialog.Repair().Declick);
        dialog.cbRepairClicks->click();
        dialog.cbClickStrength->setCurrentIndex(dialog.cbClickStrength->findText("strong"));
        dialog.cbRumble->click();
        dialog.accept();
    }
    TSelectDirDlg dialog(nullptr, &store);
    const TRepairSettings kept = dialog.Repair();
    EXPECT_TRUE(kept.Declick);
    EXPECT_EQ(kept.Strength, TClickStrength::Strong);
    EXPECT_TRUE(kept.Rumble);
    // Loading the kept choice must also enable the strength list, as a click on the box does.
    EXPECT_TRUE(dialog.cbClickStrength->isEnabled());
}

TEST(SelectDirDlg, FormatGroupChoosesWhatIsWrittenAndIsKeptForTheNextStart) {
    const ScratchDir dir("select-output-format");
    const TSettingsStore store(dir / "settings.reg");
    WAVEFORMATEX hiRes = DefaultWaveFormat();
    hiRes.nSamplesPerSec = 96000;
    hiRes.wBitsPerSample = 24;
    // 2 channels * 24 bits / 8 = 6 bytes a frame, and 96000 * 6 = 576000 bytes a second.
    hiRes.nBlockAlign = 6;
    hiRes.nAvgBytesPerSec = 576000;
    {
        TSelectDirDlg dialog(nullptr, &store);
        // Shown for real, because isVisible is false for any control inside a window that has not
        // been shown.
        dialog.show();
        QApplication::processEvents();
        EXPECT_TRUE(dialog.GrpFormat->isVisible());
        EXPECT_EQ(dialog.rbAsRecorded->text(), "As recorded");
        EXPECT_EQ(dialog.rbCdAudio->text(), "CD audio");
        EXPECT_EQ(dialog.rbFlac->text(), "FLAC");
        // The rate, channel and resolution controls come from the format base. They exist here as
        // well but must not be seen, since this dialog offers its own choices.
        for (QWidget* inherited : std::initializer_list<QWidget*>{dialog.cbFrequency, dialog.cbChannels, dialog.cbResolution})
            EXPECT_FALSE(inherited->isVisible());
        // Until the user chooses: as recorded for a CD-format document, CD audio for another.
        dialog.SetDocumentFormat(DefaultWaveFormat());
        EXPECT_EQ(dialog.ExportFormat(), TExportFormat::AsRecorded);
        EXPECT_FALSE(dialog.cbFlacFormat->isEnabled());
        dialog.SetDocumentFormat(hiRes);
        EXPECT_EQ(dialog.ExportFormat(), TExportFormat::Cd);

        // Required follows the choice.
        dialog.SetRequiredFor([](TExportFormat f) { return f == TExportFormat::Cd ? 2048u : 8192u; });
        EXPECT_EQ(dialog.lRequired->text(), "2");
        dialog.rbFlac->click();
        EXPECT_TRUE(dialog.cbFlacFormat->isEnabled());
        EXPECT_EQ(dialog.ExportFormat(), TExportFormat::Flac);
        EXPECT_EQ(dialog.lRequired->text(), "8");
        // The second entry of the list makes FLAC files in CD format; the list is enabled only
        // while FLAC is chosen.
        dialog.cbFlacFormat->setCurrentIndex(1);
        EXPECT_EQ(dialog.ExportFormat(), TExportFormat::FlacCd);
        dialog.reject();  // Cancel keeps nothing
    }
    {
        TSelectDirDlg dialog(nullptr, &store);
        dialog.SetDocumentFormat(hiRes);
        // Nothing was kept from the cancelled dialog, so the format again follows from the
        // document.
        EXPECT_EQ(dialog.ExportFormat(), TExportFormat::Cd);
        dialog.rbFlac->click();
        dialog.cbFlacFormat->setCurrentIndex(1);
        dialog.accept();
        // The choice now holds for every document.
        dialog.SetDocumentFormat(DefaultWaveFormat());
        // Even for a CD-format document, which was offered as recorded before. An accepted choice
        // goes ahead of the one made from the document.
        EXPECT_EQ(dialog.ExportFormat(), TExportFormat::FlacCd);
    }
    TSelectDirDlg dialog(nullptr, &store);
    dialog.SetDocumentFormat(DefaultWaveFormat());
    EXPECT_EQ(dialog.ExportFormat(), TExportFormat::FlacCd) << "kept in the settings store";
    EXPECT_EQ(dialog.GroupBox1->title(), "Space");
    EXPECT_EQ(dialog.Label2->text(), "Required:");
    EXPECT_EQ(dialog.Label3->text(), "Available:");
    // The unit labels follow their figures.
    EXPECT_EQ(dialog.Label4->text(), "kB");
    // The free space differs from machine to machine, so the expected unit is worked out from the
    // dialog's own figure.
    EXPECT_EQ(dialog.Label5->text().toStdString(), SpaceText(dialog.FAvailable).Unit);
    EXPECT_EQ(dialog.Label1->text(), "Location:");
    EXPECT_TRUE(dialog.lAvailable->alignment() & Qt::AlignRight);
}

// At every choice of the Format group the dialog lays out whole: no text cut, nothing over
// anything else, and the folder tree keeps room to choose a folder in.
TEST(SelectDirDlg, LaysOutWholeAtEveryFormatChoice) {
    const ScratchDir dir("select-output-layout");
    const TSettingsStore store(dir / "settings.reg");
    TSelectDirDlg dialog(nullptr, &store);
    // Set once before the loop; each round then chooses its format itself, so this one does not
    // affect what is laid out.
    dialog.SetDocumentFormat(DefaultWaveFormat());
    dialog.show();
    const struct {
        const char* name;
        TExportFormat format;
    } rows[] = {{"as-recorded", TExportFormat::AsRecorded},
                {"cd", TExportFormat::Cd},
                {"flac", TExportFormat::Flac},
                {"flac-cd", TExportFormat::FlacCd}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        dialog.SetExportFormat(row.format);
        // Lets the layout settle after the change; measured earlier, the controls could still have
        // their old places.
        QApplication::processEvents();
        // Each problem becomes a failure of its own and the loop goes on, so one run lists them
        // all for every format.
        for (const std::string& problem : LayoutProblems(&dialog)) ADD_FAILURE() << problem;
        const int line = dialog.fontMetrics().height();
        // Measured in text lines and character widths instead of pixels, so the limit holds for
        // any font size.
        EXPECT_GE(dialog.DirectoryListBox1->height(), 8 * line) << "the folder tree is squeezed";
        EXPECT_GE(dialog.DirectoryListBox1->width(), 16 * dialog.fontMetrics().averageCharWidth());
        SaveScreenshot(&dialog, std::string("select-output-") + row.name);
    }
}
