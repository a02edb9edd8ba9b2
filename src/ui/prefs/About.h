#pragma once
// The About box TAboutBox: program name and version, and the operating system it runs on.
// Made fresh for each use and freed after it. Window thread only.
#include <QDialog>
#include <QPixmap>

class QFrame;
class QLabel;
class QPushButton;

namespace sw {

class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget* owner);

    // The About command: a fresh box owned by owner, shown modally and freed afterwards, also
    // when showing it throws.
    static void Execute(QWidget* owner);

    // The program icon (a waveform with a cut line) at size × size pixels.
    static QPixmap ProgramIconPixmap(int size);

    // Fills lPlatform and lBuild.
    void FormCreate();

    QFrame* Panel1;  // the bevelled panel (outer lowered frame; the items are on its inner one)
    QLabel* Label1;
    QLabel* ProgramIcon;
    QLabel* ProductName;
    QLabel* Version;
    QLabel* Label4;
    QLabel* lPlatform;
    QLabel* Label5;
    QLabel* lBuild;
    QPushButton* OKButton;

protected:
    void showEvent(QShowEvent* event) override;
};

}  // namespace sw
