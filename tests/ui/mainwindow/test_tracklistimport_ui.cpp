// File > Import track list on the real window: the dialog reads what is pasted or read from a
// file, shows the lines it cannot read, and its OK splits and names the open side.
#include <QApplication>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/TrackListView.h"
#include "mainwindow/Main.h"
#include "support/EditorFormsTest.h"
#include "support/ModalAnswer.h"
#include "support/RecordSide.h"
#include "tracks/TimeText.h"
#include "tracks/TrackListDlg.h"

using namespace sw;
using namespace swtest;

namespace {

// One generated side and its wave file serve the whole suite, so the tests must only read them.
// What a test changes lives in the form and its dialog.
class TrackListImportTest : public EditorFormsTest {
protected:
    // The side is opened over unsaved splits between the tests' steps without the question.
    TrackListImportTest() { confirmChanges = false; }

    static void SetUpTestSuite() {
        side = new TRecordSide(MakeRecordSide(ShortSideRecipe(103, 22050, 1, 16)));
        path = new std::string(TempDir() + "/import-ui-side.wav");
        WriteRecordSide(*side, path->c_str());
    }
    // The file has to be removed before path is deleted, since remove still reads the string.
    static void TearDownTestSuite() {
        std::remove(path->c_str());
        delete side;
        delete path;
    }

    // The side's list as a sleeve prints it: from the middle of one gap to the next.
    static std::string SleeveText() {
        // Each neighbouring pair of edges bounds one track, so n + 1 edges give n lines. Testing k
        // + 1 < size() also keeps an empty vector from wrapping the unsigned count.
        const std::vector<double> edges = SleeveEdges(*side);
        std::string text = "Tracklist\n";
        for (size_t k = 0; k + 1 < edges.size(); ++k) {
            // The length is rounded before it is split into minutes and seconds, so the seconds
            // never reach 60: 179.6 becomes 180 and prints as 3:00, not 2:60.
            const long seconds = std::lround(edges[k + 1] - edges[k]);
            text += std::to_string(k + 1) + ". Song " + std::to_string(k + 1) + " (" + std::to_string(seconds / 60) +
                    ":" + TwoDigits(int(seconds % 60)) + ")\n";
        }
        return text;
    }

    static TRecordSide* side;
    static std::string* path;
};

TRecordSide* TrackListImportTest::side = nullptr;
std::string* TrackListImportTest::path = nullptr;

TEST_F(TrackListImportTest, OkSplitsAndNamesTheSideAfterThePastedList) {
    form->OpenWaveFile(QString::fromStdString(*path));
    // Gaps lie only between tracks, so n gaps separate n + 1 tracks.
    const size_t tracks = side->Gaps.size() + 1;
    // The callback fills this in while the dialog is open, and the test checks it afterwards.
    // okWhileBroken starts as true so that a callback that stops early fails the check.
    struct Seen {
        QString broken, good;
        bool okWhileBroken = true;
    } seen;
    // The answer is set up before the command is triggered, because the modal dialog holds up the
    // test until it is closed. An ASSERT in here leaves only the lambda, not the test.
    auto done = AnswerNextModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<TTrackListDlg*>(modal);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->seWindow->value(), 10.0);
        dialog->SetText("1. Song 1 (3:00)\n2. Song 2\n3. Song 3 (3:61)\n");
        seen.broken = dialog->lResult->text();
        seen.okWhileBroken = dialog->btnOk->isEnabled();
        QTest::mouseClick(dialog->btnOk, Qt::LeftButton);  // refused: the dialog stays
        EXPECT_TRUE(dialog->isVisible());
        dialog->SetText(QString::fromStdString(SleeveText()));
        seen.good = dialog->lResult->text();
        QTest::mouseClick(dialog->btnOk, Qt::LeftButton);
    });
    form->TrackCommands().Importtracklist1->trigger();
    ASSERT_TRUE(*done);
    EXPECT_EQ(seen.broken.toStdString(),
              "Line 2: no length (m:ss or h:mm:ss) at the end of \"2. Song 2\"\nLine 3: the seconds of 3:61 are above 59");
    EXPECT_FALSE(seen.okWhileBroken);
    EXPECT_TRUE(seen.good.startsWith(QString("%1 tracks, ").arg(tracks))) << seen.good.toStdString();

    ASSERT_EQ(form->Session().Tracks().Count(), tracks);
    // Start counts bytes while the gaps are measured in sectors, hence the division. It drops the
    // fraction, so the bounds are widened to whole sectors: a gap from 100.4 to 150.2 accepts 100
    // to 151.
    const uint32_t sector = form->Session().Doc().FSectorBytes;
    for (size_t k = 0; k < tracks; ++k) {
        EXPECT_EQ(test::ListText(form->TrackList, int(k), 0).toStdString(), "Song " + std::to_string(k + 1));
        EXPECT_FALSE(form->Session().Tracks().Row(k).Data.Doubtful) << k;
        // The first track has no gap before it, and k - 1 would wrap around.
        if (k == 0) continue;
        const uint32_t start = form->TrackCommands().TrackAt(int(k))->Start / sector;
        EXPECT_GE(start, std::floor(side->Gaps[k - 1].First)) << k;
        EXPECT_LE(start, std::ceil(side->Gaps[k - 1].End)) << k;
    }
    EXPECT_TRUE(form->windowTitle().endsWith("*"));
    EXPECT_TRUE(form->StatusLine->currentMessage().startsWith("Track list: ")) << form->StatusLine->currentMessage().toStdString();

    // Cancel changes nothing; the text pasted last is still there for the next import.
    done = AnswerNextModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<TTrackListDlg*>(modal);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->teList->toPlainText().toStdString(), SleeveText());
        dialog->SetText("Other 1:00\nList 2:00\n");
        QTest::mouseClick(dialog->btnCancel, Qt::LeftButton);
    });
    form->TrackCommands().Importtracklist1->trigger();
    ASSERT_TRUE(*done);
    EXPECT_EQ(form->Session().Tracks().Count(), tracks);
}

TEST_F(TrackListImportTest, AFileReadsIntoTheBoxAndAFileThatCannotBeReadSaysWhy) {
    TTrackListDlg* dialog = form->TrackCommands().TrackListDialog();
    // Tabs, side labels and CRLF endings must all stay out of the parsed name. The lengths add up
    // as 3:01 + 4:00 = 7:01.
    const std::string text = "A1\tOpening\t3:01\r\nA2\tClosing\t4:00\r\n";
    TempFile file(Bytes(text.begin(), text.end()), ".txt");
    ASSERT_TRUE(dialog->ReadFile(QString::fromStdString(file.path())));
    ASSERT_EQ(dialog->Parsed().Tracks.size(), 2u);
    EXPECT_EQ(dialog->Parsed().Tracks[1].Name, "Closing");
    EXPECT_EQ(dialog->lResult->text(), "2 tracks, 7:01 in all.");
    EXPECT_TRUE(dialog->btnOk->isEnabled());
    const QString missing = QString::fromStdString(TempDir() + "/no-such-list.txt");
    EXPECT_FALSE(dialog->ReadFile(missing));
    EXPECT_TRUE(dialog->lResult->text().startsWith("Cannot read " + missing + ": ")) << dialog->lResult->text().toStdString();
    // Without a document the command does nothing.
    form->TrackCommands().Importtracklist1->trigger();
    // No answer was set up for this trigger, so it has to return without opening the dialog.
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(form->Session().Tracks().Count(), 0u);
}

}  // namespace
