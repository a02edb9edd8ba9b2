// The program's message boxes: wide enough for their titles, with the buttons and the default
// they were given, and the button pressed coming back.
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "platform/AppServices.h"
#include "support/ModalAnswer.h"

namespace {

using sw::ShowMessageBox;

// What the callback copies out of the open box. The checks run after ShowMessageBox has returned,
// when the box may be gone, so they read these values and not the widget.
struct SeenBox {
    int width = 0;
    QString title;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
};

TEST(MessageBoxes, ShortMessagesStillShowTheWholeTitle) {
    struct Case {
        const char* title;
        const char* text;
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton byDefault;
        QMessageBox::StandardButton press;
    };
    const Case cases[] = {
        {"Splicewell Editor", "Ok", QMessageBox::Ok, QMessageBox::NoButton, QMessageBox::Ok},
        {"Confirm", "?", QMessageBox::Yes | QMessageBox::No, QMessageBox::No, QMessageBox::Yes},
        {"Confirm", "Save?", QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Cancel,
         QMessageBox::No},
        {"A title much longer than any message the box would hold on its own", "x", QMessageBox::Ok,
         QMessageBox::Ok, QMessageBox::Ok},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        SeenBox seen;
        // Set up before ShowMessageBox because that call waits until the box is answered; the
        // callback runs inside the call and fills seen by reference.
        swtest::AnswerNextModal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            seen.width = box->width();
            seen.title = box->windowTitle();
            seen.buttons = box->standardButtons();
            // defaultButton() is null when the box has none, and then the field keeps NoButton.
            if (auto* d = box->defaultButton()) seen.defaultButton = box->standardButton(d);
            // The click closes the box and gives its result; without it ShowMessageBox would go on
            // waiting.
            box->button(c.press)->click();
        });
        const auto pressed = ShowMessageBox(nullptr, QMessageBox::Information, c.title, c.text, c.buttons, c.byDefault);
        EXPECT_EQ(pressed, c.press);
        EXPECT_EQ(seen.title, c.title);
        EXPECT_EQ(seen.buttons, c.buttons);
        // A NoButton row leaves the default to Qt, so there is no given value to compare with.
        if (c.byDefault != QMessageBox::NoButton) {
            EXPECT_EQ(seen.defaultButton, c.byDefault);
        }
        EXPECT_GE(seen.width, sw::MessageBoxWidthFor(c.title));
    }
}

TEST(MessageBoxes, TheWidthAllowsForTheTitleBar) {
    // A title's width grows with the title and leaves room for the title bar's own parts.
    const QFontMetrics metrics(QApplication::font("QMessageBox"));
    // The floor is the title's text in the message box font plus 100 pixels; the width must be
    // more than that, not equal to it.
    EXPECT_GT(sw::MessageBoxWidthFor("Splicewell Editor"), metrics.horizontalAdvance("Splicewell Editor") + 100);
    EXPECT_GT(sw::MessageBoxWidthFor("Splicewell Editor, a longer title"), sw::MessageBoxWidthFor("Splicewell Editor"));
}

TEST(MessageBoxes, EscapeGivesTheEscapeButton) {
    // Qt treats a single button with the No role as the escape button when there is no Cancel, so
    // with Yes and No the key has to give No.
    swtest::AnswerNextModal([](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Escape); });
    EXPECT_EQ(ShowMessageBox(nullptr, QMessageBox::Question, "Confirm", "Go on?", QMessageBox::Yes | QMessageBox::No,
                             QMessageBox::No),
              QMessageBox::No);
}

}  // namespace
