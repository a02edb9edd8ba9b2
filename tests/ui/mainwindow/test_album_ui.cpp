// The album on the real window: File > Album... sets the album's fields through the session
// (one undo step), the track list's Artist column shows while a track has an artist and takes
// one typed into it, and Tools > Levels... lists each checked track's levels.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "mainwindow/Main.h"
#include "support/EditorFormsTest.h"
#include "support/ModalAnswer.h"
#include "support/TrackListView.h"
#include "tracks/AlbumDlg.h"
#include "tracks/LevelsDlg.h"
#include "tracks/TrackCommands.h"

using namespace sw;
using namespace swtest;

namespace {

class AlbumUITest : public EditorFormsTest {
protected:
    AlbumUITest() { confirmChanges = false; }
    void SetUp() override {
        EditorFormsTest::SetUp();
        // Two tracks of a tone at two levels, 4 s each.
        Bytes data;
        for (int track = 0; track < 2; ++track)
            for (uint32_t i = 0; i < 4 * 44100; ++i) {
                const double v = (track ? 0.5 : 0.1) * std::sin(2 * M_PI * 1000.0 * i / 44100.0);
                for (int c = 0; c < 2; ++c) Put16(data, uint16_t(int16_t(std::lround(v * 32767))));
            }
        file = std::make_unique<TempFile>(Wav(2, 44100, 16, data));
        form->OpenWaveFile(QString::fromStdString(file->path()));
        form->TrackCommands().SplitAt(300 * 2352);
    }
    bool ArtistColumnShown() {
        QApplication::processEvents();  // the column is looked at once the events are done
        return !form->TrackList->isColumnHidden(3);
    }

    std::unique_ptr<TempFile> file;
};

TEST_F(AlbumUITest, TheAlbumDialogSetsTheAlbumAsOneStep) {
    TAlbum before;
    before.Title = "Old";
    before.Catalog = "0724354771623";  // not in the dialog: it stays
    form->Session().SetAlbum(before);
    auto done = AnswerNextModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<TAlbumDlg*>(modal);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->edTitle->text(), "Old");
        EXPECT_EQ(dialog->lCover->text(), "No cover: none is chosen or beside the recording.");
        dialog->edTitle->setText("Two Sides");
        dialog->edArtist->setText("The Band");
        dialog->edDate->setText("1979");
        dialog->seDisc->setValue(2);
        dialog->seDiscTotal->setValue(1);  // below the disc: taken as the disc
        dialog->seFirstTrack->setValue(7);
        dialog->edCover->setText("/covers/front.png");
        EXPECT_EQ(dialog->lCover->text(), "FLAC tracks embed front.png.");
        QTest::mouseClick(dialog->btnOk, Qt::LeftButton);
    });
    form->TrackCommands().Album1->trigger();
    ASSERT_TRUE(*done);
    const TAlbum& album = form->Session().Album();
    EXPECT_EQ(album.Title, "Two Sides");
    EXPECT_EQ(album.Artist, "The Band");
    EXPECT_EQ(album.Date, "1979");
    EXPECT_EQ(album.DiscNumber, 2);
    EXPECT_EQ(album.DiscTotal, 2);
    EXPECT_EQ(album.FirstTrack, 7);
    EXPECT_EQ(album.CoverPath, "/covers/front.png");
    EXPECT_EQ(album.Catalog, "0724354771623");
    EXPECT_EQ(form->Session().UndoCaption(), "Album");
    form->Session().Undo();
    EXPECT_EQ(form->Session().Album(), before);

    // Cancel changes nothing.
    done = AnswerNextModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<TAlbumDlg*>(modal);
        ASSERT_NE(dialog, nullptr);
        dialog->edTitle->setText("Not this");
        QTest::mouseClick(dialog->btnCancel, Qt::LeftButton);
    });
    form->TrackCommands().Album1->trigger();
    ASSERT_TRUE(*done);
    EXPECT_EQ(form->Session().Album(), before);
}

TEST_F(AlbumUITest, TheArtistColumnShowsWhileATrackHasAnArtistAndTakesOneTyped) {
    EXPECT_FALSE(ArtistColumnShown());
    TTrackTags guest;
    guest.Artist = "A Guest";
    form->Session().SetTrackTags(1, guest);
    EXPECT_TRUE(ArtistColumnShown());
    EXPECT_EQ(test::ListText(form->TrackList, 1, 3), "A Guest");

    // Typed into the column of the first track, through the delegate as the user's edit.
    const QModelIndex first = test::ListIndex(form->TrackList, 0, 3);
    form->TrackList->setCurrentIndex(first);
    form->TrackList->edit(first);
    QLineEdit* editor = nullptr;
    for (QLineEdit* e : form->TrackList->viewport()->findChildren<QLineEdit*>())
        if (!e->isHidden()) editor = e;
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, "The Band");
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(form->Session().Tracks().Row(0).Tags().Artist, "The Band");
    EXPECT_EQ(form->Session().UndoCaption(), "Track Artist");

    // Undone both, no track has one: the column goes.
    form->Session().Undo();
    form->Session().Undo();
    EXPECT_FALSE(ArtistColumnShown());
    // The pop-up's Track artist shows it for the first one.
    test::ListSelect(form->TrackList, 0);
    form->TrackCommands().Trackartist1->trigger();
    EXPECT_FALSE(form->TrackList->isColumnHidden(3));
}

TEST_F(AlbumUITest, LevelsListsEachCheckedTrack) {
    form->Session().SetChecked(0, false);
    form->TrackCommands().SplitAt(600 * 2352);
    auto done = AnswerNextModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<TLevelsDlg*>(modal);
        ASSERT_NE(dialog, nullptr);
        ASSERT_EQ(dialog->tvLevels->rowCount(), 2);
        EXPECT_TRUE(dialog->tvLevels->item(0, 0)->text().endsWith("02")) << dialog->tvLevels->item(0, 0)->text().toStdString();
        EXPECT_TRUE(dialog->tvLevels->item(0, 1)->text().endsWith(" LUFS"));
        EXPECT_EQ(dialog->tvLevels->item(0, 2)->text(), "-6.0 dBTP");
        EXPECT_EQ(dialog->tvLevels->item(0, 3)->text(), "0");
        dialog->reject();
    });
    form->TrackCommands().Levels1->trigger();
    ASSERT_TRUE(*done);
}

}  // namespace
