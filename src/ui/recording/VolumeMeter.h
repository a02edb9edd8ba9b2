#pragma once
// TVolumeMeter: an input level as a horizontal bar with a peak-hold mark. The mark keeps the
// highest level given since a left click last cleared it. Window thread only.
#include <QColor>
#include <QWidget>
#include <cstdint>

class QPainter;

namespace sw {

class TVolumeMeter : public QWidget {
    Q_OBJECT
public:
    // Green bar, lime mark, black background; 64 x 16 pixels.
    explicit TVolumeMeter(QWidget* parent = nullptr);

    // The colours take effect at the next repaint.
    QColor BackColor() const { return FBackColor; }
    void SetBackColor(const QColor& color) { FBackColor = color; }
    QColor BarColor() const { return FBarColor; }
    void SetBarColor(const QColor& color) { FBarColor = color; }
    QColor PeakColor() const { return FPeakColor; }
    void SetPeakColor(const QColor& color) { FPeakColor = color; }

    // The level on the 16-bit sample scale; 32768 would fill the whole width. Raises the peak
    // mark and repaints.
    int16_t Volume() const { return FVolume; }
    void SetVolume(int16_t value);
    int16_t Peak() const { return FPeak; }
    // Pixels left free above and below the bar and the mark.
    int32_t BorderSize() const { return FBorderSize; }
    void SetBorderSize(int32_t value);
    // Clears the peak; the mark moves at the next repaint.
    void ResetPeak() { FPeak = 0; }

    // Draws the control over (0, 0, width, height).
    void Paint(QPainter& painter) const;

    QSize sizeHint() const override { return QSize(64, 16); }

    // Columns covered by the bar (or the column of the mark) for a level on a control w
    // pixels wide: level x w / 32768. A negative level (a buffer whose samples all lie below
    // zero) is a quiet one and gives 0.
    static int BarWidthOf(int16_t level, int width);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;  // MouseUp

private:
    QColor FBarColor;
    QColor FPeakColor;
    QColor FBackColor;
    int16_t FVolume = 0;
    int16_t FPeak = 0;
    int32_t FBorderSize = 0;
};

}  // namespace sw
