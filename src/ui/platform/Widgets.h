#pragma once
// Small controls of the main window: a paint box whose handlers the window sets, the black
// read-out panels, the marker's up/down pair.
#include <QFrame>
#include <QLabel>
#include <QWidget>
#include <functional>

class QToolButton;

namespace sw {


// A widget that only paints and takes the mouse through the handlers given to it.
class TPaintBox : public QWidget {
    Q_OBJECT
public:
    explicit TPaintBox(QWidget* parent = nullptr);
    std::function<void(QPainter&)> OnPaint;
    std::function<void(QMouseEvent*)> OnMouseDown;
    std::function<void(QMouseEvent*)> OnMouseMove;
    std::function<void(QMouseEvent*)> OnMouseUp;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

// A black panel with a small lime title above a right-aligned lime value. In a narrow window
// the value's font shrinks so that the widest value still shows whole.
class TReadout : public QFrame {
    Q_OBJECT
public:
    TReadout(const QString& title, const QString& value, QWidget* parent = nullptr);
    QLabel* Title;
    QLabel* Value;
    // The widest value any display mode shows.
    static constexpr const char* kWidestValue = "000-000:00.00";
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void TitleClicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QFont fValueFont;  // the full-size font
};

// Two stacked arrow buttons, as one control that can be enabled as a whole.
class TSpinButton : public QWidget {
    Q_OBJECT
public:
    explicit TSpinButton(QWidget* parent = nullptr);
    QToolButton* UpButton;
    QToolButton* DownButton;

signals:
    void UpClick();
    void DownClick();
};

}  // namespace sw
