#pragma once
// The review pass's bar over the waveform views: "Split 4 of 11 at 12:31.40" and the keys.
// It holds the keyboard while the review runs (a click on it or R again brings it back) and
// hands each key to the track commands' review handlers. Window thread only.
#include <QFrame>

class QLabel;

namespace sw {

class TTrackCommands;

class TReviewBar : public QFrame {
    Q_OBJECT
public:
    TReviewBar(TTrackCommands& commands, QWidget* parent);
    void SetReadout(const QString& text);
    QLabel* lReview;

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    // Runs the review command of the key; false for a key the review does not take.
    bool RunKey(const QKeyEvent& key, bool run);

    TTrackCommands& fCommands;
};

}  // namespace sw
