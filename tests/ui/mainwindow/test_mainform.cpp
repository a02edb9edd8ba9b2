// The main window: start-up, layout and commands, the state table, opening and closing.
#include <QApplication>
#include <QFileDialog>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>
#include <QStatusBar>
#include <QToolBar>
#include <QTreeView>
#include <gtest/gtest.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sys/resource.h>
#include <unistd.h>

#include "support/TrackListView.h"
#include "mainwindow/Startup.h"
#include "platform/Widgets.h"
#include "output/LoadingDlg.h"
#include "platform/AppServices.h"
#include "platform/Mmio.h"
#include "prefs/SettingsDialog.h"
#include "support/EditorFormsTest.h"
#include "support/ModalAnswer.h"
#include "support/WavBytes.h"

using namespace sw;
using namespace swtest;

namespace {

// A 16-bit stereo 44100 Hz file of `sectors` whole sectors holding a ramp.
Bytes StereoWav(uint32_t sectors) {
    // The cast makes the product a size_t before it is multiplied. One sector is 2352 bytes, and
    // at 44100 Hz with 4 bytes a frame a second takes 176400 bytes, or 75 sectors, so 300 sectors
    // last 4 seconds.
    Bytes data(size_t(sectors) * 2352);
    // Bytes step by 7 and wrap at 256, so the data isn't silence and a shifted or overwritten
    // stretch shows up when the file is compared with a freshly built copy.
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7);
    return Wav(2, 44100, 16, data);
}

// Adds nothing to the fixture it derives from. The tests work through its members: forms owns the
// windows, form is a plain pointer to the main window inside it, and settingsFile is the path the
// settings are kept in. Whoever rebuilds forms must set form again.
class MainFormTest : public EditorFormsTest {};

namespace fs = std::filesystem;

// An environment variable set (or, for nullptr, removed) for a scope.
class TEnvironmentOverride {
public:
    // Keeps the old value before changing the variable. It has to be copied into a string, because
    // the pointer getenv returns may stop being valid once setenv or unsetenv touches the
    // environment.
    TEnvironmentOverride(const char* name, const char* value) : fName(name) {
        if (const char* old = std::getenv(name)) fOld = old;
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    // Puts the variable back even when a failed ASSERT leaves the test early. Several overrides in
    // one scope unwind in reverse order, so two on the same name would still end at the first
    // value.
    ~TEnvironmentOverride() {
        if (fOld) setenv(fName.c_str(), fOld->c_str(), 1);
        else unsetenv(fName.c_str());
    }
    // A copy would restore the variable a second time, at the end of a different scope, so copying
    // is ruled out.
    TEnvironmentOverride(const TEnvironmentOverride&) = delete;
    TEnvironmentOverride& operator=(const TEnvironmentOverride&) = delete;

private:
    std::string fName;
    // Empty when the variable didn't exist. That differs from a variable set to an empty string:
    // the first is removed again, the second is set again.
    std::optional<std::string> fOld;
};

// Opens a file and turns a refusal into its message, so a test can compare the text in one line.
// It catches EUserError; an exception of an unrelated type goes on to the test and fails it there.
std::string OpenError(TMainForm& form, const std::string& path) {
    try {
        form.OpenWaveFile(QString::fromStdString(path));
    } catch (const EUserError& e) {
        return e.what();
    }
    // An empty result means the file opened, so a test that expects a message fails if the file is
    // accepted.
    return "";
}

}  // namespace

TEST_F(MainFormTest, StartsEmptyWithDefaults) {
    EXPECT_EQ(form->State(), asEmpty);
    EXPECT_EQ(form->windowTitle(), "Splicewell Editor");
    EXPECT_EQ(form->FDeviceID, 0xFFFFFFFFu);
    EXPECT_EQ(form->Session().Doc().FSectorBytes, 2352u);
    EXPECT_EQ(form->Session().Doc().FFormat, DefaultWaveFormat());
    EXPECT_FALSE(form->Session().Doc().IsOpen());
    EXPECT_EQ(ApplicationTitle(), "Splicewell Editor");
    EXPECT_EQ(ApplicationHelpFile(), HelpFileForProgram(QApplication::applicationFilePath()));
    EXPECT_EQ(form->minimumSize(), QSize(380, 305));
    EXPECT_EQ(form->lTimeDisplay->text(), "Position");
    EXPECT_EQ(form->lDesExtra->text(), "Selected");
    EXPECT_EQ(form->lExtra->text(), "00:00.00");
    EXPECT_EQ(form->lMarkerPos->text(), "00:00.00");
    // The preferences were applied while the forms were made: the first track colour is green.
    EXPECT_EQ(form->Session().TrackColor(0), 0x008000u);
    EXPECT_EQ(form->RecordCommands().FRecMode, 2);
    EXPECT_EQ(form->FRecPriority, 1);
}

// A runtime folder another user could have planted: the window does not listen in it and
// says so in the status line.
TEST(MainFormRemoteStop, AnUnsafeFolderTurnsTheStopOffAndTheStatusLineSaysSo) {
    // The value is copied before the variable changes. The check for null comes first because a
    // std::string can't be built from a null pointer.
    const std::string saved = std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "";
    const std::string runtime = TempDir() + "/mainform-runtime";
    // Clears what an interrupted run may have left; an old link of the same name would make
    // create_directory_symlink throw.
    std::filesystem::remove_all(runtime);
    std::filesystem::create_directories(runtime + "/elsewhere");
    // The name the window looks for exists, but as a link to another folder. If the window
    // followed it, whatever it created would land in elsewhere, which is why that folder must
    // still be empty at the end.
    std::filesystem::create_directory_symlink(runtime + "/elsewhere", runtime + "/splicewell");
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    const std::string settings = TempDir() + "/mainform-remote-stop.reg";
    // The window is made here by hand and not by the fixture, because the variable must already
    // point at the prepared folder when the forms are created.
    auto forms = CreateStartupForms(TSettingsStore(settings));
    setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
    EXPECT_EQ(forms->MainForm->StatusLine->currentMessage().toStdString(),
              "The remote stop is off: " + runtime + "/splicewell is not a private folder of this user");
    EXPECT_TRUE(std::filesystem::is_empty(runtime + "/elsewhere"));
    // Destroys the window before its settings file and runtime folder are deleted, so no live
    // window is left to use them.
    forms.reset();
    std::remove(settings.c_str());
    // remove_all deletes the link itself and doesn't follow it.
    std::filesystem::remove_all(runtime);
}

// Walks through the pool, checks each header as it stands after start-up and collects the block
// addresses to show that no two headers share memory.
TEST_F(MainFormTest, BufferPoolHoldsFortyFixedBuffers) {
    ASSERT_TRUE(form->FBuffers);
    std::set<char*> blocks;
    for (int i = 0; i < TWaveBufferPool::size(); ++i) {
        WAVEHDR* h = (*form->FBuffers)[i];
        ASSERT_NE(h, nullptr);
        // 35280 bytes are 15 sectors of 2352, or 0.2 seconds of 16-bit stereo at 44100 Hz; forty
        // such buffers hold 8 seconds.
        EXPECT_EQ(h->dwBufferLength, 35280u);
        EXPECT_EQ(h->dwFlags, 0u);
        EXPECT_EQ(h->dwLoops, 0u);
        // Fatal, because the writes below go through this pointer.
        ASSERT_NE(h->lpData, nullptr);
        h->lpData[0] = 1;  // writable from end to end
        h->lpData[35279] = 2;
        blocks.insert(h->lpData);
    }
    // A set drops duplicates, so a block used by two headers would bring the count below 40. The
    // same number also pins the size of the pool.
    EXPECT_EQ(blocks.size(), 40u);
}

// Compares each action with one row of a table. A new command with an image needs a row here and a
// new total at the end.
TEST_F(MainFormTest, ActionsHaveTheirCaptionsHintsShortcutsAndImages) {
    struct Row {
        QAction* action;
        const char* category;
        const char* caption;
        // nullptr means the tip isn't checked. An empty string elsewhere in a row is an
        // expectation: the status tip or the shortcut must be empty.
        const char* tip;
        const char* status;
        const char* shortcut;
        int image;
    };
    // The image numbers run from 0 to 13, each used once, but not in row order: Back has 9 and
    // Skip has 8, and Help Contents has 12 before About with 11.
    const Row rows[] = {
        {form->FileNewAction, "File", "&New", "New", "Clear everything", "", 0},
        {form->FileOpenAction, "File", "&Open...", "Open", "Open a new file", "Ctrl+O", 1},
        {form->OutputCommands().FileSaveAction, "File", "&Save...", "Save", "Save split tracks into file", "Ctrl+S", 2},
        {form->RecordCommands().RecordAction, "PlayControl", "&Record", "Record", "Record audio using your soundcard", "Ctrl+R", 3},
        {form->PlaybackCommands().Play, "PlayControl", "&Play", "Play", "Start playback", "F2", 4},
        {form->PlaybackCommands().Stop, "PlayControl", "&Stop", "Stop", "Stop playback or recording", "F10", 5},
        {form->PlaybackCommands().FastForward, "PlayControl", "FastForward", nullptr, "", "F3", 6},
        {form->PlaybackCommands().Pause, "PlayControl", "P&ause", "Pause", "", "F4", 7},
        {form->PlaybackCommands().Back, "PlayControl", "&Back", "Back", "Move to previous track", "F5", 9},
        {form->PlaybackCommands().Skip, "PlayControl", "S&kip", "Skip", "Go to next track", "F6", 8},
        {form->TrackCommands().AutoSplitAction, "Tools", "&Auto Split", "Autosplit", "Generate tracks using silence detection", "", 10},
        {form->HelpContents, "Help", "&Help Contents...", "Help Contents", "Show available help topics", "", 12},
        {form->About, "Help", "&About...", "About", "Show version information and other things", "", 11},
        {form->Preferences, "Tools", "&Preferences...", "Various global settings", "Various global settings", "", 13},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.caption);
        EXPECT_EQ(r.action->text(), r.caption);
        EXPECT_EQ(r.action->property("category").toString(), r.category);
        if (r.tip) {
            EXPECT_EQ(r.action->toolTip(), r.tip);
        }
        EXPECT_EQ(r.action->statusTip(), r.status);
        // An empty string gives an empty key sequence, which equals that of an action with no
        // shortcut, so rows without a key are checked too.
        EXPECT_EQ(r.action->shortcut(), QKeySequence(r.shortcut));
        EXPECT_EQ(r.action->property("imageIndex").toInt(), r.image);
        EXPECT_FALSE(r.action->icon().isNull());
    }
    // One image for each of the fourteen rows above.
    EXPECT_EQ(form->AtionImageList.size(), 14u);
}

// Flattens each menu into one comma-separated string with "-" for a separator, so a moved, missing
// or extra entry shows in a single comparison.
TEST_F(MainFormTest, MenusAndToolBarAreInTheirOrder) {
    QStringList menus;
    QStringList items;
    for (QAction* top : form->menuBar()->actions()) {
        menus << top->text();
        QStringList entries;
        // A submenu such as "Open &recent" appears by its own caption; its contents aren't looked
        // into, as they aren't part of the fixed order.
        for (QAction* a : top->menu()->actions()) entries << (a->isSeparator() ? "-" : a->text());
        items << entries.join(",");
    }
    EXPECT_EQ(menus, QStringList({"&File", "&Edit", "&Actions", "&Split", "&Tools", "&Help"}));
    EXPECT_EQ(items, QStringList({
                         "&New,&Open...,Open &recent,&Save...,&Preferences...,-,Save cue sheet...,Load cue sheet...,"
                         "Import track list...,Al&bum...,-,E&xit",
                         "&Undo,&Redo",
                         "&Record,-,&Play,FastForward,P&ause,&Back,S&kip,&Stop,-,Play &repaired",
                         "&Auto Split,&Clear all splits,&Review splits",
                         "Ch&ange Format,&Levels...,-,&Preferences...",
                         "&Help Contents...,-,&About...",
                     }));
    QStringList tools;
    // The tool bar is compared by object names, not captions, so the names given to the actions
    // matter here and a rename breaks this check.
    for (QAction* a : form->ToolBar1->actions()) tools << (a->isSeparator() ? "-" : a->objectName());
    EXPECT_EQ(tools.join(","),
              "FileNewAction,FileOpenAction,FileSaveAction,-,AutoSplitAction,-,RecordAction,-,"
              "Play,FastForward,Pause,Back,Skip,Stop,-,About,HelpContents");
    EXPECT_EQ(form->TrackCommands().Savecuesheet1->property("helpContext").toInt(), 111);
    EXPECT_EQ(form->TrackCommands().Loadcuesheet1->property("helpContext").toInt(), 112);
    EXPECT_EQ(form->TrackCommands().Importtracklist1->property("helpContext").toInt(), 113);
    EXPECT_EQ(form->FileExitItem->statusTip(), "Exit this application");
}

// The window has to be shown and its events processed before anything is measured, because Qt
// works out the final sizes of the children only then.
TEST_F(MainFormTest, LayoutHasItsControls) {
    form->show();
    QApplication::processEvents();
    EXPECT_EQ(form->TimeDragPanel->height(), 72);
    EXPECT_EQ(form->Panel4->height(), 12);
    EXPECT_EQ(form->Panel1->height(), 31);
    EXPECT_GE(form->Splitter2->handleWidth(), 6) << "a handle one can grab";
    const QAbstractItemModel* columns = form->TrackList->model();
    EXPECT_EQ(columns->headerData(0, Qt::Horizontal).toString(), "Track name");
    EXPECT_EQ(columns->headerData(1, Qt::Horizontal).toString(), "Start");
    EXPECT_EQ(columns->headerData(2, Qt::Horizontal).toString(), "Time");
    EXPECT_EQ(form->TrackList->columnWidth(0), 256);
    EXPECT_EQ(form->TrackList->columnWidth(1), 64);
    EXPECT_EQ(form->TrackList->columnWidth(2), 64);
    EXPECT_EQ(form->BtnSplit->text(), "&Split");
    EXPECT_EQ(form->BtnSplit->focusPolicy(), Qt::NoFocus);
    EXPECT_FALSE(form->pExtra->isVisible());
    EXPECT_FALSE(form->VolumePanel->isVisible());
    EXPECT_EQ(form->pbWave->statusTip(), "Zoomed waveform - click to set marker");
    EXPECT_EQ(form->pbTimeRange->statusTip(), "Full waveform view");
    EXPECT_EQ(form->TrackList->statusTip(), "Cue list");
    EXPECT_EQ(form->OpenDialog()->nameFilters(), QStringList({"Wave audio (*.wav)"}));
    EXPECT_EQ(form->OpenDialog()->fileMode(), QFileDialog::ExistingFile);
    // The views are black, and so are the read-outs' backgrounds.
    const QImage wave = form->pbWave->grab().toImage();
    EXPECT_EQ(wave.pixelColor(wave.width() / 2, wave.height() / 2), QColor(Qt::black));
    const QImage readout = form->Panel6->grab().toImage();
    // The pixel is taken close to the lower left corner, in the third row from the bottom.
    EXPECT_EQ(readout.pixelColor(2, readout.height() - 3), QColor(Qt::black));
    EXPECT_EQ(form->lPosition->palette().color(QPalette::WindowText), QColor(0, 255, 0));
}

// Every row of the command table in every state, written out as the table gives it:
// one character per state asEmpty, asStopped, asPlaying, asPaused, asRecording.
TEST_F(MainFormTest, SetStateAppliesTheWholeTableInEveryState) {
    struct Row {
        TStateTarget what;
        TStateFlag flag;
        // Indexed by the state's number less one, so asEmpty has to be 1 and the others follow in
        // order. For asPaused, number 4, the fourth character counts: 'y' for Play enabled in
        // "-yyy-", '-' for RecordAction enabled in "yy--y".
        const char* states;
    };
    using T = TStateTarget;
    using F = TStateFlag;
    // A control may have two rows with different flags. Play is enabled in three states but
    // checked in two, so while stopped it can be pressed and isn't shown as pressed.
    const Row expected[] = {
        {T::FileNewAction, F::Enabled, "yyyy-"},  {T::FileOpenAction, F::Enabled, "yyyy-"},
        {T::FileSaveAction, F::Enabled, "-yyy-"}, {T::AutoSplitAction, F::Enabled, "-yyy-"},
        {T::Clearallsplits1, F::Enabled, "-yyy-"}, {T::ClearAllsplits2, F::Enabled, "-yyy-"},
        {T::Savecuesheet1, F::Enabled, "-yyy-"},  {T::pExtra, F::Visible, "-yyy-"},
        {T::Play, F::Enabled, "-yyy-"},           {T::RecordAction, F::Enabled, "yy--y"},
        {T::SpinButton1, F::Enabled, "-yyy-"},    {T::BtnSplit, F::Enabled, "-yyy-"},
        {T::Pause, F::Enabled, "--yy-"},          {T::Back, F::Enabled, "--yy-"},
        {T::Skip, F::Enabled, "--yy-"},           {T::Stop, F::Enabled, "--yyy"},
        {T::FastForward, F::Enabled, "--yy-"},    {T::Pause, F::Checked, "---y-"},
        {T::Play, F::Checked, "--yy-"},           {T::RecordAction, F::Checked, "----y"},
        {T::VolumePanel, F::Visible, "----y"},
    };
    // A row added to StateTable without its line here stops the test at once, so the two have to
    // grow together.
    ASSERT_EQ(std::size(expected), StateTable.size());
    // The walk starts with asStopped because a new window is already in asEmpty, and setting the
    // current state does nothing. It then visits all five states and goes back down, so flags are
    // checked both when they are switched on and when they are switched off again.
    const TAppState states[] = {asStopped, asPlaying, asPaused, asRecording, asEmpty,
                                asRecording, asPaused, asStopped, asEmpty};
    for (TAppState s : states) {
        form->SetState(s);
        ASSERT_EQ(form->State(), s);
        for (size_t i = 0; i < std::size(expected); ++i) {
            const Row& r = expected[i];
            // The last field is 0 in each row and in each state, so the answer can't be taken from
            // it: it has to be read from the control itself.
            const TStateRow row{r.what, r.flag, 0};
            EXPECT_EQ(form->StateRowFlag(row), r.states[s - 1] == 'y')
                << "row " << i + 1 << " in state " << int(s);
        }
        // Commands the table never touches stay available.
        for (QAction* a : {form->Preferences, form->HelpContents, form->About, form->TrackCommands().Loadcuesheet1,
                           form->OutputCommands().ChangeFormat1, form->FileExitItem})
            EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();
    }
}

// Both flags are set by hand against the table: in asStopped RecordAction is unchecked and Play is
// enabled. Had the second SetState applied the rows again, both would have flipped back.
TEST_F(MainFormTest, SetStateWithTheCurrentStateChangesNothing) {
    form->SetState(asStopped);
    form->RecordCommands().RecordAction->setChecked(true);
    form->PlaybackCommands().Play->setEnabled(false);
    form->SetState(asStopped);
    EXPECT_TRUE(form->RecordCommands().RecordAction->isChecked());
    EXPECT_FALSE(form->PlaybackCommands().Play->isEnabled());
}

TEST_F(MainFormTest, RecordingStateSwitchesTheReadoutAndBack) {
    form->SetState(asStopped);
    // Mode 1 is the chosen one. Recording shows mode 4 in its place while the menu check stays on
    // 1, so the mode in force and the mode chosen are two separate things.
    form->SetPositionMode(1);
    form->SetState(asRecording);
    // A mode picked while recording is refused and the chosen mode keeps its check.
    form->PositionModeItems[2]->trigger();
    EXPECT_TRUE(form->PositionModeItems[1]->isChecked());
    EXPECT_EQ(form->PositionMode(), 4);
    EXPECT_EQ(form->PositionMode(), 4);
    EXPECT_EQ(form->lTimeDisplay->text(), "Recording");
    // The position is a byte count: 352800 bytes are 150 sectors, and at 75 sectors a second that
    // is 2 seconds. ShowPlayPos takes the position; the text is read after ShowPosition.
    form->ShowPlayPos(176400 * 2);
    form->ShowPosition();
    EXPECT_EQ(form->lPosition->text(), "00:02.00");
}

TEST_F(MainFormTest, ClickingACheckedCommandLeavesItsCheckToTheState) {
    form->SetState(asStopped);
    // trigger() flips the check of a checkable action before its handler runs. The check must
    // therefore be put back from the state even though the state doesn't change, or Play would
    // look pressed with nothing playing.
    form->PlaybackCommands().Play->trigger();  // playback is not there yet: nothing runs, the state stays
    EXPECT_FALSE(form->PlaybackCommands().Play->isChecked());
    EXPECT_EQ(form->State(), asStopped);
}

// The views and the track list share what the window gains; the list is not left at a few rows.
TEST_F(MainFormTest, TrackListGrowsWithTheWindow) {
    form->resize(545, 544);
    form->show();
    QApplication::processEvents();
    // Both heights are noted after the first layout, since the checks below compare growth and not
    // absolute sizes.
    const int small = form->TrackList->height();
    const int views = form->pbWave->height();
    EXPECT_GE(small, 120) << "room for more than a handful of rows";
    form->resize(545, 944);
    QApplication::processEvents();
    // The window grows by 400 pixels. The list must take at least 100 of them and the zoomed view
    // at least 200, which leaves up to 100 for the other parts.
    EXPECT_GE(form->TrackList->height() - small, 100);
    EXPECT_GE(form->pbWave->height() - views, 200) << "the zoomed view keeps the larger share";
}

// At the window's smallest size the read-outs shrink their figures rather than cut them, and
// the views keep rows to draw in.
TEST_F(MainFormTest, AtTheSmallestSizeTheReadoutsShowWholeFigures) {
    // A desktop's larger font, as under X, is what makes the row too narrow.
    const QFont original = QApplication::font();
    QFont larger = original;
    larger.setPointSizeF(12);
    QApplication::setFont(larger);
    // Rebuilds the forms so that they are laid out with the larger font from the start. From here
    // on form points to the new window, and a pointer taken earlier would dangle.
    TearDown();
    SetUp();
    // Restores the application font on each way out of the test, since it is shared by the whole
    // process and would change the sizes other tests measure.
    struct TRestoreFont {
        QFont font;
        ~TRestoreFont() { QApplication::setFont(font); }
    } restore{original};
    const QSize smallest(380, 305);  // the window's least size at any font
    EXPECT_EQ(form->minimumSize(), smallest);
    // The smallest size comes first, then larger ones, so the read-outs also have to cope with a
    // window that grows after they shrank their figures.
    for (const QSize size : {smallest, QSize(545, 544), QSize(1200, 800)}) {
        SCOPED_TRACE(size.width());
        form->resize(size);
        form->show();
        QApplication::processEvents();
        for (const TReadout* readout : form->findChildren<TReadout*>()) {
            // A hidden read-out takes no part in the layout, so its size says nothing.
            if (!readout->isVisible()) continue;
            SCOPED_TRACE(readout->Title->text().toStdString());
            const QLabel* value = readout->Value;
            // Measures the widest text a read-out may have to show, in the font it uses now,
            // against the room inside the label. The value on display at the moment could be
            // shorter and fit by luck.
            EXPECT_LE(QFontMetrics(value->font()).horizontalAdvance(TReadout::kWidestValue),
                      value->contentsRect().width());
            // Converts the right edge to the window's coordinates. mapTo needs form to be an
            // ancestor, which holds because the read-outs were found among its children.
            EXPECT_LE(readout->mapTo(form, QPoint(readout->width(), 0)).x(), form->width()) << "inside the window";
            // Sets the lower limit for shrinking: the figures may become as small as the title but
            // not smaller.
            EXPECT_GE(value->font().pointSizeF(), readout->Title->font().pointSizeF())
                << "still larger than its title";
        }
        EXPECT_GE(form->pbWave->height(), 10);
        EXPECT_GE(form->TrackList->height(), 40);
    }
}

// Follows a file through its whole life in the window: opened, shown as one track, held against
// writers, then released by FileNew.
TEST_F(MainFormTest, OpensAGoodFile) {
    // The suffix puts two dots in the name, so the base name is seen to end at the first dot and
    // not at the last.
    TempFile file(StereoWav(300), ".live.wav");
    form->OpenWaveFile(QString::fromStdString(file.path()));
    EXPECT_EQ(form->State(), asStopped);
    const std::string name = BaseNameOf(file.path());
    EXPECT_EQ(form->windowTitle().toStdString(), "Splicewell Editor - " + name);
    EXPECT_EQ(form->Session().Doc().FFileName, file.path());
    EXPECT_EQ(form->Session().Doc().FBaseName, name.substr(0, name.find('.')));
    EXPECT_EQ(form->Session().Doc().FSectorCount, 300u);
    // 300 sectors are 705600 bytes, which at 176400 bytes a second gives the 4 seconds shown in
    // the read-out and in the track row.
    EXPECT_EQ(form->Session().Doc().FDataSize, 300u * 2352);
    EXPECT_EQ(form->lDesExtra->text(), "Total time");
    EXPECT_EQ(form->lExtra->text(), "00:04.00");
    EXPECT_EQ(form->StatusLine->currentMessage(), "") << "the reading's note goes when it ends";
    // Fatal, because the checks below read row 0. A newly opened file is a single track that
    // starts at zero and lasts as long as the file.
    ASSERT_EQ(test::ListRows(form->TrackList), 1);
    EXPECT_EQ(test::ListText(form->TrackList, 0, 0).toStdString(), form->Session().Doc().FBaseName);
    EXPECT_EQ(test::ListText(form->TrackList, 0, 1), "00:00.00");
    EXPECT_EQ(test::ListText(form->TrackList, 0, 2), "00:04.00");
    EXPECT_TRUE(test::ListChecked(form->TrackList, 0));
    EXPECT_EQ(form->TrackCommands().TrackAt(0)->Color, form->Session().TrackColor(0));
    EXPECT_FALSE(form->Session().Modified());
    EXPECT_TRUE(form->isEnabled());
    // No override cursor may be left behind, or the whole application would keep showing it after
    // the reading.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // While it is open nothing in the program may write it.
    TMmioFile writer;
    EXPECT_FALSE(writer.Open(file.path(), MMIO_CREATE | MMIO_WRITE));
    // In the MMIO interface MMIO_CREATE cuts an existing file to zero length, so the refusal must
    // come before the file is touched; the bytes are compared to prove it.
    EXPECT_EQ(ReadAll(file.path()), StereoWav(300));

    form->FileNew();
    EXPECT_EQ(form->State(), asEmpty);
    EXPECT_EQ(form->windowTitle(), "Splicewell Editor");
    // FileNew leaves this caption empty, unlike a newly created window, which shows "Selected".
    EXPECT_EQ(form->lDesExtra->text(), "");
    EXPECT_EQ(form->lExtra->text(), "00:00.00");
    EXPECT_EQ(test::ListRows(form->TrackList), 0);
    EXPECT_FALSE(form->Session().Modified());
    // Without MMIO_CREATE the file is opened as it stands. That this succeeds now shows that
    // FileNew let go of it.
    EXPECT_TRUE(writer.Open(file.path(), MMIO_WRITE));
}

TEST_F(MainFormTest, ARefusedFileLeavesTheWindowEmpty) {
    TempFile good(StereoWav(10));
    // A good file is opened first, so the refusal below has an earlier document to clear away and
    // can't pass just because the window was empty from the start.
    form->OpenWaveFile(QString::fromStdString(good.path()));
    // A RIFF file with a usable format chunk but the form type "AVI ", so the type alone has to be
    // enough for the refusal.
    Bytes notWave = Riff({Chunk("fmt ", FmtBody(2, 44100, 16))}, -1, "AVI ");
    TempFile bad(notWave);
    EXPECT_EQ(OpenError(*form, bad.path()), "Not a wave file");
    EXPECT_EQ(form->State(), asEmpty);
    EXPECT_EQ(form->windowTitle(), "Splicewell Editor");
    EXPECT_FALSE(form->Session().Doc().IsOpen());
    // The peaks belong to the document, so neither those of the earlier file nor a partial set may
    // stay once nothing is open.
    EXPECT_FALSE(form->Session().Doc().FPeaks);
    EXPECT_TRUE(form->FileOpenAction->isEnabled());
    EXPECT_FALSE(form->PlaybackCommands().Play->isEnabled());

    const std::string missing = TempDir() + "/no-such-file.wav";
    // A missing file gives a different message, with the whole path in quotes.
    EXPECT_EQ(OpenError(*form, missing), "Unable to open file \"" + missing + "\".");
    EXPECT_EQ(form->State(), asEmpty);
}

TEST_F(MainFormTest, UnsavedChangesAreConfirmedBeforeClosing) {
    TempFile file(StereoWav(10));
    form->OpenWaveFile(QString::fromStdString(file.path()));
    form->Session().SetModified(true);
    form->Session().SetConfirmChanges(true);

    // The answer is arranged before the call, because the message box runs its own event loop and
    // FileNew doesn't return until a button is pressed. The returned object records whether a box
    // came up and what it said.
    auto answer = PressOnNextMessageBox(QMessageBox::Cancel);
    // Cancel leaves FileNew by an exception, so the steps that would clear the window aren't
    // reached, and the state, document and modified flag stay as they were.
    EXPECT_THROW(form->FileNew(), EAbort);
    EXPECT_TRUE(answer->seen);
    EXPECT_EQ(answer->text,
              "There are unsaved changes. Press OK to ignore and continue, Cancel to abort and return");
    EXPECT_EQ(form->State(), asStopped);
    EXPECT_TRUE(form->Session().Doc().IsOpen());
    EXPECT_TRUE(form->Session().Modified());

    // Opening another file asks too, after the file was chosen; Cancel keeps the old one.
    TempFile other(StereoWav(20));
    answer = PressOnNextMessageBox(QMessageBox::Cancel);
    // The question belongs to closing the old document, so it comes before the new file replaces
    // anything.
    EXPECT_THROW(form->OpenWaveFile(QString::fromStdString(other.path())), EAbort);
    EXPECT_EQ(form->Session().Doc().FFileName, file.path());

    answer = PressOnNextMessageBox(QMessageBox::Ok);
    form->FileNew();
    EXPECT_TRUE(answer->seen);
    EXPECT_EQ(form->State(), asEmpty);
    EXPECT_FALSE(form->Session().Modified());
}

// A new settings file confirms unsaved changes, and the title marks them with "*" from the
// change that makes them to the save that ends them; a stored "off" stays off.
TEST_F(MainFormTest, ANewSettingsFileConfirmsAndTheTitleMarksUnsavedChanges) {
    EXPECT_TRUE(form->Session().ConfirmChanges());
    TempFile file(StereoWav(300));
    form->OpenWaveFile(QString::fromStdString(file.path()));
    const std::string title = "Splicewell Editor - " + BaseNameOf(file.path());
    EXPECT_EQ(form->windowTitle().toStdString(), title);
    // The split position is a byte offset: 100 whole sectors, about 1.33 seconds into a file of 4
    // seconds.
    form->TrackCommands().SplitAt(100 * 2352);
    EXPECT_EQ(form->windowTitle().toStdString(), title + "*");
    TempFile cue(Bytes{}, ".cue");
    // Writing the cue sheet ends the unsaved state, although the wave data itself isn't written.
    form->Session().SaveCueSheet(cue.path());
    EXPECT_EQ(form->windowTitle().toStdString(), title);
    // Index 1 is the second track, the one SplitAt made. Removing it brings back the single track
    // the file opened with and still counts as a change: the mark follows edits since the last
    // save, not a difference from the start.
    form->Session().DeleteSplit(1);
    EXPECT_EQ(form->windowTitle().toStdString(), title + "*");
    auto answer = PressOnNextMessageBox(QMessageBox::Ok);
    form->FileNew();
    EXPECT_TRUE(answer->seen);
    EXPECT_EQ(form->windowTitle(), "Splicewell Editor");

    // The old windows go before the settings file is changed and read again, so the new ones start
    // from the stored value. form dangles from here until it is set again below.
    forms.reset();
    StateConfirmChanges(settingsFile, false);
    forms = CreateStartupForms(TSettingsStore(settingsFile));
    form = forms->MainForm.get();
    EXPECT_FALSE(form->Session().ConfirmChanges());
}

TEST_F(MainFormTest, NoQuestionWithoutConfirmationOrDocument) {
    form->Session().SetModified(true);
    form->Session().SetConfirmChanges(true);
    // With no document the call returns without asking, although both the modified flag and the
    // confirmation are on.
    form->CloseWaveFile();  // nothing open: nothing asked, nothing changes
    EXPECT_TRUE(form->Session().Modified());

    TempFile file(StereoWav(10));
    // Clears the flag set above, so the opening starts from an unmodified session.
    form->Session().SetModified(false);
    form->OpenWaveFile(QString::fromStdString(file.path()));
    form->Session().SetModified(true);
    form->Session().SetConfirmChanges(false);
    // With the confirmation off the changes are dropped without a word. No answer is arranged
    // here, so a message box would leave the test waiting.
    form->FileNew();
    EXPECT_EQ(form->State(), asEmpty);
}

// The same question as for FileNew, reached through the window's close. Here a Cancel must not
// escape as an exception but turn into a refused close.
TEST_F(MainFormTest, ClosingTheWindowCanBeRefused) {
    TempFile file(StereoWav(10));
    form->OpenWaveFile(QString::fromStdString(file.path()));
    form->show();
    form->Session().SetModified(true);
    form->Session().SetConfirmChanges(true);
    PressOnNextMessageBox(QMessageBox::Cancel);
    // close() returns false when the window declines, and the window then has to stay on screen
    // with its document open.
    EXPECT_FALSE(form->close());
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->Session().Doc().IsOpen());

    PressOnNextMessageBox(QMessageBox::Ok);
    EXPECT_TRUE(form->close());
    // The window object is still there after close() because forms owns it, so its session can be
    // asked.
    EXPECT_FALSE(form->Session().Doc().IsOpen());
}

TEST_F(MainFormTest, AbortWhileReadingLeavesNoDocument) {
    // 2000 sectors make seven full blocks of 256 and a last one of 208, so there is plenty left to
    // read when the click arrives.
    TempFile file(StereoWav(2000));  // several blocks of 256 sectors
    // The first block lets events through; the click lands then.
    bool clicked = false;
    // A timer of zero fires the next time events are processed, which here happens inside
    // OpenWaveFile. The captured variables outlive the call because it runs before OpenError
    // returns.
    QTimer::singleShot(0, [&clicked, this] {
        // The dialog is created inside OpenWaveFile and the test has no pointer to it, so it is
        // looked up among the top-level widgets.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<TLoadingDlg*>(w)) {
                // The main window is disabled during the reading, so no other command can start
                // while events are let through.
                EXPECT_FALSE(form->isEnabled());
                EXPECT_EQ(dialog->windowTitle(), "Splicewell - Working...");
                EXPECT_EQ(dialog->lDescription->text(), "Reading WAV data");
                EXPECT_EQ(dialog->Gauge->maximum(), 2000);
                // 4704000 bytes divided by 1024 is 4593.75, and integer division makes it 4593.
                EXPECT_EQ(form->StatusLine->currentMessage(), QString("Loading %1kb").arg(2000 * 2352 / 1024));
                EXPECT_TRUE(dialog->BitBtn1->isEnabled());
                dialog->BitBtn1->click();
                clicked = true;
            }
    });
    // The cancelled reading comes out as an EUserError with its own message, not as a silent
    // return.
    EXPECT_EQ(OpenError(*form, file.path()), "Cancelled by user");
    // Shows that the dialog was found; the checks inside the lambda would otherwise be skipped
    // without notice.
    EXPECT_TRUE(clicked);
    EXPECT_EQ(form->StatusLine->currentMessage(), "") << "the reading's note goes when it ends";
    EXPECT_EQ(form->State(), asEmpty);
    EXPECT_FALSE(form->Session().Doc().IsOpen());
    EXPECT_TRUE(form->isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    TMmioFile writer;
    EXPECT_TRUE(writer.Open(file.path(), MMIO_WRITE));  // closed: free for others again
    // The writer has to let go of the file before the window opens it again.
    writer.Close();
    form->OpenWaveFile(QString::fromStdString(file.path()));  // and it opens again
    EXPECT_EQ(form->State(), asStopped);
}

// The first argument is the program, the second the file to open, and the rest are ignored. A
// failure ends in a message box and not in an exception, so the caller can go on with an empty
// window.
TEST_F(MainFormTest, CommandLineFileErrorsAreShownAndStartUpGoesOn) {
    const std::string missing = TempDir() + "/missing start file.wav";
    auto answer = PressOnNextMessageBox(QMessageBox::Ok);
    OpenCommandLineFile(*form, {"splicewell", QString::fromStdString(missing), "second.wav"});
    EXPECT_TRUE(answer->seen);
    EXPECT_EQ(answer->title, "Splicewell Editor");
    EXPECT_EQ(answer->text.toStdString(), "Unable to open file \"" + missing + "\".");
    EXPECT_EQ(form->State(), asEmpty);

    TempFile file(StereoWav(5));
    OpenCommandLineFile(*form, {"splicewell", QString::fromStdString(file.path()), "ignored.wav"});
    EXPECT_EQ(form->State(), asStopped);
    EXPECT_EQ(form->Session().Doc().FFileName, file.path());
}

TEST_F(MainFormTest, FileOpenRunsTheOpenDialog) {
    TempFile file(StereoWav(5));
    // The lambda runs while the dialog is open, so it is handed over before the action is
    // triggered.
    AnswerNextModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        dialog->selectFile(QString::fromStdString(file.path()));
        // accept() is protected in QFileDialog but public in QDialog, hence the cast. The call is
        // virtual, so QFileDialog's own version still runs and takes the selected file.
        static_cast<QDialog*>(dialog)->accept();
    });
    form->FileOpenAction->trigger();
    EXPECT_EQ(form->State(), asStopped);
    EXPECT_EQ(form->Session().Doc().FFileName, file.path());

    AnswerNextModal([](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); });
    form->FileOpen();
    // The document of the first round stays open, because closing it is left until a file has been
    // chosen.
    EXPECT_EQ(form->Session().Doc().FFileName, file.path());  // cancelled: nothing changes
}

TEST_F(MainFormTest, ErrorsOfCommandsGoToTheStandardBox) {
    auto answer = PressOnNextMessageBox(QMessageBox::Ok);
    // Points the help at a file that doesn't exist, so that the command fails by itself. Its error
    // has to be shown in the box, since an exception mustn't leave a Qt slot.
    SetApplicationHelpFile(QString::fromStdString(TempDir() + "/nothing-hereHLP"));
    form->HelpContents->trigger();
    EXPECT_TRUE(answer->seen);
    EXPECT_EQ(answer->title, "Splicewell Editor");
    EXPECT_TRUE(answer->text.contains("nothing-hereHLP")) << answer->text.toStdString();
}

TEST_F(MainFormTest, PreferencesApplyThePriorityAtOnceOnlyWhileRecording) {
    // A negative nice value normally takes root rights, so without them the test is skipped and
    // not failed.
    if (geteuid() != 0) GTEST_SKIP() << "raising the priority needs privileges";
    forms->MainForm->SettingsDialog()->PerfBoost->SetItemIndex(1);
    form->ApplySettings();
    EXPECT_EQ(getpriority(PRIO_PROCESS, 0), 0);  // not recording: only the next recording
    // The state alone is set, with no recording device involved; ApplySettings goes by the state.
    // Index 1 then gives a nice value of -10, and index 0 brings it back to 0 at once.
    form->SetState(asRecording);
    form->ApplySettings();
    EXPECT_EQ(getpriority(PRIO_PROCESS, 0), -10);
    forms->MainForm->SettingsDialog()->PerfBoost->SetItemIndex(0);
    form->ApplySettings();
    // Besides checking the way back, this leaves the process at the priority it started with.
    EXPECT_EQ(getpriority(PRIO_PROCESS, 0), 0);
    EXPECT_EQ(form->FRecPriority, 0);
}

// Takes off the program's name and the folder it is in, then adds share/splicewell/help.html:
// /usr/bin/splicewell becomes /usr plus that tail. The folder needn't be called bin, as the last
// case shows.
TEST(HelpFile, IsAnHtmlFileUnderShareBesideTheProgramsFolder) {
    const struct {
        const char* program;
        const char* help;
    } cases[] = {
        {"/usr/bin/splicewell", "/usr/share/splicewell/help.html"},
        {"/usr/local/bin/splicewell", "/usr/local/share/splicewell/help.html"},
        {"/home/u/build/src/apps/editor/splicewell", "/home/u/build/src/apps/share/splicewell/help.html"},
    };
    for (const auto& c : cases) EXPECT_EQ(HelpFileForProgram(c.program), c.help) << c.program;
}

// Where nothing can show a web page, the message gives the help file's whole path.
TEST_F(MainFormTest, HelpWithNoProgramToShowItNamesTheFile) {
    const std::string folder = TempDir() + "/help-no-browser";
    fs::create_directories(folder + "/empty-path");
    const std::string help = folder + "/help.html";
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // the help is asked for.
    std::ofstream(help) << "<html></html>";
    // With PATH set to an empty folder no program can be found by name, and the variables removed
    // below could otherwise name a browser or a desktop. The old values come back when the test
    // ends.
    const TEnvironmentOverride path("PATH", (folder + "/empty-path").c_str());
    const TEnvironmentOverride browser("BROWSER", nullptr);
    const TEnvironmentOverride defaultBrowser("DEFAULT_BROWSER", nullptr);
    const TEnvironmentOverride desktop("XDG_CURRENT_DESKTOP", nullptr);
    // The "/./" is put in on purpose: the message has to contain the canonical path, so a path
    // repeated just as it was given wouldn't pass.
    SetApplicationHelpFile(QString::fromStdString(folder + "/./help.html"));
    auto answer = PressOnNextMessageBox(QMessageBox::Ok);
    form->HelpContents->trigger();
    EXPECT_TRUE(answer->seen);
    EXPECT_TRUE(answer->text.contains(QString::fromStdString(fs::canonical(help).string())))
        << answer->text.toStdString();
}
