// The window and every dialog on the screen the test runs on (CTest runs it on a 1280x720
// screen and on a HiDPI one at twice the scale, under Xvfb, and off-screen): each fits the
// screen, cuts no text and lays nothing over anything else. Screenshots of each go into the
// tests' output folder.
#include <QApplication>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "mainwindow/Startup.h"
#include "output/AdjustFormatFrm.h"
#include "output/SelectDirFrm.h"
#include "prefs/About.h"
#include "prefs/SettingsDialog.h"
#include "recording/RecordFrm.h"
#include "support/LayoutCheck.h"
#include "support/WavBytes.h"
#include "tracks/AutoCutDlg.h"
#include "tracks/TrackListDlg.h"

namespace {

using namespace sw;
using namespace swtest;

// What a window on this screen must be: on it whole, and laid out whole.
void ExpectUsable(QWidget* window, const std::string& name) {
    SCOPED_TRACE(name);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    QCoreApplication::processEvents();
    // The screens users have are 1280x720 or more: on a smaller one (the off-screen
    // platform's own) only the layout is checked.
    const QRect screen = window->screen()->availableGeometry();
    if (window->screen()->size().width() >= 1280 && window->screen()->size().height() >= 720) {
        EXPECT_LE(window->frameGeometry().width(), screen.width()) << name << " is wider than the screen";
        EXPECT_LE(window->frameGeometry().height(), screen.height()) << name << " is taller than the screen";
    }
    for (const std::string& problem : LayoutProblems(window)) ADD_FAILURE() << problem;
    const std::string shot = SaveScreenshot(window, name);
    std::printf("screenshot: %s\n", shot.c_str());
}

class ScreensTest : public ::testing::Test {
protected:
    void SetUp() override {
        settingsFile = TempDir() + "/screens-settings.reg";
        std::remove(settingsFile.c_str());
        forms = CreateStartupForms(TSettingsStore(settingsFile));
        form = forms->MainForm.get();
        Bytes data(size_t(75 * 200) * 2352);  // 200 s
        for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t((i / 4) % 97 * ((i / 1000000) % 2 ? 2 : 0));
        file = std::make_unique<TempFile>(Wav(2, 44100, 16, data));
    }
    void TearDown() override {
        form->Session().SetModified(false);
        forms.reset();
        std::remove(settingsFile.c_str());
    }
    std::string settingsFile;
    std::unique_ptr<TStartupForms> forms;
    TMainForm* form = nullptr;
    std::unique_ptr<TempFile> file;
};

TEST_F(ScreensTest, TheWindowAndEveryDialogAreUsable) {
    form->show();  // at the size and place a first start gives it
    form->OpenWaveFile(QString::fromStdString(file->path()));
    form->TrackCommands().SplitAt(75 * 60 * 2352);
    ExpectUsable(form, "main-window");
    // At its least size too: the splitter and panels still leave every control whole.
    form->resize(form->minimumSize());
    QCoreApplication::processEvents();
    ExpectUsable(form, "main-window-smallest");
    // The whole screen (Xvfb has no window manager to maximise it), in the review of the
    // split: the review bar over the ruler, the split beside the marker.
    form->setGeometry(form->screen()->availableGeometry());
    QCoreApplication::processEvents();
    form->TrackCommands().ReviewSplits1Click();
    ASSERT_TRUE(form->TrackCommands().Reviewing());
    ExpectUsable(form, "main-window-whole-screen-review");
    form->TrackCommands().EndReview();

    TSelectDirDlg* selectOutput = form->OutputCommands().SelectDirDlg();
    selectOutput->SetExportFormat(TExportFormat::Flac);
    TAboutBox about(form);
    const std::vector<std::pair<std::string, QWidget*>> dialogs = {
        {"recording-properties", form->RecordCommands().DlgRecord()},
        {"auto-split", form->TrackCommands().AutoCutDialog()},
        {"preferences", form->SettingsDialog()},
        {"select-output-flac", selectOutput},
        {"change-format", form->OutputCommands().AdjustFormatForm()},
        {"import-track-list", form->TrackCommands().TrackListDialog()},
        {"about", &about},
    };
    for (const auto& [name, dialog] : dialogs) {
        ASSERT_NE(dialog, nullptr) << name;
        ExpectUsable(dialog, name);
        dialog->hide();
    }
    // The auto-split's other mode shows more.
    form->TrackCommands().AutoCutDialog()->rbRelative->setChecked(true);
    ExpectUsable(form->TrackCommands().AutoCutDialog(), "auto-split-relative");
    form->TrackCommands().AutoCutDialog()->hide();
}

}  // namespace
