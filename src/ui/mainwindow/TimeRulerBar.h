#pragma once
// The time ruler over the zoomed view: ticks at round minutes:seconds.sectors that adapt to
// the zoom, their columns those of the zoomed view below it. Window thread only.
#include <QWidget>

namespace sw {

class TMainForm;

class TTimeRulerBar : public QWidget {
    Q_OBJECT
public:
    TTimeRulerBar(TMainForm& form, QWidget* parent);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TMainForm& fForm;
};

}  // namespace sw
