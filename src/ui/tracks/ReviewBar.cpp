/*
 * Turns key presses on the bar into calls of the track commands' review handlers. The same switch
 * of keys serves twice: on a shortcut override it only tells whether the key is taken, and on the
 * key press after it the command runs. The bar keeps no state of the review itself; the track
 * commands set its read-out and show, focus and hide it.
 */
#include "tracks/ReviewBar.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>

#include "tracks/TrackCommands.h"

namespace sw {

TReviewBar::TReviewBar(TTrackCommands& commands, QWidget* parent) : QFrame(parent), fCommands(commands) {
    setObjectName("ReviewBar");
    setFrameShape(QFrame::StyledPanel);
    setFocusPolicy(Qt::StrongFocus);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 2, 6, 2);
    lReview = new QLabel(this);
    lReview->setObjectName("lReview");
    QFont bold = lReview->font();
    bold.setBold(true);
    lReview->setFont(bold);
    row->addWidget(lReview);
    auto* keys = new QLabel(
        "Enter/Right accept, Left back, Alt+Left/Right move a sector (Shift: a second), Del delete, Esc end",
        this);
    keys->setObjectName("lReviewKeys");
    row->addWidget(keys, 1);
    hide();
}

void TReviewBar::SetReadout(const QString& text) { lReview->setText(text); }

bool TReviewBar::RunKey(const QKeyEvent& key, bool run) {
    // Only these four modifiers count, so the keypad flag Qt sets for the keypad's Enter still
    // leaves mods equal to NoModifier and the key plain.
    const Qt::KeyboardModifiers mods =
        key.modifiers() & (Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier | Qt::MetaModifier);
    const bool alt = mods == Qt::AltModifier;
    const bool shiftAlt = mods == (Qt::ShiftModifier | Qt::AltModifier);
    const bool plain = mods == Qt::NoModifier;
    // Answers true even when run is false, since a key with a move on it is taken either way.
    const auto move = [&](int64_t sectors) {
        if (run) fCommands.ReviewMove(sectors);
        return true;
    };
    switch (key.key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (!plain) return false;
            if (run) fCommands.ReviewAccept();
            return true;
        case Qt::Key_Right:
            if (alt) return move(1);
            if (shiftAlt) return move(int64_t(kSectorsPerSecond));
            if (!plain) return false;
            if (run) fCommands.ReviewAccept();
            return true;
        case Qt::Key_Left:
            if (alt) return move(-1);
            if (shiftAlt) return move(-int64_t(kSectorsPerSecond));
            if (!plain) return false;
            if (run) fCommands.ReviewBack();
            return true;
        case Qt::Key_Delete:
            if (!plain) return false;
            if (run) fCommands.ReviewDelete();
            return true;
        // Esc is taken whatever modifiers are held, unlike the keys above, which give false for a
        // combination they do not know.
        case Qt::Key_Escape:
            if (run) fCommands.EndReview();
            return true;
        default: return false;
    }
}

bool TReviewBar::event(QEvent* event) {
    // The review's keys come here before any of the window's shortcuts for the same keys.
    if (event->type() == QEvent::ShortcutOverride && RunKey(*static_cast<QKeyEvent*>(event), false)) {
        // An accepted override makes Qt send the key as an ordinary key press, and keyPressEvent
        // then runs the command. Running it here as well would do it twice.
        event->accept();
        return true;
    }
    return QFrame::event(event);
}

void TReviewBar::keyPressEvent(QKeyEvent* event) {
    if (RunKey(*event, true))
        event->accept();
    else
        QFrame::keyPressEvent(event);
}

void TReviewBar::mousePressEvent(QMouseEvent* event) {
    setFocus(Qt::MouseFocusReason);
    QFrame::mousePressEvent(event);
}

}  // namespace sw
