// The main window's track list driven as a user would: splits, checks, the context menu,
// renaming in place, deleting and clearing; and the position read-out over the tracks.
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QTreeView>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

#include "support/TrackListView.h"
#include "mainwindow/Startup.h"
#include "support/ModalAnswer.h"
#include "support/EditorFormsTest.h"
#include "support/WavBytes.h"
#include "tracks/TimeText.h"
#include "tracks/TrackListCommands.h"

// Readable failure messages.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

using namespace sw;
using namespace swtest;

namespace {

// A sector is a 75th of a second (176400 / 2352 = 75), or 588 frames of 4 bytes. The last two
// digits of the time texts below therefore run from 00 to 74: 1000 sectors are 13 * 75 + 25, shown
// as 00:13.25.
constexpr uint32_t kSector = 2352;      // 44100 Hz, 16-bit stereo
constexpr uint32_t kSecond = 176400;    // bytes
// Positions are 32-bit byte counts, so products of this constant wrap past 405 minutes. The
// longest document opened here lasts 101 minutes.
constexpr uint32_t kMinute = 60 * kSecond;

// A 44100 Hz 16-bit stereo WAV file under a name of our choosing. Its data chunk claims
// dataBytes; the bytes past the header are a hole in the file, so even an hour reads fast.
class SparseWav {
public:
    // Writes the headers by hand and then stretches the file to the length they claim. A dataBytes
    // that is no multiple of kSector is allowed and gives a partial last sector.
    SparseWav(const std::string& name, uint32_t dataBytes) {
        // A folder of its own, so the name can be any and no two files meet.
        std::string folder = TempDir() + "/sparseXXXXXX";
        // mkdtemp writes the final name over the X's in place, so it needs the string's own
        // writable buffer. A failure is recorded but doesn't end the constructor.
        if (!::mkdtemp(folder.data())) ADD_FAILURE() << "mkdtemp";
        fFolder = folder;
        fPath = folder + "/" + name;
        const Bytes fmt = Chunk("fmt ", FmtBody(2, 44100, 16));
        Bytes data;
        // The data chunk's id and size are put together here without a body, because the size
        // counts bytes that are added only by the truncate below.
        PutId(data, "data");
        Put32(data, dataBytes);
        // The RIFF size covers the 4-byte WAVE id, both chunks as built here and the data bytes
        // still to come. The sum is made in 64 bits so that a large dataBytes cannot wrap it.
        const Bytes file = Riff({fmt, data}, int64_t(4 + fmt.size() + data.size()) + dataBytes);
        // The stream is a temporary, so it is flushed and closed at the end of this statement. The
        // truncate below depends on that, as it takes the header to be on disk already.
        std::ofstream(fPath, std::ios::binary)
            .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
        // Growing a file this way leaves a gap that reads back as zeros, which is silence in
        // 16-bit samples. Both operands are widened first so that the sum is made in off_t.
        EXPECT_EQ(::truncate(fPath.c_str(), off_t(file.size()) + off_t(dataBytes)), 0);
    }
    ~SparseWav() {
        // The file goes before its folder because rmdir removes only an empty one.
        std::remove(fPath.c_str());
        ::rmdir(fFolder.c_str());
    }
    // A copy would share the folder, and whichever was destroyed first would delete the file under
    // the other.
    SparseWav(const SparseWav&) = delete;
    SparseWav& operator=(const SparseWav&) = delete;
    QString path() const { return QString::fromStdString(fPath); }

private:
    std::string fFolder;
    std::string fPath;
};

// Expected times go through the program's own FormatTime, so comparing with them checks which
// position is shown. The literal texts such as "00:05.50" are what pin down the format itself.
std::string Time(uint32_t pos) { return FormatTime(pos, DefaultWaveFormat()); }

// Gives each test a freshly built main window over a settings file of its own. Tests call Open for
// a document, then act through the window, its TrackCommands or the list view, and read the result
// back through the small accessors below.
class TrackListUITest : public ::testing::Test {
public:  // the table of actions below reaches in
    void SetUp() override {
        // The test's name is part of the file name, so tests run side by side do not share
        // settings.
        settingsFile = TempDir() + "/tracklist-settings-" +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".reg";
        // A file left by a run that was cut short would otherwise decide how this window starts.
        // The order matters: remove the old file, state the setting, and only then create the
        // forms from it.
        std::remove(settingsFile.c_str());
        // Documents are opened over unsaved splits here without the question.
        StateConfirmChanges(settingsFile, false);
        forms = CreateStartupForms(TSettingsStore(settingsFile));
        form = forms->MainForm.get();
        // The window has to be on the screen for the tests that use focus, in-place editors, cell
        // rectangles and key presses.
        form->show();
        QApplication::processEvents();
    }
    void TearDown() override {
        // The forms go before the file, so that a settings write on their way out cannot bring the
        // file back after its removal.
        forms.reset();
        std::remove(settingsFile.c_str());
    }

    // Opens a document of `sectors` whole sectors (plus `extra` bytes) named `name`.
    void Open(const std::string& name, uint32_t sectors, uint32_t extra = 0) {
        // The new file is made before the assignment destroys the old one, so the previous
        // document's file is deleted while the window may still have it open. POSIX allows that,
        // and the new folder keeps the two apart even under the same name.
        file = std::make_unique<SparseWav>(name, sectors * kSector + extra);
        form->OpenWaveFile(file->path());
    }
    QTreeView* list() const { return form->TrackList; }
    int rows() const { return test::ListRows(list()); }
    QString text(int row, int column) const { return test::ListText(list(), row, column); }
    bool checked(int row) const { return test::ListChecked(list(), row); }
    std::vector<QString> names() const {
        std::vector<QString> n;
        for (int i = 0; i < rows(); ++i) n.push_back(text(i, 0));
        return n;
    }
    // Every row of the view says what the track list holds.
    void ExpectViewMatchesTracks() const {
        // A failed ASSERT leaves only this helper, and the calling test goes on. It is fatal here
        // because the loop would otherwise ask for rows the track list does not have.
        ASSERT_EQ(size_t(rows()), form->Session().Tracks().Count());
        for (int i = 0; i < rows(); ++i) {
            const TTrackRow& r = form->Session().Tracks().Row(size_t(i));
            EXPECT_EQ(text(i, 0).toStdString(), r.Name) << i;
            EXPECT_EQ(text(i, 1).toStdString(), r.StartText) << i;
            EXPECT_EQ(text(i, 2).toStdString(), r.TimeText) << i;
            EXPECT_EQ(checked(i), r.Checked) << i;
            // The texts in the row are compared with the view above. Formatting the start and
            // length again from the numbers also catches a row whose stored texts are out of date,
            // which the view would repeat faithfully.
            EXPECT_EQ(text(i, 1).toStdString(), Time(r.Data.Start)) << i;
            EXPECT_EQ(text(i, 2).toStdString(), Time(r.Data.Length)) << i;
        }
    }
    // The open in-place editor (closed ones may linger until their deferred deletion).
    QLineEdit* Editor() const {
        // The editor is a child of the viewport, not of the tree view itself. The result is null
        // when no name is being edited.
        for (QLineEdit* e : list()->viewport()->findChildren<QLineEdit*>())
            if (!e->isHidden()) return e;
        return nullptr;
    }
    // Types into the open in-place editor and presses Return (or Escape).
    void TypeName(const QString& name, Qt::Key key = Qt::Key_Return) {
        QLineEdit* editor = Editor();
        ASSERT_NE(editor, nullptr);
        // Selecting and deleting first means that an empty name works too: keyClicks then types
        // nothing and Return commits the empty text.
        editor->selectAll();
        QTest::keyClick(editor, Qt::Key_Backspace);
        QTest::keyClicks(editor, name);
        QTest::keyClick(editor, key);
        // On Return the delegate queues its commit, so the new name reaches the model only once
        // events are processed.
        QApplication::processEvents();
    }
    void Select(int row) { test::ListSelect(list(), row); }

    std::string settingsFile;
    std::unique_ptr<TStartupForms> forms;
    // Points into forms, which owns the window. It dangles once forms is reset.
    TMainForm* form = nullptr;
    std::unique_ptr<SparseWav> file;
};

// The automatic name is the file name up to its first dot, so "live.set.wav" gives "live" and not
// "live.set". A lone track gets no number.
TEST_F(TrackListUITest, OpeningGivesOneCheckedTrackNamedAfterTheFile) {
    Open("live.set.wav", 1000);
    ASSERT_EQ(rows(), 1);
    EXPECT_EQ(text(0, 0), "live");
    EXPECT_EQ(text(0, 1), "00:00.00");
    EXPECT_EQ(text(0, 2), QString::fromStdString(Time(1000 * kSector)));
    EXPECT_TRUE(checked(0));
    EXPECT_EQ(form->Session().Doc().FBaseName, "live");
    // Color is read from the track and compared with the session's colour for the same position;
    // the tests with several rows repeat this for later positions.
    EXPECT_EQ(form->TrackCommands().TrackAt(0)->Color, form->Session().TrackColor(0));
    EXPECT_FALSE(form->Session().Modified());
    EXPECT_EQ(form->lDesExtra->text(), "Total time");
    EXPECT_EQ(form->lExtra->text(), "00:13.25");
    // Only the caption can be edited in place.
    list()->edit(test::ListIndex(list(), 0, 1));
    list()->edit(test::ListIndex(list(), 0, 2));
    EXPECT_TRUE(form->TrackCommands().NotEditingTrackName());
    EXPECT_EQ(Editor(), nullptr);
}

// A split takes the exact position as the marker but starts the new track at the sector holding
// it. 425 sectors and 400 bytes give a start of 425 sectors, which is 5 * 75 + 50 or 00:05.50, and
// leave 1000 - 425 = 575 sectors for the second track.
TEST_F(TrackListUITest, SplitAtAndTheSplitButtonCutTheTrackAtTheMarker) {
    Open("live.set.wav", 1000);
    form->TrackCommands().SplitAt(425 * kSector + 400);
    EXPECT_EQ(form->Session().Marker(), 425 * kSector + 400);
    EXPECT_EQ(names(), (std::vector<QString>{"live01", "live02"}));
    EXPECT_EQ(text(0, 2), "00:05.50");
    EXPECT_EQ(text(1, 1), "00:05.50");
    EXPECT_EQ(form->TrackCommands().TrackAt(1)->Start, 425 * kSector);
    EXPECT_EQ(form->TrackCommands().TrackAt(1)->Length, 575 * kSector);
    EXPECT_TRUE(form->Session().Modified());
    EXPECT_EQ(form->lDesExtra->text(), "Total tracks");
    EXPECT_EQ(form->lExtra->text(), QString::fromStdString(Time(1000 * kSector)));

    // This lies in the second track, which runs from sector 425 to 1000, so the button has to cut
    // there and number the new part as the third.
    form->SetMarker(700 * kSector + 5);
    form->BtnSplit->click();
    EXPECT_EQ(names(), (std::vector<QString>{"live01", "live02", "live03"}));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(form->TrackCommands().TrackAt(i)->Color, form->TrackCommands().TrackColor(i));
    ExpectViewMatchesTracks();
}

// The document has sectors 0 to 99. A position past its end is brought back to sector 99, so the
// new track still holds one sector rather than none.
TEST_F(TrackListUITest, SplitBeyondTheEndCutsAtTheLastSector) {
    Open("end.wav", 100);
    form->TrackCommands().SplitAt(100 * kSector + 50);
    ASSERT_EQ(rows(), 2);
    EXPECT_EQ(form->TrackCommands().TrackAt(1)->Start, 99 * kSector);
    EXPECT_EQ(form->TrackCommands().TrackAt(1)->Length, kSector);
}

// The data is 235300 bytes, of which the last 100 make an incomplete sector starting at 235200.
// The split position, 235260, lies inside it and is rounded down to its start, so the new track
// holds just those 100 bytes.
TEST_F(TrackListUITest, PartialLastSectorGivesATrackShorterThanASector) {
    Open("part.wav", 100, 100);
    form->TrackCommands().SplitAt(100 * kSector + 60);
    ASSERT_EQ(rows(), 2);
    EXPECT_EQ(form->TrackCommands().TrackAt(1)->Start, 100 * kSector);
    EXPECT_EQ(form->TrackCommands().TrackAt(1)->Length, 100u);
    ExpectViewMatchesTracks();
}

// Past 100 minutes the times have three digits of minutes: the columns make room for them
// rather than cut them short, and a short document keeps the columns' own width.
TEST_F(TrackListUITest, TimeColumnsHoldTheLongestTime) {
    Open("short.wav", 1000);
    EXPECT_EQ(list()->columnWidth(1), TTrackListMirror::ColumnWidth(1));
    EXPECT_EQ(list()->columnWidth(2), TTrackListMirror::ColumnWidth(2));

    constexpr uint32_t kSectors = 101 * 60 * 75;  // 1.07 GB of holes
    Open("long.wav", kSectors);
    // The position is sector 452250, which is 6030 seconds or 100:30. The product is made in 64
    // bits.
    form->TrackCommands().SplitAt(uint64_t(kSectors - 75 * 30) * kSector);
    form->TrackCommands().SplitAt(uint64_t(75 * 60) * kSector);
    QApplication::processEvents();
    ASSERT_EQ(rows(), 3);
    // The later split was made first, but rows are in order of position: the tracks start at 0:00,
    // 1:00 and 100:30. The three-digit text is thus a start in row 2, and the middle track lasts
    // 100:30 - 1:00 = 99:30.
    EXPECT_EQ(text(2, 1).toStdString(), "100:30.00");
    EXPECT_EQ(text(1, 2).toStdString(), "99:30.00");
    // What the view's delegate asks for, so the text is drawn whole.
    QStyleOptionViewItem option;
    // initFrom fills in the general style option, which carries font metrics but no font. The item
    // option's own font has to be set separately for the size hint to measure the list's text.
    option.initFrom(list());
    option.font = list()->font();
    for (const int column : {1, 2})
        for (int row = 0; row < rows(); ++row)
            EXPECT_GE(list()->columnWidth(column),
                      list()->itemDelegate()->sizeHint(option, list()->model()->index(row, column)).width())
                << row << "," << column;
}

// Each action starts from a document split in three (rows 0..2, none selected) with the
// modified flag cleared.
TEST_F(TrackListUITest, ModifiedFlagFollowsTheTable) {
    struct Case {
        const char* name;
        std::function<void(TrackListUITest&)> action;
        bool modified;
        const char* extraCaption;
    };
    // The rows cover sectors 0-10, 10-20 and 20-100. A split in the first sector rounds down to 0
    // and leaves the flag alone, while one 9 bytes past sector 20 rounds to a start that exists
    // already and still sets it. Renaming and checking do not set the flag.
    const Case cases[] = {
        {"SplitInside", [](auto& t) { t.form->TrackCommands().SplitAt(50 * kSector); }, true, "Total tracks"},
        {"SplitOnBoundary", [](auto& t) { t.form->TrackCommands().SplitAt(20 * kSector + 9); }, true,
         "Total tracks"},
        {"SplitInFirstSector", [](auto& t) { t.form->TrackCommands().SplitAt(kSector - 1); }, false, "Total time"},
        {"Rename",
         [](auto& t) {
             // The rename command edits the current row, so the row has to be chosen first.
             t.Select(1);
             t.form->TrackCommands().Renametrack1Click();
             t.TypeName("Encore");
         },
         false, "Total time"},
        {"Uncheck", [](auto& t) { t.list()->model()->setData(test::ListIndex(t.list(), 1), Qt::Unchecked, Qt::CheckStateRole); },
         false, "Total time"},
        {"UncheckAll", [](auto& t) { t.form->TrackCommands().Uncheckall1->trigger(); }, false, "Total time"},
        {"Select", [](auto& t) { t.Select(2); }, false, "Total time"},
        {"DoubleClick",
         [](auto& t) {
             t.Select(2);
             t.form->TrackCommands().TrackListDblClick();
         },
         false, "Total time"},
        {"DeleteSplit",
         [](auto& t) {
             // With row 2 gone, row 1 takes over its sectors, so the total length and the caption
             // stay as they were.
             t.Select(2);
             t.form->TrackCommands().Deletetracksplit1Click();
         },
         true, "Total time"},
        {"ClearAllYes",
         [](auto& t) {
             // The answer has to be arranged before the command runs: the question is modal, and
             // trigger does not return until it is closed.
             PressOnNextMessageBox(QMessageBox::Yes);
             t.form->TrackCommands().Clearallsplits1->trigger();
         },
         true, "Total time"},
        {"ClearAllNo",
         [](auto& t) {
             // This goes through ClearAllsplits2, the popup menu's item, whereas the case above
             // uses Clearallsplits1. Both lead to the same question.
             PressOnNextMessageBox(QMessageBox::No);
             t.form->TrackCommands().ClearAllsplits2->trigger();
         },
         false, "Total time"},
        {"ResetTracks", [](auto& t) { t.form->TrackCommands().ResetTracks(); }, true, "Total time"},
    };
    for (const Case& c : cases) {
        // Opening again gives each case a new document, so nothing a case did carries over to the
        // next. The unsaved splits raise no question because SetUp switched it off.
        Open("m.wav", 100);
        form->TrackCommands().SplitAt(10 * kSector);
        form->TrackCommands().SplitAt(20 * kSector);
        list()->clearSelection();
        form->Session().SetModified(false);
        // The splits above have set the caption to "Total tracks". Putting the other text back
        // shows whether the action itself sets the caption again.
        form->lDesExtra->setText("Total time");
        c.action(*this);
        EXPECT_EQ(form->Session().Modified(), c.modified) << c.name;
        EXPECT_EQ(form->lDesExtra->text(), c.extraCaption) << c.name;
        // Whichever caption is shown, the figure beside it is the length of the checked tracks.
        EXPECT_EQ(form->lExtra->text(), QString::fromStdString(Time(form->TrackCommands().CheckedLength()))) << c.name;
        ExpectViewMatchesTracks();
        // Stops at the first failing case, including a failed ASSERT inside the helper above,
        // which by itself ends only the helper.
        if (HasFailure()) return;
    }
    // Closing a document removes every row and leaves the flag cleared.
    form->CloseWaveFile();
    EXPECT_EQ(rows(), 0);
    EXPECT_FALSE(form->Session().Modified());
}

// The tracks hold 30, 30 and 40 sectors. Unchecking the middle one leaves 70, and unchecking the
// first as well leaves 40.
TEST_F(TrackListUITest, CheckBoxesFeedTheCheckedTotal) {
    Open("c.wav", 100);
    form->TrackCommands().SplitAt(30 * kSector);
    form->TrackCommands().SplitAt(60 * kSector);
    // The user's click reaches the model as a check state change.
    list()->model()->setData(list()->model()->index(1, 0), Qt::Unchecked, Qt::CheckStateRole);
    EXPECT_FALSE(form->Session().Tracks().Row(1).Checked);
    EXPECT_EQ(form->TrackCommands().CheckedLength(), 70 * kSector);
    EXPECT_EQ(form->lExtra->text(), QString::fromStdString(Time(70 * kSector)));
    // Space on the current row toggles it too.
    list()->setFocus();
    // The key acts on the view's current row, so the focus and the row are both set before it is
    // pressed.
    Select(0);
    QTest::keyClick(list(), Qt::Key_Space);
    EXPECT_FALSE(form->Session().Tracks().Row(0).Checked);
    EXPECT_EQ(form->lExtra->text(), QString::fromStdString(Time(40 * kSector)));

    // Splitting an unchecked track: the new second part is checked.
    form->TrackCommands().SplitAt(10 * kSector);
    EXPECT_FALSE(checked(0));
    EXPECT_TRUE(checked(1));
    // Track 0 keeps sectors 0-10 unchecked, the new one adds 10-30 checked, and the old middle
    // track is still unchecked: 20 + 40 = 60 sectors.
    EXPECT_EQ(form->lExtra->text(), QString::fromStdString(Time(60 * kSector)));

    form->TrackCommands().Checkall1->trigger();
    EXPECT_EQ(form->TrackCommands().CheckedLength(), 100 * kSector);
    form->TrackCommands().Uncheckall1->trigger();
    EXPECT_EQ(form->TrackCommands().CheckedLength(), 0u);
    EXPECT_EQ(form->lExtra->text(), "00:00.00");
    form->TrackCommands().CheckAllTracks(true);
    EXPECT_EQ(form->lExtra->text(), QString::fromStdString(Time(100 * kSector)));
    ExpectViewMatchesTracks();
}

TEST_F(TrackListUITest, PopupMenuItemsAndTheirEnabling) {
    std::vector<QString> items;
    // Separators are actions too and have object names, so N6 and N7 are listed and take up an
    // index. The separator checked below at index 3 is N6.
    for (QAction* a : form->TrackCommands().TrackPopupMenu->actions()) items.push_back(a->objectName());
    EXPECT_EQ(items, (std::vector<QString>{"Deletetracksplit1", "Renametrack1", "ClearAllsplits2",
                                           "N6", "Checkall1", "Uncheckall1", "N7", "Trackartist1"}));
    EXPECT_EQ(form->TrackCommands().Deletetracksplit1->text(), "&Delete track split");
    EXPECT_EQ(form->TrackCommands().Deletetracksplit1->shortcut(), QKeySequence("Ctrl+Del"));
    EXPECT_EQ(form->TrackCommands().Renametrack1->text(), "&Rename track");
    EXPECT_TRUE(form->TrackCommands().TrackPopupMenu->actions()[3]->isSeparator());
    EXPECT_EQ(form->TrackCommands().Checkall1->text(), "&Check all");
    EXPECT_EQ(form->TrackCommands().Uncheckall1->text(), "&Uncheck all");

    struct Case {
        const char* name;
        // The number of splits made after opening; -1 opens no document at all.
        int splits;
        int selected;  // -1: none
        bool rename, remove;
    };
    // Rename is offered as soon as there is a row, selected or not. Delete needs both a selected
    // row and a second track. NoDocument has to stay first, since nothing here closes the document
    // that a later case opens.
    const Case cases[] = {
        {"NoDocument", -1, -1, false, false}, {"OneRow", 0, -1, true, false},
        {"OneRowSelected", 0, 0, true, false}, {"TwoRows", 1, -1, true, false},
        {"TwoRowsSelected", 1, 1, true, true},
    };
    for (const Case& c : cases) {
        if (c.splits >= 0) {
            Open("p.wav", 100);
            for (int s = 1; s <= c.splits; ++s) form->TrackCommands().SplitAt(uint64_t(s) * 10 * kSector);
        }
        list()->clearSelection();
        if (c.selected >= 0) Select(c.selected);
        // What opening the menu runs.
        emit form->TrackCommands().TrackPopupMenu->aboutToShow();
        EXPECT_EQ(form->TrackCommands().Renametrack1->isEnabled(), c.rename) << c.name;
        EXPECT_EQ(form->TrackCommands().Deletetracksplit1->isEnabled(), c.remove) << c.name;
    }
}

// Deleting a split joins two tracks without renumbering the rest. Removing the first of three
// 10-sector tracks lets "name02" reach back to 0 with 20 sectors, keeping its name and colour.
// Removing the last lets the track before it run to the end.
TEST_F(TrackListUITest, DeleteTrackSplit) {
    Open("name.wav", 30);
    form->TrackCommands().SplitAt(10 * kSector);
    form->TrackCommands().SplitAt(20 * kSector);
    // Noted before the deletion because the track moves from row 1 to row 0 and has to keep this
    // colour.
    const uint32_t secondColor = form->TrackCommands().TrackAt(1)->Color;
    // No selected row: nothing happens, whatever the menu says.
    list()->clearSelection();
    form->Session().SetModified(false);
    form->TrackCommands().Deletetracksplit1Click();
    EXPECT_EQ(rows(), 3);
    EXPECT_FALSE(form->Session().Modified());

    Select(0);
    form->TrackCommands().Deletetracksplit1->trigger();
    EXPECT_EQ(names(), (std::vector<QString>{"name02", "name03"}));
    EXPECT_EQ(text(0, 1), "00:00.00");
    EXPECT_EQ(text(0, 2), QString::fromStdString(Time(20 * kSector)));
    EXPECT_EQ(form->TrackCommands().TrackAt(0)->Color, secondColor);
    EXPECT_TRUE(form->Session().Modified());
    ExpectViewMatchesTracks();

    // Ctrl+Del in the list does the same.
    form->activateWindow();
    // Key shortcuts and focus work only in the active window, and activation may come some time
    // after the request.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    list()->setFocus();
    Select(1);
    QTest::keyClick(list(), Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(names(), (std::vector<QString>{"name02"}));
    EXPECT_EQ(form->TrackCommands().TrackAt(0)->Length, 30 * kSector);
    // The last row cannot go.
    Select(0);
    // Calls the handler directly, past any disabling of the menu item, to show that it keeps the
    // last track by itself.
    form->TrackCommands().Deletetracksplit1Click();
    EXPECT_EQ(rows(), 1);
}

TEST_F(TrackListUITest, ClearAllSplitsAsksFirst) {
    Open("clear.me.wav", 100);
    form->TrackCommands().SplitAt(10 * kSector);
    form->TrackCommands().SplitAt(20 * kSector);
    // The answer is set up before the click, as the modal question holds the call below until a
    // button is pressed.
    auto no = PressOnNextMessageBox(QMessageBox::No);
    form->TrackCommands().Clearallsplits1Click();
    EXPECT_TRUE(no->seen);
    EXPECT_EQ(no->title, "Confirm");
    EXPECT_EQ(no->text, "Are you sure you want to lose all your split points and start over?");
    EXPECT_EQ(rows(), 3);

    auto yes = PressOnNextMessageBox(QMessageBox::Yes);
    form->TrackCommands().Clearallsplits1Click();
    EXPECT_TRUE(yes->seen);
    EXPECT_EQ(names(), std::vector<QString>{"clear"});
    EXPECT_EQ(form->TrackCommands().TrackAt(0)->Length, 100 * kSector);
    EXPECT_EQ(form->lExtra->text(), QString::fromStdString(Time(100 * kSector)));

    // An empty list: no question at all.
    form->TrackCommands().ClearTracks();
    // Shared with the callback, so the flag lives as long as either side needs it.
    auto none = std::make_shared<bool>(false);
    const auto watched = AnswerNextModal([none](QWidget* modal) {
        *none = true;
        // A box that came up against expectation is closed here, so the test fails on the flag
        // below and does not hang in the modal loop.
        if (auto* box = qobject_cast<QMessageBox*>(modal)) box->reject();
    }, 5);
    form->TrackCommands().Clearallsplits1Click();
    // The flag says something only after the watcher has finished; until then a box could still
    // appear.
    EXPECT_TRUE(QTest::qWaitFor([&] { return *watched; }, 5000)) << "the watcher gives up";
    EXPECT_FALSE(*none);
    EXPECT_EQ(rows(), 0);
}

// A name that would lead the track's file out of the output folder is refused with a message
// and the row keeps its name; other characters stay allowed.
TEST_F(TrackListUITest, RenameRefusesNamesThatLeaveTheFolder) {
    Open("a.wav", 100);
    form->TrackCommands().SplitAt(50 * kSector);
    // Two names hold a slash and two are directory names as a whole. The accepted name further
    // down starts with two dots, which shows that only a complete "." or ".." is refused.
    for (const QString& name : {QString("../x"), QString("a/b"), QString("."), QString("..")}) {
        SCOPED_TRACE(name.toStdString());
        Select(1);
        form->TrackCommands().Renametrack1Click();
        // Set up before Return is typed, because the commit that follows from it is what brings up
        // the message.
        const auto box = swtest::PressOnNextMessageBox(QMessageBox::Ok);
        TypeName(name);
        QTRY_VERIFY_WITH_TIMEOUT(box->seen, 2000);
        EXPECT_EQ(box->text.toStdString(),
                  "A track name cannot contain \"/\" or a NUL character, nor be \".\" or \"..\"");
        EXPECT_EQ(text(1, 0), "a02");
        // A refused name must not mark the row as named by the user, or later splits would stop
        // renumbering it.
        EXPECT_FALSE(form->Session().Tracks().Row(1).Data.UserNamed);
    }
    Select(1);
    form->TrackCommands().Renametrack1Click();
    TypeName("..x: side B?");
    EXPECT_EQ(text(1, 0), "..x: side B?");
}

// Follows the UserNamed mark of a row: typing a name sets it, emptying the name clears it, Escape
// leaves it alone, and accepting the automatic name with Return sets it. Automatic names follow
// the row's position, while marked ones stay.
TEST_F(TrackListUITest, RenameInPlace) {
    Open("a.wav", 100);
    form->TrackCommands().SplitAt(50 * kSector);
    // No focused row: nothing to edit.
    test::ListSelect(list(), -1);
    form->TrackCommands().Renametrack1Click();
    EXPECT_TRUE(form->TrackCommands().NotEditingTrackName());

    Select(1);
    form->TrackCommands().Renametrack1->trigger();
    EXPECT_FALSE(form->TrackCommands().NotEditingTrackName());
    TypeName("Encore");
    EXPECT_TRUE(form->TrackCommands().NotEditingTrackName());
    EXPECT_EQ(text(1, 0), "Encore");
    EXPECT_TRUE(form->Session().Tracks().Row(1).Data.UserNamed);

    // Splits before it renumber the others; the user's name stays and the colour follows.
    form->TrackCommands().SplitAt(10 * kSector);
    form->TrackCommands().SplitAt(20 * kSector);
    // "Encore" began as row 1 at sector 50. The splits at 10 and 20 push it to row 3 and take the
    // numbers 01 to 03 for the rows before it.
    EXPECT_EQ(names(), (std::vector<QString>{"a01", "a02", "a03", "Encore"}));
    EXPECT_EQ(form->TrackCommands().TrackAt(3)->Color, form->TrackCommands().TrackColor(3));

    // Escape keeps the name as it was.
    Select(0);
    form->TrackCommands().Renametrack1Click();
    TypeName("Nope", Qt::Key_Escape);
    EXPECT_EQ(text(0, 0), "a01");
    EXPECT_FALSE(form->Session().Tracks().Row(0).Data.UserNamed);

    // An emptied name stays empty until the next split names the row again.
    Select(3);
    form->TrackCommands().Renametrack1Click();
    TypeName("");
    EXPECT_EQ(text(3, 0), "");
    EXPECT_FALSE(form->Session().Tracks().Row(3).Data.UserNamed);
    form->TrackCommands().SplitAt(90 * kSector);
    // Row 3 lost its mark when its name was emptied, so the split at sector 90 names it a04 again
    // and calls its new second half a05.
    EXPECT_EQ(names(), (std::vector<QString>{"a01", "a02", "a03", "a04", "a05"}));

    // Accepting an automatic name unchanged makes it the user's.
    Select(1);
    form->TrackCommands().Renametrack1Click();
    QTest::keyClick(Editor(), Qt::Key_Return);
    QApplication::processEvents();  // the delegate commits on the next round
    EXPECT_TRUE(form->Session().Tracks().Row(1).Data.UserNamed);
    form->TrackCommands().SplitAt(5 * kSector);
    // The split at sector 5 moves the row that is now the user's "a02" to index 2, where it keeps
    // that text. The row before it is automatic and gets "a02" from its position, so two tracks
    // may bear the same name.
    EXPECT_EQ(text(2, 0), "a02");
    EXPECT_EQ(text(1, 0), "a02");
    ExpectViewMatchesTracks();
}

TEST_F(TrackListUITest, DoubleClickMovesMarkerAndPlayPosition) {
    Open("d.wav", 100);
    form->TrackCommands().SplitAt(10 * kSector);
    form->TrackCommands().SplitAt(40 * kSector);
    form->SetMarker(0);
    // Without a current row the handler has nothing to go to, so the marker stays at 0.
    test::ListSelect(list(), -1);
    form->TrackCommands().TrackListDblClick();
    EXPECT_EQ(form->Session().Marker(), 0u);

    list()->scrollTo(test::ListIndex(list(), 2));
    const QRect cell = list()->visualRect(test::ListIndex(list(), 2));
    // A click is sent to a point in the viewport, so the cell must be scrolled into view for it to
    // hit row 2.
    ASSERT_TRUE(list()->viewport()->rect().contains(cell.center()));
    // The single click comes first, as with a real mouse: it makes the row current, and the view
    // takes a double click only on the item that was last pressed.
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, cell.center());
    QMouseEvent second(QEvent::MouseButtonDblClick, cell.center(),
                       list()->viewport()->mapToGlobal(cell.center()), Qt::LeftButton,
                       Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list()->viewport(), &second);
    EXPECT_EQ(form->Session().Marker(), 40 * kSector);
    EXPECT_EQ(form->PlayPos(), 40 * kSector);
    EXPECT_EQ(form->lMarkerPos->text(), QString::fromStdString(Time(40 * kSector)));
}

TEST_F(TrackListUITest, RepaintSuspensionNests) {
    Open("r.wav", 100);
    {
        // Updates are held back until the end of this block. The splits inside must not switch
        // them on again, which is checked after each one.
        TTrackListRepaintLock outer(form->TrackCommands());
        form->TrackCommands().SplitAt(10 * kSector);
        EXPECT_FALSE(list()->updatesEnabled());
        form->TrackCommands().SplitAt(20 * kSector);
        EXPECT_FALSE(list()->updatesEnabled());
    }
    EXPECT_TRUE(list()->updatesEnabled());
    // Someone else's suspension is left as it was found.
    list()->setUpdatesEnabled(false);
    // Updates were already off when this split began, so it has to leave them off and not simply
    // enable them when it is done.
    form->TrackCommands().SplitAt(30 * kSector);
    EXPECT_FALSE(list()->updatesEnabled());
    list()->setUpdatesEnabled(true);
    EXPECT_EQ(rows(), 4);
}

// A hundred splits, one sector apart, give 101 rows. Numbers have at least two digits and grow to
// three at 100, and colours repeat after eight, so index 8 has the colour of index 0.
TEST_F(TrackListUITest, HundredthTrackAndNinthColour) {
    Open("n.wav", 300);
    for (uint32_t s = 1; s <= 100; ++s) form->TrackCommands().SplitAt(s * kSector);
    ASSERT_EQ(rows(), 101);
    EXPECT_EQ(text(98, 0), "n99");
    EXPECT_EQ(text(99, 0), "n100");
    EXPECT_EQ(form->TrackCommands().TrackAt(8)->Color, form->TrackCommands().TrackAt(0)->Color);
    EXPECT_EQ(form->TrackCommands().TrackColor(8), form->Session().TrackColor(0));
    EXPECT_EQ(form->TrackCommands().TrackIndexAt(99 * kSector + 3), 99);
    ExpectViewMatchesTracks();
}

// What a view that keeps the texts it was last told of would show: rows read when inserted,
// cells read again only when the model says they changed. A notice left out shows as a stale
// text here, as it would on the screen.
class TToldTexts {
public:
    // Reads the rows present now and from then on follows the model by its signals. Only these
    // three signals are followed, so the model has to report its changes through them for the copy
    // to stay in step.
    explicit TToldTexts(const QAbstractItemModel* model) : fModel(model) {
        for (int r = 0; r < model->rowCount(); ++r) fRows.insert(fRows.begin() + r, Read(r));
        QObject::connect(model, &QAbstractItemModel::rowsInserted, &fContext, [this](const QModelIndex&, int a, int b) {
            // The signal comes after the rows are in the model, so they can be read at once. Going
            // upwards from a keeps each insert position within the vector.
            for (int r = a; r <= b; ++r) fRows.insert(fRows.begin() + r, Read(r));
        });
        QObject::connect(model, &QAbstractItemModel::rowsRemoved, &fContext, [this](const QModelIndex&, int a, int b) {
            // The last row of the range is included, while erase stops before its end iterator,
            // hence the + 1.
            fRows.erase(fRows.begin() + a, fRows.begin() + b + 1);
        });
        QObject::connect(model, &QAbstractItemModel::dataChanged, &fContext,
                         [this](const QModelIndex& first, const QModelIndex& last) {
                             // The row is read whole, whichever columns the notice names, so
                             // staleness is found by row and not by cell.
                             for (int r = first.row(); r <= last.row(); ++r) fRows[size_t(r)] = Read(r);
                         });
    }
    // Every row as told against every row as read now.
    void ExpectCurrent() const {
        // Fatal, because the comparison below indexes fRows by the model's row numbers.
        ASSERT_EQ(fRows.size(), size_t(fModel->rowCount()));
        for (int r = 0; r < fModel->rowCount(); ++r) EXPECT_EQ(fRows[size_t(r)], Read(r)) << "row " << r;
    }

private:
    // Joins the row's cell texts and its check mark into one string, so that a difference in any
    // of them shows in one comparison.
    QString Read(int r) const {
        QString row;
        for (int c = 0; c < fModel->columnCount(); ++c) row += fModel->index(r, c).data().toString() + "|";
        return row + (fModel->index(r, 0).data(Qt::CheckStateRole).toInt() == Qt::Checked ? "x" : "-");
    }

    const QAbstractItemModel* fModel;
    // The connections hang on this object and end with it, so no signal reaches the lambdas, which
    // hold this, after the destruction. As a QObject it also makes the class impossible to copy.
    QObject fContext;
    std::vector<QString> fRows;
};

TEST_F(TrackListUITest, TheViewIsToldOfEveryRowWhoseTextChanges) {
    // Minutes apart, so that no row is at fault with the burn check and repainted for that.
    Open("t.wav", 40 * kMinute / kSector);
    const auto at = [this](uint32_t minutes) { form->TrackCommands().SplitAt(minutes * kMinute); };
    // Going from late to early puts each new track before existing ones, which then have to change
    // their numbers.
    for (uint32_t m : {30u, 20u, 10u}) at(m);
    // Made only now, so that it starts from these four rows and learns of the steps below by
    // signals alone.
    const TToldTexts told(list()->model());
    TEditorSession& session = form->Session();
    // The steps build on each other, so their order and indexes belong together. "Mine" is given
    // to row 3, the track from minute 15. The split at 5 moves it to row 4, the deletion back to 3
    // and the split at 2 to 4 again, which is the row whose name is then emptied.
    const struct {
        const char* what;
        std::function<void()> act;
    } steps[] = {
        {"split before every row", [&] { at(1); }},
        {"split in the middle", [&] { at(15); }},
        {"split after every row", [&] { at(39); }},
        {"a user's name", [&] { session.Rename(3, "Mine"); }},
        {"a split before the named row", [&] { at(5); }},
        {"unchecked", [&] { session.SetChecked(5, false); }},
        {"split deleted", [&] { session.DeleteSplit(1); }},
        {"split after the deletion", [&] { at(2); }},
        {"name emptied", [&] { session.Rename(4, ""); }},
        {"undo", [&] { session.Undo(); }},
        {"undo twice more", [&] { session.Undo(); session.Undo(); }},
        {"redo", [&] { session.Redo(); }},
        {"undo to the start", [&] { while (session.CanUndo()) session.Undo(); }},
        {"redo to the end", [&] { while (session.CanRedo()) session.Redo(); }},
        {"reset", [&] { form->TrackCommands().ResetTracks(); }},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        // Lets notices that wait in the event loop arrive before the copy is compared.
        QApplication::processEvents();
        told.ExpectCurrent();
    }
    ExpectViewMatchesTracks();
}

// ---- the position read-out over the tracks ----------------------------------------------

class PositionReadoutTest : public TrackListUITest {
protected:
    // A 70-minute document with tracks 0:00, 0:20, 0:40 (three minutes long), 3:40 ...
    void SetUp() override {
        // The base class creates the window that the rest of this function uses.
        TrackListUITest::SetUp();
        Open("seventy.wav", 70 * kMinute / kSector);
        // The times expected below are counted from this length, so the tests make sense only if
        // the document opened in full.
        ASSERT_EQ(form->Session().Doc().FDataSize, 70 * kMinute);
        form->TrackCommands().SplitAt(20 * kSecond);
        form->TrackCommands().SplitAt(40 * kSecond);
        form->TrackCommands().SplitAt(220 * kSecond);
    }
};

TEST_F(PositionReadoutTest, ModesShowTheDescribedTexts) {
    // Then one-second tracks from 3:40 on, so that track 12 and track 100 exist.
    for (uint32_t s = 221; s < 221 + 100; ++s) form->TrackCommands().SplitAt(s * kSecond);
    struct Case {
        int mode;
        uint32_t pos;
        const char* text;
        const char* caption;
    };
    // From 3:40 on, track n starts at second 216 + n, so second 228 is track 12 and second 316 is
    // track 100. Two sectors into track 12 leave 75 - 2 = 73 sectors, shown as 00:00.73. One
    // minute is 20 seconds into track 3, which has 2:40 left before 3:40.
    const Case cases[] = {
        {1, kMinute, "-69:00.00", "Remaining"},
        {2, kMinute, "03 00:20.00", "Track time"},
        {3, kMinute, "03-02:40.00", "Track remain"},
        {0, kMinute, "01:00.00", "Elapsed time"},
        {1, 70 * kMinute, "-00:00.00", "Remaining"},
        {2, 0, "01 00:00.00", "Track time"},
        {3, 20 * kSecond, "02-00:20.00", "Track remain"},
        {3, (220 + 8) * kSecond + 2 * kSector, "12-00:00.73", "Track remain"},
        {3, (220 + 96) * kSecond, "100-00:01.00", "Track remain"},
        {2, (220 + 96) * kSecond + kSector, "100 00:00.01", "Track time"},
        {0, 100 * kMinute / 2, "50:00.00", "Elapsed time"},
    };
    for (const Case& c : cases) {
        form->SetPositionMode(c.mode);
        form->ShowPlayPos(c.pos);
        EXPECT_EQ(form->lPosition->text(), c.text) << c.mode << " at " << c.pos;
        EXPECT_EQ(form->lTimeDisplay->text(), c.caption) << c.mode << " at " << c.pos;
    }
}

TEST_F(PositionReadoutTest, EmptyListAndRecordingMode) {
    form->ShowPlayPos(kMinute);
    form->SetPositionMode(2);
    form->TrackCommands().ClearTracks();
    form->ShowPosition();
    // With no track under the position the number is replaced by dashes, and the time counts from
    // the start of the document.
    EXPECT_EQ(form->lPosition->text(), "-- 01:00.00");

    form->TrackCommands().ResetTracks();
    form->SetPositionMode(3);
    form->SetState(asRecording);
    // Recording brings in a mode of its own, 4, which shows the plain elapsed time without a track
    // number. The menu's check mark stays on the mode chosen before.
    EXPECT_EQ(form->PositionMode(), 4);
    EXPECT_EQ(form->lTimeDisplay->text(), "Recording");
    EXPECT_EQ(form->lPosition->text(), "01:00.00");
    form->ShowPlayPos(2 * kMinute + kSector);
    EXPECT_EQ(form->lPosition->text(), "02:00.01");
    // Leaving recording brings back the mode whose item is checked.
    EXPECT_TRUE(form->PositionModeItems[3]->isChecked());
    form->SetState(asStopped);
    form->SetPositionMode(3);
    // The position is still the one last shown, 02:00.01. After the reset one track spans the 70
    // minutes, and 70:00.00 less 02:00.01 is 67:59.74.
    EXPECT_EQ(form->lPosition->text(), "01-67:59.74");
}

TEST_F(PositionReadoutTest, MenuAndCaptionClicksChooseTheMode) {
    // Choosing "Total" first changes nothing, not even the caption.
    form->PositionModeItems[0]->trigger();
    EXPECT_EQ(form->lTimeDisplay->text(), "Position");
    form->ShowPlayPos(kMinute);
    form->PositionModeItems[2]->trigger();
    EXPECT_EQ(form->PositionMode(), 2);
    EXPECT_EQ(form->lPosition->text(), "03 00:20.00");
    // Caption clicks cycle 2, 3, 0, 1, 2.
    const int cycle[] = {3, 0, 1, 2};
    for (int mode : cycle) {
        form->lTimeDisplayClick();
        EXPECT_EQ(form->PositionMode(), mode);
        EXPECT_TRUE(form->PositionModeItems[size_t(mode)]->isChecked());
    }
    // With no document, neither the menu nor the caption does anything.
    form->CloseWaveFile();
    form->PositionModeItems[1]->trigger();
    EXPECT_EQ(form->PositionMode(), 2);
    // A checkable action toggles itself before its handler runs, so refusing the change also means
    // that the mark is back on the mode in force.
    EXPECT_TRUE(form->PositionModeItems[2]->isChecked());
    form->lTimeDisplayClick();
    EXPECT_EQ(form->PositionMode(), 2);
    // A mode can still be set directly: an empty list shows "-- ".
    EXPECT_EQ(form->lPosition->text(), "-- 00:00.00");
}

}  // namespace

namespace {

TEST_F(TrackListUITest, TheEditMenuUndoesAndRedoesWithItsKeys) {
    Open("side.wav", 30);
    EXPECT_FALSE(form->Undo1->isEnabled()) << "nothing done yet";
    EXPECT_EQ(form->Undo1->text(), "&Undo");
    EXPECT_EQ(form->Undo1->shortcut(), QKeySequence("Ctrl+Z"));
    EXPECT_EQ(form->Redo1->shortcuts(), (QList<QKeySequence>{QKeySequence("Ctrl+Shift+Z"), QKeySequence("Ctrl+Y")}));
    form->TrackCommands().SplitAt(10 * kSector);
    form->TrackCommands().SplitAt(20 * kSector);
    Select(1);
    form->TrackCommands().Renametrack1->trigger();
    TypeName("Intro");
    // The track just renamed is the one deleted, so undoing the deletion has to restore the typed
    // name along with the split.
    Select(1);
    form->TrackCommands().Deletetracksplit1->trigger();
    EXPECT_EQ(names(), (std::vector<QString>{"side01", "side03"}));
    EXPECT_EQ(form->Undo1->text(), "&Undo Delete Split at " + QString::fromStdString(Time(10 * kSector)));

    form->activateWindow();
    // The keys below are shortcuts of the window, which respond only while it is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    list()->setFocus();
    struct Step {
        const char* what;
        Qt::KeyboardModifiers mods;
        Qt::Key key;
        std::vector<QString> names;
        QString undoText;
    };
    // The undo text names the step that the next undo would take back, so it moves along with the
    // history. Both redo keys are tried, and the last step ends where the list stood before the
    // first.
    const Step steps[] = {
        {"Ctrl+Z: the deleted track comes back with the user's name", Qt::ControlModifier, Qt::Key_Z,
         {"side01", "Intro", "side03"}, "&Undo Rename Track"},
        {"Ctrl+Z: the name goes", Qt::ControlModifier, Qt::Key_Z, {"side01", "side02", "side03"},
         "&Undo Split at " + QString::fromStdString(Time(20 * kSector))},
        {"Ctrl+Y", Qt::ControlModifier, Qt::Key_Y, {"side01", "Intro", "side03"}, "&Undo Rename Track"},
        {"Ctrl+Shift+Z", Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Z, {"side01", "side03"},
         "&Undo Delete Split at " + QString::fromStdString(Time(10 * kSector))},
    };
    for (const Step& s : steps) {
        QTest::keyClick(list(), s.key, s.mods);
        EXPECT_EQ(names(), s.names) << s.what;
        EXPECT_EQ(form->Undo1->text(), s.undoText) << s.what;
        ExpectViewMatchesTracks();
    }
    EXPECT_FALSE(form->Redo1->isEnabled()) << "all redone";
    EXPECT_EQ(form->Redo1->text(), "&Redo");

    // Back to the state last saved (here: as opened) clears the unsaved-changes mark.
    for (int k = 0; k < 4; ++k) form->Undo1->trigger();
    // Four undos match the four changes made: two splits, one rename and one deletion.
    EXPECT_EQ(names(), (std::vector<QString>{"side"}));
    EXPECT_FALSE(form->Session().Modified());
    EXPECT_FALSE(form->Undo1->isEnabled());
    form->Redo1->trigger();
    // One step away from the saved state is enough to set the mark again.
    EXPECT_TRUE(form->Session().Modified());
}

TEST_F(TrackListUITest, UndoIsOffWhileRecordingAndWhileANameIsTyped) {
    Open("side.wav", 30);
    form->TrackCommands().SplitAt(10 * kSector);
    ASSERT_TRUE(form->Undo1->isEnabled());

    Select(1);
    form->TrackCommands().Renametrack1->trigger();
    ASSERT_FALSE(form->TrackCommands().NotEditingTrackName());
    EXPECT_FALSE(form->Undo1->isEnabled()) << "the name's own undo has Ctrl+Z";
    // Ctrl+Z goes to the editor, not to the list; nor does R start the review.
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    // The keys below are sent to the editor, and its own undo has to be the one that answers
    // Ctrl+Z.
    Editor()->setFocus();
    QTest::keyClicks(Editor(), "abr");
    // Only the end is compared, so it does not matter whether the typing replaced the old name or
    // was added to it.
    EXPECT_TRUE(Editor()->text().endsWith("abr"));
    EXPECT_FALSE(form->TrackCommands().Reviewing());
    QTest::keyClick(Editor(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_FALSE(Editor()->text().endsWith("abr")) << "the editor's own undo took the typing back";
    EXPECT_EQ(form->Session().Tracks().Count(), 2u);
    QTest::keyClick(Editor(), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_TRUE(form->Undo1->isEnabled());

    form->SetState(asRecording);
    EXPECT_FALSE(form->Undo1->isEnabled());
    // Called directly, since triggering a disabled action would not reach the handler.
    form->Undo1Click();
    EXPECT_EQ(form->Session().Tracks().Count(), 2u) << "the handler itself refuses";
    form->SetState(asStopped);
    EXPECT_TRUE(form->Undo1->isEnabled());
}

}  // namespace
