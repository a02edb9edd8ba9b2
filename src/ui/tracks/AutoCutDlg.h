#pragma once
// The Auto-Split options dialog TAutoCutDlg: the silence level, the minimum silence and the
// split's place inside it. Created once at start-up, so the values stay as the user left them
// until the program ends (they are not stored). Window thread only.
#include <QDialog>
#include <cstdint>
#include <functional>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QSpinBox;

namespace sw {

class TAutoCutDlg : public QDialog {
    Q_OBJECT
public:
    // autoSplit runs one auto-split (the main window's AutoSplit).
    using TAutoSplit = std::function<void(int16_t lo, int16_t hi, int relpos, uint32_t minRun)>;
    TAutoCutDlg(QWidget* parent, TAutoSplit autoSplit);

    // OK and Apply: reads the three controls and runs the auto-split.
    void btnApplyClick();
    void eLevelChange();
    void tbRelPosChange();
    void btnHelpClick();

    static constexpr int kHelpContext = 2001;

    QGroupBox* GroupBox1;
    QLabel* Label1;
    QLineEdit* eLevel;  // the text field of udLevel
    QSpinBox* udLevel;
    QLabel* lPercent;
    QLabel* Label2;
    QLineEdit* eTime;  // the text field of udTime
    QSpinBox* udTime;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* Label5;
    QSlider* tbRelPos;
    QLabel* lRelPos;
    QPushButton* btnOk;
    QPushButton* btnApply;
    QPushButton* btnHelp;
    QPushButton* btnCancel;

protected:
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;

private:
    // F1: the help context of the focused field, else the dialog's.
    void FieldHelp();

    TAutoSplit fAutoSplit;
};

// The level as a percentage of full scale, "%3.2f%" of level / 327.67: 512 gives "1.56%".
QString LevelPercentText(int level);

}  // namespace sw
