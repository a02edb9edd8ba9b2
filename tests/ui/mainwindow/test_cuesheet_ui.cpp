// Cue sheets in the editor: the two file dialogs, saving the splits of the open document and
// loading them back, with the question about another file answered as a user would.
#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "support/TrackListView.h"
#include "mainwindow/Startup.h"
#include "platform/AppServices.h"
#include "prefs/SettingsDialog.h"
#include "support/ModalAnswer.h"
#include "support/EditorFormsTest.h"
#include "support/WavBytes.h"
#include "tracks/CueSheet.h"
#include "tracks/TimeText.h"

// Drives the real main form through its cue sheet actions and checks files, splits, boxes and
// labels afterwards. The fixture builds fresh forms for each test. Since the dialogs are modal,
// whatever is to answer one has to be armed before the action is triggered: one handler fills in
// the file dialog, while a polling watch presses a button in message boxes and records their
// texts. Test recordings are sized in whole sectors, 75 to the second, so expected byte positions
// and mm:ss:ff times can be worked out by hand. The QString printer sits in Qt's own namespace
// because gtest finds it by argument-dependent lookup.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

using namespace sw;
using namespace swtest;

namespace {

// Bytes in one CD sector: 44100 frames of 4 bytes make 176400 bytes a second, and a 75th of that
// is 2352.
constexpr uint32_t kSector = 2352;

// Makes silent 16-bit stereo with a data part of exactly the given number of sectors, so 3000
// sectors last 40 seconds.
Bytes StereoWav(uint32_t sectors) { return Wav(2, 44100, 16, Bytes(size_t(sectors) * kSector, 0)); }

// 8000 Hz 8-bit mono: 106-byte sectors.
Bytes TelephoneWav(uint32_t sectors) { return Wav(1, 8000, 8, Bytes(size_t(sectors) * 106, 128)); }

std::string Text(const Bytes& b) { return std::string(b.begin(), b.end()); }
Bytes BytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Answers every message box that comes up while it lives with one button, and keeps what
// they said; unlike a one-shot answer it never outlives its test step.
class TBoxWatch {
public:
    // Polling starts at once, so a watch made just before an action is triggered also catches
    // boxes that open inside that call.
    explicit TBoxWatch(QMessageBox::StandardButton button) : fState(std::make_shared<State>()) {
        fState->button = button;
        Poll(fState);
    }
    // Cancels no timer. The shot still pending shares ownership of the state, finds the flag
    // cleared and returns without arming another, so it never touches the destroyed watch.
    ~TBoxWatch() { fState->alive = false; }
    // A copy would share the state, and the first of the two to be destroyed would stop the
    // polling for both.
    TBoxWatch(const TBoxWatch&) = delete;
    TBoxWatch& operator=(const TBoxWatch&) = delete;
    const QStringList& Texts() const { return fState->texts; }
    // Holds the buttons of the most recent box only, while the texts pile up over the life of the
    // watch.
    QMessageBox::StandardButtons LastButtons() const { return fState->buttons; }

private:
    struct State {
        bool alive = true;
        // Has no initial value here; the constructor sets it before the first poll can read it.
        QMessageBox::StandardButton button;
        QStringList texts;
        QMessageBox::StandardButtons buttons;
    };
    // Each shot arms the next, which keeps the watch going through several boxes in a row. The
    // timer also fires inside the nested event loop of a modal dialog, and that is how a box gets
    // answered while the triggering call is still blocked.
    static void Poll(std::shared_ptr<State> state) {
        QTimer::singleShot(5, [state] {
            if (!state->alive) return;
            // File dialogs fail this cast and are left to their own handler.
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                // Text and buttons are read before the click, because the click ends the box and
                // its owner may then destroy it.
                state->texts << box->text();
                state->buttons = box->standardButtons();
                // A box without the wanted button is rejected instead of being left open, which
                // would block the test. This happens when a watch set to Yes meets a box that
                // offers only OK.
                if (QAbstractButton* b = box->button(state->button))
                    b->click();
                else
                    box->reject();
            }
            Poll(state);
        });
    }
    std::shared_ptr<State> fState;
};

// Types path into the file dialog's name field, as a user would, and accepts. The dialog's
// directory listing may predate the test's files, so what it still selects there is cleared
// and the open dialog, whose own check for the file goes by that listing, is closed with OK
// directly.
void TypeFileName(QFileDialog* dialog, const std::string& path) {
    // A row still selected in the listing could otherwise compete with the typed name when the
    // dialog works out its result.
    for (QAbstractItemView* view : dialog->findChildren<QAbstractItemView*>()) view->clearSelection();
    auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(name, nullptr);
    name->setText(QString::fromStdString(path));
    // The cast to QDialog is needed because QFileDialog makes these methods protected; the calls
    // are virtual, so its overrides still run. Saving goes through accept(), which adds the
    // default suffix and asks before replacing a file. If that question is answered No, this
    // returns with the dialog still open.
    if (dialog->acceptMode() == QFileDialog::AcceptOpen)
        static_cast<QDialog*>(dialog)->done(QDialog::Accepted);
    else
        static_cast<QDialog*>(dialog)->accept();
}

// Picks path in the next file dialog (or cancels it for an empty path).
void ChooseFile(const std::string& path) {
    // Only arms the answer and returns, so the path is captured by value: the handler runs later,
    // when the dialog comes up.
    AnswerNextModal([path](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        // An empty path stands for the user pressing Cancel.
        if (path.empty()) {
            dialog->reject();
            return;
        }
        TypeFileName(dialog, path);
    });
}

// Gives each test its own settings file, sheet path and main form. The helpers arm the dialog
// answer first and then trigger the action, which comes back once the dialog and its boxes are
// done with.
class CueSheetUITest : public ::testing::Test {
protected:
    void SetUp() override {
        // The test name goes into both paths, so tests of this suite running side by side do not
        // share files.
        const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        settingsFile = TempDir() + "/cuesheet-settings-" + test + ".reg";
        cueFile = TempDir() + "/cuesheet-" + test + ".cue";
        std::remove(settingsFile.c_str());
        // A sheet left by an earlier run would break the checks that nothing was written and would
        // bring up the replace question.
        std::remove(cueFile.c_str());
        // Sheets load over unsaved splits here without the question.
        StateConfirmChanges(settingsFile, false);
        // Comes after the setting is written, since the forms are created from a store on that
        // same file.
        forms = CreateStartupForms(TSettingsStore(settingsFile));
        form = forms->MainForm.get();
        form->show();
    }
    void TearDown() override {
        // The forms go before the files, so nothing they do while closing can leave a settings
        // file behind. The raw form pointer is invalid from here on.
        forms.reset();
        std::remove(settingsFile.c_str());
        std::remove(cueFile.c_str());
    }
    void Open(const std::string& path) { form->OpenWaveFile(QString::fromStdString(path)); }
    // Reads the start of each row as a byte offset into the sound data, in row order.
    std::vector<uint32_t> Starts() const {
        std::vector<uint32_t> starts;
        for (size_t i = 0; i < form->Session().Tracks().Count(); ++i) starts.push_back(form->Session().Tracks().Row(i).Data.Start);
        return starts;
    }
    // Turns sector numbers into the byte offsets that Starts() returns, for example {0, 150} into
    // {0, 352800} with the default sector size.
    std::vector<uint32_t> SectorStarts(std::initializer_list<uint32_t> sectors, uint32_t sectorBytes = kSector) {
        std::vector<uint32_t> starts;
        for (uint32_t s : sectors) starts.push_back(s * sectorBytes);
        return starts;
    }
    void Save(const std::string& path) {
        ChooseFile(path);
        form->TrackCommands().Savecuesheet1->trigger();
    }
    // Saves as the file type at index type of the save dialog, picked as a user picks it, and
    // answers a warning with answer.
    void SaveAs(const std::string& path, int type, QMessageBox::StandardButton answer, QStringList* boxes = nullptr) {
        // Capturing by reference works here because the trigger below runs the dialog while this
        // call is still on the stack.
        AnswerNextModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            auto* types = dialog->findChild<QComboBox*>("fileTypeCombo");
            ASSERT_NE(types, nullptr);
            // Setting the index in code does not emit the activated signals, which QComboBox keeps
            // for a user's choice. They are emitted by hand so that the dialog switches its filter
            // and suffix; this has to come before the name is typed and accepted.
            types->setCurrentIndex(type);
            emit types->activated(type);
            emit types->textActivated(types->itemText(type));
            TypeFileName(dialog, path);
        });
        TBoxWatch watch(answer);
        form->TrackCommands().Savecuesheet1->trigger();
        // Replaces the caller's list, so each call reports just its own boxes and one list can
        // serve several saves.
        if (boxes) *boxes = watch.Texts();
    }
    // Lets the scheduled burn check run.
    void Settle() {
        // Stops as soon as the pending flag clears. The limit of 20 passes makes a check that
        // never runs show up as a failed expectation instead of a hang.
        for (int i = 0; i < 20 && form->TrackCommands().FBurnCheckPending; ++i) QCoreApplication::processEvents();
    }
    void Load(const std::string& path) {
        ChooseFile(path);
        form->TrackCommands().Loadcuesheet1->trigger();
    }

    std::string settingsFile;
    std::string cueFile;
    std::unique_ptr<TStartupForms> forms;
    // Points into forms, which owns the main form.
    TMainForm* form = nullptr;
};

TEST_F(CueSheetUITest, DialogsAreSetUp) {
    struct Case {
        QFileDialog* dialog;
        const char* name;
        QFileDialog::AcceptMode mode;
        QFileDialog::FileMode fileMode;
        const char* suffix;
        int helpContext;
        QStringList filters;
    };
    // The order matters beyond this test: others pick a type by its index, 1 for the CD sheet and
    // 2 for the TOC.
    const QStringList saveTypes{"Cue files (*.cue)", "Cue files for CD writing (*.cue)", "TOC files for cdrdao (*.toc)",
                                "Text (*.txt)", "Any (*)"};
    for (const Case& c : {Case{form->TrackCommands().SaveCueDialog(), "SaveCueDialog", QFileDialog::AcceptSave, QFileDialog::AnyFile, "cue", 111, saveTypes},
                          Case{form->TrackCommands().OpenCueDialog(), "OpenCueDialog", QFileDialog::AcceptOpen, QFileDialog::ExistingFile, "", 112,
                               {"Cue files (*.cue)", "Text (*.txt)", "Any (*)"}}}) {
        ASSERT_NE(c.dialog, nullptr) << c.name;
        EXPECT_EQ(c.dialog->objectName(), c.name);
        EXPECT_EQ(c.dialog->parent(), form);
        EXPECT_TRUE(c.dialog->testOption(QFileDialog::DontUseNativeDialog));
        EXPECT_FALSE(c.dialog->testOption(QFileDialog::DontConfirmOverwrite));
        EXPECT_EQ(c.dialog->nameFilters(), c.filters);
        EXPECT_EQ(c.dialog->selectedNameFilter(), "Cue files (*.cue)") << "our own sheet is the default";
        EXPECT_EQ(c.dialog->acceptMode(), c.mode);
        EXPECT_EQ(c.dialog->fileMode(), c.fileMode);
        EXPECT_EQ(c.dialog->defaultSuffix(), c.suffix);
        EXPECT_EQ(c.dialog->property("helpContext").toInt(), c.helpContext);
        auto* box = c.dialog->findChild<QDialogButtonBox*>();
        ASSERT_NE(box, nullptr);
        EXPECT_NE(box->button(QDialogButtonBox::Help), nullptr) << c.name;
    }
    EXPECT_EQ(form->TrackCommands().Savecuesheet1->text(), "Save cue sheet...");
    EXPECT_EQ(form->TrackCommands().Loadcuesheet1->text(), "Load cue sheet...");
    EXPECT_FALSE(form->TrackCommands().Savecuesheet1->isEnabled()) << "no document yet";
    EXPECT_TRUE(form->TrackCommands().Loadcuesheet1->isEnabled());
}

// The dialogs start where the work is: the sheets beside the document, named after it (the
// name following the type chosen), Open and Load in the last document's folder.
TEST_F(CueSheetUITest, FileDialogsStartBesideTheDocumentWithItsNameProposed) {
    namespace fs = std::filesystem;
    // The folder is not the current directory, which the assertion below confirms, so a dialog
    // that merely opens in its default place cannot pass.
    const fs::path folder = fs::path(TempDir()) / "cuesheet-dialogs-album";
    fs::create_directories(folder);
    // The extra dot shows that only the last extension is replaced: side.one.wav gives
    // side.one.cue, not side.cue.
    const std::string wav = (folder / "side.one.wav").string();
    {
        const Bytes bytes = StereoWav(3000);
        std::ofstream(wav, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    ASSERT_TRUE(fs::current_path() != folder);
    Open(wav);
    const auto proposed = [](QFileDialog* dialog) {
        const QStringList files = dialog->selectedFiles();
        return files.isEmpty() ? std::string() : files.first().toStdString();
    };
    // The TOC is chosen between the two .cue types, so the proposed name has to change to .toc and
    // then back again.
    const struct {
        const char* type;
        int index;
        std::string name;
    } types[] = {{"our own sheet", 0, "side.one.cue"}, {"TOC", 2, "side.one.toc"}, {"CD sheet", 1, "side.one.cue"}};
    std::vector<std::string> seen;
    std::string start;
    AnswerNextModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        start = dialog->directory().absolutePath().toStdString();
        auto* combo = dialog->findChild<QComboBox*>("fileTypeCombo");
        ASSERT_NE(combo, nullptr);
        for (const auto& t : types) {
            combo->setCurrentIndex(t.index);
            emit combo->activated(t.index);
            emit combo->textActivated(combo->itemText(t.index));
            seen.push_back(proposed(dialog));
        }
        // The handler only looks at the proposals. Rejecting ends the dialog without a sheet being
        // written.
        dialog->reject();
    });
    form->TrackCommands().Savecuesheet1->trigger();
    EXPECT_EQ(start, folder.string());
    ASSERT_EQ(seen.size(), 3u);
    for (size_t k = 0; k < 3; ++k) EXPECT_EQ(seen[k], (folder / types[k].name).string()) << types[k].type;

    // Open and Load start in the folder of the last document, also with none open.
    form->CloseWaveFile();
    for (QAction* command : {form->TrackCommands().Loadcuesheet1, form->FileOpenAction}) {
        // Cleared on each pass, so a command that opens no dialog leaves an empty string and fails
        // the comparison instead of passing on the previous folder.
        start.clear();
        AnswerNextModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            start = dialog->directory().absolutePath().toStdString();
            dialog->reject();
        });
        command->trigger();
        EXPECT_EQ(start, folder.string()) << command->text().toStdString();
    }
    fs::remove_all(folder);
}

TEST_F(CueSheetUITest, SaveWritesEveryRowAndClearsModified) {
    TempFile wav(StereoWav(20000), ".side1.wav");
    Open(wav.path());
    const std::string base = form->Session().Doc().FBaseName;
    // Position 3:25 plus 41 sectors is sector 205 * 75 + 41 = 15416. The extra 100 bytes lie
    // inside that sector and do not show in the sheet, which reads 03:25:41.
    form->TrackCommands().SplitAt((3 * 60 + 25) * 75 * kSector + 41 * kSector + 100);
    // Sector 18000 / 75 is 240 seconds, written as 04:00:00.
    form->TrackCommands().SplitAt(18000 * kSector);
    // Rows count from 0, so this names track 03. The two escaped bytes are one UTF-8 letter and
    // must reach the file unchanged.
    form->Session().Rename(2, "Encore \xC3\xA9");
    ASSERT_TRUE(form->Session().Modified());
    Save(cueFile);
    EXPECT_EQ(Text(ReadAll(cueFile)), "FILE " + wav.path().substr(wav.path().rfind('/') + 1) + " WAVE\r\n" +
                                          "  TRACK 01 AUDIO   ;" + base + "01\r\n    INDEX 01 00:00:00\r\n" +
                                          "  TRACK 02 AUDIO   ;" + base + "02\r\n    INDEX 01 03:25:41\r\n" +
                                          "  TRACK 03 AUDIO   ;Encore \xC3\xA9\r\n    INDEX 01 04:00:00\r\n");
    EXPECT_FALSE(form->Session().Modified());

    // Cancelling the dialog writes nothing and leaves the flag.
    form->TrackCommands().SplitAt(100 * kSector);
    std::remove(cueFile.c_str());
    Save("");
    EXPECT_TRUE(ReadAll(cueFile).empty());
    EXPECT_TRUE(form->Session().Modified());
}

TEST_F(CueSheetUITest, SaveForCdWarnsBeforeADiscThatWillNotBurn) {
    TempFile wav(StereoWav(3000), ".disc.wav");
    Open(wav.path());
    const std::string base = form->Session().Doc().FBaseName;
    const std::string bare = wav.path().substr(wav.path().rfind('/') + 1);
    // Sector 1000 is 13 seconds and 25 sectors, hence 00:13:25; sector 1100 gives 00:14:50 in the
    // same way.
    form->TrackCommands().SplitAt(1000 * kSector);
    form->TrackCommands().SplitAt(1100 * kSector);  // track 2 lasts 100 sectors
    const std::string cd = "TITLE \"" + base + "\"\r\nFILE \"" + bare + "\" WAVE\r\n" +
                           "  TRACK 01 AUDIO\r\n    TITLE \"" + base + "01\"\r\n    INDEX 01 00:00:00\r\n" +
                           "  TRACK 02 AUDIO\r\n    TITLE \"" + base + "02\"\r\n    INDEX 01 00:13:25\r\n" +
                           "  TRACK 03 AUDIO\r\n    TITLE \"" + base + "03\"\r\n    INDEX 01 00:14:50\r\n";
    QStringList boxes;
    SaveAs(cueFile, 1, QMessageBox::No, &boxes);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].toStdString(), "The disc will not burn as it is:\n\nTrack 02 \"" + base +
                                          "02\" lasts 00:01.25; a CD track needs at least 4 seconds.\n\nWrite it anyway?");
    // ReadAll gives no bytes for a file that is not there, so empty stands for not written.
    EXPECT_TRUE(ReadAll(cueFile).empty()) << "No writes nothing";
    EXPECT_TRUE(form->Session().Modified());
    SaveAs(cueFile, 1, QMessageBox::Yes, &boxes);
    EXPECT_EQ(boxes.size(), 1);
    EXPECT_EQ(Text(ReadAll(cueFile)), cd);
    EXPECT_FALSE(form->Session().Modified());

    // A disc that burns asks nothing; the TOC type names its files .toc.
    form->Session().DeleteSplit(2);
    const std::string stem = cueFile.substr(0, cueFile.size() - 4);
    // The path goes in without an extension, so .toc has to come from the chosen type. Cancel is
    // the answer because any box here would be wrong, and it would then stop the save.
    SaveAs(stem, 2, QMessageBox::Cancel, &boxes);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("; ").toStdString();
    const std::string toc = Text(ReadAll(stem + ".toc"));
    std::remove((stem + ".toc").c_str());
    EXPECT_TRUE(toc.starts_with("CD_DA\n")) << toc;
    // In the TOC the two times are start and length: the first track begins at zero and lasts 1000
    // sectors, 00:13:25.
    EXPECT_NE(toc.find("FILE \"" + bare + "\" 00:00:00 00:13:25\n"), std::string::npos) << toc;
}

// A document not in CD format: saving for CD offers the CD-format copy; Yes writes it beside
// the sheet with the document's sectors and names it, and the burn check then passes; Cancel
// writes nothing.
TEST_F(CueSheetUITest, SaveForCdOffersACdFormatCopyOfADocumentInAnotherFormat) {
    // At 48000 Hz a second takes 192000 bytes and a sector 2560, so this document is 700 sectors
    // long.
    TempFile wav(Wav(2, 48000, 16, Bytes(size_t(700) * 2560, 0)), ".hires.wav");
    Open(wav.path());
    form->TrackCommands().SplitAt(400 * 2560);
    const std::string base = form->Session().Doc().FBaseName;
    // The copy is expected in the sheet's folder under the document's base name. Any leftover is
    // removed first, so that its presence later proves that this save wrote it.
    const std::string copy = cueFile.substr(0, cueFile.rfind('/') + 1) + base + ".cd.wav";
    std::remove(copy.c_str());
    Settle();
    EXPECT_NE(form->lBurnCheck->text().toStdString().find("48000 Hz"), std::string::npos);

    QStringList boxes;
    SaveAs(cueFile, 1, QMessageBox::Cancel, &boxes);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_NE(boxes[0].toStdString().find("Write a CD-format copy of the whole document as \"" + copy + "\""),
              std::string::npos)
        << boxes[0].toStdString();
    EXPECT_TRUE(ReadAll(cueFile).empty());
    EXPECT_FALSE(std::filesystem::exists(copy));

    SaveAs(cueFile, 1, QMessageBox::Yes, &boxes);
    EXPECT_EQ(boxes.size(), 1) << "the disc burns from the copy: no warning";
    const Bytes written = ReadAll(copy);
    // A 44-byte header and the same 700 sectors, now of 2352 bytes each.
    ASSERT_EQ(written.size(), 44u + 700 * 2352);
    // The split at sector 400 keeps its sector number in the copy: 5 seconds and 25 sectors,
    // 00:05:25.
    EXPECT_EQ(Text(ReadAll(cueFile)), "TITLE \"" + base + "\"\r\nFILE \"" + base + ".cd.wav\" WAVE\r\n" +
                                          "  TRACK 01 AUDIO\r\n    TITLE \"" + base + "01\"\r\n    INDEX 01 00:00:00\r\n" +
                                          "  TRACK 02 AUDIO\r\n    TITLE \"" + base + "02\"\r\n    INDEX 01 00:05:25\r\n");
    // After the save the check no longer complains of 48000 Hz; 700 sectors are 9.33 seconds,
    // shown as 0:09.
    Settle();
    EXPECT_EQ(form->lBurnCheck->text(), "fits 80 min: 0:09 used");
    std::remove(copy.c_str());
}

TEST_F(CueSheetUITest, TheBurnCheckShowsInTheStatusLineAndTheRows) {
    TempFile wav(StereoWav(1000));
    Open(wav.path());
    // The label is brought up to date by a scheduled check, not by the action itself, so every
    // reading is preceded by this call.
    Settle();
    EXPECT_EQ(form->lBurnCheck->text(), "fits 80 min: 0:13 used");
    // The ordinary colour is taken while the only track is good, as the reference for both the
    // marked and the restored rows.
    const QColor normal = test::ListForeground(form->TrackList, 0);
    // Leaves 100 of the 1000 sectors for track 2, which is 1.25 seconds.
    form->TrackCommands().SplitAt(900 * kSector);
    Settle();
    const std::string shortTrack =
        "Track 02 \"" + form->Session().Tracks().Row(1).Name + "\" lasts 00:01.25; a CD track needs at least 4 seconds.";
    EXPECT_EQ(form->lBurnCheck->text().toStdString(), shortTrack);
    for (int column = 0; column < 3; ++column) {
        EXPECT_EQ(test::ListToolTip(form->TrackList, 1, column).toStdString(), shortTrack) << column;
        EXPECT_NE(test::ListForeground(form->TrackList, 1, column), normal) << column;
    }
    EXPECT_EQ(test::ListToolTip(form->TrackList, 0), "");

    // Unchecked, the short track is no CD track of its own but the end of the first one.
    form->TrackList->model()->setData(test::ListIndex(form->TrackList, 1), Qt::Unchecked, Qt::CheckStateRole);
    Settle();
    const std::string unchecked = test::ListToolTip(form->TrackList, 1).toStdString();
    EXPECT_NE(unchecked.find("is unchecked after the last checked track"), std::string::npos) << unchecked;

    form->Session().DeleteSplit(1);
    Settle();
    EXPECT_EQ(test::ListToolTip(form->TrackList, 0), "");
    EXPECT_EQ(test::ListForeground(form->TrackList, 0), normal);

    // The disc length is a preference.
    forms->MainForm->SettingsDialog()->cbDiscMinutes->setCurrentIndex(0);
    form->ApplySettings();
    Settle();
    EXPECT_EQ(form->lBurnCheck->text(), "fits 74 min: 0:13 used");

    form->CloseWaveFile();
    Settle();
    EXPECT_EQ(form->lBurnCheck->text(), "");
}

TEST_F(CueSheetUITest, SaveAddsTheDefaultExtensionAndAsksBeforeReplacing) {
    TempFile wav(StereoWav(100));
    Open(wav.path());
    const std::string stem = cueFile.substr(0, cueFile.size() - 4);
    Save(stem);
    EXPECT_FALSE(ReadAll(cueFile).empty()) << "the name typed without extension gets .cue";

    // Replacing asks; No keeps the dialog open and the file as it was.
    std::ofstream(cueFile, std::ios::binary) << "old";
    form->TrackCommands().SplitAt(50 * kSector);
    AnswerNextModal([this](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        // Armed before the name is typed because accepting blocks inside the replace question.
        // Once No has closed that box the dialog is still visible, and the second accept brings up
        // the question again for Yes.
        auto no = PressOnNextMessageBox(QMessageBox::No);
        TypeFileName(dialog, cueFile);
        EXPECT_TRUE(no->seen);
        EXPECT_TRUE(dialog->isVisible());
        auto yes = PressOnNextMessageBox(QMessageBox::Yes);
        static_cast<QDialog*>(dialog)->accept();
        EXPECT_TRUE(yes->seen);
    });
    form->TrackCommands().Savecuesheet1->trigger();
    // The split at sector 50 exists only since the first save, so a second track in the sheet
    // proves that the file was written anew.
    EXPECT_NE(Text(ReadAll(cueFile)).find("TRACK 02"), std::string::npos);
    EXPECT_FALSE(form->Session().Modified());
}

TEST_F(CueSheetUITest, AFailedSaveSaysSoAndKeepsModified) {
    TempFile wav(StereoWav(100));
    Open(wav.path());
    form->TrackCommands().SplitAt(50 * kSector);
    // Kept to show that the refused save left the sound file byte for byte as it was, although
    // replacing it had been confirmed.
    const Bytes before = ReadAll(wav.path());
    // The open document is held against writing: choosing it fails before it is touched.
    AnswerNextModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        auto replace = PressOnNextMessageBox(QMessageBox::Yes);
        TypeFileName(dialog, wav.path());
    });
    TBoxWatch errors(QMessageBox::Ok);
    form->TrackCommands().Savecuesheet1->trigger();
    ASSERT_EQ(errors.Texts().size(), 1);
    EXPECT_EQ(errors.Texts()[0].toStdString(), "Cannot create file \"" + wav.path() + "\": Permission denied");
    EXPECT_TRUE(form->Session().Modified());
    EXPECT_EQ(ReadAll(wav.path()), before);
}

TEST_F(CueSheetUITest, ASavedSheetLoadsBackWithoutAQuestion) {
    TempFile wav(StereoWav(460000 / 10));
    Open(wav.path());
    // The splits are made out of order and at the edges: sector 1 leaves a first track of one
    // sector, and 45999 is the last sector of 46000. The rows come out as 0, 1, 75, 30000 and
    // 45999.
    for (uint32_t s : {30000u, 75u, 1u, 45999u}) form->TrackCommands().SplitAt(s * kSector);
    form->Session().Rename(1, "Mine");
    Save(cueFile);
    const std::vector<uint32_t> saved = Starts();

    // Clears the splits and the flag, so that the starts and the modified state seen below can
    // only come from the load.
    form->TrackCommands().ResetTracks();
    form->Session().SetModified(false);
    TBoxWatch none(QMessageBox::Cancel);
    Load(cueFile);
    EXPECT_TRUE(none.Texts().isEmpty()) << none.Texts().join("; ").toStdString();
    EXPECT_EQ(Starts(), saved);
    EXPECT_EQ(form->Session().Tracks().Row(1).Name, "Mine") << "names come back";
    EXPECT_EQ(form->Session().Tracks().Row(4).Name, form->Session().Doc().FBaseName + "05");
    EXPECT_EQ(test::ListText(form->TrackList, 1, 0), "Mine");
    EXPECT_TRUE(form->Session().Modified());
    EXPECT_EQ(form->Session().Marker(), 45999 * kSector) << "the marker rests on the last split loaded";
    ASSERT_EQ(size_t(test::ListRows(form->TrackList)), saved.size());
    EXPECT_EQ(test::ListText(form->TrackList, 4, 1).toStdString(), FormatTime(45999 * kSector, DefaultWaveFormat()));
}

TEST_F(CueSheetUITest, TheAnswerAboutAnotherFileDecides) {
    TempFile current(StereoWav(3000), ".current.wav");
    TempFile other(TelephoneWav(3000), ".other.wav");
    // The second time, 00:01:04, is sector 79. What that means in bytes depends on the document it
    // is applied to: 79 * 106 = 8374 in the other file and 79 * 2352 = 185808 in the current one.
    const std::string sheet = "FILE " + other.path() + " WAVE\r\n    INDEX 01 00:00:00\r\n    INDEX 01 00:01:04\r\n";
    TempFile cue(BytesOf(sheet), ".cue");
    struct Case {
        QMessageBox::StandardButton answer;
        std::string fileAfter;
        std::vector<uint32_t> starts;
        bool modified;
    };
    const Case cases[] = {
        // Yes: the other file opens and the times are read in its format (sector 79 of 106 bytes).
        {QMessageBox::Yes, other.path(), {0, 79 * 106}, true},
        {QMessageBox::No, current.path(), {0, 1 * 176400 + 4 * kSector}, true},
        {QMessageBox::Cancel, current.path(), {0, 500 * kSector}, false},
    };
    for (const Case& c : cases) {
        // Opened again on every pass, because the Yes case leaves the other file as the document.
        Open(current.path());
        form->TrackCommands().SplitAt(500 * kSector);
        // Splitting set the flag; with it cleared, a cancelled load must leave it clear and a
        // completed one must set it.
        form->Session().SetModified(false);
        TBoxWatch question(c.answer);
        Load(cue.path());
        ASSERT_EQ(question.Texts().size(), 1);
        EXPECT_EQ(question.Texts()[0].toStdString(), "Open associated file: \"" + other.path() + "\"?");
        EXPECT_EQ(question.LastButtons(), QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        EXPECT_EQ(form->Session().Doc().FFileName, c.fileAfter);
        EXPECT_EQ(Starts(), c.starts) << c.fileAfter;
        EXPECT_EQ(form->Session().Modified(), c.modified);
        EXPECT_EQ(form->State(), asStopped);
    }
}

TEST_F(CueSheetUITest, OtherSpellingsOfTheFileAskNothingOtherFilesDo) {
    TempFile wav(StereoWav(300), ".Case.wav");
    Open(wav.path());
    std::string upper = wav.path();
    upper.replace(upper.find(".Case."), 6, ".CASE.");
    const std::string bare = wav.path().substr(wav.path().rfind('/') + 1);
    struct Case {
        std::string name;
        bool asks;
    };
    // Case counts in the comparison, so the upper-case path is taken for another file. Quotes, a
    // bare name and relative paths are resolved from the sheet's folder and lead back to the open
    // document.
    const Case cases[] = {
        {upper, true},
        {"\"" + wav.path() + "\"", false},
        {bare, false},  // beside the sheet
        {"\"./" + bare + "\"", false},
        {"\"../" + TempDir().substr(TempDir().rfind('/') + 1) + "/" + bare + "\"", false},
    };
    for (const Case& c : cases) {
        form->TrackCommands().ResetTracks();
        TempFile cue(BytesOf("FILE " + c.name + " WAVE\r\n    INDEX 01 00:02:00\r\n"), ".cue");
        // No keeps the current document and still loads the times, so the case that asks ends with
        // the same starts as the others.
        TBoxWatch question(QMessageBox::No);
        Load(cue.path());
        ASSERT_EQ(question.Texts().size(), c.asks ? 1 : 0) << c.name;
        if (c.asks) {
            EXPECT_EQ(question.Texts()[0].toStdString(), "Open associated file: \"" + c.name + "\"?");
        }
        // 00:02:00 is sector 150. The sheet names no start at 0, yet the first track begins there.
        EXPECT_EQ(Starts(), SectorStarts({0, 150})) << c.name;
        EXPECT_EQ(form->Session().Doc().FFileName, wav.path());
    }
}

TEST_F(CueSheetUITest, LoadErrorsGoToTheErrorBoxAndEarlierSplitsStay) {
    TempFile wav(StereoWav(3000));
    Open(wav.path());
    struct Case {
        std::string sheet;
        std::string error;
        std::vector<uint32_t> starts;
    };
    // In the first case PROFILE contains the letters of the keyword, so the remark trips the
    // check; no time has been read and the split at 7 stays. In the second the times before the
    // bad line are kept and replace it. Without any INDEX line only the track at 0 is left. In the
    // last, 00:40:00 is sector 3000, exactly the end of the recording, and already counts as
    // beyond it.
    const Case cases[] = {
        {"REM PROFILE x\r\nFILE " + wav.path() + " WAVE\r\n", "FILE line does not have a WAVE keyword", {0, 7}},
        {"FILE " + wav.path() + " WAVE\r\n    INDEX 01 00:00:00\r\n    INDEX 01 00:00:30\r\n    INDEX 01 0:1:00\r\n",
         "Line 4: Invalid INDEX line, time format too short.", {0, 30}},
        {"FILE " + wav.path() + " WAVE\r\n  TRACK 01 AUDIO\r\n", kNoIndexMessage, {0}},
        // One warning for every start of a longer recording; the others load.
        {"FILE " + wav.path() + " WAVE\n INDEX 01 00:00:30\n INDEX 01 00:40:00\n INDEX 01 01:00:00\n",
         BeyondEndWarning(2), {0, 30}},
    };
    for (const Case& c : cases) {
        form->TrackCommands().ResetTracks();
        // A split that none of the sheets contains, so the starts afterwards tell whether the
        // earlier splits survived.
        form->TrackCommands().SplitAt(7 * kSector);
        TempFile cue(BytesOf(c.sheet), ".cue");
        TBoxWatch errors(QMessageBox::Ok);
        Load(cue.path());
        ASSERT_EQ(errors.Texts().size(), 1);
        EXPECT_EQ(errors.Texts()[0].toStdString(), c.error);
        std::vector<uint32_t> expected;
        for (uint32_t s : c.starts) expected.push_back(s * kSector);
        EXPECT_EQ(Starts(), expected);
    }
}

TEST_F(CueSheetUITest, WithoutADocumentOnlyYesLoads) {
    TempFile wav(StereoWav(3000), ".named.wav");
    TempFile cue(BytesOf("FILE " + wav.path() + " WAVE\r\n    INDEX 01 00:00:30\r\n"), ".cue");
    for (QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Cancel}) {
        TBoxWatch question(answer);
        Load(cue.path());
        EXPECT_EQ(question.Texts().size(), 1);
        EXPECT_EQ(form->State(), asEmpty);
        EXPECT_EQ(form->Session().Tracks().Count(), 0u) << "no track without a document";
        EXPECT_EQ(test::ListRows(form->TrackList), 0);
    }
    // A FILE line with an empty name matches no document: nothing is asked, nothing loads.
    TempFile empty(BytesOf("FILE  WAVE\r\n    INDEX 01 00:00:30\r\n"), ".cue");
    {
        // Cancel is just a way out here: an unexpected box would be closed and then fail the check
        // on the texts.
        TBoxWatch none(QMessageBox::Cancel);
        Load(empty.path());
        EXPECT_TRUE(none.Texts().isEmpty());
        EXPECT_EQ(form->Session().Tracks().Count(), 0u);
    }
    TBoxWatch yes(QMessageBox::Yes);
    Load(cue.path());
    EXPECT_EQ(form->State(), asStopped);
    EXPECT_EQ(form->Session().Doc().FFileName, wav.path());
    // The sheet gives only sector 30, and the track at 0 comes with the opened document.
    EXPECT_EQ(Starts(), SectorStarts({0, 30}));
}

TEST_F(CueSheetUITest, AFileThatCannotBeOpenedEndsTheLoad) {
    TempFile wav(StereoWav(300));
    Open(wav.path());
    const std::string missing = TempDir() + "/cuesheet-no-such.wav";
    TempFile cue(BytesOf("FILE " + missing + " WAVE\r\n    INDEX 01 00:00:30\r\n"), ".cue");
    TBoxWatch boxes(QMessageBox::Yes);  // Yes to the question, then the error box's only button
    Load(cue.path());
    ASSERT_EQ(boxes.Texts().size(), 2);
    EXPECT_EQ(boxes.Texts()[1].toStdString(), "Unable to open file \"" + missing + "\".");
    // The document open before the load is gone as well: it was given up for the file that then
    // failed to open, and no times are applied.
    EXPECT_EQ(form->State(), asEmpty);
    EXPECT_EQ(form->Session().Tracks().Count(), 0u);

}

}  // namespace
