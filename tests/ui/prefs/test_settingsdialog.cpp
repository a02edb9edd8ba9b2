// The Preferences dialog on the offscreen platform: what it reads at creation, OK, Cancel, the
// colour panels, and how it looks.
#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QLabel>
#include <QMessageBox>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

#include "mainwindow/Startup.h"
#include "platform/AppServices.h"
#include "platform/SettingsStore.h"
#include "prefs/SettingsDialog.h"
#include "support/ModalAnswer.h"

namespace {

namespace fs = std::filesystem;
using sw::TSettingsDialog;
using sw::TSettingsStore;

// The section line of the settings key. Tests append their value lines directly to it, so it has
// to end with the newline.
const std::string kHeader = "[HKEY_CURRENT_USER\\SOFTWARE\\Vosk\\Splicewell]\n";

// Parent folder for each test's own temporary folder, and the place where the dialog's picture is
// saved so that it outlives TearDown.
std::string ScratchFolder() {
    const char* tmp = std::getenv("SW_TEST_TMP");
    return tmp && tmp[0] ? tmp : "/tmp";
}

class SettingsDialogTest : public testing::Test {
protected:
    // Gives each test its own folder and a store pointing into it. Neither the settings file nor
    // its "splicewell" folder is created, so a test starts as on a first start unless it writes a
    // file itself.
    void SetUp() override {
        std::string pattern = ScratchFolder() + "/settingsdlg-XXXXXX";
        // mkdtemp creates only the last part of the path, so the scratch folder has to exist
        // before it is called.
        fs::create_directories(fs::path(pattern).parent_path());
        // mkdtemp replaces the X characters inside the string itself, which is why the pattern is
        // a modifiable string and FRoot is taken from it only afterwards.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        FRoot = pattern;
        FFile = FRoot / "splicewell" / "settings.reg";
        FStore = TSettingsStore(FFile.string());
    }
    // Write permission comes back first, because the read-only test takes it away and the files
    // inside could not be removed without it. The error code overloads keep a missing folder from
    // throwing here.
    void TearDown() override {
        std::error_code ignored;
        fs::permissions(FFile.parent_path(), fs::perms::owner_all, ignored);
        fs::remove_all(FRoot, ignored);
    }
    void WriteFileText(const std::string& text) {
        fs::create_directories(FFile.parent_path());
        // The temporary stream closes at the end of the statement, so the text is on disk before a
        // dialog reads it. Binary mode keeps the bytes exactly as given.
        std::ofstream(FFile, std::ios::binary) << text;
    }
    // Returns the whole file, or an empty string when it cannot be opened, so comparisons fail
    // with a readable value instead of an exception.
    std::string FileText() const {
        std::ifstream in(FFile, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Each dialog reads FStore as it is at this moment, so a test writes its file first. The
    // callback captures the fixture, so the dialog must not outlive the test.
    std::unique_ptr<TSettingsDialog> MakeDialog() {
        return std::make_unique<TSettingsDialog>(nullptr, FStore, [this] { ++FApplied; });
    }

    fs::path FRoot;
    fs::path FFile;
    // Only a starting value, as the path is not known until SetUp has made the folder and assigned
    // the real store.
    TSettingsStore FStore{std::string()};
    // Counts calls of the dialog's apply callback; making one dialog brings it to 1.
    int FApplied = 0;
};

QColor Rgb(int r, int g, int b) { return QColor(r, g, b); }

// Closes any modal widget that comes up within a short while and notes its text; the poll has
// run out once Drain returns, so it cannot touch a later test's dialogs.
struct TUnexpectedModal {
    // The results are shared pointers so that the callback can hold its own copies; it stays valid
    // even if it runs after this object is gone.
    std::shared_ptr<QString> text = std::make_shared<QString>();
    std::shared_ptr<bool> seen = std::make_shared<bool>(false);
    // Becomes true when the polling has ended, whether or not a modal came up.
    std::shared_ptr<const bool> over;
    TUnexpectedModal() {
        auto t = text;
        auto s = seen;
        over = swtest::AnswerNextModal(
            [t, s](QWidget* modal) {
                *s = true;
                // Only message boxes have a text to note; another kind of modal is still marked as
                // seen and closed.
                if (auto* box = qobject_cast<QMessageBox*>(modal)) *t = box->text();
                modal->close();
            },
            20);
    }
    // Must be called before the results are read and before the test ends. The lambda holds its
    // own copy of the flag while events are processed for up to 5000 ms.
    void Drain() const {
        const auto done = over;
        EXPECT_TRUE(QTest::qWaitFor([done] { return *done; }, 5000));
    }
};

// A modal that is not the one expected is closed, so a failing test does not hang.
template <typename T>
T* ExpectModal(QWidget* modal) {
    auto* typed = qobject_cast<T*>(modal);
    if (!typed) {
        ADD_FAILURE() << "unexpected modal " << modal->metaObject()->className();
        modal->close();
    }
    return typed;
}

// Panel k's colour (1 to 8) on a first start; what they are is the preferences' own test.
QColor DefaultColor(int k) {
    // Panels count from 1 and the array from 0, so panel 6 takes entry 5.
    const sw::TRgb c = sw::DefaultTrackColors()[size_t(k - 1)];
    return Rgb(c.Red, c.Green, c.Blue);
}

// ---- What the dialog reads when it is made ----------------------------------------------------

struct ControlsCase {
    const char* name;
    const char* file;  // the key's lines, nullptr for no file
    // The expected ItemIndex of the radio group, where -1 means that no item is selected.
    int perfBoost;
    bool flat;
    int coloursFromFile;  // panels 1..n take 0x10 + 4(k-1) .. from the file's bytes
    int recMode;
    bool confChanges;
};

// Builds a binary value whose bytes count up from 0x10: HexBytes(3) gives "hex:10,11,12". Since
// neighbouring bytes differ, a shifted or swapped channel shows. Two digits per byte hold for
// counts up to 240.
std::string HexBytes(size_t count) {
    std::string text = "hex:";
    for (size_t i = 0; i < count; ++i) {
        char byte[8];
        std::snprintf(byte, sizeof byte, i == 0 ? "%02x" : ",%02x", unsigned(0x10 + i));
        text += byte;
    }
    return text;
}

TEST_F(SettingsDialogTest, ControlsShowWhatTheReadingRulesGive) {
    // Four bytes per panel: 8 bytes cover two panels, 32 cover all eight, and 36 are more than the
    // eight panels can take.
    const std::string color8 = "\"Color\"=" + HexBytes(8) + "\n";
    const std::string color32 = "\"Color\"=" + HexBytes(32) + "\n";
    const std::string color36 = "\"Color\"=" + HexBytes(36) + "\n";
    const std::string rest = "\"RecThdMode\"=dword:00000000\n\"ConfChanges\"=dword:00000001\n";
    const std::string allFive = "\"PerfBoost\"=dword:0\n\"Flat\"=dword:0\n" + color32 + rest;
    // Here PerfBoost is a quoted string instead of a dword. The wrong type ends the reading at the
    // first value, so the valid lines after it must have no effect.
    const std::string textBoost = "\"PerfBoost\"=\"0\"\n\"Flat\"=dword:0\n" + color32 + rest;
    const std::string eight = "\"PerfBoost\"=dword:2\n\"Flat\"=dword:0\n" + color8 + rest;
    const std::string tooLong = "\"PerfBoost\"=dword:0\n\"Flat\"=dword:0\n" + color36 + rest;
    // Has no Color line. A missing value keeps its default and the reading goes on, unlike a value
    // of the wrong type, so RecThdMode and ConfChanges still count here.
    const std::string clamped =
        "\"PerfBoost\"=dword:00000009\n\"Flat\"=dword:1\n\"RecThdMode\"=dword:00000007\n"
        "\"ConfChanges\"=dword:0\n";
    // As signed 32-bit numbers these are -1 and -16. PerfBoost keeps -1 as "nothing selected",
    // while RecThdMode is raised to 0, the lowest position of the track bar.
    const std::string none =
        "\"PerfBoost\"=dword:ffffffff\n\"Flat\"=dword:1\n\"RecThdMode\"=dword:fffffff0\n";
    const ControlsCase cases[] = {
        // A new settings file confirms unsaved changes; a stored 0 stays off (AboveTheRange...).
        {"NoFileGivesDefaults", nullptr, 1, true, 0, 2, true},
        {"AllFive", allFive.c_str(), 0, false, 8, 0, true},
        {"PerfBoostAsTextKeepsAllDefaults", textBoost.c_str(), 1, true, 0, 2, true},
        {"ColorOf8BytesSetsPanels1And2", eight.c_str(), 2, false, 2, 0, true},
        {"ColorOf36BytesEndsTheReading", tooLong.c_str(), 0, false, 0, 2, true},
        {"AboveTheRangeIsClamped", clamped.c_str(), 2, true, 0, 2, false},
        {"BelowTheRangeSelectsNoneAndMode0", none.c_str(), -1, true, 0, 0, true},
    };
    for (const ControlsCase& c : cases) {
        std::error_code ignored;
        // Removes what the previous case wrote, so that a case without text really runs with no
        // file. The error code covers the first round, when there is none.
        fs::remove(FFile, ignored);
        if (c.file) WriteFileText(kHeader + c.file);
        FApplied = 0;
        auto dialog = MakeDialog();
        EXPECT_EQ(dialog->PerfBoost->ItemIndex(), c.perfBoost) << c.name;
        // Checks the buttons themselves as well as the index; with an index of -1 all three must
        // be off.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(dialog->PerfBoost->Item(i)->isChecked(), i == c.perfBoost) << c.name << " item " << i;
        EXPECT_EQ(dialog->cbFlat->isChecked(), c.flat) << c.name;
        for (int k = 1; k <= 8; ++k) {
            const int b = 0x10 + 4 * (k - 1);
            // Panel 2 starts at byte 0x14 and is expected as (0x14, 0x15, 0x16); the fourth byte
            // of each group, here 0x17, is not part of the colour. Panels beyond coloursFromFile
            // keep their defaults.
            const QColor expected = k <= c.coloursFromFile ? Rgb(b, b + 1, b + 2) : DefaultColor(k);
            EXPECT_EQ(dialog->PanelColor(k), expected) << c.name << " panel " << k;
        }
        EXPECT_EQ(dialog->tbRecMode->value(), c.recMode) << c.name;
        EXPECT_EQ(dialog->cbConfChanges->isChecked(), c.confChanges) << c.name;
        EXPECT_EQ(FApplied, 1) << c.name;
    }
    // Reading never writes.
    fs::remove(FFile);
    // The dialog is a temporary, made and destroyed within this statement, so the check below
    // covers its destruction too.
    MakeDialog();
    EXPECT_FALSE(fs::exists(FFile));
}

TEST_F(SettingsDialogTest, ApplySettingsRunsOnceAtCreationAfterTheControlsAreRead) {
    WriteFileText(kHeader + "\"PerfBoost\"=dword:0\n\"Flat\"=dword:0\n");
    int calls = 0;
    // Both variables start with values the file does not give, so they match below only if the
    // callback found a dialog that had already read it.
    int perfBoostSeen = 99;
    bool flatSeen = true;
    TSettingsDialog dialog(nullptr, FStore, [&] {
        ++calls;
        // The callback runs inside the constructor, before the variable dialog may be used, so the
        // dialog is looked up among the application's top-level widgets.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* d = qobject_cast<TSettingsDialog*>(w)) {
                perfBoostSeen = d->PerfBoost->ItemIndex();
                flatSeen = d->cbFlat->isChecked();
            }
        }
    });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(perfBoostSeen, 0);
    EXPECT_FALSE(flatSeen);
    // Showing it again reads nothing and applies nothing by itself.
    dialog.show();
    dialog.hide();
    EXPECT_EQ(calls, 1);
}

TEST_F(SettingsDialogTest, ApplySettingsMayBeEmpty) {
    // Calling an empty std::function throws, so the dialog has to test the callback before using
    // it at creation.
    TSettingsDialog dialog(nullptr, FStore, {});
    EXPECT_EQ(dialog.PerfBoost->ItemIndex(), 1);
}

// ---- Names, captions, hints -------------------------------------------------------------------

TEST_F(SettingsDialogTest, ControlsHaveTheirNamesCaptionsAndHints) {
    auto dialog = MakeDialog();
    EXPECT_EQ(dialog->windowTitle(), "Splicewell - Settings");

    // Pairs each object name with the member that should carry it, so the loop catches a missing
    // name as well as one given to a different widget.
    struct Named {
        const char* name;
        QWidget* widget;
    };
    const Named named[] = {
        {"GroupBox1", dialog->GroupBox1}, {"GroupBox2", dialog->GroupBox2}, {"GroupBox3", dialog->GroupBox3},
        {"GroupBox4", dialog->GroupBox4}, {"cbFlat", dialog->cbFlat},       {"PerfBoost", dialog->PerfBoost},
        {"Label1", dialog->Label1},       {"lCompatibility", dialog->lCompatibility},
        {"lPerformance", dialog->lPerformance}, {"tbRecMode", dialog->tbRecMode},
        {"cbConfChanges", dialog->cbConfChanges}, {"BitBtn1", dialog->BitBtn1},
        {"BitBtn2", dialog->BitBtn2},     {"BitBtn3", dialog->BitBtn3},
        {"ColorDialog1", dialog->ColorDialog1},
    };
    for (const Named& n : named) {
        ASSERT_NE(n.widget, nullptr) << n.name;
        EXPECT_EQ(dialog->findChild<QWidget*>(n.name), n.widget) << n.name;
    }

    EXPECT_EQ(dialog->GroupBox2->title(), "Layout");
    // text() keeps the ampersand that marks the shortcut letter, so these comparisons also fix the
    // keyboard shortcuts.
    EXPECT_EQ(dialog->cbFlat->text(), "Use '97 style &flat buttons");
    EXPECT_EQ(dialog->cbFlat->toolTip(), "Changes the appearance of the toolbar buttons");
    EXPECT_EQ(dialog->cbFlat->statusTip(), "Changes the appearance of the toolbar buttons");
    EXPECT_EQ(dialog->cbFlat->parentWidget(), dialog->GroupBox2);

    EXPECT_EQ(dialog->GroupBox1->title(), "Track colors");
    EXPECT_EQ(dialog->GroupBox1->toolTip(), "Click on any colored panel to modify that color");
    EXPECT_EQ(dialog->GroupBox1->statusTip(), "Click on any colored panel to modify that color");
    for (int k = 1; k <= 8; ++k) {
        sw::TColorPanel* panel = dialog->Panel(k);
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->objectName(), QString("Panel%1").arg(k));
        EXPECT_EQ(panel->text(), QString("&%1").arg(k));
        // The number is also stored as a dynamic property, which has to agree with the panel's
        // position and caption.
        EXPECT_EQ(panel->property("Tag").toInt(), k);
        EXPECT_EQ(panel->parentWidget(), dialog->GroupBox1);
        EXPECT_EQ(dialog->PanelColor(k), DefaultColor(k));
    }
    EXPECT_EQ(dialog->Panel(1), dialog->Panel1);
    EXPECT_EQ(dialog->Panel(8), dialog->Panel8);
    // Numbers outside 1 to 8 give null instead of reading past the ends of the panel list.
    EXPECT_EQ(dialog->Panel(0), nullptr);
    EXPECT_EQ(dialog->Panel(9), nullptr);

    EXPECT_EQ(dialog->PerfBoost->title(), "Recording &Priority Boost");
    ASSERT_EQ(dialog->PerfBoost->Count(), 3);
    EXPECT_EQ(dialog->PerfBoost->Item(0)->text(), "&Normal");
    EXPECT_EQ(dialog->PerfBoost->Item(1)->text(), "H&igh");
    EXPECT_EQ(dialog->PerfBoost->Item(2)->text(), "&Real-time");

    EXPECT_EQ(dialog->GroupBox3->title(), "Problem solving");
    EXPECT_EQ(dialog->Label1->text(), "Recording mode");
    EXPECT_EQ(dialog->lCompatibility->text(), "Compatibility");
    EXPECT_EQ(dialog->lPerformance->text(), "Performance");
    // The casts give the braced list a single element type, which the loop needs because the
    // widgets are of different classes.
    for (QWidget* w : {static_cast<QWidget*>(dialog->Label1), static_cast<QWidget*>(dialog->lCompatibility),
                       static_cast<QWidget*>(dialog->lPerformance), static_cast<QWidget*>(dialog->tbRecMode)})
        EXPECT_EQ(w->parentWidget(), dialog->GroupBox3) << w->objectName().toStdString();
    QSlider* slider = dialog->tbRecMode;
    EXPECT_EQ(slider->orientation(), Qt::Horizontal);
    EXPECT_EQ(slider->minimum(), 0);
    EXPECT_EQ(slider->maximum(), 2);
    EXPECT_EQ(slider->pageStep(), 1);
    EXPECT_EQ(slider->tickInterval(), 1);
    EXPECT_EQ(slider->tickPosition(), QSlider::TicksBelow);
    EXPECT_EQ(slider->value(), 2);
    const QString modeHint = "Toggles between 'Window', 'Indirect Thread' and 'Direct Thread' modes";
    EXPECT_EQ(slider->toolTip(), modeHint);
    EXPECT_EQ(slider->statusTip(), modeHint);

    EXPECT_EQ(dialog->GroupBox4->title(), "Confirmations");
    EXPECT_EQ(dialog->cbConfChanges->text(), "Confirm unsaved changes on exit/new/open");
    EXPECT_TRUE(dialog->cbConfChanges->isChecked());

    EXPECT_EQ(dialog->BitBtn1->text(), "OK");
    EXPECT_TRUE(dialog->BitBtn1->isDefault());
    EXPECT_EQ(dialog->BitBtn2->text(), "Cancel");
    EXPECT_EQ(dialog->BitBtn3->text(), "&Help");
}

TEST_F(SettingsDialogTest, LayoutIsFixedTwoRowsOfFourPanelsLabelsAtTheEnds) {
    auto dialog = MakeDialog();
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize());
    EXPECT_EQ(dialog->size(), dialog->minimumSize());
    // Each round checks a column in both rows: for k = 2, panel 2 lies right of panel 1 on the
    // same line and panel 6 directly below panel 2. Column 1 has its own checks after the loop.
    for (int k = 2; k <= 4; ++k) {
        EXPECT_EQ(dialog->Panel(k)->y(), dialog->Panel1->y());
        EXPECT_GT(dialog->Panel(k)->x(), dialog->Panel(k - 1)->x());
        EXPECT_EQ(dialog->Panel(k + 4)->x(), dialog->Panel(k)->x());
    }
    EXPECT_GT(dialog->Panel5->y(), dialog->Panel1->y());
    EXPECT_EQ(dialog->Panel5->x(), dialog->Panel1->x());
    // "Compatibility" under the left end of the track bar, "Performance" under its right end.
    EXPECT_GT(dialog->lCompatibility->y(), dialog->tbRecMode->y());
    // Two pixels of play at each end allow for margins between the slider and its labels.
    EXPECT_LE(dialog->lCompatibility->x(), dialog->tbRecMode->x() + 2);
    EXPECT_GE(dialog->lPerformance->geometry().right(), dialog->tbRecMode->geometry().right() - 2);
    // The buttons below everything else.
    EXPECT_GT(dialog->BitBtn1->mapTo(dialog.get(), QPoint()).y(),
              dialog->GroupBox4->geometry().bottom());
    const QPixmap shot = dialog->grab();
    EXPECT_EQ(shot.size(), dialog->size());
    EXPECT_TRUE(shot.save(QString::fromStdString(ScratchFolder() + "/settings-dialog.png")));
}

// ---- OK and Cancel ----------------------------------------------------------------------------

void ChangeEverything(TSettingsDialog& dialog) {
    // Used by the OK and the Cancel tests, whose expected values must follow any change here.
    // Panel 3 is entry 2 of the colours and bytes 9 to 12 of the stored value.
    dialog.PerfBoost->SetItemIndex(2);
    dialog.cbFlat->setChecked(false);
    dialog.Panel3->SetColor(Rgb(0x12, 0x34, 0x56));
    dialog.tbRecMode->setValue(1);
    dialog.cbConfChanges->setChecked(true);
}

TEST_F(SettingsDialogTest, OkWritesAllFiveInOrderAndTypes) {
    auto dialog = MakeDialog();
    ChangeEverything(*dialog);
    swtest::AnswerNextModal([](QWidget* modal) {
        // Even with the wrong modal this returns early and ExpectModal closes it, so exec() comes
        // back in either case.
        auto* d = ExpectModal<TSettingsDialog>(modal);
        if (!d) return;
        QTest::mouseClick(d->BitBtn1, Qt::LeftButton);
    });
    EXPECT_EQ(dialog->exec(), QDialog::Accepted);
    // Searched for as one block, so the order, the types and the lack of other lines between the
    // five values are all checked. Panel 3 appears as 12,34,56,00: red, green, blue and a zero
    // byte.
    const std::string expected =
        kHeader +
        "\"PerfBoost\"=dword:00000002\n"
        "\"Flat\"=dword:00000000\n"
        "\"Color\"=hex:00,80,00,00,00,00,ff,00,12,34,56,00,00,ff,00,00,00,00,80,00,00,ff,ff,00,"
        "80,80,80,00,ff,ff,00,00\n"
        "\"RecThdMode\"=dword:00000001\n"
        "\"ConfChanges\"=dword:00000001\n";
    const std::string text = FileText();
    EXPECT_NE(text.find(expected), std::string::npos) << text;

    // A new dialog (the next start) reads them back.
    auto next = MakeDialog();
    // Compares all preferences at once, so a value that is written but read back differently shows
    // here even if the text above matched.
    EXPECT_EQ(next->Values(), dialog->Values());
}

TEST_F(SettingsDialogTest, NoPriorityBoostSelectedIsStoredAsMinusOne) {
    auto dialog = MakeDialog();
    // Clears the group completely; the index must survive a trip through an unsigned dword, where
    // -1 is written as ffffffff.
    dialog->PerfBoost->SetItemIndex(-1);
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(dialog->PerfBoost->Item(i)->isChecked());
    // Calls the OK handler directly, without showing the dialog, since only the stored result
    // matters here.
    dialog->BitBtn1Click();
    EXPECT_NE(FileText().find("\"PerfBoost\"=dword:ffffffff\n"), std::string::npos);
    EXPECT_EQ(MakeDialog()->PerfBoost->ItemIndex(), -1);
}

TEST_F(SettingsDialogTest, OkKeepsTheRecordingSettingsInTheKey) {
    // These two values have no control in the dialog. OK must update the key in place, as
    // replacing it would lose them.
    WriteFileText(kHeader + "\"RecDir\"=\"/music/rec\"\n\"StopTime\"=dword:0000003c\n");
    auto dialog = MakeDialog();
    dialog->show();
    QTest::mouseClick(dialog->BitBtn1, Qt::LeftButton);
    auto key = sw::TSettingsKey::Open(FStore, sw::kSplicewellKey);
    ASSERT_TRUE(key);
    EXPECT_EQ(key->ReadString("RecDir"), "/music/rec");
    // The dword 0000003c is 60 in decimal.
    EXPECT_EQ(key->ReadInteger("StopTime"), 60);
    // RecThdMode was not in the file, so this is the default of 2 that OK has added beside the
    // kept values.
    EXPECT_EQ(key->ReadInteger("RecThdMode"), 2);
}

TEST_F(SettingsDialogTest, OkWithoutAKeyStoresNothingSaysWhyAndStillCloses) {
    // A file where the settings folder should be, so the key cannot be created.
    std::ofstream(FFile.parent_path()) << "in the way";
    auto dialog = MakeDialog();
    dialog->show();
    // Has to be waiting before the click, because a message box opened by the click handler blocks
    // until it is closed.
    TUnexpectedModal box;
    QTest::mouseClick(dialog->BitBtn1, Qt::LeftButton);
    box.Drain();
    EXPECT_TRUE(*box.seen);
    EXPECT_EQ(box.text->toStdString(),
              "Cannot write the settings file \"" + FFile.string() + "\": Not a directory");
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_FALSE(dialog->isVisible());
    // The blocking file must still be there: OK may not remove it to make room for the folder.
    EXPECT_TRUE(fs::is_regular_file(FFile.parent_path()));
}

TEST_F(SettingsDialogTest, OkWithAReadOnlySettingsFolderStoresNothingAndSaysWhy) {
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not stop root";
    WriteFileText(kHeader);
    auto dialog = MakeDialog();
    dialog->show();
    // Done only after the dialog has read its settings. Read and execute still let the file be
    // opened and compared below, while nothing can be created in the folder.
    fs::permissions(FFile.parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
    TUnexpectedModal box;
    QTest::mouseClick(dialog->BitBtn1, Qt::LeftButton);
    box.Drain();
    EXPECT_TRUE(*box.seen);
    EXPECT_EQ(box.text->toStdString(),
              "Cannot write the settings file \"" + FFile.string() + "\": Permission denied");
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    // The file still holds just its header, so the failed save has not cut it short or written
    // part of the values.
    EXPECT_EQ(FileText(), kHeader);
}

TEST_F(SettingsDialogTest, CancelKeepsTheFileAndTheChangedValuesStayInTheDialog) {
    auto dialog = MakeDialog();
    dialog->BitBtn1Click();  // a file to compare with
    const std::string before = FileText();
    // Taken before the changes and compared at the end, to show that the dialog really holds
    // something else than the store.
    const sw::TPreferences stored = dialog->Values();

    swtest::AnswerNextModal([](QWidget* modal) {
        auto* d = ExpectModal<TSettingsDialog>(modal);
        if (!d) return;
        ChangeEverything(*d);
        QTest::mouseClick(d->BitBtn2, Qt::LeftButton);
    });
    EXPECT_EQ(dialog->exec(), QDialog::Rejected);
    EXPECT_EQ(FileText(), before);

    // Shown again: the cancelled changes are still there, not reloaded from the store.
    sw::TPreferences seen;
    // The first answer was used up by the first exec(), so the second showing needs its own. The
    // values are read inside it, while the dialog is open again.
    swtest::AnswerNextModal([&seen](QWidget* modal) {
        auto* d = ExpectModal<TSettingsDialog>(modal);
        if (!d) return;
        seen = d->Values();
        d->reject();
    });
    EXPECT_EQ(dialog->exec(), QDialog::Rejected);
    EXPECT_EQ(seen.PerfBoost, 2);
    EXPECT_FALSE(seen.Flat);
    EXPECT_EQ(seen.Colors[2], (sw::TRgb{0x12, 0x34, 0x56}));
    EXPECT_EQ(seen.RecThdMode, 1);
    EXPECT_TRUE(seen.ConfChanges);
    EXPECT_NE(seen, stored);
    // The one call comes from creation, so the direct BitBtn1Click above must not have called the
    // callback either.
    EXPECT_EQ(FApplied, 1) << "neither showing nor Cancel applies";
}

TEST_F(SettingsDialogTest, EscapeCancels) {
    auto dialog = MakeDialog();
    // The key goes to whichever modal comes up; the Rejected result and the missing file then show
    // that it acted as Cancel.
    swtest::AnswerNextModal([](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Escape); });
    EXPECT_EQ(dialog->exec(), QDialog::Rejected);
    EXPECT_FALSE(fs::exists(FFile));
}

// ---- Colour panels and Help -------------------------------------------------------------------

TEST_F(SettingsDialogTest, PanelClickOpensTheColourDialogPresetToItsColour) {
    auto dialog = MakeDialog();
    dialog->show();
    // Both start with values the test does not accept, an invalid colour and true, so they must be
    // set by the callback for the checks to pass.
    QColor preset;
    bool alpha = true;
    swtest::AnswerNextModal([&](QWidget* modal) {
        auto* picker = ExpectModal<QColorDialog>(modal);
        if (!picker) return;
        // Has to be read before the new colour is set two lines down, as that replaces the preset.
        preset = picker->currentColor();
        alpha = picker->testOption(QColorDialog::ShowAlphaChannel);
        picker->setCurrentColor(Rgb(200, 100, 50));
        picker->accept();
    });
    QTest::mouseClick(dialog->Panel6, Qt::LeftButton);
    EXPECT_EQ(preset, DefaultColor(6));
    EXPECT_FALSE(alpha) << "solid colours only";
    EXPECT_EQ(dialog->PanelColor(6), Rgb(200, 100, 50));
    // The other seven panels must keep their defaults, which catches a colour that lands on the
    // wrong panel.
    for (int k = 1; k <= 8; ++k) {
        if (k == 6) continue;
        EXPECT_EQ(dialog->PanelColor(k), DefaultColor(k)) << k;
    }
    EXPECT_FALSE(fs::exists(FFile)) << "nothing is stored until OK";
}

TEST_F(SettingsDialogTest, CancelledColourDialogLeavesThePanel) {
    auto dialog = MakeDialog();
    dialog->show();
    swtest::AnswerNextModal([](QWidget* modal) {
        auto* picker = ExpectModal<QColorDialog>(modal);
        if (!picker) return;
        // A colour is chosen before rejecting, so a dialog that took the current colour regardless
        // of the result would fail below.
        picker->setCurrentColor(Qt::red);
        picker->reject();
    });
    QTest::mouseClick(dialog->Panel2, Qt::LeftButton);
    EXPECT_EQ(dialog->PanelColor(2), DefaultColor(2));
}

TEST_F(SettingsDialogTest, HelpOpensContext3001) {
    auto dialog = MakeDialog();
    dialog->show();
    // No help file in the tests, so the help service says so.
    sw::SetApplicationHelpFile(QString::fromStdString((FRoot / "no-such.HLP").string()));
    // Set up before the click, since the message box blocks inside it. The returned object is
    // filled in when the box appears and is read only after the click returns.
    auto box = swtest::PressOnNextMessageBox(QMessageBox::Ok);
    QTest::mouseClick(dialog->BitBtn3, Qt::LeftButton);
    EXPECT_TRUE(box->seen);
    EXPECT_TRUE(box->text.contains("no-such.HLP")) << box->text.toStdString();
    EXPECT_EQ(TSettingsDialog::kHelpContext, 3001);
    EXPECT_TRUE(dialog->isVisible()) << "help leaves the dialog open";
}

// ---- What the main window takes from the dialog -----------------------------------------------

// The window starts with the settings as a dialog made on the same store reads them, without
// making its own dialog; the one made on first use shows what the window works with, even
// when the store has changed since.
TEST_F(SettingsDialogTest, TheWindowStartsWithTheStoredSettingsAndItsDialogComesOnFirstUse) {
    const struct {
        const char* what;
        std::string file;
    } cases[] = {
        {"no settings file", ""},
        {"every value", kHeader + "\"PerfBoost\"=dword:0\n\"Flat\"=dword:0\n"
                            "\"Color\"=hex:01,02,03,00,04,05,06,00\n\"RecThdMode\"=dword:1\n"
                            "\"ConfChanges\"=dword:0\n\"DiscMinutes\"=dword:4a\n\"SnapSplits\"=dword:1\n"
                            "\"ReviewSeconds\"=dword:9\n\"ReviewDoubtful\"=dword:1\n"},
        {"out of range", kHeader + "\"PerfBoost\"=dword:ffffffff\n\"Flat\"=dword:1\n"
                             "\"RecThdMode\"=dword:7\n\"ConfChanges\"=dword:1\n\"DiscMinutes\"=dword:5\n"
                             "\"SnapSplits\"=dword:0\n\"ReviewSeconds\"=dword:63\n"},
        {"a value of another type ends the reading", kHeader + "\"PerfBoost\"=dword:2\n\"Flat\"=\"no\"\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the file left by the previous case, including the one WritePreferences made;
        // removing a file that does not exist is not an error.
        fs::remove(FFile);
        if (!c.file.empty()) WriteFileText(c.file);
        // A throwaway dialog on the same store supplies the expected values, so the window is
        // compared with the dialog's own reading rules and not with a second list of numbers.
        const sw::TPreferences read = TSettingsDialog(nullptr, FStore, {}).Values();

        auto forms = sw::CreateStartupForms(FStore);
        sw::TMainForm& form = *forms->MainForm;
        // Checked before form.SettingsDialog() is called below, because that call makes the
        // dialog.
        EXPECT_EQ(forms->SettingsDialog, nullptr) << "not made at start-up";
        EXPECT_EQ(form.Settings(), read);
        EXPECT_EQ(form.FRecPriority, read.PerfBoost);
        EXPECT_EQ(form.Session().DiscMinutes(), read.DiscMinutes);
        // The session packs a colour as 0xRRGGBB: the stored bytes 01,02,03 of the "every value"
        // case become 0x010203.
        EXPECT_EQ(form.Session().TrackColors()[0], uint32_t(read.Colors[0].Red) << 16 |
                                            uint32_t(read.Colors[0].Green) << 8 | read.Colors[0].Blue);

        sw::TPreferences later = read;
        // Picks a number that surely differs from the one read: 9 becomes 5, and 5 would become 6.
        // Without a difference, a dialog that read the store again would go unnoticed.
        later.ReviewSeconds = read.ReviewSeconds == 5 ? 6 : 5;
        sw::WritePreferences(FStore, later);
        TSettingsDialog* dialog = form.SettingsDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog, forms->SettingsDialog.get());
        // The file now holds the other ReviewSeconds, so equality here shows that the values came
        // from the window.
        EXPECT_EQ(dialog->Values(), read) << "the values the window works with";
        EXPECT_EQ(form.Settings(), read) << "making the dialog applies nothing";
        EXPECT_EQ(form.SettingsDialog(), dialog) << "made once";
    }
}

TEST_F(SettingsDialogTest, OkAppliesEveryValueToTheMainWindowAndCancelNone) {
    auto forms = sw::CreateStartupForms(FStore);
    sw::TMainForm& form = *forms->MainForm;
    TSettingsDialog& dialog = *forms->MainForm->SettingsDialog();
    // True only if every toolbar button is flat. An empty list would also give true, so the check
    // for buttons comes first.
    const auto flat = [&form] {
        const QList<QToolButton*> buttons = form.ToolBar1->findChildren<QToolButton*>();
        EXPECT_FALSE(buttons.isEmpty());
        for (QToolButton* b : buttons)
            if (!b->autoRaise()) return false;
        return true;
    };
    // The default look is flat and the chosen one is not, so the change made by OK can be seen.
    ASSERT_TRUE(flat());

    // Holds values meant to differ from what the window starts with. The colours run from (0x11,
    // 0x80, 0xF0) for panel 1 to (0x88, 0x87, 0xE9) for panel 8.
    sw::TPreferences chosen;
    chosen.PerfBoost = 2;
    chosen.Flat = false;
    // Every channel of every panel differs, so a swapped channel or panel shows.
    for (size_t k = 0; k < chosen.Colors.size(); ++k)
        chosen.Colors[k] = sw::TRgb{uint8_t(0x11 * (k + 1)), uint8_t(0x80 + k), uint8_t(0xF0 - k)};
    chosen.RecThdMode = 0;
    chosen.ConfChanges = true;
    chosen.SnapSplits = true;
    chosen.ReviewSeconds = 7;
    chosen.ReviewDoubtfulOnly = true;

    // Cancel has to go first: after OK the window already holds the chosen values, and a Cancel
    // that applied them could not be told from one that did not.
    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        // Read before the dialog is opened and changed, as these are the values the window must
        // still have after Cancel.
        const sw::TPreferences before = dialog.Values();
        swtest::AnswerNextModal([&](QWidget* modal) {
            // Compares with the window's own dialog, so a second settings dialog made for this
            // click would count as unexpected too.
            if (modal != &dialog) {
                ADD_FAILURE() << "unexpected modal " << modal->metaObject()->className();
                modal->close();
                return;
            }
            dialog.SetValues(chosen);
            QTest::mouseClick(ok ? dialog.BitBtn1 : dialog.BitBtn2, Qt::LeftButton);
        });
        // Goes through the window's menu handler, not dialog.exec(), because the step under test
        // is how the window takes over the values. It returns only once the callback has closed
        // the dialog.
        form.Preferences1Click();
        const sw::TPreferences& seen = ok ? chosen : before;
        EXPECT_EQ(form.FRecPriority, seen.PerfBoost);
        EXPECT_EQ(flat(), seen.Flat);
        for (size_t k = 0; k < seen.Colors.size(); ++k) {
            const sw::TRgb& c = seen.Colors[k];
            // The same 0xRRGGBB packing for all panels: entry 0 of the chosen colours is expected
            // as 0x1180F0.
            EXPECT_EQ(form.Session().TrackColors()[k], uint32_t(c.Red) << 16 | uint32_t(c.Green) << 8 | c.Blue)
                << "panel " << k + 1;
        }
        EXPECT_EQ(form.RecordCommands().FRecMode, seen.RecThdMode);
        EXPECT_EQ(form.Session().ConfirmChanges(), seen.ConfChanges);
        EXPECT_EQ(form.Session().SnapSplits(), seen.SnapSplits);
        EXPECT_EQ(form.TrackCommands().FReviewSeconds, seen.ReviewSeconds);
        EXPECT_EQ(form.TrackCommands().FReviewDoubtfulOnly, seen.ReviewDoubtfulOnly);
    }
}

}  // namespace
