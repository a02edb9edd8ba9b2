#pragma once
// A track colour's panel in the Preferences dialog. Window thread only.
#include <QColor>
#include <QPushButton>

namespace sw {

// A coloured panel with a caption; a click (or its Alt shortcut) reports Clicked.
class TColorPanel : public QPushButton {
    Q_OBJECT
public:
    TColorPanel(const QString& caption, QWidget* parent);
    QColor Color() const { return FColor; }
    void SetColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor FColor;
};

}  // namespace sw
