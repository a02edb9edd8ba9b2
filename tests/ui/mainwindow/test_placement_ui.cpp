// The main window's placement on the real window: first start, the size, position and
// splitter positions kept from the last close, and a kept place that no screen holds.
#include <QApplication>
#include <QScreen>
#include <QSplitter>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdio>

#include "mainwindow/Startup.h"
#include "prefs/WindowPlacement.h"
#include "support/WavBytes.h"

using namespace sw;
using namespace swtest;

namespace {

// Runs the startup forms against a private settings file per test. Start can be called repeatedly
// on that file, so a second call plays the next launch and sees what the last close or
// WriteWindowPlacement left there.
class PlacementUiTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The running test's name goes into the file name, so two tests in this fixture never
        // share settings.
        settingsFile = TempDir() + "/placement-ui-" +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".reg";
        std::remove(settingsFile.c_str());
    }
    void TearDown() override {
        forms.reset();
        std::remove(settingsFile.c_str());
    }
    TMainForm& Start() {
        // Without this, the assignment below would build the new forms while the old ones still
        // exist. It also ends the life of any TMainForm reference an earlier Start returned.
        forms.reset();
        forms = CreateStartupForms(TSettingsStore(settingsFile));
        forms->MainForm->show();
        // EXPECT, because ASSERT_* cannot be used in a function that returns a value.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(forms->MainForm.get()));
        return *forms->MainForm;
    }
    static QRect Available() { return QGuiApplication::primaryScreen()->availableGeometry(); }
    static QRect FirstStart() {
        const TScreenRect a = FirstStartArea({Available().x(), Available().y(), Available().width(),
                                              Available().height()}, 545, 544);
        return QRect(a.Left, a.Top, a.Width, a.Height);
    }

    std::string settingsFile;
    std::unique_ptr<TStartupForms> forms;
};

TEST_F(PlacementUiTest, FirstStartSuitsTheScreen) {
    TMainForm& form = Start();
    EXPECT_EQ(form.geometry(), FirstStart());
    EXPECT_GE(form.width(), 545);
    EXPECT_GE(form.height(), 544);
}

TEST_F(PlacementUiTest, SizePositionAndSplitterComeBackAsLeft) {
    TMainForm& form = Start();
    const QRect left(Available().x() + 20, Available().y() + 10, 620, 560);
    form.setGeometry(left);
    QApplication::processEvents();
    form.Splitter2->setSizes({300, 200});
    QApplication::processEvents();
    // Read back rather than assuming 300 and 200, since QSplitter fits the requested sizes to the
    // room it has.
    const QList<int> splitter = form.Splitter2->sizes();
    ASSERT_TRUE(form.close());

    TMainForm& again = Start();
    EXPECT_EQ(again.geometry(), left);
    EXPECT_EQ(again.Splitter2->sizes(), splitter);
}

TEST_F(PlacementUiTest, KeptPlaceNoScreenHoldsGivesTheFirstStartSize) {
    const QRect a = Available();
    // The first place lies wholly past the right edge; the second starts on the screen but is 300
    // pixels too wide.
    for (const TScreenRect& kept : {TScreenRect{a.right() + 100, a.y(), 600, 500},
                                    TScreenRect{a.x(), a.y(), a.width() + 300, 500}}) {
        WriteWindowPlacement(TSettingsStore(settingsFile), TWindowPlacement{kept, false, 300, 100});
        TMainForm& form = Start();
        EXPECT_EQ(form.geometry(), FirstStart()) << kept.Left << "," << kept.Width;
    }
}

}  // namespace
