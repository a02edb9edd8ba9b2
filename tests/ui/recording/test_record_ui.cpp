// Recording through the real main window with the simulated input device: the Record
// command and its dialog, the mode of the preferences, the meter, lamps, sweep and read-out,
// the three ways a recording stops, the recorded file opened afterwards, and a window that
// goes while it records.
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QDoubleSpinBox>
#include <QTreeView>
#include <QStatusBar>
#include <QTest>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "support/TrackListView.h"
#include "mainwindow/Startup.h"
#include "device/WaveDeviceSim.h"
#include "platform/WindowMessages.h"
#include "recording/RecordFrm.h"
#include "platform/RemoteStop.h"
#include "prefs/SettingsDialog.h"
#include "recording/VolumeMeter.h"
#include "tracks/CueSheet.h"
#include "views/PositionReadout.h"
#include "tracks/TimeText.h"
#include "session/KeptSplits.h"
#include "support/ModalAnswer.h"
#include "support/RecordSide.h"
#include "support/WavBytes.h"
#include "tracks/AutoCutDlg.h"

using namespace sw;
using namespace swtest;

namespace {

// At 44100 Hz, 16-bit stereo this is 35280 bytes: 15 sectors of 2352 bytes, or a fifth of a
// second. The buffer counts and positions expected below rest on that, for example 300 buffers to
// the minute and 3 buffers to 45 sectors.
constexpr uint32_t kBuf = WaveBufferBytes;

// Builds little-endian 16-bit samples of one value, so that 0 gives silence. An odd last byte
// stays 0, because the loop stops when no whole sample fits.
Bytes Constant16(size_t bytes, int16_t value) {
    Bytes b(bytes);
    for (size_t i = 0; i + 1 < bytes; i += 2) {
        // The cast to unsigned comes before the mask and shift so that a negative value splits
        // into its two's complement bytes: -2 is 0xFFFE and gives FE, then FF.
        b[i] = uint8_t(uint16_t(value) & 0xFF);
        b[i + 1] = uint8_t(uint16_t(value) >> 8);
    }
    return b;
}

// Copies the parts one after another, so a position in the result is the sum of the sizes before
// it. The expected split positions are worked out that way.
Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Returns the audio after the recording header. A file shorter than the header gives an empty
// result instead of an iterator beyond its end, so a comparison with real audio fails cleanly.
Bytes DataOf(const std::string& path) {
    const Bytes f = ReadAll(path);
    return f.size() >= kRecordingHeaderBytes ? Bytes(f.begin() + kRecordingHeaderBytes, f.end()) : Bytes();
}

// Runs the event loop of this thread until done() holds or the time is up. Reports and stops reach
// the window as events, so a plain sleep would never let the condition come true.
bool WaitFor(const std::function<bool()>& done, int ms = 5000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // The condition is tested before the clock, so one that the last round of events made true
    // still counts, and one that holds at the start returns without handling an event.
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// What the user sets in the Recording Properties dialog before pressing Start.
struct TDialogChoice {
    // The defaults describe a plain recording into the file with no automatic stop, which is what
    // Record({}) asks for. Tests name just the fields they change, and designated initializers
    // must keep the order of declaration here.
    bool toFile = true;
    bool voice = false;
    int stopMinutes = 0;  // 0: no time limit
    int stopSilenceSeconds = 0;
    int endOfSideSeconds = 0;  // 0: no end of side
    bool cancel = false;
    // The answer to the question before an existing file of the name is replaced.
    QMessageBox::StandardButton replace = QMessageBox::Yes;
};

// Owns a fresh main window for each test and drives it as a user would. Record answers the dialog,
// Capture feeds the simulated device, and the tests then look at the window, the document and the
// file. The raw pointers form and sim point into what forms owns and are of no use once forms is
// reset.
class RecordUiTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        settingsFile = TempDir() + "/recui-" + name + ".reg";
        recordFile = TempDir() + "/recui-" + name + ".wav";
        // Files left by an earlier run go before the forms are made, since old settings would
        // change the defaults and an old recording would bring up the replace question.
        std::remove(settingsFile.c_str());
        std::remove(recordFile.c_str());
        forms = CreateStartupForms(TSettingsStore(settingsFile));
        form = forms->MainForm.get();
        form->resize(900, 600);
        form->show();
        // The device is the window's own, so audio advanced here takes the same way through the
        // recorder as audio from a sound card. The cast gives null when the program was started
        // with another wave system.
        sim = dynamic_cast<TSimWaveSystem*>(&form->WaveSystem());
        ASSERT_NE(sim, nullptr) << "SPLICEWELL_AUDIO=sim expected";
        // The test keeps its own dialog and lends it to the record commands, which lets it read
        // the dialog's fields after a recording. The loan has to end before the dialog is
        // destroyed.
        dialog = std::make_unique<TDlgRecord>(form, TSettingsStore(settingsFile), form->WaveSystem());
        form->RecordCommands().SetDlgRecord(dialog.get());
    }
    // A test that failed halfway may still be recording, so the stop comes first, while window and
    // dialog both exist. After that the dialog is withdrawn, destroyed, and followed by the forms.
    // The checks of forms are for the test that destroys the window itself.
    void TearDown() override {
        if (forms && form->FState == asRecording) form->BtnStopClick();
        if (forms) form->RecordCommands().SetDlgRecord(nullptr);
        dialog.reset();
        forms.reset();
        std::remove(settingsFile.c_str());
        std::remove(recordFile.c_str());
    }

    // Record, with the dialog answered as choice says.
    void Record(const TDialogChoice& choice) {
        // The answer is set up before the command runs, because the command does not return while
        // its dialog is open. The choice is captured by value, so the answer does not depend on
        // the caller's temporary.
        AnswerNextModal([this, choice](QWidget* modal) {
            auto* d = qobject_cast<TDlgRecord*>(modal);
            if (!d) return;
            if (choice.cancel) {
                QTest::mouseClick(d->BtnCancel, Qt::LeftButton);
                return;
            }
            (choice.toFile ? d->rbToFile : d->rbTestMode)->setChecked(true);
            // The name is filled in for test mode too, so that a test can look for a file at that
            // path and prove that none was written.
            d->eFilename->setText(QString::fromStdString(recordFile));
            d->cbVoiceActivated->setChecked(choice.voice);
            // The boxes are set both ways, not just ticked, because one dialog serves several
            // recordings of a test and would otherwise carry a stop condition from one table row
            // into the next. A spin box is left alone when its condition is off.
            d->cbStopTime->setChecked(choice.stopMinutes > 0);
            if (choice.stopMinutes > 0) d->udStopTime->setValue(choice.stopMinutes);
            d->cbStopSilence->setChecked(choice.stopSilenceSeconds > 0);
            if (choice.stopSilenceSeconds > 0) d->udStopSilence->setValue(choice.stopSilenceSeconds);
            d->cbEndOfSide->setChecked(choice.endOfSideSeconds > 0);
            if (choice.endOfSideSeconds > 0) d->udEndOfSide->setValue(choice.endOfSideSeconds);
            // The question comes when Start is pressed.
            if (choice.toFile && access(recordFile.c_str(), F_OK) == 0) replaceQuestion = PressOnNextMessageBox(choice.replace);
            // The click returns only after a question it raised has been answered, so the answer
            // to the replace question must be waiting by now.
            QTest::mouseClick(d->BtnStart, Qt::LeftButton);
        });
        StartRecording();
    }

    // The recording mode as the Preferences dialog sets it.
    void SetRecordingMode(int mode) {
        forms->MainForm->SettingsDialog()->tbRecMode->setValue(mode);
        form->ApplySettings();
    }

    // The command as the action runs it, its error kept instead of shown.
    void StartRecording() {
        try {
            form->RecordCommands().StartRecording();
        } catch (const EAbort&) {
        } catch (const std::exception& e) {
            ADD_FAILURE() << "Record failed: " << e.what();
        }
    }

    // Captures n whole buffers, each one's report handled by the window before the next.
    void Capture(int n) {
        for (int i = 0; i < n && form->FState == asRecording; ++i) {
            // Has to be read before the device advances, or the move being waited for could
            // already be part of it.
            const int32_t before = form->RecordCommands().Recorder.SweepPos();
            sim->Advance(kBuf);
            ASSERT_TRUE(WaitFor([&] {
                return form->RecordCommands().Recorder.SweepPos() != before || form->FState != asRecording;
            }))
                << "no report for buffer " << i;
        }
    }

    std::string settingsFile;
    std::string recordFile;
    std::shared_ptr<MessageBoxAnswer> replaceQuestion;  // of the last Record, when asked
    std::unique_ptr<TStartupForms> forms;
    TMainForm* form = nullptr;
    TSimWaveSystem* sim = nullptr;
    std::unique_ptr<TDlgRecord> dialog;
};

// ---- the whole path, every mode ------------------------------------------------------------

TEST_F(RecordUiTest, EachModeOfThePreferencesRecordsAndOpensExactlyTheFedAudio) {
    // The same recording is made in the three modes and must come out identical. From the second
    // pass on the file of the pass before exists, so Record also answers the replace question,
    // with Yes.
    const struct {
        const char* name;
        int mode;
    } modes[] = {{"Window", 0}, {"Indirect Thread", 1}, {"Direct Thread", 2}};
    for (const auto& m : modes) {
        SCOPED_TRACE(m.name);
        SetRecordingMode(m.mode);
        // Five whole buffers and a part of one, 5 * 35280 + 1000 = 177400 bytes. The seed changes
        // with the mode, so a file left from the pass before cannot be taken for the new one.
        const Bytes audio = Noise(5 * kBuf + 1000, uint32_t(m.mode) + 1);
        TempFile source(Wav(2, 44100, 16, audio));
        ASSERT_TRUE(sim->SetInputFile(source.path()));
        Record({});
        ASSERT_EQ(form->FState, asRecording);
        EXPECT_TRUE(form->VolumePanel->isVisible());
        EXPECT_TRUE(form->RecordCommands().RecordAction->isChecked());
        EXPECT_EQ(form->lTimeDisplay->text(), "Recording");
        Capture(5);
        sim->Advance(1000);  // the part buffer the reset returns
        // The read-out still counts five buffers, one second. The 1000 bytes fed last have not
        // been reported and appear only in the file, once the stop has brought them in.
        EXPECT_EQ(form->lPosition->text().toStdString(), FormatTime(5 * kBuf, form->Session().Doc().FFormat));
        form->BtnStopClick();
        EXPECT_EQ(form->FState, asStopped);
        EXPECT_EQ(form->lTimeDisplay->text(), "Elapsed time");
        EXPECT_EQ(form->Session().Doc().FFileName, recordFile);
        EXPECT_EQ(form->Session().Doc().FDataSize, audio.size());
        EXPECT_FALSE(form->RecordCommands().Recorder.Recording());
        EXPECT_EQ(form->RecordCommands().GetRecordPosition(), 0u);
        EXPECT_TRUE(DataOf(recordFile) == audio) << "recorded file differs from the fed audio";
        // The next pass records into the same path, which is refused while that file is the open
        // document.
        form->CloseWaveFile();
    }
}

// Position mode 2 is chosen before the recording and item 1 is triggered during it. The second
// choice must have no effect, neither on the read-out at the time nor on the mode that returns
// after the stop.
TEST_F(RecordUiTest, ReadOutReturnsToTheModeChosenBeforeTheRecording) {
    const Bytes audio = Noise(10 * 2352, 3);
    TempFile doc(Wav(2, 44100, 16, audio));
    form->OpenWaveFile(QString::fromStdString(doc.path()));
    form->Total2Click(form->PositionModeItems[2]);
    ASSERT_EQ(form->lTimeDisplay->text(), "Track time");
    TempFile source(Wav(2, 44100, 16, Noise(2 * kBuf, 5)));
    ASSERT_TRUE(sim->SetInputFile(source.path()));
    Record({.toFile = false});
    ASSERT_EQ(form->FState, asRecording);
    // Picked while recording: the read-out stays on the recording, the menu on the choice.
    form->PositionModeItems[1]->trigger();
    EXPECT_EQ(form->lTimeDisplay->text(), "Recording");
    form->BtnStopClick();
    EXPECT_EQ(form->lTimeDisplay->text(), "Track time");
    EXPECT_TRUE(form->PositionModeItems[2]->isChecked());
}

// Covers two ways of backing out: Cancel in the dialog, and Start followed by Cancel at the
// question about unsaved changes. Both must leave the open document as it was and the recorder
// idle.
TEST_F(RecordUiTest, CancelOrKeepingTheDocumentRecordsNothing) {
    const Bytes audio = Noise(10 * 2352, 3);
    TempFile doc(Wav(2, 44100, 16, audio));
    form->OpenWaveFile(QString::fromStdString(doc.path()));
    ASSERT_EQ(form->FState, asStopped);

    Record({.cancel = true});
    EXPECT_EQ(form->FState, asStopped);
    EXPECT_EQ(form->Session().Doc().FFileName, doc.path());
    EXPECT_FALSE(form->RecordCommands().RecordAction->isChecked());

    // The question about losing changes needs both: a modified document, and the setting that asks
    // for confirmation.
    form->Session().SetModified(true);
    form->Session().SetConfirmChanges(true);
    AnswerNextModal([this](QWidget* modal) {
        if (auto* d = qobject_cast<TDlgRecord*>(modal)) {
            d->eFilename->setText(QString::fromStdString(recordFile));
            // The discard question comes once the dialog is closed.
            PressOnNextMessageBox(QMessageBox::Cancel);
            QTest::mouseClick(d->BtnStart, Qt::LeftButton);
        }
    });
    StartRecording();
    EXPECT_EQ(form->FState, asStopped);
    EXPECT_EQ(form->Session().Doc().FFileName, doc.path());
    EXPECT_FALSE(form->RecordCommands().Recorder.Recording());
    // The file must not even be created, so the question has to be settled before the recorder
    // opens its output.
    EXPECT_NE(access(recordFile.c_str(), F_OK), 0);
    // Clears the mark set above, so that taking the window down does not meet the question about
    // unsaved changes with nobody to answer it.
    form->Session().SetModified(false);
}

// An existing file is replaced only after a Yes, No the default; No keeps the file and the
// open document. The open document's own file, or a link to it, is refused with a message,
// and the dialog stays open on the file name for another.
TEST_F(RecordUiTest, ExistingFileIsReplacedOnlyAfterYesAndTheOpenDocumentIsRefused) {
    // The old file, the open document and the new source are noise from different seeds, so a
    // comparison tells which of them a path holds.
    const Bytes old = Wav(2, 44100, 16, Noise(3 * 2352, 12));
    TempFile doc(Wav(2, 44100, 16, Noise(10 * 2352, 3)));
    TempFile source(Wav(2, 44100, 16, Noise(2 * kBuf, 9)));
    ASSERT_TRUE(sim->SetInputFile(source.path()));
    std::ofstream(recordFile, std::ios::binary).write(reinterpret_cast<const char*>(old.data()), std::streamsize(old.size()));
    form->OpenWaveFile(QString::fromStdString(doc.path()));

    std::shared_ptr<MessageBoxAnswer> question;
    QMessageBox::StandardButton byDefault = QMessageBox::NoButton;
    // Two answers are nested: the outer one fills in the dialog, and the inner one is set up just
    // before the click that raises the question. The box is handled by hand here because its
    // default button has to be read before it closes. Capturing by reference works since
    // StartRecording returns only after both have run.
    AnswerNextModal([&](QWidget* modal) {
        if (auto* d = qobject_cast<TDlgRecord*>(modal)) {
            d->rbToFile->setChecked(true);
            d->eFilename->setText(QString::fromStdString(recordFile));
            AnswerNextModal([&](QWidget* box) {
                if (auto* b = qobject_cast<QMessageBox*>(box)) {
                    byDefault = b->standardButton(b->defaultButton());
                    question = std::make_shared<MessageBoxAnswer>(MessageBoxAnswer{b->windowTitle(), b->text(), true});
                    b->button(QMessageBox::No)->click();
                }
            });
            QTest::mouseClick(d->BtnStart, Qt::LeftButton);
        }
    });
    StartRecording();
    ASSERT_TRUE(question && question->seen);
    EXPECT_EQ(question->text.toStdString(), "Replace the existing recording " + recordFile + "?");
    EXPECT_EQ(byDefault, QMessageBox::No);
    EXPECT_EQ(form->FState, asStopped);
    EXPECT_EQ(form->Session().Doc().FFileName, doc.path()) << "a No keeps the document";
    EXPECT_FALSE(form->RecordCommands().RecordAction->isChecked());
    EXPECT_TRUE(ReadAll(recordFile) == old);

    // The same name again, this time with the default answer Yes. The take replaces both the old
    // file and the open document, which sets up the refusals below.
    Record({});
    ASSERT_TRUE(replaceQuestion && replaceQuestion->seen);
    ASSERT_EQ(form->FState, asRecording);
    Capture(2);
    form->BtnStopClick();
    EXPECT_EQ(form->Session().Doc().FFileName, recordFile);
    EXPECT_EQ(form->Session().Doc().FDataSize, 2 * kBuf);

    // The take now open, by its name and through a link to it.
    const std::string link = recordFile + ".link.wav";
    // symlink fails when the name exists, so a link left by an interrupted run is removed first.
    std::remove(link.c_str());
    ASSERT_EQ(symlink(recordFile.c_str(), link.c_str()), 0);
    const Bytes take = ReadAll(recordFile);
    // The open document has to be recognised by the file it is, not by the spelling of its path,
    // so the link must be refused exactly as the name is.
    for (const std::string& name : {recordFile, link}) {
        SCOPED_TRACE(name);
        std::shared_ptr<MessageBoxAnswer> refusal;
        bool stayedOpen = false, onTheName = false;
        AnswerNextModal([&](QWidget* modal) {
            if (auto* d = qobject_cast<TDlgRecord*>(modal)) {
                d->eFilename->setText(QString::fromStdString(name));
                refusal = PressOnNextMessageBox(QMessageBox::Ok);
                QTest::mouseClick(d->BtnStart, Qt::LeftButton);
                // Looked at between the refusal and the Cancel click: the click on Start has
                // returned, so the message is answered, and the dialog must still be there.
                stayedOpen = d->isVisible();
                // Focus with the whole text selected means that typing at once replaces the
                // refused name.
                onTheName = d->focusWidget() == d->eFilename && d->eFilename->selectedText() == d->eFilename->text();
                QTest::mouseClick(d->BtnCancel, Qt::LeftButton);
            }
        });
        // Called directly, not through the fixture's StartRecording, so an EAbort would not pass
        // unnoticed here.
        form->RecordCommands().StartRecording();
        ASSERT_TRUE(refusal && refusal->seen);
        EXPECT_EQ(refusal->text.toStdString(), "Cannot record into " + name + ": it is the open document. Choose another file.");
        EXPECT_TRUE(stayedOpen);
        EXPECT_TRUE(onTheName);
        EXPECT_EQ(form->FState, asStopped);
        EXPECT_EQ(form->Session().Doc().FFileName, recordFile);
        EXPECT_TRUE(ReadAll(recordFile) == take);
    }
    // TearDown knows only the settings and the recording, so the link is removed here.
    std::remove(link.c_str());
}

// Test mode runs the meter, position and commands without a file. The read-out counts 3 buffers
// although nothing is stored, and after the stop there is no document to open, so the state is
// asEmpty and not asStopped.
TEST_F(RecordUiTest, TestModeRunsButWritesAndOpensNothingAndRecordAgainGoesOn) {
    TempFile source(Wav(2, 44100, 16, Noise(3 * kBuf, 8)));
    ASSERT_TRUE(sim->SetInputFile(source.path()));
    Record({.toFile = false});
    ASSERT_EQ(form->FState, asRecording);
    Capture(2);
    StartRecording();  // pressed again: no dialog, recording goes on
    EXPECT_EQ(form->FState, asRecording);
    EXPECT_TRUE(form->RecordCommands().RecordAction->isChecked());
    Capture(1);
    EXPECT_EQ(form->lPosition->text().toStdString(), FormatTime(3 * kBuf, form->Session().Doc().FFormat));
    form->BtnStopClick();
    EXPECT_EQ(form->FState, asEmpty);
    EXPECT_TRUE(form->Session().Doc().FFileName.empty());
    EXPECT_NE(access(recordFile.c_str(), F_OK), 0);
}

// ---- stops from the reports and from outside ---------------------------------------------

// A test-mode recording made with no document open leaves none: the read-out (on Remaining)
// shows no time left of a document, and the zoom bar no range of the one closed before.
TEST_F(RecordUiTest, ATestModeRecordingLeavesTheReadOutAndZoomBarAsNoDocument) {
    TempFile doc(Wav(2, 44100, 16, Noise(40 * 2352, 3)));
    TempFile source(Wav(2, 44100, 16, Noise(4 * kBuf, 8)));
    // There are two ways to end without a document: it is closed by hand before the recording, or
    // the recording itself closes it. The window must look the same after both.
    for (const bool closedFirst : {true, false}) {
        SCOPED_TRACE(closedFirst ? "closed before" : "closed by the recording");
        form->OpenWaveFile(QString::fromStdString(doc.path()));
        // Zooming first gives the zoom bar a range to show. Without it, the checks of bar, level
        // and start below would pass even if nothing were reset.
        form->ZoomBy(1);
        if (closedFirst) form->CloseWaveFile();
        form->SetPositionMode(pmRemaining);
        ASSERT_TRUE(sim->SetInputFile(source.path()));
        Record({.toFile = false});
        ASSERT_EQ(form->FState, asRecording);
        Capture(3);
        form->BtnStopClick();
        ASSERT_EQ(form->FState, asEmpty);
        EXPECT_EQ(form->lPosition->text().toStdString(), "-" + FormatTime(0, form->Session().Doc().FFormat));
        const QImage bar = form->WaveBar->grab().toImage();
        // Counts the pure green pixels along the middle row of the bar, the colour its range is
        // drawn in. A single one means a range of the closed document is still shown.
        int lime = 0;
        for (int x = 0; x < bar.width(); ++x) lime += bar.pixelColor(x, bar.height() / 2) == QColor(0, 255, 0);
        EXPECT_EQ(lime, 0) << "the zoom bar shows a range";
        EXPECT_EQ(form->ZoomLevel(), 0);
        EXPECT_EQ(form->ZoomStart(), 0);
    }
}

TEST_F(RecordUiTest, TimeSilenceAndRemoteStopsStopAsStopDoesAndOpenTheFile) {
    // Each row pairs a kind of stop with one of the three recording modes. The outcome must be the
    // same throughout: state stopped, recording open, and the file equal to the input up to the
    // last buffer reported.
    struct Row {
        const char* name;
        TDialogChoice choice;
        Bytes input;
        int buffersToStop;  // reports until the state leaves recording; 0: stopped from outside
        int mode;           // the stop from a report nests in the window's message handling
    };
    // Two quiet buffers, one of noise, then 40 quiet ones. One second is exactly 5 buffers, and
    // the limit must be exceeded, so the stop falls in the 6th quiet buffer after the voice:
    // report 2 + 1 + 6 = 9. The input is far longer, so it cannot be what ends the recording.
    Bytes voiceThenSilence = Constant16(2 * kBuf, 0);
    Bytes voice = Noise(kBuf, 4);
    voiceThenSilence.insert(voiceThenSilence.end(), voice.begin(), voice.end());
    const Bytes quiet = Constant16(40 * kBuf, 0);
    voiceThenSilence.insert(voiceThenSilence.end(), quiet.begin(), quiet.end());
    const Row rows[] = {
        // One minute at 44100 stereo is 300 buffers: the 301st exceeds it.
        {"one minute", {.stopMinutes = 1}, Noise(301 * kBuf, 6), 301, 0},
        // 2 quiet, the voice, then 1 s = 176400 bytes of silence is exceeded in the 6th quiet buffer.
        {"one second of silence after the voice", {.voice = true, .stopSilenceSeconds = 1}, voiceThenSilence,
         2 + 1 + 6, 1},
        {"remote stop", {}, Noise(4 * kBuf, 7), 0, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetRecordingMode(row.mode);
        TempFile source(Wav(2, 44100, 16, row.input));
        ASSERT_TRUE(sim->SetInputFile(source.path()));
        Record(row.choice);
        ASSERT_EQ(form->FState, asRecording);
        int reports = 0;
        if (row.buffersToStop > 0) {
            // Allows five reports beyond the expected one, so a stop that comes late gives a wrong
            // count and one that never comes does not hang the test.
            while (form->FState == asRecording && reports < row.buffersToStop + 5) {
                Capture(1);
                ++reports;
            }
            EXPECT_EQ(reports, row.buffersToStop);
        } else {
            Capture(4);
            reports = 4;
            // The return value must be positive, otherwise nothing received the stop. It is then
            // handled in the event loop, which is why the state is waited for and not checked at
            // once.
            ASSERT_GT(SendRemoteStop(), 0);
            EXPECT_TRUE(WaitFor([&] { return form->FState != asRecording; }));
        }
        EXPECT_EQ(form->FState, asStopped);
        EXPECT_EQ(form->Session().Doc().FFileName, recordFile);
        // From the first byte: the dialog's second of pre-roll holds both quiet buffers before
        // the voice.
        const Bytes expected(row.input.begin(), row.input.begin() + long(uint32_t(reports) * kBuf));
        EXPECT_TRUE(DataOf(recordFile) == expected);
        form->CloseWaveFile();
    }
}

// The end of side stops as Stop does, opens the recording cut to 2 s of the run-out and says
// so on the status line.
TEST_F(RecordUiTest, EndOfSideStopsOpensTheCutRecordingAndSaysToTurnTheRecordOver) {
    Bytes input = Noise(50 * kBuf, 8);  // 10 s of sound
    const Bytes runOut = Constant16(60 * kBuf, 0);
    input.insert(input.end(), runOut.begin(), runOut.end());
    TempFile source(Wav(2, 44100, 16, input));
    ASSERT_TRUE(sim->SetInputFile(source.path()));
    Record({.endOfSideSeconds = 5});
    ASSERT_EQ(form->FState, asRecording);
    // Asks for the whole input, 50 + 60 buffers. Capture returns as soon as the end of side stops
    // the recording, well inside the silence.
    Capture(110);
    EXPECT_EQ(form->FState, asStopped);
    EXPECT_EQ(form->Session().Doc().FFileName, recordFile);
    // Ten seconds of sound and two of run-out, 12 * 176400 = 2116800 bytes. More silence than that
    // was captured before the stop could be decided, so the file must have been cut afterwards.
    EXPECT_EQ(form->Session().Doc().FDataSize, 12u * 176400);
    EXPECT_TRUE(DataOf(recordFile) == Bytes(input.begin(), input.begin() + 12 * 176400));
    EXPECT_EQ(form->StatusLine->currentMessage(), "Turn the record over and press Record");
    // The next side is proposed a name of its own.
    EXPECT_EQ(dialog->eFilename->text().toStdString(), recordFile.substr(0, recordFile.size() - 4) + "2.wav");
}

TEST_F(RecordUiTest, VoiceStartShowsZeroUntilTheVoiceThenOnlyTheRecordedTime) {
    Bytes input = Constant16(3 * kBuf, 0);
    const Bytes voice = Noise(2 * kBuf, 2);
    input.insert(input.end(), voice.begin(), voice.end());
    TempFile source(Wav(2, 44100, 16, input));
    ASSERT_TRUE(sim->SetInputFile(source.path()));
    Record({.voice = true});
    // The sweep moves on while the recorder still waits for a voice, which is what lets Capture
    // see these three reports. The recorded time stays at zero.
    Capture(3);
    EXPECT_EQ(form->lPosition->text(), "00:00.00");
    Capture(1);
    // The voice's buffer and the three quiet ones before it, within the second of pre-roll.
    EXPECT_EQ(form->lPosition->text().toStdString(), FormatTime(4 * kBuf, form->Session().Doc().FFormat));
}

// ---- meter, lights and sweep ---------------------------------------------------------------

TEST_F(RecordUiTest, LevelReportsDriveMeterLampsAndTheSweepInTheZoomedView) {
    // The audio here does not matter: no buffer is advanced, and the level reports are handed
    // straight to the window's handler with peaks picked for the lamps.
    TempFile source(Wav(2, 44100, 16, Bytes(kBuf, 0)));
    ASSERT_TRUE(sim->SetInputFile(source.path()));
    Record({.toFile = false});
    ASSERT_EQ(form->FState, asRecording);
    // A lamp is lit when its centre is bright.
    const auto lit = [](QWidget* lamp) {
        const QColor c = lamp->grab().toImage().pixelColor(8, 8);
        return c.red() + c.green() + c.blue() > 300;
    };
    // The rows run in order on one recording and build on each other: the clip lamp lit by the
    // full-scale row must still be lit in the quiet row after it, while the other two lamps follow
    // the latest report.
    struct Row {
        const char* name;
        int16_t min, max;
        uintptr_t flags;
        bool clip, warn, signal;
    } rows[] = {
        {"quiet", -100, 100, 0, false, false, false},
        {"a signal", -1000, 1000, kRecFlagSignal, false, false, true},
        {"loud", -100, 30721, kRecFlagSignal, false, true, true},
        {"full scale", -32768, 200, kRecFlagSignal, true, true, true},
        {"quiet again: the clip lamp stays lit", -10, 10, 0, true, false, false},
    };
    const int half = form->pbWave->height() / 2;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        form->RecordCommands().WMRecLevel(row.flags, MakePeak(row.min, row.max));
        // The meter takes the upper peak alone: the row from -32768 to 200 lights the clip lamp
        // but shows a volume of 200.
        EXPECT_EQ(form->RecordCommands().VolumeMeter1->Volume(), row.max);
        EXPECT_EQ(lit(form->RecordCommands().pbClipLed), row.clip);
        EXPECT_EQ(lit(form->RecordCommands().pbWarnLed), row.warn);
        EXPECT_EQ(lit(form->RecordCommands().pbSignalLed), row.signal);
        const auto column = size_t(form->RecordCommands().Recorder.SweepPos());
        ASSERT_LT(column, form->pbWave->ZoomCache().size());
        // The minimum is scaled by division, which rounds toward zero, and the maximum by a shift,
        // which rounds down. With half = 100, -100 gives -10000 / 32768 = 0 where a shift would
        // give -1, and 30721 gives 93. Swapping the two forms can move the expected value by a
        // pixel.
        EXPECT_EQ(form->pbWave->ZoomCache()[column].Top, half + row.min * half / 32768);
        EXPECT_EQ(form->pbWave->ZoomCache()[column].Bottom, half + ((row.max * half) >> 15));
    }
    form->RecordCommands().pbClipLedClick();
    EXPECT_FALSE(lit(form->RecordCommands().pbClipLed));

    form->BtnStopClick();
    const int volume = form->RecordCommands().VolumeMeter1->Volume();
    // The peak spans the full range so that a report accepted by mistake would show at once, in
    // the volume and in the clip lamp cleared above.
    form->RecordCommands().WMRecLevel(kRecFlagStop, MakePeak(-32768, 32767));  // a late report is ignored
    EXPECT_EQ(form->RecordCommands().VolumeMeter1->Volume(), volume);
    EXPECT_FALSE(lit(form->RecordCommands().pbClipLed));
    EXPECT_EQ(form->FState, asEmpty);
}

// ---- splits found and made while recording ---------------------------------------------------

std::vector<uint32_t> RowStarts(const TTrackList& tracks) {
    std::vector<uint32_t> starts;
    for (size_t i = 0; i < tracks.Count(); ++i) starts.push_back(tracks.Row(i).Data.Start);
    return starts;
}

// The rows the list shows are the rows of Tracks, the last one ending at what was recorded.
void ExpectListShowsTheRecording(TMainForm* form, uint32_t recorded) {
    // Has to come first, since Count() is unsigned and Count() - 1 below would wrap round on an
    // empty list.
    ASSERT_FALSE(form->Session().Tracks().Empty());
    ASSERT_EQ(size_t(test::ListRows(form->TrackList)), form->Session().Tracks().Count());
    const TTrackRow& last = form->Session().Tracks().Row(form->Session().Tracks().Count() - 1);
    EXPECT_EQ(last.Data.Start + last.Data.Length, recorded);
    EXPECT_EQ(test::ListText(form->TrackList, test::ListRows(form->TrackList) - 1, 2).toStdString(),
              last.TimeText);
}

TEST_F(RecordUiTest, GapsFoundWhileRecordingGrowTheListMarkTheSweepAndAreTheOpenedRecordingsAutoSplit) {
    // Three or four songs of about ten seconds: a side the window records in a moment.
    const TRecordSide side = MakeRecordSide({.Seed = 41, .Rate = 44100, .Channels = 2, .Bits = 16, .MinSongs = 3,
                                             .MaxSongs = 4, .MinSongSeconds = 8, .MaxSongSeconds = 12,
                                             .MinGapSeconds = 2, .MaxGapSeconds = 3});
    const std::string sidePath = TempDir() + "/recui-side.wav";
    WriteRecordSide(side, sidePath.c_str());
    // Whole buffers only. The rest of the side is never advanced, so the finished document holds
    // buffers * kBuf bytes and not the full length of the side.
    const uint32_t buffers = side.DataBytes() / kBuf;
    TAutoCutDlg* autoCut = form->TrackCommands().AutoCutDialog();
    ASSERT_NE(autoCut, nullptr);
    const struct {
        const char* name;
        bool relative;
    } modes[] = {{"fixed level", false}, {"relative to the noise floor", true}};
    for (const auto& m : modes) {
        SCOPED_TRACE(m.name);
        (m.relative ? autoCut->rbRelative : autoCut->rbFixed)->setChecked(true);
        autoCut->udTime->setValue(75);
        ASSERT_TRUE(sim->SetInputFile(sidePath));
        Record({});
        ASSERT_EQ(form->FState, asRecording);
        size_t mostRows = 1;
        bool marked = false;
        for (uint32_t b = 1; b <= buffers && form->FState == asRecording; ++b) {
            Capture(1);
            ExpectListShowsTheRecording(form, b * kBuf);
            mostRows = std::max(mostRows, form->Session().Tracks().Count());
            const std::vector<uint64_t> splits = form->RecordCommands().Recorder.Splits();
            std::vector<int32_t> columns;  // the buffer, counted from 1, that holds each split
            // Rounds up, so a split exactly on a boundary belongs to the buffer that ends there:
            // byte 35280 gives 1 and byte 35281 gives 2.
            for (uint64_t pos : splits) columns.push_back(int32_t((pos + kBuf - 1) / kBuf));
            ASSERT_EQ(form->pbWave->SweepMarks(), columns);
            // The list of marks is compared after each buffer, but the drawing is looked at once
            // in a pass, when the first split appears: the top pixel of its column must have the
            // colour of a mark.
            if (!columns.empty() && !marked) {
                const QImage shown = form->pbWave->grab().toImage();
                EXPECT_EQ(shown.pixelColor(columns[0], 0), QColor(255, 64, 64));
                marked = true;
            }
        }
        EXPECT_TRUE(marked);
        EXPECT_GE(mostRows, side.Gaps.size()) << "rows did not grow as the side played";
        form->BtnStopClick();
        ASSERT_EQ(form->FState, asStopped);
        ASSERT_EQ(form->Session().Doc().FDataSize, buffers * kBuf);
        // Taken before Apply runs the auto-split on the finished file, which replaces these rows.
        // The comparison proves that splitting during the recording and splitting afterwards
        // agree.
        const std::vector<uint32_t> opened = RowStarts(form->Session().Tracks());
        EXPECT_TRUE(form->Session().Modified()) << "the splits are for the user to check and save";
        EXPECT_EQ(form->MarkerPos(), 0u);
        // The auto-split of the finished file with the same settings gives the same rows.
        autoCut->btnApplyClick();
        EXPECT_EQ(RowStarts(form->Session().Tracks()), opened);
        EXPECT_GE(opened.size(), side.Gaps.size()) << "a recording the rule hardly splits proves little";
        // The splits count as unsaved changes, so the mark is cleared before closing to avoid the
        // question about them.
        form->Session().SetModified(false);
        form->CloseWaveFile();
    }
    std::remove(sidePath.c_str());
}

// Splits made by hand go through the real key, sent to the window. The sequence is 3 buffers, S
// twice, 2 more buffers, S, 1 more buffer, which gives tracks starting at 0, 3 and 5 buffers. The
// second row shows that in test mode they vanish with the recording.
TEST_F(RecordUiTest, SWhileRecordingSplitsAtTheRecordedPositionAndTheSplitsComeWithTheFile) {
    const struct {
        const char* name;
        bool toFile;
    } rows[] = {{"into a file", true}, {"test mode: the rows go with the recording", false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        form->TrackCommands().AutoCutDialog()->rbFixed->setChecked(true);
        TempFile source(Wav(2, 44100, 16, Noise(8 * kBuf, 17)));  // no silence: nothing is found
        ASSERT_TRUE(sim->SetInputFile(source.path()));
        Record({.toFile = row.toFile});
        ASSERT_EQ(form->FState, asRecording);
        Capture(3);
        QTest::keyClick(form->windowHandle(), Qt::Key_S);
        QTest::keyClick(form->windowHandle(), Qt::Key_S);  // the same position: one split
        EXPECT_EQ(form->RecordCommands().Recorder.HandSplits(), (std::vector<uint64_t>{3 * kBuf}));  // 45 sectors exactly
        // The split is at the recorded end: its track has a row once audio follows it.
        EXPECT_EQ(form->Session().Tracks().Count(), 1u);
        Capture(1);
        EXPECT_EQ(RowStarts(form->Session().Tracks()), (std::vector<uint32_t>{0, 3 * kBuf}));
        Capture(1);
        ExpectListShowsTheRecording(form, 5 * kBuf);
        QTest::keyClick(form->windowHandle(), Qt::Key_S);
        EXPECT_EQ(form->RecordCommands().Recorder.HandSplits(), (std::vector<uint64_t>{3 * kBuf, 5 * kBuf}));
        Capture(1);
        EXPECT_EQ(RowStarts(form->Session().Tracks()), (std::vector<uint32_t>{0, 3 * kBuf, 5 * kBuf}));
        // Both splits lie on buffer boundaries and are marked at the buffer just completed, 3 and
        // 5, by the same rounding as for the splits found automatically.
        EXPECT_EQ(form->pbWave->SweepMarks(), (std::vector<int32_t>{3, 5}));
        form->BtnStopClick();
        if (row.toFile) {
            ASSERT_EQ(form->FState, asStopped);
            EXPECT_EQ(RowStarts(form->Session().Tracks()), (std::vector<uint32_t>{0, 3 * kBuf, 5 * kBuf}));
            // The last track runs from buffer 5 to the end at buffer 6, so the length was brought
            // up to date after the split.
            EXPECT_EQ(form->Session().Tracks().Row(2).Data.Length, kBuf);
            EXPECT_TRUE(form->Session().Modified());
            form->Session().SetModified(false);
            form->CloseWaveFile();
        } else {
            EXPECT_EQ(form->FState, asEmpty);
            EXPECT_TRUE(form->Session().Tracks().Empty());
            EXPECT_EQ(test::ListRows(form->TrackList), 0);
            EXPECT_FALSE(form->Session().Modified());
        }
    }
}

// ---- a full disk -----------------------------------------------------------------------------

TEST_F(RecordUiTest, FullDiskStopsTellsTheUserAndOpensWhatWasWritten) {
    const Bytes audio = Noise(6 * kBuf, 12);
    TempFile source(Wav(2, 44100, 16, audio));
    ASSERT_TRUE(sim->SetInputFile(source.path()));
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    // Going over the file size limit raises SIGXFSZ, which ends the process by default. Ignored,
    // it lets the write fail with an error instead, just as the recorder would see on a full disk.
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Only the soft limit is lowered; the hard limit stays, so the process may raise it again
    // afterwards.
    small.rlim_cur = kRecordingHeaderBytes + 2 * kBuf;  // room for two buffers exactly
    Record({});
    ASSERT_EQ(form->FState, asRecording);
    // The limit holds for the whole process, so it is set only once the recording runs and is
    // lifted right after the stop, before the results are checked.
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    auto box = PressOnNextMessageBox(QMessageBox::Ok);
    int reports = 0;
    while (form->FState == asRecording && reports < 6) {
        Capture(1);
        ++reports;
    }
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(reports, 3);  // the third write fails and its report asks to stop
    EXPECT_TRUE(box->seen);
    EXPECT_EQ(box->text.toStdString(), kRecordingWriteFailedText);
    EXPECT_EQ(form->FState, asStopped);
    EXPECT_EQ(form->Session().Doc().FDataSize, 2 * kBuf);
    EXPECT_TRUE(DataOf(recordFile) == Bytes(audio.begin(), audio.begin() + 2 * kBuf));
}

// ---- the window goes while it records ---------------------------------------------------------

TEST_F(RecordUiTest, ClosingTheProgramWhileRecordingFinishesTheFileWithTheCapturedAudio) {
    const Bytes audio = Noise(4 * kBuf, 13);
    TempFile source(Wav(2, 44100, 16, audio));
    ASSERT_TRUE(sim->SetInputFile(source.path()));
    Record({});
    ASSERT_EQ(form->FState, asRecording);
    Capture(2);
    // Repeats the order of TearDown in the middle of the test. TearDown then finds forms null and
    // leaves the window alone.
    form->RecordCommands().SetDlgRecord(nullptr);
    dialog.reset();
    forms.reset();
    // Compares the complete file, header included, so the lengths in the header must also have
    // been brought up to date when the window was destroyed.
    EXPECT_TRUE(ReadAll(recordFile) == RecordingWav(2, 44100, 16, Bytes(audio.begin(), audio.begin() + 2 * kBuf)));
}

TEST_F(RecordUiTest, NoSweepLineStaysInTheZoomedViewAfterTheRecording) {
    const Bytes audio = Noise(4 * kBuf, 31);
    TempFile source(Wav(2, 44100, 16, audio));
    ASSERT_TRUE(sim->SetInputFile(source.path()));
    Record({});
    Capture(3);
    // Read while the recording still runs, to know where the sweep line was drawn last. After the
    // stop no pixel of that column may be white.
    const int column = form->RecordCommands().Recorder.SweepPos();
    ASSERT_GT(column, 0) << "the marker's own white line is at column 0";
    ASSERT_LT(column, form->pbWave->width());
    form->BtnStopClick();
    ASSERT_EQ(form->FState, asStopped) << "the recording is the document";
    const QImage shown = form->pbWave->grab().toImage();
    for (int y = 0; y < shown.height(); ++y)
        ASSERT_NE(shown.pixelColor(column, y), QColor(Qt::white)) << "row " << y;
}

// A logout while recording: the editor, a process of its own, gets SIGTERM from outside and
// ends by itself with the file finished, and the splits found so far kept for its next opening.
TEST_F(RecordUiTest, SigtermWhileRecordingFinishesTheFileAndEndsTheEditor) {
    constexpr uint32_t kSector = 2352;
    struct Row {
        const char* name;
        Bytes audio;
        int buffers;                  // captured before the signal
        std::vector<uint32_t> kept;   // the splits of the kept sheet; none: no sheet
    };
    // The default auto-split: a silence of more than 150 sectors, split in its middle.
    const Row rows[] = {
        {"no gap", Noise(4 * kBuf, 29), 2, {}},
        {"a gap found", Join({Noise(2 * kBuf, 30), Constant16(12 * kBuf, 0), Noise(4 * kBuf, 31)}), 16,
         {(30 + 210) / 2 * kSector}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempFile source(Wav(2, 44100, 16, row.audio));
        // The editor gets a state folder and a settings file of its own, so it neither reads nor
        // changes those of the user or of this test's window.
        const std::string stateHome = TempDir() + "/recui-state-" + std::to_string(getpid());
        const std::string keptFolder = stateHome + "/splicewell/unsaved";
        int out[2];
        ASSERT_EQ(pipe(out), 0);
        const std::string settings = settingsFile + ".child";
        const std::string buffers = std::to_string(row.buffers);
        const pid_t editor = fork();
        ASSERT_GE(editor, 0);
        if (editor == 0) {
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            close(out[1]);
            setenv("XDG_STATE_HOME", stateHome.c_str(), 1);
            execl(SPLICEWELL_RECORDING_EDITOR, SPLICEWELL_RECORDING_EDITOR, source.path().c_str(),
                  recordFile.c_str(), settings.c_str(), buffers.c_str(), static_cast<char*>(nullptr));
            // Reached only if the editor could not be started. _exit keeps the forked copy from
            // running the exit handlers and destructors of the test program.
            _exit(127);
        }
        // With the parent's writing end closed, the pipe ends when the editor dies early. poll
        // then returns at once, read gives 0 and recording is false, instead of the full 20
        // seconds being waited out.
        close(out[1]);
        char said[16] = {};
        pollfd p{out[0], POLLIN, 0};
        const bool recording = poll(&p, 1, 20000) == 1 && read(out[0], said, sizeof said - 1) > 0 &&
                               std::string(said) == "recording\n";
        close(out[0]);
        // Sent only after the editor has reported its buffers as captured, so the expected length
        // of the file is known exactly.
        if (recording) kill(editor, SIGTERM);
        int status = 0;
        pid_t ended = 0;
        // Polls for up to 2000 * 10 ms, 20 seconds. If the editor is still running it is killed
        // and reaped below, while ended stays 0 so that the check after it reports the failure.
        for (int i = 0; i < 2000 && ended == 0; ++i) {
            ended = waitpid(editor, &status, WNOHANG);
            if (ended == 0) usleep(10000);
        }
        if (ended == 0) {
            kill(editor, SIGKILL);
            waitpid(editor, &status, 0);
        }
        std::remove(settings.c_str());
        ASSERT_TRUE(recording) << "the editor did not start recording, status " << status;
        ASSERT_NE(ended, 0) << "the editor did not end after SIGTERM";
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        // 0 means that the window was closed and the recording stopped. The editor gives 14 for a
        // window still open and 15 for a recording still running, so the code tells which part of
        // the shutdown did not happen.
        EXPECT_EQ(WEXITSTATUS(status), 0);
        const auto recorded = size_t(row.buffers) * kBuf;
        EXPECT_TRUE(ReadAll(recordFile) == RecordingWav(2, 44100, 16, Bytes(row.audio.begin(), row.audio.begin() + long(recorded))));

        // The kept sheet is the cue sheet of the recording split there.
        const std::string kept = KeptSplitsPathFor(keptFolder, recordFile);
        if (row.kept.empty()) {
            EXPECT_NE(access(kept.c_str(), F_OK), 0) << "a sheet kept without a split";
        } else {
            // Builds the expected sheet independently: one track over the recorded length, split
            // at the listed positions. Its text must match the kept file byte for byte.
            TTrackList tracks;
            std::string base = BaseNameOf(recordFile);
            tracks.Reset(base, uint32_t(recorded), 0);
            for (uint32_t pos : row.kept) tracks.Split(pos, kSector, uint32_t(recorded), base, {});
            const Bytes text = ReadAll(kept);
            EXPECT_EQ(std::string(text.begin(), text.end()), CueSheetText(recordFile, tracks));
        }
        std::filesystem::remove_all(stateHome);
        // The next row records to the same path, and the editor has no answer ready for a question
        // about replacing a file, so nothing may be left there.
        std::remove(recordFile.c_str());
    }
}

}  // namespace
