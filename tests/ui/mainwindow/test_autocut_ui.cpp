// Auto-split in the editor: the Auto-Split options dialog and the main window's AutoSplit
// over a real document, driven through the dialog as a user would.
#include <QApplication>
#include <QDesktopServices>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QTreeView>
#include <QUrl>
#include <QWhatsThis>
#include <cmath>
#include <fstream>
#include <gtest/gtest.h>

#include "support/TrackListView.h"
#include "mainwindow/Startup.h"
#include "platform/AppServices.h"
#include "support/ModalAnswer.h"
#include "support/RecordSide.h"
#include "support/WavBytes.h"
#include "tracks/AutoCutDlg.h"
#include "tracks/TimeText.h"

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to sit in QString's own
// namespace. The macros open that namespace when Qt is built with one and expand to nothing
// otherwise. With it, a failed EXPECT_EQ prints readable text.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

using namespace sw;
using namespace swtest;

// Takes the URLs the help service hands to the desktop.
class TUrlCatcher : public QObject {
    Q_OBJECT
public:
    // In the order they were asked for, which the help test compares with its order of clicks and
    // key presses.
    QList<QUrl> Urls;
public slots:
    // QDesktopServices calls the handler by its name through the meta-object, so this must stay a
    // slot of a Q_OBJECT class, and its name must match the string given to setUrlHandler.
    void Open(const QUrl& url) { Urls.push_back(url); }
};

namespace {

// Bytes in one sector of 44100 Hz 16-bit stereo: 44100 / 75 = 588 frames of 4 bytes. Sides in
// other formats have other sector sizes and must not be divided by this.
constexpr uint32_t kSector = 2352;

// A stretch of one kind of sound. The tests add up these lengths to know at which sector each
// silence begins and ends.
struct Run {
    bool loud;
    uint32_t sectors;
};

// 44100 Hz 16-bit stereo made of loud and silent (zero) runs.
Bytes RunsWav(std::initializer_list<Run> runs) {
    Bytes data;
    // Counts 16-bit samples, 1176 to a sector. Even samples are the left channel and odd ones the
    // right, so a loud run holds -12000 on the left and 12000 on the right throughout. With no
    // zero crossings, no loud sample falls below the levels tested here.
    for (const Run& r : runs)
        for (uint32_t i = 0; i < r.sectors * kSector / 2; ++i) Put16(data, r.loud ? (i % 2 ? 12000 : uint16_t(-12000)) : 0);
    return Wav(2, 44100, 16, data);
}

// One call of the fixed-level callback. The defaulted comparison lets whole vectors of calls be
// compared, so order, count and values are checked together.
struct TSplitCall {
    int16_t lo, hi;
    int relpos;
    uint32_t minRun;
    bool operator==(const TSplitCall&) const = default;
};

// ---- the dialog on its own --------------------------------------------------------------

class AutoCutDlgTest : public ::testing::Test {
protected:
    // Declared before the dialog, whose callback writes to it, so it is built first and destroyed
    // last.
    std::vector<TSplitCall> calls;
    // The callback only records, so these tests see what the buttons ask for without a document or
    // a split.
    TAutoCutDlg dialog{nullptr, [this](int16_t lo, int16_t hi, int relpos, uint32_t minRun) {
                           calls.push_back({lo, hi, relpos, minRun});
                       }};
};

TEST_F(AutoCutDlgTest, ControlsStartAsTheyAreLaidOut) {
    EXPECT_EQ(dialog.windowTitle(), "Auto-Split options");
    EXPECT_EQ(dialog.GroupBox1->title(), "Settings");
    // Help contexts are plain widget properties: 2001 for the dialog, 2011 to 2013 for its fields.
    // The help test below expects the same numbers in the URLs.
    EXPECT_EQ(dialog.property("helpContext").toInt(), 2001);
    EXPECT_TRUE(dialog.windowFlags() & Qt::WindowContextHelpButtonHint);
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowMinMaxButtonsHint);

    struct UpDown {
        QSpinBox* box;
        QLineEdit* edit;
        const char* editName;
        int minimum, maximum, step, position;
        const char* hint;
        int helpContext;
    };
    // Both fields go through the same checks: range, step and start value, then the text, which
    // must already match the value before anyone types.
    for (const UpDown& u : {UpDown{dialog.udLevel, dialog.eLevel, "eLevel", 1, 32767, 16, 512,
                                   "Samples below this value are considered silence", 2011},
                            UpDown{dialog.udTime, dialog.eTime, "eTime", 1, 1500, 5, 150,
                                   "Silence longer than this is a split", 2012}}) {
        ASSERT_NE(u.edit, nullptr);
        EXPECT_EQ(u.edit->objectName(), u.editName);
        // The edit is the spin box's own inner field, so text typed there and the box's value are
        // two views of one number.
        EXPECT_EQ(u.edit->parent(), u.box);
        EXPECT_EQ(u.box->minimum(), u.minimum);
        EXPECT_EQ(u.box->maximum(), u.maximum);
        EXPECT_EQ(u.box->singleStep(), u.step);
        EXPECT_EQ(u.box->value(), u.position);
        EXPECT_EQ(u.edit->text(), QString::number(u.position));
        EXPECT_FALSE(u.box->wrapping());
        EXPECT_EQ(u.edit->toolTip(), u.hint);
        EXPECT_EQ(u.box->property("helpContext").toInt(), u.helpContext);
        EXPECT_EQ(u.edit->property("helpContext").toInt(), u.helpContext);
    }
    EXPECT_EQ(dialog.Label1->text(), "Silence &level:");
    EXPECT_EQ(dialog.Label1->buddy(), dialog.udLevel);
    EXPECT_EQ(dialog.Label2->text(), "Silence &time for split:");
    EXPECT_EQ(dialog.Label2->buddy(), dialog.udTime);
    EXPECT_EQ(dialog.Label3->text(), "Sectors");
    EXPECT_EQ(dialog.Label4->text(), "(75 sectors = 1 second)");
    EXPECT_EQ(dialog.Label5->text(), "Relative split &position:");
    // The level as a share of full scale: 512 / 32767 is 0.015626, shown as 1.56%.
    EXPECT_EQ(dialog.lPercent->text(), "1.56%");

    EXPECT_EQ(dialog.tbRelPos->orientation(), Qt::Horizontal);
    EXPECT_EQ(dialog.tbRelPos->minimum(), 0);
    EXPECT_EQ(dialog.tbRelPos->maximum(), 100);
    EXPECT_EQ(dialog.tbRelPos->value(), 50);
    EXPECT_EQ(dialog.tbRelPos->pageStep(), 10);
    EXPECT_EQ(dialog.tbRelPos->tickInterval(), 20);
    EXPECT_EQ(dialog.tbRelPos->tickPosition(), QSlider::TicksBelow);
    EXPECT_EQ(dialog.tbRelPos->property("helpContext").toInt(), 2013);
    EXPECT_EQ(dialog.lRelPos->text(), "50%");
    EXPECT_TRUE(dialog.lRelPos->alignment() & Qt::AlignRight);

    EXPECT_EQ(dialog.btnOk->text(), "OK");
    EXPECT_TRUE(dialog.btnOk->isDefault());
    EXPECT_EQ(dialog.btnApply->text(), "&Apply");
    EXPECT_EQ(dialog.btnHelp->text(), "&Help");
    EXPECT_EQ(dialog.btnCancel->text(), "Cancel");

    // focusWidget() gives null while no window of the application is active, so the dialog is
    // shown and activated and the pending events are run before the focus is looked at.
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    QApplication::processEvents();
    // The up-down holds the focus for its text field.
    EXPECT_EQ(QApplication::focusWidget(), dialog.udLevel) << "first focus on the level";
}

TEST_F(AutoCutDlgTest, LabelsFollowTheirControls) {
    struct Case {
        int level;
        const char* percent;
    };
    // Typical values and both ends of the range. 16 is 0.049% and rounds up to 0.05%, 1 is 0.003%
    // and rounds down to 0.00%, and 3277 is just over 10%.
    for (const Case& c : {Case{512, "1.56%"}, Case{16, "0.05%"}, Case{1, "0.00%"}, Case{32767, "100.00%"},
                          Case{3277, "10.00%"}}) {
        // Goes in through the text, as typing does. The box's value and the percent label must
        // both follow from it.
        dialog.eLevel->setText(QString::number(c.level));
        EXPECT_EQ(dialog.udLevel->value(), c.level);
        EXPECT_EQ(dialog.lPercent->text(), c.percent) << c.level;
    }
    // The up-down's step moves the text, and the text's change the label.
    dialog.udLevel->setValue(512);
    // One step is 16, so 512 becomes 528, which is 1.61% of full scale.
    dialog.udLevel->stepUp();
    EXPECT_EQ(dialog.eLevel->text(), "528");
    EXPECT_EQ(dialog.lPercent->text(), "1.61%");
    dialog.udLevel->setValue(32767);
    dialog.udLevel->stepUp();
    EXPECT_EQ(dialog.udLevel->value(), 32767) << "no wrap";

    for (int position : {0, 37, 100}) {
        dialog.tbRelPos->setValue(position);
        EXPECT_EQ(dialog.lRelPos->text(), QString("%1%").arg(position));
    }
    dialog.tbRelPos->setValue(50);
    // One page is 10, so 50 becomes 60. The key takes the slider's own input path instead of
    // setValue, and the label must follow there too.
    QTest::keyClick(dialog.tbRelPos, Qt::Key_PageUp);
    EXPECT_EQ(dialog.lRelPos->text(), "60%");
}

TEST_F(AutoCutDlgTest, ApplyRunsAndStaysOpenOkRunsAndClosesCancelOnlyCloses) {
    // Values other than the defaults, so that a call made with the defaults would be noticed. The
    // level reaches the callback as the symmetric pair -1000 and 1000.
    dialog.udLevel->setValue(1000);
    dialog.udTime->setValue(75);
    dialog.tbRelPos->setValue(0);

    // The steps share one dialog and one call list, so each expected list holds the calls of the
    // steps before it as well. Cancel's list equals the one before it, which shows that it ran
    // nothing.
    struct Step {
        QPushButton* TAutoCutDlg::*button;
        std::vector<TSplitCall> calls;
        int result;  // -1: still open
    };
    const Step steps[] = {
        {&TAutoCutDlg::btnApply, {{-1000, 1000, 0, 75}}, -1},
        {&TAutoCutDlg::btnApply, {{-1000, 1000, 0, 75}, {-1000, 1000, 0, 75}}, -1},
        {&TAutoCutDlg::btnCancel, {{-1000, 1000, 0, 75}, {-1000, 1000, 0, 75}}, QDialog::Rejected},
        {&TAutoCutDlg::btnOk, {{-1000, 1000, 0, 75}, {-1000, 1000, 0, 75}, {-1000, 1000, 0, 75}},
         QDialog::Accepted},
    };
    for (const Step& s : steps) {
        int result = -1;
        // Set up before exec(), which blocks until the dialog is closed. The answer runs from
        // inside that modal loop.
        AnswerNextModal([&](QWidget*) {
            if (s.result == -1) {
                (dialog.*s.button)->click();
                EXPECT_TRUE(dialog.isVisible());
                // Apply leaves the dialog open, so the test has to end exec() itself. 99 differs
                // from both QDialog::Accepted (1) and QDialog::Rejected (0), so this ending can't
                // be taken for OK's or Cancel's.
                dialog.done(99);
            } else {
                (dialog.*s.button)->click();
            }
        });
        result = dialog.exec();
        EXPECT_EQ(calls, s.calls);
        EXPECT_EQ(result, s.result == -1 ? 99 : s.result);
    }
    // Values stay as the user left them.
    EXPECT_EQ(dialog.udLevel->value(), 1000);
    EXPECT_EQ(dialog.udTime->value(), 75);
    EXPECT_EQ(dialog.tbRelPos->value(), 0);
}

TEST_F(AutoCutDlgTest, HelpOpensContext2001AndF1TheFocusedFields) {
    const std::string helpFile = TempDir() + "/autocut-help.HLP";
    std::ofstream(helpFile) << "<html></html>";
    SetApplicationHelpFile(QString::fromStdString(helpFile));
    TUrlCatcher catcher;
    // From here on file URLs go to the catcher's slot instead of starting a viewer on the desktop.
    QDesktopServices::setUrlHandler("file", &catcher, "Open");
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    dialog.btnHelp->click();
    // The three fields have contexts of their own. The Apply button stands for a control without
    // one, where F1 must fall back to the dialog's 2001.
    for (QWidget* field : {static_cast<QWidget*>(dialog.udLevel), static_cast<QWidget*>(dialog.udTime),
                           static_cast<QWidget*>(dialog.tbRelPos), static_cast<QWidget*>(dialog.btnApply)}) {
        field->setFocus();
        QTest::keyClick(field, Qt::Key_F1);
    }
    // The title bar's help button.
    QWhatsThis::enterWhatsThisMode();
    QApplication::processEvents();
    // The handler belongs to the whole process, so it is taken off before the catcher goes out of
    // scope and before other tests run.
    QDesktopServices::unsetUrlHandler("file");
    QStringList contexts;
    for (const QUrl& url : catcher.Urls) {
        contexts << url.fragment();
        EXPECT_EQ(url.toLocalFile().toStdString(), helpFile);
    }
    // In order: the Help button, F1 on level, time and position, F1 on Apply, then the title bar's
    // help button. Six requests give six URLs, so a doubled or swallowed one shows here too.
    EXPECT_EQ(contexts, QStringList({"context-2001", "context-2011", "context-2012", "context-2013",
                                     "context-2001", "context-2001"}));
    EXPECT_FALSE(QWhatsThis::inWhatsThisMode());
    EXPECT_TRUE(dialog.isVisible()) << "help leaves the dialog open";
    std::remove(helpFile.c_str());
}

// ---- the editor -------------------------------------------------------------------------

class AutoSplitUITest : public ::testing::Test {
protected:
    void SetUp() override {
        // One file for each test name, removed before the forms are made and again after they are
        // gone, so no test starts with settings left by another or by an aborted run.
        settingsFile = TempDir() + "/autocut-settings-" +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".reg";
        std::remove(settingsFile.c_str());
        forms = CreateStartupForms(TSettingsStore(settingsFile));
        form = forms->MainForm.get();
        // This fixture puts in a dialog with only the fixed-level callback, which runs the real
        // AutoSplit on the open document. RelativeAutoSplitUITest uses the dialog made at start-up
        // instead.
        dialog = new TAutoCutDlg(form, [this](int16_t lo, int16_t hi, int relpos, uint32_t minRun) {
            form->TrackCommands().AutoSplit(lo, hi, relpos, minRun);
        });
        form->TrackCommands().SetAutoCutDialog(dialog);
        form->show();
    }
    void TearDown() override {
        // The forms go first. Whatever they may still write to the settings file while closing is
        // then removed with it.
        forms.reset();
        std::remove(settingsFile.c_str());
    }
    void Open(const TempFile& file) { form->OpenWaveFile(QString::fromStdString(file.path())); }

    // Track starts are kept as byte offsets into the audio data. Dividing by kSector gives sectors
    // only for 44100 Hz 16-bit stereo, so the 8-bit test uses no more than the size of this list.
    std::vector<uint32_t> Starts() const {
        std::vector<uint32_t> starts;
        for (size_t i = 0; i < form->Session().Tracks().Count(); ++i) starts.push_back(form->Session().Tracks().Row(i).Data.Start / kSector);
        return starts;
    }
    // The list view shows what the track list holds.
    void ExpectViewShowsTracks() const {
        // Asserted first, since the loop reads a view row for each track. A failed ASSERT leaves
        // only this helper, and the calling test goes on.
        ASSERT_EQ(size_t(test::ListRows(form->TrackList)), form->Session().Tracks().Count());
        for (size_t i = 0; i < form->Session().Tracks().Count(); ++i) {
            EXPECT_EQ(test::ListText(form->TrackList, int(i), 0).toStdString(), form->Session().Tracks().Row(i).Name);
            EXPECT_EQ(test::ListText(form->TrackList, int(i), 1).toStdString(), FormatTime(form->Session().Tracks().Row(i).Data.Start, DefaultWaveFormat()));
        }
    }
    // Runs the Auto Split command, sets the dialog and presses its buttons in turn.
    void AutoSplitWith(int level, int time, int position, std::vector<QPushButton*> presses) {
        // The answer is set up before trigger(), which doesn't return while the dialog is open.
        // The last button in presses therefore has to be one that closes it, OK or Cancel.
        AnswerNextModal([=, this](QWidget* modal) {
            EXPECT_EQ(modal, dialog);
            dialog->udLevel->setValue(level);
            dialog->udTime->setValue(time);
            dialog->tbRelPos->setValue(position);
            for (QPushButton* b : presses) b->click();
        });
        form->TrackCommands().AutoSplitAction->trigger();
        EXPECT_FALSE(dialog->isVisible());
    }

    std::string settingsFile;
    std::unique_ptr<TStartupForms> forms;
    TMainForm* form = nullptr;
    TAutoCutDlg* dialog = nullptr;
};

TEST_F(AutoSplitUITest, ApplyThenCancelKeepsTheSplits) {
    // 100 loud, 200 silent, 100 loud, 160 silent to the end.
    TempFile file(RunsWav({{true, 100}, {false, 200}, {true, 100}, {false, 160}}), ".side.wav");
    Open(file);
    const std::string base = form->Session().Doc().FBaseName;
    // Opening or naming could leave a mark of its own. Cleared here, the mark checked at the end
    // can only come from the splits.
    form->Session().SetModified(false);
    std::vector<uint32_t> duringApply;
    AnswerNextModal([&](QWidget*) {
        dialog->btnApply->click();
        // Read while the dialog is still open, to show that Apply splits at once and doesn't wait
        // for the dialog to close.
        duringApply = Starts();
        EXPECT_TRUE(dialog->isVisible());
        dialog->btnCancel->click();
    });
    form->TrackCommands().AutoSplitAction->trigger();
    // With the default 150 sectors and 50%, the silence from 100 to 300 splits at 200 and the one
    // from 400 to 560 at 480.
    EXPECT_EQ(duringApply, (std::vector<uint32_t>{0, 200, 480}));
    EXPECT_EQ(Starts(), duringApply);
    EXPECT_EQ(form->Session().Tracks().Row(0).Name, base + "01");
    EXPECT_EQ(form->Session().Tracks().Row(2).Name, base + "03");
    EXPECT_TRUE(form->Session().Modified());
    EXPECT_EQ(form->Session().Marker(), 480 * kSector) << "the marker rests on the last split";
    ExpectViewShowsTracks();
}

TEST_F(AutoSplitUITest, EachRunStartsOverFromOneTrack) {
    // The silences lie at 0 to 200, 300 to 451 and 551 to 701: 200, 151 and 150 sectors long. The
    // last two sit on either side of the default time of 150, which a silence must exceed to
    // count.
    TempFile file(RunsWav({{false, 200}, {true, 100}, {false, 151}, {true, 100}, {false, 150}, {true, 50}}));
    Open(file);
    struct Case {
        int level, time, position;
        std::vector<uint32_t> starts;
    };
    // At 150 and 50% the splits are 100 and 300 + 75.5, cut down to 375. At 100% they move to the
    // silences' ends, 200 and 451. At 149 the third silence counts as well and adds 701. At 199
    // only the first one is long enough.
    const Case cases[] = {
        // Leading silence: part of it becomes the first track.
        {512, 150, 50, {0, 100, 375}},
        // At the first silent sector: the split at 0 is ignored.
        {512, 150, 0, {0, 300}},
        {512, 150, 100, {0, 200, 451}},
        {512, 149, 100, {0, 200, 451, 701}},
        // Level 1 on 16-bit data: only all-zero sectors are silence, which these are.
        {1, 199, 50, {0, 100}},
    };
    for (const Case& c : cases) {
        // A name the user might have given. A run builds the track list anew and names its tracks
        // itself, so this one must be gone afterwards.
        form->Session().Rename(0, "Mine");
        AutoSplitWith(c.level, c.time, c.position, {dialog->btnOk});
        EXPECT_EQ(Starts(), c.starts) << c.level << " " << c.time << " " << c.position;
        EXPECT_NE(form->Session().Tracks().Row(0).Name, "Mine") << "user names are lost";
        ExpectViewShowsTracks();
    }
    // The same values give the same splits again; Cancel alone changes nothing.
    AutoSplitWith(512, 150, 50, {dialog->btnOk});
    const std::vector<uint32_t> first = Starts();
    // Apply and then OK runs the split twice in one visit. The second run must start from the
    // whole side again and not split the first run's tracks further.
    AutoSplitWith(512, 150, 50, {dialog->btnApply, dialog->btnOk});
    EXPECT_EQ(Starts(), first);
    // These values would give other splits, at 300 and 551, if Cancel ran them. Unchanged starts
    // show that it didn't.
    AutoSplitWith(512, 10, 0, {dialog->btnCancel});
    EXPECT_EQ(Starts(), first);
    EXPECT_EQ(dialog->udTime->value(), 10) << "the dialog keeps what the user left";
}

TEST_F(AutoSplitUITest, SilenceToTheEndLeavesAOneSectorTrack) {
    TempFile file(RunsWav({{true, 100}, {false, 200}}));
    Open(file);
    AutoSplitWith(512, 150, 100, {dialog->btnOk});
    // The silence runs from 100 to the end at 300, so 100% would put the split at 300, where no
    // audio is left. It is held back to 299, which leaves a last track of one sector.
    EXPECT_EQ(Starts(), (std::vector<uint32_t>{0, 299}));
    EXPECT_EQ(form->Session().Tracks().Row(1).Data.Length, kSector);
}

TEST_F(AutoSplitUITest, EightBitSilenceNeedsALevelAbove255) {
    // 8-bit mono 44100 Hz: 588-byte sectors; 128 is the zero line.
    Bytes data(100 * 588, 200);
    data.insert(data.end(), 300 * 588, 128);
    data.insert(data.end(), 100 * 588, 60);
    TempFile file(Wav(1, 44100, 8, data));
    Open(file);
    ASSERT_EQ(form->Session().Doc().FSectorBytes, 588u);
    // At 255 not even samples exactly on the zero line count as silence, so the side stays one
    // track. One more, 256, finds the run.
    AutoSplitWith(255, 150, 50, {dialog->btnOk});
    EXPECT_EQ(form->Session().Tracks().Count(), 1u);
    AutoSplitWith(256, 150, 50, {dialog->btnOk});
    EXPECT_EQ(Starts().size(), 2u);
    // The middle of 100 to 400 is sector 250, compared in bytes of this format's 588-byte sectors.
    EXPECT_EQ(form->Session().Tracks().Row(1).Data.Start, 250 * 588u);
}

// ---- the mode relative to the noise floor ------------------------------------------------

class RelativeModeDlgTest : public ::testing::Test {
protected:
    // The two call lists and the prepared answer come before the dialog because its callbacks use
    // them. Keeping the lists apart shows which mode a button ran.
    std::vector<TSplitCall> fixedCalls;
    std::vector<TRelativeSplitOptions> relativeCalls;
    // What the relative callback hands back to the dialog. A test fills it in before pressing
    // Apply to choose what the dialog has to show.
    TRelativeSplitPlan answer;
    TAutoCutDlg dialog{nullptr,
                       [this](int16_t lo, int16_t hi, int relpos, uint32_t minRun) {
                           fixedCalls.push_back({lo, hi, relpos, minRun});
                       },
                       [this](const TRelativeSplitOptions& options) {
                           relativeCalls.push_back(options);
                           return answer;
                       }};
};

TEST_F(RelativeModeDlgTest, FixedLevelIsTheDefaultAndEachModeEnablesItsOwnControls) {
    EXPECT_TRUE(dialog.rbFixed->isChecked());
    EXPECT_EQ(dialog.rbFixed->text(), "&Fixed level");
    EXPECT_EQ(dialog.rbRelative->text(), "Relative to &noise");
    EXPECT_TRUE(dialog.GroupBox1->isEnabled());
    EXPECT_FALSE(dialog.GroupBox2->isEnabled());
    // The count's start value is shown as a word. In the options it is 0, checked below, meaning
    // that no number of tracks is asked for.
    EXPECT_EQ(dialog.udTracks->text(), "Any");
    EXPECT_EQ(dialog.lFloor->text(), "Noise floor: ? dBFS");
    const TRelativeSplitOptions o = dialog.RelativeOptions();
    EXPECT_EQ(o.MarginDb, kRelativeDefaultMarginDb);
    EXPECT_EQ(o.MinGapSeconds, kRelativeDefaultMinGapSeconds);
    EXPECT_EQ(o.ClickMs, kRelativeDefaultClickMs);
    EXPECT_EQ(o.MinTrackSeconds, kRelativeDefaultMinTrackSeconds);
    EXPECT_EQ(o.TrackCount, 0);
    EXPECT_EQ(o.RelPos, 50);

    dialog.rbRelative->click();
    EXPECT_FALSE(dialog.GroupBox1->isEnabled());
    EXPECT_TRUE(dialog.GroupBox2->isEnabled());
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    QApplication::processEvents();
    // The first field of the other group is disabled in this mode and could not take the focus, so
    // the first focus has to depend on the mode.
    EXPECT_EQ(QApplication::focusWidget(), dialog.udMargin) << "first focus on the relative mode's first field";
    dialog.rbFixed->click();
    EXPECT_TRUE(dialog.GroupBox1->isEnabled());
    EXPECT_FALSE(dialog.GroupBox2->isEnabled());
}

TEST_F(RelativeModeDlgTest, ApplyRunsTheChosenModeAndShowsWhatWasFound) {
    answer.HasFloor = true;
    // An exact tie between -47.2 and -47.3. The label must round it away from zero to -47.3, while
    // a formatter that rounds ties to even would show -47.2.
    answer.FloorDb = -47.25;
    // 38 seconds and 48 sectors at 75 to the second, sector 2898, which the label shows as
    // 00:38.48.
    answer.FloorSector = 75 * 38 + 48;
    // The first line becomes the tool tip of the floor label, and the line after it is the text
    // shown below the settings.
    answer.Explanation = {"floor line", "12 tracks asked for, but only 9 gaps of at least 1.0 s found."};
    dialog.rbRelative->click();
    dialog.udMargin->setValue(6.5);
    dialog.udMinGap->setValue(1.0);
    dialog.udClicks->setValue(25);
    dialog.udMinTrack->setValue(10);
    dialog.udTracks->setValue(12);
    dialog.tbGapPos->setValue(30);
    EXPECT_EQ(dialog.lGapPos->text(), "30%");
    dialog.btnApply->click();
    ASSERT_EQ(relativeCalls.size(), 1u);
    EXPECT_TRUE(fixedCalls.empty());
    const TRelativeSplitOptions& o = relativeCalls[0];
    EXPECT_EQ(o.MarginDb, 6.5);
    EXPECT_EQ(o.MinGapSeconds, 1.0);
    EXPECT_EQ(o.ClickMs, 25);
    EXPECT_EQ(o.MinTrackSeconds, 10.0);
    EXPECT_EQ(o.TrackCount, 12);
    EXPECT_EQ(o.RelPos, 30);
    EXPECT_EQ(dialog.lFloor->text(), "Noise floor: -47.3 dBFS at 00:38.48");
    EXPECT_EQ(dialog.lFloor->toolTip(), "floor line");
    EXPECT_EQ(dialog.lExplain->text(), "12 tracks asked for, but only 9 gaps of at least 1.0 s found.");

    // Back to the fixed level: its controls, its call, as before.
    dialog.rbFixed->click();
    dialog.btnApply->click();
    EXPECT_EQ(relativeCalls.size(), 1u);
    // The fixed level's own values are still the defaults. Nothing set for the relative mode, such
    // as the position of 30, may leak into this call.
    EXPECT_EQ(fixedCalls, (std::vector<TSplitCall>{{-512, 512, 50, 150}}));
}

// The editor's own dialog, as made at start-up, over a generated record side.
class RelativeAutoSplitUITest : public ::testing::Test {
protected:
    void SetUp() override {
        settingsFile = TempDir() + "/autocut-relative-" +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".reg";
        std::remove(settingsFile.c_str());
        forms = CreateStartupForms(TSettingsStore(settingsFile));
        form = forms->MainForm.get();
        dialog = form->TrackCommands().AutoCutDialog();
        form->show();
        // Four to six songs, so three to five gaps are expected. The fixed seed gives the same
        // side on every run, and the low rate keeps the file small.
        side = MakeRecordSide(ShortSideRecipe(101, 22050, 2, 16));
        path = TempDir() + "/autocut-relative-side.wav";
        WriteRecordSide(side, path.c_str());
        form->OpenWaveFile(QString::fromStdString(path));
    }
    void TearDown() override {
        forms.reset();
        std::remove(settingsFile.c_str());
        std::remove(path.c_str());
    }
    void ExpectOneStartInEachGap() const {
        ASSERT_EQ(form->Session().Tracks().Count(), side.Gaps.size() + 1);
        for (size_t k = 0; k < side.Gaps.size(); ++k) {
            // Track 0 starts at the beginning of the side, so the split in gap k is the start of
            // track k + 1. The side's own sector size is used: 22050 / 75 = 294 frames of 4 bytes,
            // 1176 in all.
            const uint32_t start = form->Session().Tracks().Row(k + 1).Data.Start / side.SectorBytes();
            // The true edges are fractional and a split lies on a whole sector, so the range is
            // widened outwards to the nearest whole sectors.
            EXPECT_GE(start, std::floor(side.Gaps[k].First)) << "gap " << k;
            EXPECT_LE(start, std::ceil(side.Gaps[k].End)) << "gap " << k;
        }
    }

    std::string settingsFile, path;
    std::unique_ptr<TStartupForms> forms;
    TMainForm* form = nullptr;
    TAutoCutDlg* dialog = nullptr;
    TRecordSide side;
};

TEST_F(RelativeAutoSplitUITest, FindsTheGapsWithoutAThresholdAndKeepsTheSettings) {
    ASSERT_GE(side.Gaps.size(), 3u);
    AnswerNextModal([&](QWidget* modal) {
        EXPECT_EQ(modal, dialog);
        dialog->rbRelative->click();
        dialog->btnApply->click();
        EXPECT_TRUE(dialog->isVisible()) << "Apply previews";
        ExpectOneStartInEachGap();
        EXPECT_TRUE(dialog->lFloor->text().startsWith("Noise floor: -")) << dialog->lFloor->text().toStdString();
        // Then, on a line of its own, the splits to check, if any.
        EXPECT_TRUE(dialog->lExplain->text().toStdString().starts_with(
            "Gaps of at least 0.8 s: " + std::to_string(side.Gaps.size()) + " found, " + std::to_string(side.Gaps.size()) +
            " used."))
            << dialog->lExplain->text().toStdString();
        // One track fewer than the side has: the weakest gap is left out.
        dialog->udTracks->setValue(int(side.Gaps.size()));
        dialog->btnOk->click();
    });
    form->TrackCommands().AutoSplitAction->trigger();
    EXPECT_EQ(form->Session().Tracks().Count(), side.Gaps.size());
    EXPECT_TRUE(form->Session().Modified());

    // The dialog comes back as it was left, and the true count gives every gap.
    AnswerNextModal([&](QWidget*) {
        EXPECT_TRUE(dialog->rbRelative->isChecked());
        EXPECT_EQ(dialog->udTracks->value(), int(side.Gaps.size()));
        dialog->udTracks->setValue(int(side.Gaps.size() + 1));
        dialog->btnOk->click();
    });
    form->TrackCommands().AutoSplitAction->trigger();
    ExpectOneStartInEachGap();
    EXPECT_EQ(form->Session().Marker(), form->Session().Tracks().Row(side.Gaps.size()).Data.Start) << "the marker rests on the last split";
}

// A side whose groove noise lies above the fixed level's default: that run finds nothing,
// says so and offers the mode relative to the noise; taking the offer keeps the dialog open
// on what that found. Nothing found and the offer refused: nothing changed, no unsaved mark.
TEST_F(RelativeAutoSplitUITest, AFixedRunFindingNothingSaysSoAndOffersTheRelativeMode) {
    // The file is about to be rewritten under the same path, so the editor lets go of it first and
    // then opens the louder version afresh.
    form->CloseWaveFile();
    // -35 dBFS is a peak of about 583 on the 16-bit scale, above the default level of 512 (about
    // -36 dBFS). The groove noise in the gaps is then too loud to pass as silence.
    side.HissDb = -35;
    WriteRecordSide(side, path.c_str());
    form->OpenWaveFile(QString::fromStdString(path));
    // The refusal comes first because it must leave the document as it was. Taking the offer
    // splits the side, and the checks for one track and no unsaved mark could not hold after that.
    for (const QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Yes}) {
        SCOPED_TRACE(answer == QMessageBox::Yes ? "taken" : "refused");
        dialog->rbFixed->setChecked(true);
        std::shared_ptr<MessageBoxAnswer> box;
        bool openAfterOk = true;
        AnswerNextModal([&](QWidget* modal) {
            ASSERT_EQ(modal, dialog);
            EXPECT_EQ(dialog->udLevel->value(), 512);
            // Set up before OK is clicked: the message box opens inside click(), which returns
            // only once the box has been answered.
            box = PressOnNextMessageBox(answer);
            dialog->btnOk->click();
            openAfterOk = dialog->isVisible();
            EXPECT_EQ(dialog->rbRelative->isChecked(), answer == QMessageBox::Yes);
            // With the offer taken, OK doesn't close the dialog, so Cancel has to end the modal
            // loop. The splits already made must outlast that Cancel, as checked below.
            if (openAfterOk) {
                EXPECT_TRUE(dialog->lFloor->text().startsWith("Noise floor: -")) << dialog->lFloor->text().toStdString();
                dialog->btnCancel->click();
            }
        });
        form->TrackCommands().AutoSplitAction->trigger();
        // box stays null if the answer left early at its own ASSERT, so the pointer is checked
        // before what it holds.
        ASSERT_TRUE(box && box->seen) << "nothing was said";
        // The message repeats the dialog's values in its own units: level 512 as 1.56%, and 150
        // sectors as 150 / 75 = 2.00 s.
        EXPECT_TRUE(box->text.startsWith("No silence below 1.56% lasting longer than 150 sectors (2.00 s) was found"))
            << box->text.toStdString();
        EXPECT_TRUE(box->text.contains("relative to the side's own noise"));
        EXPECT_EQ(openAfterOk, answer == QMessageBox::Yes);
        if (answer == QMessageBox::No) {
            EXPECT_EQ(form->Session().Tracks().Count(), 1u);
            EXPECT_FALSE(form->Session().Modified());
            EXPECT_FALSE(form->windowTitle().endsWith("*")) << form->windowTitle().toStdString();
        } else {
            EXPECT_GT(form->Session().Tracks().Count(), 1u);
            EXPECT_TRUE(form->Session().Modified());
        }
    }
}

// What a relative run found belongs to its document: another one starts with an empty result.
TEST_F(RelativeAutoSplitUITest, AnotherDocumentDoesNotShowTheLastOnesResult) {
    AnswerNextModal([&](QWidget*) {
        dialog->rbRelative->click();
        dialog->btnOk->click();
    });
    form->TrackCommands().AutoSplitAction->trigger();
    // Makes sure that there is a result to lose. Without one, the empty labels at the end would
    // prove nothing.
    ASSERT_TRUE(dialog->lFloor->text().startsWith("Noise floor: -"));
    ASSERT_FALSE(dialog->lExplain->text().isEmpty());

    // A hundred sectors of zeros, enough for a second document that opens without being split.
    TempFile other(Wav(2, 44100, 16, Bytes(100 * 2352)));
    form->Session().SetModified(false);  // no question about the splits
    form->OpenWaveFile(QString::fromStdString(other.path()));
    // Copied while the dialog is open, since what counts is what the user sees on opening it
    // again, and compared once it has closed.
    QString floor, explanation;
    AnswerNextModal([&](QWidget*) {
        floor = dialog->lFloor->text();
        explanation = dialog->lExplain->text();
        EXPECT_TRUE(dialog->rbRelative->isChecked()) << "the settings stay";
        dialog->btnCancel->click();
    });
    form->TrackCommands().AutoSplitAction->trigger();
    EXPECT_EQ(floor.toStdString(), "Noise floor: ? dBFS");
    EXPECT_EQ(explanation.toStdString(), "");
}

}  // namespace

#include "test_autocut_ui.moc"
