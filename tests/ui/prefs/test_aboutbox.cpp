// The About box on the offscreen platform: its texts, its look, and a fresh box for each use.
#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include <sys/utsname.h>

#include "prefs/About.h"
#include "support/ModalAnswer.h"

namespace {

using sw::TAboutBox;

// An unset and an empty SW_TEST_TMP both fall back to /tmp. The null check comes first, because
// tmp[0] may only be read when the variable exists.
std::string ScratchFolder() {
    const char* tmp = std::getenv("SW_TEST_TMP");
    return tmp && tmp[0] ? tmp : "/tmp";
}

// Returns null for a modal of another type, after recording a failure and closing it. The close
// lets the waiting exec() return, so the test fails instead of hanging; callers must check for
// null.
TAboutBox* ExpectAboutBox(QWidget* modal) {
    auto* box = qobject_cast<TAboutBox*>(modal);
    if (!box) {
        ADD_FAILURE() << "unexpected modal " << modal->metaObject()->className();
        modal->close();
    }
    return box;
}

TEST(AboutBoxTest, LabelsAndCaption) {
    // The expected platform texts come from the running kernel through uname, not from fixed
    // strings, so the test holds on whatever machine runs it.
    struct utsname names {};
    ASSERT_EQ(::uname(&names), 0);
    TAboutBox box(nullptr);
    EXPECT_EQ(box.windowTitle(), "About Splicewell Editor");
    EXPECT_EQ(box.objectName(), "AboutBox");
    EXPECT_EQ(box.Label1->text(), "Splicewell");
    EXPECT_EQ(box.ProductName->text(), "Splicewell Audio Editor");
    EXPECT_EQ(box.Version->text(), "Version 1.5");
    EXPECT_EQ(box.Label4->text(), "Operating system:");
    EXPECT_EQ(box.lPlatform->text().toStdString(), names.sysname);
    EXPECT_EQ(box.Label5->text(), "Kernel release:");
    EXPECT_EQ(box.lBuild->text().toStdString(), names.release);
    EXPECT_EQ(box.OKButton->text(), "OK");
    EXPECT_TRUE(box.OKButton->isDefault());
    // findChild searches by object name through all nesting levels, so this checks the names
    // without depending on which panel holds which widget.
    for (const char* name : {"Panel1", "Label1", "ProgramIcon", "ProductName", "Version", "Label4",
                             "lPlatform", "Label5", "lBuild", "OKButton"})
        EXPECT_NE(box.findChild<QWidget*>(name), nullptr) << name;
}

TEST(AboutBoxTest, BannerIconAndBevels) {
    TAboutBox box(nullptr);
    const QFont banner = box.Label1->font();
    // pixelSize() gives -1 for a font sized in points, so this also requires the banner to be
    // sized in pixels.
    EXPECT_EQ(banner.pixelSize(), 64);
    EXPECT_EQ(banner.family(), "Arial");
    EXPECT_EQ(box.Label1->palette().color(QPalette::WindowText), QColor(128, 128, 0));
    // Behind the items: the bottom of its panel's stack, its box reaching up behind the top row
    // (its letters start below the version line, so both stay legible).
    QWidget* inner = box.Label1->parentWidget();
    // Qt keeps sibling widgets in stacking order in the parent's child list, bottom first. Only
    // direct children are asked for, as deeper widgets have no place in this stack.
    QList<QWidget*> stack = inner->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    ASSERT_FALSE(stack.isEmpty());
    EXPECT_EQ(stack.first(), box.Label1);
    EXPECT_LT(box.Label1->y(),
              std::max(box.Version->geometry().bottom(), box.ProgramIcon->geometry().bottom()));
    EXPECT_LT(box.Label1->y(), box.Label4->y());

    EXPECT_EQ(box.ProgramIcon->size(), QSize(41, 41));
    EXPECT_TRUE(box.ProgramIcon->hasScaledContents());
    EXPECT_FALSE(box.ProgramIcon->pixmap().isNull());
    EXPECT_LT(box.ProgramIcon->x(), box.ProductName->x());
    EXPECT_GT(box.Version->y(), box.ProductName->y());
    EXPECT_GT(box.Label4->y(), box.Version->y());
    EXPECT_GT(box.Label5->y(), box.Label4->y());
    EXPECT_GT(box.lPlatform->x(), box.Label4->geometry().right());
    EXPECT_EQ(box.lPlatform->y(), box.Label4->y());
    EXPECT_EQ(box.lBuild->y(), box.Label5->y());

    EXPECT_EQ(box.Panel1->frameShape(), QFrame::Panel);
    EXPECT_EQ(box.Panel1->frameShadow(), QFrame::Sunken);
    // The parent is known only as a QWidget; the cast gives access to its frame settings, and the
    // ASSERT guards the dereferences that follow.
    auto* raised = qobject_cast<QFrame*>(inner);
    ASSERT_NE(raised, nullptr);
    EXPECT_EQ(raised->parentWidget(), box.Panel1);
    EXPECT_EQ(raised->frameShape(), QFrame::Panel);
    EXPECT_EQ(raised->frameShadow(), QFrame::Raised);
    EXPECT_GT(box.OKButton->y(), box.Panel1->geometry().bottom());
}

TEST(AboutBoxTest, ProgramIconDrawsAtAnySize) {
    // 41 is the size the box itself shows; 16 and 64 try the drawing below and above it.
    for (int size : {16, 41, 64}) {
        const QImage icon = TAboutBox::ProgramIconPixmap(size).toImage();
        // This has to stop the test on a wrong size, since the loops below read pixels up to size
        // - 1 in both directions.
        ASSERT_EQ(icon.size(), QSize(size, size));
        // Some green of the waveform and some yellow of the cut line.
        bool green = false, yellow = false;
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                const QColor c = icon.pixelColor(x, y);
                // Green needs red below 100 and yellow needs red above 200, so one pixel cannot
                // satisfy both tests.
                green = green || (c.green() > 150 && c.red() < 100 && c.blue() < 100);
                yellow = yellow || (c.red() > 200 && c.green() > 200 && c.blue() < 100);
            }
        }
        EXPECT_TRUE(green) << size;
        EXPECT_TRUE(yellow) << size;
    }
}

TEST(AboutBoxTest, FixedSizeCentredOkHasFocusAndGrabLooksRight) {
    TAboutBox box(nullptr);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    box.activateWindow();
    QApplication::processEvents();
    EXPECT_EQ(box.minimumSize(), box.maximumSize());
    EXPECT_EQ(box.size(), box.minimumSize());
    // focusWidget() names the child that gets the focus when the window is active, so the check
    // does not depend on the platform really activating the window.
    EXPECT_EQ(box.focusWidget(), box.OKButton);

    const QRect screen = box.screen()->availableGeometry();
    const QPoint offCentre = box.frameGeometry().center() - screen.center();
    // The distance is |x| + |y|, so an offset of (1, -2) counts as 3. The small allowance covers
    // halved odd sizes and frame rounding.
    EXPECT_LE(offCentre.manhattanLength(), 4);

    const QPixmap shot = box.grab();
    // Equal sizes mean one image pixel per widget pixel, which the banner scan below relies on
    // when it uses widget coordinates in the image.
    ASSERT_EQ(shot.size(), box.size());
    // Room for the 64-pixel banner, two system lines and the button.
    EXPECT_GE(shot.width(), box.Label1->width());
    EXPECT_GE(shot.height(), 64 + 2 * box.Label4->height() + box.OKButton->height());
    EXPECT_LE(shot.width(), 800);
    EXPECT_LE(shot.height(), 600);
    // The banner shows olive.
    const QImage image = shot.toImage();
    // The label sits inside nested panels, so its corner is mapped to dialog coordinates before it
    // is used in the grabbed image.
    const QRect banner(box.Label1->mapTo(&box, QPoint()), box.Label1->size());
    int olive = 0;
    for (int y = banner.top(); y <= banner.bottom(); ++y)
        for (int x = banner.left(); x <= banner.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Each matching pixel adds 1. The band around (128, 128, 0) runs from 101 to 159 for
            // red and green, leaving room for smoothed letter edges.
            olive += (c.red() > 100 && c.red() < 160 && c.green() > 100 && c.green() < 160 && c.blue() < 40);
        }
    EXPECT_GT(olive, 200);
    EXPECT_TRUE(shot.save(QString::fromStdString(ScratchFolder() + "/about-box.png")));
}

TEST(AboutBoxTest, OkClosesWithOk) {
    TAboutBox box(nullptr);
    // The answer is set up before exec(), which blocks in its own event loop until the dialog
    // closes.
    swtest::AnswerNextModal([](QWidget* modal) {
        if (TAboutBox* b = ExpectAboutBox(modal)) QTest::mouseClick(b->OKButton, Qt::LeftButton);
    });
    EXPECT_EQ(box.exec(), QDialog::Accepted);
}

TEST(AboutBoxTest, EnterPressesOk) {
    TAboutBox box(nullptr);
    // The key goes to the dialog, not to the button, so it is the dialog's handling of Enter that
    // has to reach OK.
    swtest::AnswerNextModal([](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Return); });
    EXPECT_EQ(box.exec(), QDialog::Accepted);
}

TEST(AboutBoxTest, ExecuteMakesAFreshBoxEachTimeAndFreesIt) {
    QWidget owner;
    owner.show();
    int made = 0;
    int freed = 0;
    int boxesDuring = -1;
    for (int use = 0; use < 3; ++use) {
        swtest::AnswerNextModal([&, use](QWidget* modal) {
            TAboutBox* box = ExpectAboutBox(modal);
            if (!box) return;
            ++made;
            // Counted while the box is open: a box left over from an earlier use would still be a
            // child of owner and make this 2 or more.
            boxesDuring = int(owner.findChildren<TAboutBox*>().size());
            EXPECT_EQ(box->parentWidget(), &owner) << "owned by the main window";
            QObject::connect(box, &QObject::destroyed, [&freed] { ++freed; });
            // By OK, by the close box, by Escape.
            if (use == 0)
                QTest::mouseClick(box->OKButton, Qt::LeftButton);
            else if (use == 1)
                box->close();
            else
                QTest::keyClick(box, Qt::Key_Escape);
        });
        TAboutBox::Execute(&owner);
        EXPECT_EQ(boxesDuring, 1) << "use " << use;
        // Checked straight after Execute returns, with no events processed in between, so the box
        // must already be destroyed by then, whichever way it was closed.
        EXPECT_EQ(freed, use + 1) << "freed after use " << use;
        EXPECT_TRUE(owner.findChildren<TAboutBox*>().isEmpty());
    }
    EXPECT_EQ(made, 3);
}

}  // namespace
