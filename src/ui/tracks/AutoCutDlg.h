#pragma once
// The Auto-Split options dialog TAutoCutDlg, in two modes: "Fixed level" (the silence level,
// the minimum silence and the split's place inside it) and "Relative to noise" (gaps found
// against the recording's noise floor, with the floor and an explanation shown after each
// run). Created once at start-up, so the values stay as the user left them until the program
// ends (they are not stored). Window thread only.
#include <QDialog>
#include <cstdint>
#include <functional>

#include "platform/HelpContexts.h"
#include "tracks/LiveSplitFinder.h"
#include "tracks/RelativeSplit.h"

class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;

namespace sw {

class TAutoCutDlg : public QDialog {
    Q_OBJECT
public:
    // autoSplit runs one auto-split (the track commands' AutoSplit).
    using TAutoSplit = std::function<void(int16_t lo, int16_t hi, int relpos, uint32_t minRun)>;
    // relativeSplit runs one auto-split relative to the noise floor and returns what it found
    // (the track commands' AutoSplitRelative).
    using TRelativeSplit = std::function<TRelativeSplitPlan(const TRelativeSplitOptions&)>;
    TAutoCutDlg(QWidget* parent, TAutoSplit autoSplit, TRelativeSplit relativeSplit = {});
    // The tracks there are after a run (the main window's list); without it a fixed-level
    // run that found nothing is not told apart.
    void SetTrackCount(std::function<size_t()> trackCount) { fTrackCount = std::move(trackCount); }

    // OK and Apply: reads the controls of the chosen mode and runs that auto-split. When a
    // fixed-level run found nothing, says so and offers to find the gaps relative to the
    // noise instead: true when the user took that, so OK leaves the dialog open on the result.
    bool btnApplyClick();
    // The document the dialog is shown for (any number that tells documents apart): the
    // relative run's floor and explanation belong to the one it ran on, and show empty again
    // for another.
    void ForDocument(uint64_t document);
    // The relative mode's controls as options (a track count of "Any" is 0).
    TRelativeSplitOptions RelativeOptions() const;
    // The chosen mode with its values, for the splits found while recording.
    TLiveSplitRule LiveSplitRule() const;
    void eLevelChange();
    void tbRelPosChange();
    void btnHelpClick();

    static constexpr int kHelpContext = hcAutoSplit;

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
    QRadioButton* rbFixed;
    QRadioButton* rbRelative;
    QGroupBox* GroupBox2;
    QDoubleSpinBox* udMargin;
    QDoubleSpinBox* udMinGap;
    QSpinBox* udClicks;
    QDoubleSpinBox* udMinTrack;
    QSpinBox* udTracks;  // 1 shows "Any"
    QSlider* tbGapPos;
    QLabel* lGapPos;
    QLabel* lFloor;    // the floor the last relative run found
    QLabel* lExplain;  // what it found, and why a track count was not met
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
    void ModeChange();

    void RunRelative();
    void ForgetResult();

    TAutoSplit fAutoSplit;
    TRelativeSplit fRelativeSplit;
    std::function<size_t()> fTrackCount;
    uint64_t fDocument = 0;
    uint64_t fResultDocument = 0;  // the document of the result shown
};

// The level as a percentage of full scale, "%3.2f%" of level / 327.67: 512 gives "1.56%".
QString LevelPercentText(int level);

}  // namespace sw
